#pragma once

// The bracket rules the headers promise, restated here for the tests and
// fuzzers to hold the solvers to, apart from src/bracket_rules.hpp (the
// file under test): a fault there must not move the expected figure with
// it. Each rule is decided exactly, by the sign of a sum of doubles taken
// without rounding (each term split into non-overlapping parts, Shewchuk's
// expansions), never by a rounded difference or a logarithm.

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <vector>

namespace exact {

// The sums below are taken in long double: on x86-64 its 15-bit exponent
// holds every sum of a few doubles (no overflow), and every double, the
// subnormals among them, is a normal value there. Scaling doubles by a power
// of two to keep such a sum finite would round away a subnormal term beside
// a term near the largest double (2^1009 + 2^-1074 would compare equal to
// 2^1009), the very brackets where a count hinges on the last spacing.
using wide = long double;
static_assert(std::numeric_limits<wide>::max_exponent > 2 * std::numeric_limits<double>::max_exponent &&
                  std::numeric_limits<wide>::min_exponent < 2 * std::numeric_limits<double>::min_exponent,
              "the exact sums need a floating-point type whose range holds every double's sums and halvings");

// a + b = sum + error exactly, for a sum that does not overflow (Knuth's
// two-sum, exact in any binary floating point that rounds to nearest).
inline void two_sum(wide a, wide b, wide& sum, wide& error) {
    sum = a + b;
    const wide b_part = sum - a;
    const wide a_part = sum - b_part;
    error = (a - a_part) + (b - b_part);
}

// The sign (-1, 0 or +1) of the exact sum of finite terms, each a double or
// a double times a power of two (as a count's bound 2 tol 2^n is), which
// long double holds exactly.
inline int sum_sign(std::initializer_list<wide> terms) {
    std::vector<wide> expansion;  // non-overlapping, smallest first
    for (const wide t : terms) {
        wide carry = t;
        std::vector<wide> grown;
        for (const wide part : expansion) {
            wide sum = 0;
            wide error = 0;
            two_sum(carry, part, sum, error);
            if (error != 0) {
                grown.push_back(error);
            }
            carry = sum;
        }
        grown.push_back(carry);
        expansion = grown;
    }
    // The parts grow in magnitude and do not overlap: the largest non-zero
    // one, the last, has the sum's sign.
    int sign = 0;
    for (const wide part : expansion) {
        if (part != 0) {
            sign = part > 0 ? 1 : -1;
        }
    }
    return sign;
}

// a b = product + error exactly, by Dekker's split into halves of 26 bits
// (for products far from overflow and underflow).
inline void two_product(double a, double b, double& product, double& error) {
    const auto split = [](double x, double& high, double& low) {
        const double c = 134217729.0 * x;  // 2^27 + 1
        high = c - (c - x);
        low = x - high;
    };
    double a_high = 0;
    double a_low = 0;
    double b_high = 0;
    double b_low = 0;
    split(a, a_high, a_low);
    split(b, b_high, b_low);
    product = a * b;
    error = ((a_high * b_high - product) + a_high * b_low + a_low * b_high) + a_low * b_low;
}

// The least |x| over [lo, hi], 0 where it holds 0.
inline double least_magnitude(double lo, double hi) {
    return lo <= 0 && hi >= 0 ? 0.0 : std::fmin(std::fabs(lo), std::fabs(hi));
}

// The spacing of the doubles just above |x|.
inline double spacing(double x) {
    const double magnitude = std::fabs(x);
    return std::nextafter(magnitude, std::numeric_limits<double>::infinity()) - magnitude;
}

// Whether hi - lo <= 2 (absolute + relative m) without rounding, m the
// bracket's least magnitude (a relative part adds nothing where m is 0).
inline bool within_tolerance(double lo, double hi, double absolute, double relative) {
    const double m = least_magnitude(lo, hi);
    double product = 0;
    double error = 0;
    if (m != 0 && relative != 0) {
        two_product(relative, m, product, error);
    }
    if (std::isinf(absolute) || std::isinf(product)) {
        return true;  // the tolerance is past every finite width
    }
    return sum_sign({wide{hi}, -wide{lo}, -2 * wide{absolute}, -2 * wide{product}, -2 * wide{error}}) <= 0;
}

// Whether hi - lo <= 2 tol 2^n without rounding.
inline bool halvings_reach(double lo, double hi, double tol, std::uint64_t n) {
    if (n > 4200) {
        return tol > 0 || !(lo < hi);
    }
    return sum_sign({wide{hi}, -wide{lo}, -std::ldexp(wide{tol}, static_cast<int>(n) + 1)}) <= 0;
}

// Bisection's count as the headers state it: the least n >= 0 with
// hi - lo <= 2 tol 2^n, for finite lo <= hi and tol > 0.
inline std::uint64_t bisection_count(double lo, double hi, double tol) {
    if (!(tol > 0) || !(lo < hi)) {
        return tol > 0 || !(lo < hi) ? 0 : std::numeric_limits<std::uint64_t>::max();  // no count reaches a width
    }
    // The exponents give a start no past the count (the rounded width is
    // within a spacing of the exact one); the exact test takes it from there.
    const double width = hi - lo;
    if (std::isinf(tol)) {
        return 0;
    }
    const long long start =
        std::isfinite(width) && width > 0 ? static_cast<long long>(std::ilogb(width)) - std::ilogb(tol) - 3 : 0;
    std::uint64_t n = start > 0 ? static_cast<std::uint64_t>(start) : 0;
    while (!halvings_reach(lo, hi, tol, n)) {
        ++n;
    }
    return n;
}

// The tol a count is taken for where the tolerance is 0 at the starting
// bracket: half the least spacing of the doubles in it, or the spacing
// itself where half of it is no double (at 0 and at the least subnormals).
inline double adjacent_tol(double lo, double hi) {
    const double half = 0.5 * spacing(least_magnitude(lo, hi));
    return half > 0 ? half : std::numeric_limits<double>::denorm_min();
}

// The one evaluation past the count the headers allow: where n exact
// halvings of hi - lo leave less than 64 spacings of the doubles at `near`
// (the final bracket's magnitude) inside 2 tol, that is where
// hi - lo > (2 tol - 64 spacing) 2^n.
inline bool rounding_allowed(double lo, double hi, double tol, double near) {
    const std::uint64_t n = bisection_count(lo, hi, tol);
    const int scale = static_cast<int>(n);
    return sum_sign({wide{hi}, -wide{lo}, -std::ldexp(wide{tol}, scale + 1),
                     std::ldexp(64 * wide{spacing(near)}, scale)}) > 0;
}

}  // namespace exact
