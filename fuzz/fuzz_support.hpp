#pragma once

// What both fuzz targets draw from their input, and how they fail.

#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace fuzz {

// Stops the run with the property that failed; libFuzzer keeps the input.
inline void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

// Bits compared, except that every value that is not a number is one value:
// the library fixes the bits of numbers, the processor a NaN's sign and
// payload (and a compiler may swap the operands of a sum, which moves them).
inline bool same_value(double x, double y) {
    return std::isnan(x) ? std::isnan(y) : std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y);
}

// A 16-bit integer scaled by 2^e, e in [least_exponent, most_exponent]: the
// integer drawn first, then the exponent, in two statements, since the order
// in which a call's arguments are evaluated differs between compilers and a
// seed must mean the same case in every build that replays it.
inline double draw_scaled(FuzzedDataProvider& input, int least_exponent, int most_exponent) {
    const double mantissa = input.ConsumeIntegral<std::int16_t>();
    const int exponent = input.ConsumeIntegralInRange<int>(least_exponent, most_exponent);
    return std::ldexp(mantissa, exponent);
}

// A double of one of four kinds: any bit pattern (so values that are not
// numbers, infinities and subnormals come up), a small exact value, a few
// significant bits at a moderate or at any binary exponent (so sums round,
// cancel and overflow), or one of the values at the edges.
inline double draw_double(FuzzedDataProvider& input) {
    constexpr double edges[] = {
        0.0,
        -0.0,
        std::numeric_limits<double>::denorm_min(),
        -std::numeric_limits<double>::denorm_min(),
        std::numeric_limits<double>::min(),
        std::numeric_limits<double>::max(),
        -std::numeric_limits<double>::max(),
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(),
        -std::numeric_limits<double>::quiet_NaN(),
        1.0,
        -1.0,
    };
    switch (input.ConsumeIntegralInRange<int>(0, 4)) {
        case 0:
            return std::bit_cast<double>(input.ConsumeIntegral<std::uint64_t>());
        case 1:
            return input.ConsumeIntegral<std::int8_t>() / 8.0;
        case 2:
            return draw_scaled(input, -60, 60);
        case 3:
            return draw_scaled(input, -1090, 1010);
        default:
            return edges[input.ConsumeIntegralInRange<std::size_t>(0, sizeof edges / sizeof edges[0] - 1)];
    }
}

}  // namespace fuzz
