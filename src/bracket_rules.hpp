#pragma once

// The rules every bracketed solver here shares: how two values' signs are
// compared, where a bracket's midpoint lies, and how many halvings bisection
// needs. Private to the library (not installed); the tests and fuzzers
// include it where they need the exact figures the solvers use.

#include <bit>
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
    // The same answer as sign_of_product(x, y) < 0, by comparisons alone:
    // NaN and zeros fail both, and no product is formed to underflow.
    return (x < 0 && y > 0) || (x > 0 && y < 0);
}

// Whether a tolerance's parts are numbers at or above zero (NaN fails):
// the one check every entry point makes of a tolerance before evaluating.
inline bool valid_tolerance(double absolute, double relative) {
    return absolute >= 0 && relative >= 0;
}

// Whether ends a and b come in the other order: the lower end is the one
// evaluated first, and of -0 and +0, -0 is the lower (by comparisons: fmin
// and fmax may hand back either zero).
inline bool ends_swapped(double a, double b) {
    return b < a || (b == a && std::signbit(b) && !std::signbit(a));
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

// The relative part of a half-width: relative m, m the bracket's least
// magnitude. Where m is 0 it is 0, whatever relative's size (no infinity
// times zero).
inline double relative_part(double relative, double lo, double hi) {
    const double least = least_magnitude(lo, hi);
    return least == 0 ? 0.0 : relative * least;
}

// The half-width a bracket must reach: absolute + relative m.
inline double width_tol(double absolute, double relative, double lo, double hi) {
    return least_magnitude(lo, hi) == 0 ? absolute : absolute + relative_part(relative, lo, hi);
}

// The tol a guard counts its steps from where width_tol is 0 (ends that are
// adjacent doubles are asked for): half the least spacing of the doubles in
// [lo, hi], or the spacing itself where half of it is no double (at 0 and
// among the least subnormals).
inline double adjacent_guard_tol(double lo, double hi) {
    const double least = least_magnitude(lo, hi);
    const double half = 0.5 * (std::nextafter(least, std::numeric_limits<double>::infinity()) - least);
    return half > 0 ? half : std::numeric_limits<double>::denorm_min();
}

// A sign change where f is continuous shrinks |f| at the bracket's ends as
// the ends close in on it; across a pole or a jump it does not. The rule
// every refinement applies, at no evaluation of its own: from the last
// bracket at least discontinuity_narrowing times 2 tol wide on, each end's
// values are followed, and a converged bracket is a discontinuity where
// neither end ever fell below discontinuity_shrink of the largest value it
// held since (a pole's values only grow, a jump's stay). A root approached
// from one side passes by the other end's fall; f too wild at the scale of
// tol to show its root (sin(1/x) near 0) passes by either end's values
// rising and falling. At a root where |f| grows as |x - c|^p from both
// sides, the end that was at least half the kept bracket's width away
// falls by 2^(-5 p) or more: p = 1/9 (0.68) passes, p below 1/33 fails.
// Where the starting bracket is narrower than 2^7 tol, too few halvings
// are left to tell a steep root from a jump, nothing is followed, and the
// change is converged. The same holds where tol grows as the bracket moves
// (a relative part once the bracket leaves 0, adjacent ends asked for
// farther out): once the kept bracket is narrower than 2^7 of the tol the
// bracket is now judged by, the end that moved may have climbed a hump of
// a continuous f at that tol's scale rather than fallen toward its root,
// and nothing is followed from then on. And where the final ends' smaller |f| is below
// discontinuity_floor of the largest finite |f| the refinement has seen,
// f is at its own rounding there (cos(n acos x) beside 0, where acos
// rounds to pi / 2): its values stop falling because f cannot resolve
// further, not because it jumps, and the change is converged. A jump whose
// lower side is that far below its upper one is taken for such noise.
constexpr double discontinuity_narrowing = 0x1p6;
constexpr double discontinuity_shrink = 0.9;
constexpr double discontinuity_floor = 0x1p-36;

// Each end's largest |f| since the last bracket wide enough to judge by
// (NaN until there is one, or once that bracket is no longer wide enough),
// that bracket's width, and whether each end has since fallen below
// discontinuity_shrink of its peak; the largest finite |f| at any end
// seen, and the smaller |f| of the ends seen last.
struct shrink_watch {
    double peak_lo = std::numeric_limits<double>::quiet_NaN();
    double peak_hi = std::numeric_limits<double>::quiet_NaN();
    double kept_width = 0;
    bool fell_lo = false;
    bool fell_hi = false;
    double largest = 0;
    double smaller = std::numeric_limits<double>::quiet_NaN();
};

// The width from which a bracket's ends are followed afresh, for a
// half-width tol (the guard's: above 0 also where adjacent ends are asked
// for).
inline double watch_width(double tol) {
    return 2 * discontinuity_narrowing * tol;
}

// One end's value followed: a fall below discontinuity_shrink of the peak
// noted, the peak raised. Comparisons, not fmax (a call); an infinite peak
// met again has not fallen.
inline void follow_end(double& peak, bool& fell, double value) {
    fell = fell || value < discontinuity_shrink * peak;
    peak = value > peak ? value : peak;
}

// A bracket's ends seen: followed afresh where it is at least `wide` wide
// (an overflowing width counts as wide); else, while the bracket followed
// from is still at least `wide` wide, each end's value followed, and
// nothing followed once it is not (`wide` grew with tol).
inline void watch_ends(shrink_watch& watch, double lo, double f_lo, double hi, double f_hi, double wide) {
    const double at_lo = std::fabs(f_lo);
    const double at_hi = std::fabs(f_hi);
    // Comparisons, not fmin and fmax (calls); an infinite value is no scale.
    constexpr double infinity = std::numeric_limits<double>::infinity();
    watch.largest = at_lo > watch.largest && at_lo < infinity ? at_lo : watch.largest;
    watch.largest = at_hi > watch.largest && at_hi < infinity ? at_hi : watch.largest;
    watch.smaller = at_lo < at_hi ? at_lo : at_hi;
    if (hi - lo >= wide) {
        watch.peak_lo = at_lo;
        watch.peak_hi = at_hi;
        watch.kept_width = hi - lo;
        watch.fell_lo = false;
        watch.fell_hi = false;
        return;
    }
    if (watch.kept_width < wide) [[unlikely]] {
        watch.peak_lo = std::numeric_limits<double>::quiet_NaN();
        watch.peak_hi = std::numeric_limits<double>::quiet_NaN();
        return;
    }
    follow_end(watch.peak_lo, watch.fell_lo, at_lo);
    follow_end(watch.peak_hi, watch.fell_hi, at_hi);
}

// Whether a converged bracket whose ends watch_ends has seen last is a
// discontinuity: neither end fell, and they are not at f's rounding. False
// while nothing is followed.
inline bool looks_discontinuous(const shrink_watch& watch) {
    return !std::isnan(watch.peak_lo) && !watch.fell_lo && !watch.fell_hi &&
           !(watch.smaller < discontinuity_floor * watch.largest);
}

// The solvers' steps sit between f(x) returning and the next point, where
// a min or max adds its latency to every step and a predictable branch
// adds nothing. Compilers turn such a branch into a min or max whatever its
// likelihood; an empty volatile statement in the rare arm keeps it a
// branch. It emits no instruction.
inline void keep_as_branch() {
    asm volatile("");
}

// One or two spacings of the doubles at x (epsilon |x|, the least
// subnormal below that): the least step that moves x, for the guarded
// methods' moves past an estimate and their rounding room.
inline double spacing_at(double x) {
    const double spacing = std::numeric_limits<double>::epsilon() * std::fabs(x);
    if (spacing > std::numeric_limits<double>::denorm_min()) [[likely]] {
        return spacing;
    }
    keep_as_branch();
    return std::numeric_limits<double>::denorm_min();
}

// A halving of a double interval stops changing it once its ends are
// adjacent doubles: from the widest finite interval down to the smallest
// spacing takes fewer than 2100 halvings. Counts stop here whatever the
// widths give, so their conversion to an integer is always defined.
constexpr std::uint64_t max_halvings = 2100;

// x 2^n for 0 <= n <= max_halvings, exactly (or infinity), by multiplying by
// powers of two built from their bits: no call, and no rounding going up.
inline double scaled_up(double x, std::uint64_t n) {
    constexpr std::uint64_t step = 1000;
    while (n > step) {
        x *= 0x1p1000;
        n -= step;
    }
    return x * std::bit_cast<double>((n + 1023) << 52);
}

// x 2^-n for n >= 0, by multiplying by powers of two built from their bits:
// exact unless the result is subnormal.
inline double scaled_down(double x, std::uint64_t n) {
    constexpr std::uint64_t step = 1000;
    while (n > step) {
        x *= 0x1p-1000;
        n -= step;
    }
    return x * std::bit_cast<double>((1023 - n) << 52);
}

// The exponent e of a finite x > 0, with 2^e <= x < 2^(e + 1), read from its
// bits; a subnormal is scaled into the normal range first, exactly.
inline long long binary_exponent(double x) {
    const auto bits = std::bit_cast<std::uint64_t>(x);
    const auto biased = static_cast<long long>(bits >> 52);
    if (biased == 0) {
        return static_cast<long long>(std::bit_cast<std::uint64_t>(x * 0x1p54) >> 52) - 1023 - 54;
    }
    return biased - 1023;
}

// The rounding error of width = hi - lo, a finite difference: hi - lo =
// width + error exactly (Knuth's two-sum), so its sign says whether the
// rounded width is short of the true one.
inline double difference_error(double lo, double hi, double width) {
    const double hi_part = width + lo;
    const double lo_part = width - hi_part;
    return (hi - hi_part) - (lo + lo_part);
}

// Whether hi - lo <= 2 tol exactly, the difference taken without rounding,
// for finite lo <= hi and tol >= 0: the rounded difference decides unless
// it equals 2 tol, where the sign of its rounding error does. Where the
// difference or 2 tol overflows, the halves are compared with tol instead
// (the halves of such large ends are exact).
inline bool width_at_most(double lo, double hi, double tol) {
    double width = hi - lo;
    double bound = 2 * tol;
    if (std::isinf(width) || std::isinf(bound)) {
        lo *= 0.5;
        hi *= 0.5;
        width = hi - lo;
        bound = tol;
    }
    if (width != bound) {
        return width < bound;
    }
    return difference_error(lo, hi, width) <= 0;
}

// Bisection's step count to a width of 2 tol: the least n >= 0 with
// b - a <= 2 tol 2^n, exactly (no rounded quotient or logarithm), capped at
// max_halvings; a tol of 0 gets the cap. Requires finite a <= b and tol >= 0.
// The exponents of the width and of 2 tol leave two candidates, n0 and
// n0 + 1, and one exact comparison chooses.
inline std::uint64_t bisection_count(double a, double b, double tol) {
    if (!(tol > 0)) {
        return a < b ? max_halvings : 0;
    }
    if (width_at_most(a, b, tol)) {
        return 0;
    }
    // Where the width overflows its halves are measured against tol.
    const double width = b - a;
    const bool halves = std::isinf(width);
    const long long candidate =
        binary_exponent(halves ? 0.5 * b - 0.5 * a : width) - binary_exponent(halves ? tol : 2 * tol);
    if (candidate >= static_cast<long long>(max_halvings)) {
        return max_halvings;
    }
    const std::uint64_t n0 = candidate > 0 ? static_cast<std::uint64_t>(candidate) : 0;
    const std::uint64_t count = width_at_most(a, b, scaled_up(tol, n0)) ? n0 : n0 + 1;
    return count < max_halvings ? count : max_halvings;
}

// Whether rounding may keep bisection's midpoints from a width of 2 tol in
// bisection_count(a, b, tol) halvings: where the count's exact halvings
// leave less than 64 spacings of the doubles at `near` (the final bracket's
// magnitude) inside 2 tol. The guarded method's promise allows one
// evaluation past its count there and nowhere else. For checks, not for the
// solvers' steps: it calls nextafter.
inline bool rounding_may_cost_a_step(double a, double b, double tol, double near) {
    const std::uint64_t count = bisection_count(a, b, tol);
    const double halved = 2 * scaled_down(0.5 * b - 0.5 * a, count);
    const double magnitude = std::fabs(near);
    const double spacing = std::nextafter(magnitude, INFINITY) - magnitude;
    return 2 * tol - halved < 64 * spacing;
}

}  // namespace rootscan
