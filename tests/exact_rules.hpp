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

// a + b = sum + error exactly, for finite a and b whose sum does not
// overflow (Knuth's two-sum).
inline void two_sum(double a, double b, double& sum, double& error) {
    sum = a + b;
    const double b_part = sum - a;
    const double a_part = sum - b_part;
    error = (a - a_part) + (b - b_part);
}

// The sign (-1, 0 or +1) of the exact sum of finite doubles. The terms are
// scaled by a power of two first where a partial sum could overflow; the
// terms this is used with are then far above the subnormals, so scaling
// them is exact.
inline int sum_sign(std::initializer_list<double> terms) {
    double largest = 0;
    for (const double t : terms) {
        largest = std::fmax(largest, std::fabs(t));
    }
    const double scale = largest > 0x1p1000 ? 0x1p-64 : 1.0;
    std::vector<double> expansion;  // non-overlapping, smallest first
    for (const double t : terms) {
        double carry = t * scale;
        std::vector<double> grown;
        for (const double part : expansion) {
            double sum = 0;
            double error = 0;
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
    for (const double part : expansion) {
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
    if (std::isinf(2 * absolute) || std::isinf(2 * product)) {
        return true;  // twice the tolerance is past every finite width
    }
    return sum_sign({hi, -lo, -2 * absolute, -2 * product, -2 * error}) <= 0;
}

// Whether hi - lo <= 2 tol 2^n without rounding: at half scale where
// 2 tol 2^n is past the doubles (the halves of such a width's ends are
// exact but for a subnormal part too small to matter).
inline bool halvings_reach(double lo, double hi, double tol, std::uint64_t n) {
    if (n > 4200) {
        return tol > 0 || !(lo < hi);
    }
    const double bound = std::ldexp(tol, static_cast<int>(n) + 1);
    if (std::isinf(bound)) {
        const double half_bound = std::ldexp(tol, static_cast<int>(n));
        return std::isinf(half_bound) || sum_sign({0.5 * hi, -0.5 * lo, -half_bound}) <= 0;
    }
    return sum_sign({hi, -lo, -bound}) <= 0;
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
    const double room = 64 * spacing(near);
    // At half or quarter scale where 2 tol 2^n or the reserve is past the
    // doubles, as halvings_reach compares such widths: n being the least
    // count, tol 2^(n - 1) < (hi - lo) / 2 < 2^1024, so that the bound
    // always fits at quarter scale, and a reserve past the doubles even
    // there is more than 2 tol 2^n, which no width reaches.
    for (int scale = 0; scale <= 2; ++scale) {
        const double bound = std::ldexp(tol, static_cast<int>(n) + 1 - scale);
        const double reserve = std::ldexp(room, static_cast<int>(n) - scale);
        if (!std::isinf(bound) && !std::isinf(reserve)) {
            return sum_sign({std::ldexp(hi, -scale), -std::ldexp(lo, -scale), -bound, reserve}) > 0;
        }
    }
    return 2 * tol < room;
}

}  // namespace exact
