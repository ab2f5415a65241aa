#pragma once

// The rules every bracketed solver here shares: how two values' signs are
// compared, where a bracket's midpoint lies, and how many halvings bisection
// needs. Private to the library (not installed); the tests and fuzzers
// include it where they need the exact figures the solvers use.

#include <cmath>
#include <cstdint>
#include <limits>

namespace rootscan {

// A value reduced to its sign: -1 or +1 for a finite non-zero value; zeros,
// infinities and NaN as they are. A product of two signs is negative, zero,
// positive or not a number exactly when the values' own product would be if
// it never underflowed, and a product of signs never does.
inline double sign_of(double x) {
    return std::isfinite(x) && x != 0 ? std::copysign(1.0, x) : x;
}

// The product of two values' signs: the sign of their product, had it
// neither underflowed nor overflowed.
inline double sign_of_product(double x, double y) {
    return sign_of(x) * sign_of(y);
}

// Whether x and y have strictly opposite signs, compared as signs (a product
// of two tiny values would underflow to zero): zeros and NaN have neither.
// The rule by which a bracket's ends must differ.
inline bool opposite_signs(double x, double y) {
    return sign_of_product(x, y) < 0;
}

// The midpoint of [a, b]: 0.5 * (a + b), or the sum of the halves where
// a + b overflows, which the halves' sum cannot.
inline double midpoint(double a, double b) {
    const double sum = a + b;
    return std::isfinite(sum) ? 0.5 * sum : 0.5 * a + 0.5 * b;
}

// The least |x| over [lo, hi], 0 when the bracket holds 0: the magnitude a
// relative tolerance is taken of.
inline double least_magnitude(double lo, double hi) {
    if (lo <= 0 && hi >= 0) {
        return 0;
    }
    return std::fabs(lo) < std::fabs(hi) ? std::fabs(lo) : std::fabs(hi);
}

// The half-width a bracket must reach: absolute + relative m, m its least
// magnitude. Where m is 0 the relative part adds nothing, whatever its size.
inline double width_tol(double absolute, double relative, double lo, double hi) {
    const double least = least_magnitude(lo, hi);
    return least == 0 ? absolute : absolute + relative * least;
}

// The tol a guard counts its steps from where width_tol is 0 (ends that are
// adjacent doubles are asked for): half the least spacing of the doubles in
// [lo, hi], or the spacing itself at 0, where half of it is no double.
inline double adjacent_guard_tol(double lo, double hi) {
    const double least = least_magnitude(lo, hi);
    return least == 0 ? std::numeric_limits<double>::denorm_min()
                      : 0.5 * (std::nextafter(least, std::numeric_limits<double>::infinity()) - least);
}

// A halving of a double interval stops changing it once its ends are
// adjacent doubles: from the widest finite interval down to the smallest
// spacing takes fewer than 2100 halvings. Counts stop here whatever the
// logarithms give, so their conversion to an integer is always defined.
constexpr std::uint64_t max_halvings = 2100;

// Bisection's step count to a width of 2 tol, n = ceil(log2((b - a) / (2 tol))),
// 0 when the bracket is already that narrow, capped at max_halvings. A width
// b - a that overflows is measured by its halves; a tol so small that the
// quotient overflows takes the same formula on the two mantissas, with the
// exponents' difference added back.
inline std::uint64_t bisection_count(double a, double b, double tol) {
    const double width = b - a;
    const double measured = std::isinf(width) ? 0.5 * b - 0.5 * a : width;
    const double target = std::isinf(width) ? tol : 2 * tol;
    const double ratio = measured / target;
    double count = std::ceil(std::log2(ratio));
    if (std::isinf(ratio)) {
        int measured_exponent = 0;
        int target_exponent = 0;
        const double measured_mantissa = std::frexp(measured, &measured_exponent);
        const double target_mantissa = std::frexp(target, &target_exponent);
        count = std::ceil(std::log2(measured_mantissa / target_mantissa)) + (measured_exponent - target_exponent);
    }
    if (!(count > 0)) {
        return 0;
    }
    if (!(count < static_cast<double>(max_halvings))) {
        return max_halvings;
    }
    return static_cast<std::uint64_t>(count);
}

}  // namespace rootscan
