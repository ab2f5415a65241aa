#pragma once

// The guarded quadratic method's steps, written once for any lanes: one
// problem (solve_bracketed's loop, where they compile to the branches they
// always were) or a pack of problems side by side in vector registers (the
// batch's). Included by guarded_quadratic.cpp, and by
// guarded_quadratic_avx2.cpp under a target of its own, so everything here
// has internal linkage: each file keeps its own copy for its instruction
// set. Private to the library: not installed.
//
// A condition that differs between lanes is a mask; where the scalar code
// would branch, the lanes compute the arm wherever any lane takes it and
// each keeps its own result (`pick`). IEEE operations give the same bits
// in a vector lane as in a scalar register, and nothing is contracted
// (-ffp-contract=off), so a lane's steps are its problem's alone.

#include <cmath>
#include <cstdint>
#include <limits>

#include "bracket_rules.hpp"
#include "guarded_quadratic.hpp"

// Vector lanes of 32 bytes passed by value between functions that are all
// inlined: no call is made with them, so the ABI note does not apply. (GCC
// gives it at the end of the including file, so it stays off there.)
#pragma GCC diagnostic ignored "-Wpsabi"

namespace rootscan {
namespace {

#define ROOTSCAN_STEP [[gnu::always_inline]] inline

// The guarded quadratic method. Each point it evaluates is an estimate of
// the root moved past itself toward the midpoint, so that a good estimate
// leaves the root in the smaller part, then kept within the guard: after j
// of its N steps the bracket must be narrow enough for bisection to finish
// in the steps left. Its constants were fitted on part of the standard
// problems and on generated families, and checked on the rest.

// The move past an estimate, as a share of its error scale: more closes the
// bracket from both sides sooner while the estimates are poor (and lands
// needlessly far past good ones), less keeps the last brackets tight once
// they are good but lets the far end stay put.
constexpr double error_share = 0.875;

// An estimate beyond the guard's radius is followed to this share of the
// radius. At the full radius a wrong side would spend the guard's room for
// every later step; less gains less when the side is right.
constexpr double radius_share = 0.95;

// The first step, with no estimate but the secant through the ends, leans
// this share of the way from the midpoint toward false position: more gains
// on nearly linear functions, less on curved ones, where false position
// lands on the root's far side from the other end.
constexpr double first_lean = 0.25;

// A step from false position beyond the guard's radius goes to this share
// of it: false position's side is less sure than an interpolation's, so it
// risks less of the room than radius_share does.
constexpr double linear_radius_share = 0.5;

// Where no interpolation is trusted after a step that kept the same end as
// the step before, the function is flat on the side of the newest points
// and the root is near the kept end: false position is taken with the kept
// end's value scaled by this factor for each such step in a row, so that it
// reaches the root in a few steps where bisection would halve toward it
// (the flat tail of a distribution function, a rate near zero). A larger
// factor approaches the kept end more slowly; a smaller one overshoots it
// where the side was flat for only a step.
constexpr double kept_end_weight = 0.1;

// On the first step that kept an end, a newest value that fell by more
// than this share of the one it replaced says the side is curved toward the
// root rather than flat (x^n from its steep side), and false position
// scales the kept end's value by that share, 1 - f(newest) / f(replaced)
// (Anderson and Bjorck's weight), which overshoots less than
// kept_end_weight. A second step in a row that keeps the end is a flat side.
constexpr double falling_share = 0.4;

// A kept end whose value is this many times the newest's is steep there,
// as beside a pole just outside the bracket, while the newest points sit on
// a flat side: false position, weighted or not, would stay next to the
// newest end, and the midpoint is taken instead. A point beyond the guard's
// radius, followed to linear_radius_share of it toward the newest end, is
// kept on a decaying tail past the root (the values rising toward the kept
// end, x e^-x), and wherever the radius is under tight_guard_share of the
// half-width, as with no extra steps: there the steps are near halvings
// anyway, and the lean took fewer evaluations than the midpoint on the
// workloads. These and falling_share were fitted on the even seeds of the
// workload families, the ones with a pole or a wall at one end among them.
constexpr double steep_end_ratio = 12;
constexpr double tight_guard_share = 0.0625;

// Where the extra steps leave the guard room to spare, an interpolation may
// still creep toward the root from one side: a bracket that has not halved
// in this many steps is halved at the next. With one or two extra steps
// the guard acts first (no workload's count changes with it); with many,
// 3 costs the adversaries less than 4, and 2 cuts good interpolations short.
constexpr std::uint64_t creep_steps = 3;

// The helpers below sit between f(x) returning and the next point, where a
// min or max adds its latency to every step: their rare arms stay branches
// (keep_as_branch, src/bracket_rules.hpp).

// One problem: a double, a bool, a count.
struct one_lane {
    using real = double;
    using mask = bool;
    using count = std::uint64_t;
    static constexpr unsigned width = 1;

    template <class T>
    ROOTSCAN_STEP static T pick(bool m, T a, T b) {
        return m ? a : b;
    }
    ROOTSCAN_STEP static bool any(bool m) { return m; }
    // Whether to work out a cheap arm: where it is taken, as the branch it
    // always was.
    ROOTSCAN_STEP static bool worth(bool m) { return m; }
    ROOTSCAN_STEP static bool both(bool a, bool b) { return a && b; }
    ROOTSCAN_STEP static bool either(bool a, bool b) { return a || b; }
    ROOTSCAN_STEP static bool inverse(bool a) { return !a; }
    ROOTSCAN_STEP static double real_of(double c) { return c; }
    ROOTSCAN_STEP static std::uint64_t count_of(std::uint64_t c) { return c; }
    ROOTSCAN_STEP static bool mask_of(bool b) { return b; }
    ROOTSCAN_STEP static double abs(double x) { return std::fabs(x); }
    ROOTSCAN_STEP static double copysign(double magnitude, double sign) { return std::copysign(magnitude, sign); }
    ROOTSCAN_STEP static bool signbit(double x) { return std::signbit(x); }
    ROOTSCAN_STEP static bool isnan(double x) { return std::isnan(x); }
    ROOTSCAN_STEP static bool isinf(double x) { return std::isinf(x); }
    // Lane k's value, and setting it.
    template <class T>
    ROOTSCAN_STEP static T lane(T v, unsigned /*k*/) {
        return v;
    }
    template <class T, class U>
    ROOTSCAN_STEP static void set_lane(T& v, unsigned /*k*/, U value) {
        v = value;
    }
    ROOTSCAN_STEP static bool on(bool m, unsigned /*k*/) { return m; }
    ROOTSCAN_STEP static shrink_watch& watch(shrink_watch& w, unsigned /*k*/) { return w; }

    // One or two spacings of the doubles at x, the least step that moves it.
    ROOTSCAN_STEP static double spacing(double x) { return spacing_at(x); }

    // x kept within [lo, hi]; NaN stays NaN. Comparisons, not fmin and
    // fmax, which are calls, and branches for the rare clamp, as above.
    ROOTSCAN_STEP static double clamp(double x, double lo, double hi) {
        if (x < lo) [[unlikely]] {
            keep_as_branch();
            return lo;
        }
        if (x > hi) [[unlikely]] {
            keep_as_branch();
            return hi;
        }
        return x;
    }
    ROOTSCAN_STEP static double midpoint(double a, double b) { return rootscan::midpoint(a, b); }
    ROOTSCAN_STEP static double least_magnitude(double lo, double hi) { return rootscan::least_magnitude(lo, hi); }
};

// A pack of lanes in vector registers: Real, Mask and Count vectors of
// `Width` doubles, signed masks and unsigned counts; Reduce::any tells
// whether any lane of a mask is set. Where a scalar rule is a branch, the
// lanes take both arms and pick; each result is the scalar rule's, bit for
// bit.
template <class Real, class Mask, class Count, unsigned Width, class Reduce>
struct vector_lanes {
    using real = Real;
    using mask = Mask;
    using count = Count;
    static constexpr unsigned width = Width;

    template <class T>
    ROOTSCAN_STEP static T pick(Mask m, T a, T b) {
        return __builtin_bit_cast(T, (m & __builtin_bit_cast(Mask, a)) | (~m & __builtin_bit_cast(Mask, b)));
    }
    ROOTSCAN_STEP static bool any(Mask m) { return Reduce::any(m); }
    // Whether to work out a cheap arm: always, for lanes that disagree
    // would make a branch on it a guess, and a wrong guess costs more.
    ROOTSCAN_STEP static bool worth(Mask /*m*/) { return true; }
    ROOTSCAN_STEP static Mask both(Mask a, Mask b) { return a & b; }
    ROOTSCAN_STEP static Mask either(Mask a, Mask b) { return a | b; }
    ROOTSCAN_STEP static Mask inverse(Mask a) { return ~a; }
    ROOTSCAN_STEP static Real real_of(double c) { return Real{} + c; }
    ROOTSCAN_STEP static Count count_of(std::uint64_t c) { return Count{} + c; }
    ROOTSCAN_STEP static Mask mask_of(bool b) { return Mask{} - static_cast<std::int64_t>(b); }
    ROOTSCAN_STEP static Real abs(Real x) {
        return __builtin_bit_cast(Real, __builtin_bit_cast(Mask, x) & std::numeric_limits<std::int64_t>::max());
    }
    ROOTSCAN_STEP static Real copysign(Real magnitude, Real sign) {
        constexpr std::int64_t sign_bit = std::numeric_limits<std::int64_t>::min();
        return __builtin_bit_cast(
            Real, (__builtin_bit_cast(Mask, magnitude) & ~sign_bit) | (__builtin_bit_cast(Mask, sign) & sign_bit));
    }
    ROOTSCAN_STEP static Mask signbit(Real x) { return __builtin_bit_cast(Mask, x) < 0; }
    ROOTSCAN_STEP static Mask isnan(Real x) { return x != x; }
    ROOTSCAN_STEP static Mask isinf(Real x) { return abs(x) == std::numeric_limits<double>::infinity(); }
    template <class T>
    ROOTSCAN_STEP static auto lane(T v, unsigned k) {
        return v[k];
    }
    template <class T, class U>
    ROOTSCAN_STEP static void set_lane(T& v, unsigned k, U value) {
        v[k] = value;
    }
    ROOTSCAN_STEP static bool on(Mask m, unsigned k) { return m[k] != 0; }
    ROOTSCAN_STEP static shrink_watch& watch(shrink_watch* w, unsigned k) { return w[k]; }
    ROOTSCAN_STEP static Mask from_bits(unsigned bits) {
        Count lane_bits{};
        for (unsigned k = 0; k < Width; ++k) {
            lane_bits[k] = std::uint64_t{1} << k;
        }
        return (lane_bits & bits) != 0;
    }
    ROOTSCAN_STEP static Real load(const double* p) {
        Real v;
        __builtin_memcpy(&v, p, sizeof v);
        return v;
    }
    ROOTSCAN_STEP static void store(double* p, Real v) { __builtin_memcpy(p, &v, sizeof v); }

    ROOTSCAN_STEP static Real spacing(Real x) {
        const Real spacing = std::numeric_limits<double>::epsilon() * abs(x);
        return pick(spacing > std::numeric_limits<double>::denorm_min(), spacing,
                    real_of(std::numeric_limits<double>::denorm_min()));
    }
    ROOTSCAN_STEP static Real clamp(Real x, Real lo, Real hi) { return pick(x < lo, lo, pick(x > hi, hi, x)); }
    // bracket_rules.hpp's midpoint and least magnitude, lane by lane.
    ROOTSCAN_STEP static Real midpoint(Real a, Real b) {
        const Real sum = a + b;
        return pick(abs(sum) < std::numeric_limits<double>::infinity(), 0.5 * sum, 0.5 * a + 0.5 * b);
    }
    ROOTSCAN_STEP static Real least_magnitude(Real lo, Real hi) {
        return pick((lo <= 0) & (hi >= 0), real_of(0), pick(abs(lo) < abs(hi), abs(lo), abs(hi)));
    }
};

template <class L>
using lane_half_width = basic_half_width<typename L::real>;

template <class L>
ROOTSCAN_STEP lane_half_width<L> half_width_for(typename L::real absolute, typename L::real relative,
                                                typename L::real lo, typename L::real hi) {
    using real = typename L::real;
    const real part = relative * L::least_magnitude(lo, hi);
    const typename L::mask positive = part > 0;
    if (!L::any(positive)) {
        return {absolute, absolute};
    }
    const real rounded = absolute + part;
    const real below = (rounded - rounded * 0x1p-50) - 2 * std::numeric_limits<double>::denorm_min();
    const real exact_below = L::pick(L::isinf(rounded), rounded, L::pick(below > 0, below, L::real_of(0)));
    return {L::pick(positive, rounded, absolute), L::pick(positive, exact_below, absolute)};
}

// guard_tol 2^(steps - j) for one lane: halved at each step, which is
// exact, but worked out again while it overflows.
ROOTSCAN_STEP double room_at(double guard_tol, std::uint64_t steps, std::uint64_t j) {
    return scaled_up(guard_tol, steps - j < max_halvings ? steps - j : max_halvings);
}

// Keeps the part of the bracket where the sign changes, x its new end, in
// the lanes of `m`. The new point's other end, replaced point and earlier
// point are the last step's two ends and replaced point, in an order that
// depends on which end x replaced: their reciprocals are the last step's,
// a sign flipped where the order of a difference turned.
template <class L, class S>
ROOTSCAN_STEP void take_point(S& s, typename L::real x, typename L::real f_x, typename L::mask m) {
    const typename L::mask lo_side = L::signbit(f_x) == L::signbit(s.f_lo);
    const typename L::mask newest_replaced = L::both(s.known > 0, s.lo_is_newest == lo_side);
    s.earlier = L::pick(m, s.replaced, s.earlier);
    s.f_earlier = L::pick(m, s.f_replaced, s.f_earlier);
    s.replaced = L::pick(m, L::pick(lo_side, s.lo, s.hi), s.replaced);
    s.f_replaced = L::pick(m, L::pick(lo_side, s.f_lo, s.f_hi), s.f_replaced);
    const typename L::mask to_lo = L::both(m, lo_side);
    const typename L::mask to_hi = L::both(m, L::inverse(lo_side));
    s.lo = L::pick(to_lo, x, s.lo);
    s.f_lo = L::pick(to_lo, f_x, s.f_lo);
    s.hi = L::pick(to_hi, x, s.hi);
    s.f_hi = L::pick(to_hi, f_x, s.f_hi);
    s.r23 = L::pick(m, L::pick(newest_replaced, -s.last_r12, s.last_r12), s.r23);
    s.r24 = L::pick(m, L::pick(newest_replaced, s.last_r23, s.last_r13), s.r24);
    s.r34 = L::pick(m, L::pick(newest_replaced, s.last_r13, s.last_r23), s.r34);
    s.kept = L::pick(m, L::pick(newest_replaced, s.kept + 1, L::count_of(0)), s.kept);
    s.lo_is_newest = L::pick(m, lo_side, s.lo_is_newest);
    s.known = L::pick(m, L::pick(s.known < 2, s.known + 1, L::count_of(2)), s.known);
}

// False position through the ends, written in a ratio of values and taken
// from the end with the smaller value, so that a root close to that end is
// not lost in the rounding of a step across the whole bracket.
template <class L>
ROOTSCAN_STEP typename L::real false_position(typename L::real lo, typename L::real f_lo, typename L::real hi,
                                              typename L::real f_hi) {
    using real = typename L::real;
    const typename L::mask from_lo = L::abs(f_lo) < L::abs(f_hi);
    real x = L::real_of(0);
    if (L::worth(from_lo)) {
        x = L::pick(from_lo, lo + (hi - lo) * (f_lo / (f_lo - f_hi)), x);
    }
    if (L::worth(L::inverse(from_lo))) {
        x = L::pick(from_lo, x, hi - (hi - lo) * (f_hi / (f_hi - f_lo)));
    }
    return x;
}

// The newest end x1 and its value f1, which the estimate starts from.
template <class L>
struct newest_point {
    typename L::real x, f;
};

// The newest end as the state holds it. A driver that has just taken a
// value passes its point and value as they are instead (the same doubles):
// read back from the state, f(x) would wait for the state's stores.
template <class L, class S>
ROOTSCAN_STEP newest_point<L> newest_of(const S& s) {
    return {L::pick(s.lo_is_newest, s.lo, s.hi), L::pick(s.lo_is_newest, s.f_lo, s.f_hi)};
}

template <class L>
struct root_estimate {
    typename L::real x;      // NaN when there is none to trust
    typename L::real error;  // the scale of its error
};

// The best estimate the points support, in the lanes of `m` (NaN in the
// others). Inverse quadratic interpolation through the newest end x1, the
// other end x2 and the replaced point x3 is trusted where those points
// make the inverse quadratic monotone over the bracket (phi^2 < xi and
// (1 - phi)^2 < 1 - xi, xi and phi the newest end's place between x2 and
// x3 in x and in f); rounding can put it just past an end, so it is kept
// in the bracket. With the earlier point too, the inverse cubic refines it
// and their gap is its error scale; else the gap to false position is.
// Where the quadratic is not trusted, the secant through the newest end
// and the replaced point, if it falls inside. Both interpolations are
// Lagrange's form in f, the weight of x_i the product over j != i of
// f_j / (f_j - f_i), taken relative to x1 (the weights sum to 1), so that
// rounding scales with the steps and not with |x|.
template <class L, class S>
ROOTSCAN_STEP root_estimate<L> estimate_root(S& s, newest_point<L> newest, typename L::mask m) {
    using real = typename L::real;
    const real x1 = newest.x;
    const real f1 = newest.f;
    const real x2 = L::pick(s.lo_is_newest, s.hi, s.lo);
    const real f2 = L::pick(s.lo_is_newest, s.f_hi, s.f_lo);
    const real x3 = s.replaced;
    const real f3 = s.f_replaced;
    const real r12 = 1 / (f2 - f1);
    const real r13 = 1 / (f3 - f1);
    const typename L::mask two = s.known == 2;
    real r23 = s.r23;
    if (L::any(L::both(m, L::inverse(two)))) {
        r23 = L::pick(two, r23, 1 / (f3 - f2));
    }
    s.last_r12 = L::pick(m, r12, s.last_r12);
    s.last_r13 = L::pick(m, r13, s.last_r13);
    s.last_r23 = L::pick(m, r23, s.last_r23);
    // xi = (x1 - x2) / (x3 - x2) lies in (0, 1), x3 being beyond x1 from
    // x2: the test is written multiplied out by |x3 - x2|.
    const real phi = (f1 - f2) * r23;
    const real span = L::abs(x3 - x2);
    const typename L::mask trusted =
        L::both(m, L::both(phi * phi * span < L::abs(x1 - x2), (1 - phi) * (1 - phi) * span < L::abs(x3 - x1)));
    root_estimate<L> estimate{L::real_of(NAN), L::real_of(NAN)};
    typename L::mask decided = L::mask_of(false);
    typename L::mask refined = L::mask_of(false);  // by the cubic, its error scale the gap to the quadratic
    if (L::worth(trusted)) {
        // Each interpolation is x1 plus f1 times a sum whose terms are a
        // reciprocal of a difference with f1 times a product of the older
        // points alone, ready before f1 is: only the divisions and a few
        // products wait for the new value.
        const real step2 = x2 - x1;
        const real step3 = x3 - x1;
        const real by_f2 = step2 * (f3 * r23);
        const real by_f3 = step3 * (f2 * r23);
        const real quadratic = L::clamp(x1 + f1 * (by_f3 * r13 - by_f2 * r12), s.lo, s.hi);
        decided = L::both(trusted, L::inverse(L::isnan(quadratic)));
        if (L::worth(decided)) {
            const real x4 = s.earlier;
            const real f4 = s.f_earlier;
            const typename L::mask with_cubic =
                L::both(L::both(decided, two), L::both(f4 != f1, L::both(f4 != f2, f4 != f3)));
            real x = quadratic;
            real error = L::real_of(NAN);
            if (L::worth(with_cubic)) {
                const real r14 = 1 / (f4 - f1);
                const real by_f4 = (x4 - x1) * ((f2 * s.r24) * (f3 * s.r34));
                const real cubic =
                    x1 + f1 * ((by_f3 * (f4 * s.r34)) * r13 - (by_f2 * (f4 * s.r24)) * r12 - by_f4 * r14);
                refined = L::both(with_cubic, L::both(s.lo < cubic, cubic < s.hi));
                x = L::pick(refined, cubic, x);
                error = L::pick(refined, L::abs(cubic - quadratic), error);
            }
            estimate = {L::pick(decided, x, estimate.x), L::pick(decided, error, estimate.error)};
        }
    }
    const typename L::mask rest = L::both(m, L::inverse(decided));
    if (L::worth(rest)) {
        const real secant = x1 + f1 * (x1 - x3) * r13;
        const typename L::mask inside = L::both(rest, L::both(s.lo < secant, secant < s.hi));
        estimate.x = L::pick(inside, secant, estimate.x);
    }
    // The error scale of an estimate that the cubic does not refine: its
    // gap to false position from the end with the smaller value, as above.
    // Worked out only where it is needed: most steps are refined.
    const typename L::mask unrefined = L::both(L::inverse(L::isnan(estimate.x)), L::inverse(refined));
    if (L::worth(unrefined)) {
        const real linear = L::pick(L::abs(f1) < L::abs(f2), x1 - (x2 - x1) * (f1 * r12), x2 + (x1 - x2) * (f2 * r12));
        estimate.error = L::pick(unrefined, L::abs(linear - estimate.x), estimate.error);
    }
    return estimate;
}

// False position through the ends with the kept end's value scaled down
// by kept_end_weight for each step in a row that kept it, or after one
// such step by 1 - f(newest) / f(replaced) where that exceeds
// falling_share, in the lanes of `m`.
template <class L, class S>
ROOTSCAN_STEP typename L::real weighted_false_position(const S& s, typename L::mask m) {
    using real = typename L::real;
    real weight = L::real_of(kept_end_weight);
    for (std::uint64_t k = 1;; ++k) {
        const typename L::mask more = L::both(m, L::both(L::count_of(k) < s.kept, weight > 0));
        if (!L::any(more)) {
            break;
        }
        weight = L::pick(more, weight * kept_end_weight, weight);
    }
    // The newest point and the one it replaced share a sign, so the ratio
    // is positive and the share below 1; an infinite or NaN one fails the
    // test and leaves the weight.
    const real falling = 1 - L::pick(s.lo_is_newest, s.f_lo, s.f_hi) / s.f_replaced;
    weight = L::pick(L::both(s.kept == 1, L::both(falling > falling_share, falling < 1)), falling, weight);
    const real f_lo = L::pick(s.lo_is_newest, s.f_lo, s.f_lo * weight);
    const real f_hi = L::pick(s.lo_is_newest, s.f_hi * weight, s.f_hi);
    return false_position<L>(s.lo, f_lo, s.hi, f_hi);
}

// The point to evaluate in the lanes of `m`: an estimate moved past itself
// toward the midpoint by a share of its error scale (a double at least);
// without one, on the first step a lean from the midpoint toward false
// position, after a step that kept the same end the weighted false
// position (or the midpoint beside a steep end, steep_end_ratio), else the
// midpoint. Then at least tol / 2 from each end, and within `radius` of the
// midpoint.
template <class L, class S>
ROOTSCAN_STEP typename L::real next_point(S& s, newest_point<L> newest, typename L::real mid, typename L::real tol,
                                          typename L::real radius, typename L::mask m) {
    using real = typename L::real;
    const typename L::mask with_points = L::both(m, s.known > 0);
    root_estimate<L> estimate{L::real_of(NAN), L::real_of(NAN)};
    if (L::any(with_points)) {
        estimate = estimate_root<L>(s, newest, with_points);
    }
    const typename L::mask estimated = L::inverse(L::isnan(estimate.x));
    real x = mid;
    if (L::worth(estimated)) {
        const real share = error_share * estimate.error;
        const real least = L::spacing(estimate.x);
        const real move = L::pick(share > least, share, least);
        // A move that reaches the midpoint is rare: the estimate's error
        // scale is mostly far below its distance from there.
        const real toward_mid = mid - estimate.x;
        const typename L::mask moved = L::both(estimated, move < L::abs(toward_mid));
        if (L::worth(moved)) [[likely]] {
            x = L::pick(moved, estimate.x + L::copysign(move, toward_mid), x);
        } else {
            keep_as_branch();
        }
    }
    const typename L::mask first = L::both(L::both(m, L::inverse(estimated)), s.known == 0);
    if (L::any(first)) {
        const real linear = false_position<L>(s.lo, s.f_lo, s.hi, s.f_hi);
        const typename L::mask inside = L::both(first, L::both(s.lo < linear, linear < s.hi));
        x = L::pick(inside, mid + first_lean * (linear - mid), x);
    }
    const typename L::mask flat = L::both(L::both(m, L::inverse(estimated)), L::both(s.known != 0, s.kept > 0));
    if (L::any(flat)) {
        const real linear = weighted_false_position<L>(s, flat);
        const real newest = L::abs(L::pick(s.lo_is_newest, s.f_lo, s.f_hi));
        const real kept = L::abs(L::pick(s.lo_is_newest, s.f_hi, s.f_lo));
        const typename L::mask steep_end = L::inverse(kept < steep_end_ratio * newest);
        const typename L::mask falling = L::abs(s.f_replaced) > newest;
        const typename L::mask beyond = L::abs(linear - mid) > radius;
        const typename L::mask tight = radius < tight_guard_share * (0.5 * s.hi - 0.5 * s.lo);
        const typename L::mask midpoint_instead =
            L::both(steep_end, L::inverse(L::both(beyond, L::either(L::inverse(falling), tight))));
        const typename L::mask inside =
            L::both(L::both(flat, L::inverse(midpoint_instead)), L::both(s.lo < linear, linear < s.hi));
        x = L::pick(inside, linear, x);
    }
    x = L::clamp(x, s.lo + 0.5 * tol, s.hi - 0.5 * tol);
    const real off = x - mid;
    const typename L::mask far = L::abs(off) > radius;
    if (L::worth(far)) {
        const real share = L::pick(estimated, L::real_of(radius_share), L::real_of(linear_radius_share));
        x = L::pick(far, mid + L::copysign(share * radius, off), x);
    }
    return x;
}

// Whether both brackets that a point x can leave of [lo, hi] are at most
// `room` wide, exactly (NaN or a point outside passes: the caller takes the
// midpoint for those anyway).
ROOTSCAN_STEP bool leaves_room(double lo, double x, double hi, double room) {
    return !(lo < x && x < hi) || (width_at_most(lo, x, 0.5 * room) && width_at_most(x, hi, 0.5 * room));
}

// How a lane's proposal came out.
template <class L>
struct proposal {
    typename L::real x;       // the point to evaluate; the midpoint where the lane ends
    typename L::mask asks;    // the lane asks for f(x)
    typename L::mask narrow;  // the lane ends as narrow as asked; a live lane neither asking nor narrow spent
                              // its budget
};

// The discontinuity rule's look at the bracket of each live lane.
template <class L, class R>
ROOTSCAN_STEP void watch_lanes(R& r, typename L::mask live) {
    auto& s = r.s;
    const typename L::mask adjacent = L::both(live, L::inverse(r.tol.tol > 0));
    if (L::any(adjacent)) [[unlikely]] {
        // Adjacent ends asked for: the width the rule judges from is a
        // number of spacings where the bracket is now, not where it began
        // (at 0, the least subnormal's).
        for (unsigned k = 0; k < L::width; ++k) {
            if (L::on(adjacent, k)) {
                L::set_lane(r.wide, k, watch_width(adjacent_guard_tol(L::lane(s.lo, k), L::lane(s.hi, k))));
            }
        }
    }
    for (unsigned k = 0; k < L::width; ++k) {
        if (L::on(live, k)) {
            watch_ends(L::watch(s.watch, k), L::lane(s.lo, k), L::lane(s.f_lo, k), L::lane(s.hi, k), L::lane(s.f_hi, k),
                       L::lane(r.wide, k));
        }
    }
}

// The next point in the live lanes, or the end where the bracket is as
// narrow as asked or the budget is spent.
template <class L, class R>
ROOTSCAN_STEP proposal<L> propose_lanes(R& r, typename L::mask live, newest_point<L> newest) {
    using real = typename L::real;
    auto& s = r.s;
    const auto j = r.j;
    // Done once the bracket is as narrow as asked, exactly (its width
    // at most 2 (absolute + relative m) without rounding), or no double
    // lies strictly between its ends. Past the steps only rounding keeps
    // it wider: midpoints that round leave a bracket a spacing or two
    // above 2 tol where tol is near the spacing of the doubles. There
    // the width wins, and the steps go on.
    // (A rounded width below the bound is narrow enough as it is; the
    // exact test decides only where they are equal or one overflows.)
    const real mid = L::midpoint(s.lo, s.hi);
    const typename L::mask relative = L::both(live, r.relative > 0);
    if (L::any(relative)) {
        const lane_half_width<L> tol = half_width_for<L>(r.absolute, r.relative, s.lo, s.hi);
        r.tol = {L::pick(relative, tol.tol, r.tol.tol), L::pick(relative, tol.exact_below, r.tol.exact_below)};
        r.bound = L::pick(relative, 2 * r.tol.exact_below, r.bound);
        r.point_tol = L::pick(relative, L::pick(r.tol.tol > 0, r.tol.tol, r.guard_tol), r.point_tol);
        for (unsigned k = 0; k < L::width; ++k) {
            if (L::on(relative, k)) {
                L::set_lane(r.wide, k, watch_width(L::lane(r.tol.tol, k)));
            }
        }
    }
    const real width = s.hi - s.lo;
    // Most steps find the bracket finite and wider than the bound: one
    // predictable test settles them before the rarer cases are told apart.
    typename L::mask narrow = L::mask_of(false);
    const typename L::mask rare =
        L::both(live, L::inverse(L::both(width > r.bound, width < std::numeric_limits<double>::infinity())));
    if (L::any(rare)) [[unlikely]] {
        for (unsigned k = 0; k < L::width; ++k) {
            if (L::on(rare, k)) {
                const bool lane_narrow =
                    L::lane(width, k) < L::lane(r.bound, k) ||
                    width_at_most(L::lane(s.lo, k), L::lane(s.hi, k), L::lane(r.tol.exact_below, k));
                L::set_lane(narrow, k, L::lane(L::mask_of(lane_narrow), 0));
            }
        }
    }
    narrow = L::either(narrow, L::inverse(L::both(s.lo < mid, mid < s.hi)));
    const typename L::mask asks = L::both(live, L::inverse(L::either(narrow, j == r.max_steps)));
    proposal<L> out{mid, asks, narrow};
    if (!L::any(asks)) {
        watch_lanes<L>(r, live);
        return out;
    }

    // The guard: the bracket after this step must be at most
    // 2 target 2^(steps - j - 1) wide, so the point stays within
    // target 2^(steps - j) - (hi - lo) / 2 of the midpoint. Where the
    // slack holds 32 units of the doubles in the bracket, the target is
    // guard_tol less two, the most that rounding the points can add, so
    // that the width needs no evaluation past the count. With less, a
    // 64th of the slack is kept back instead: the bracket's units
    // shrink as it closes in on a root of smaller magnitude (from 1e6 to 1,
    // say), and the steps there need room that steps taken to the full
    // target would have spent. Where even the final bracket's units leave
    // the slack short, rounding may cost the one evaluation the promise
    // allows. And a bracket that has not halved in creep_steps steps is
    // halved now.
    const real half = 0.5 * s.hi - 0.5 * s.lo;
    const typename L::mask halved = L::both(asks, half <= 0.5 * r.reference_width);
    r.reference_width = L::pick(halved, half, r.reference_width);
    r.reference_step = L::pick(halved, j, r.reference_step);
    const typename L::mask creeping = j - r.reference_step >= creep_steps;
    const typename L::mask restart = L::both(asks, creeping);
    r.reference_width = L::pick(restart, half, r.reference_width);
    r.reference_step = L::pick(restart, j, r.reference_step);
    // The units at the bracket's least magnitude are at most those at its
    // largest: only a slack short of the larger needs the smaller.
    const real unit = L::spacing(L::pick(L::abs(s.lo) > L::abs(s.hi), s.lo, s.hi));
    const typename L::mask short_of_unit = L::inverse(r.slack >= 32 * unit);
    real reserve = 2 * unit;
    if (L::any(short_of_unit)) {
        const real least_unit = L::spacing(L::least_magnitude(s.lo, s.hi));
        reserve = L::pick(short_of_unit, L::pick(r.slack >= 32 * least_unit, 0x1p-6 * r.slack, L::real_of(0)), reserve);
    }
    // (An infinite room, while guard_tol 2^(steps - j) overflows, stays so.)
    const real target_room = L::pick(reserve > 0, r.room - r.room * (reserve * r.reciprocal_tol), r.room);
    const real radius =
        L::pick(L::both(L::inverse(creeping), target_room - half > 0), target_room - half, L::real_of(0));
    real x = next_point<L>(s, newest, mid, r.point_tol, radius, asks);
    const typename L::mask unreserved = L::both(asks, short_of_unit);
    if (L::any(unreserved)) [[unlikely]] {
        // Short of the units, the reserve may not cover the point's own
        // rounding, half a spacing at x: a point off the midpoint whose
        // brackets pass the room, exactly, would cost the steps left one
        // halving for a hair (a subnormal or a width at the room's bound),
        // and the midpoint is taken instead.
        for (unsigned k = 0; k < L::width; ++k) {
            if (L::on(unreserved, k)) {
                L::set_lane(x, k,
                            leaves_room(L::lane(s.lo, k), L::lane(x, k), L::lane(s.hi, k), L::lane(r.room, k))
                                ? L::lane(x, k)
                                : L::lane(mid, k));
            }
        }
    }
    out.x = L::pick(L::both(asks, L::both(s.lo < x, x < s.hi)), x, mid);
    // The rule's look at the bracket waits until the point is out: nothing
    // above depends on it.
    watch_lanes<L>(r, live);
    return out;
}

// How the lanes took their values: NaN or an exact zero ends a lane
// (which of the two, the value tells).
template <class L>
struct acceptance {
    typename L::mask ended;
};

// f(x) for the points the lanes of `asking` proposed: the end at NaN or an
// exact zero, else the part of the bracket where the sign changes kept.
template <class L, class R>
ROOTSCAN_STEP acceptance<L> accept_lanes(R& r, typename L::real x, typename L::real f_x, typename L::mask asking) {
    using real = typename L::real;
    // One comparison tells a value to take from NaN and both zeros.
    const typename L::mask take = L::both(asking, L::abs(f_x) > 0);
    if (L::worth(take)) [[likely]] {
        const auto evaluations = r.j + 1;
        take_point<L>(r.s, x, f_x, take);
        real room = 0.5 * r.room;
        const typename L::mask overflowed = L::both(take, L::isinf(r.room));
        if (L::any(overflowed)) [[unlikely]] {
            for (unsigned k = 0; k < L::width; ++k) {
                if (L::on(overflowed, k)) {
                    L::set_lane(room, k,
                                room_at(L::lane(r.guard_tol, k), L::lane(r.steps, k), L::lane(evaluations, k)));
                }
            }
        }
        r.room = L::pick(take, room, r.room);
        r.j = L::pick(take, evaluations, r.j);
    }
    return {L::both(asking, L::inverse(take))};
}

// How a bracket that is as narrow as asked ends: converged, or
// discontinuity where |f| did not shrink with it.
ROOTSCAN_STEP refinement_end narrow_end(const shrink_watch& watch) {
    return looks_discontinuous(watch) ? refinement_end::discontinuity : refinement_end::converged;
}

// The end of a lane that asked for no point: as narrow as asked, or its
// budget spent, at the midpoint `mid` of its bracket.
ROOTSCAN_STEP refinement end_of_proposal(bool narrow, double mid, double lo, double hi, double f_lo, double f_hi,
                                         std::uint64_t j, const shrink_watch& watch) {
    return {mid, lo, hi, f_lo, f_hi, j, narrow ? narrow_end(watch) : refinement_end::budget_spent, watch};
}

// The end of a lane whose value at x was NaN or an exact zero, its j-th
// evaluation.
ROOTSCAN_STEP refinement end_of_value(bool not_a_number, double x, double lo, double hi, double f_lo, double f_hi,
                                      std::uint64_t j, const shrink_watch& watch) {
    if (not_a_number) {
        return {NAN, lo, hi, f_lo, f_hi, j, refinement_end::not_a_number, watch};
    }
    return {x, x, x, 0, 0, j, refinement_end::exact_zero, watch};
}

// propose_pack and accept_pack on lanes L that hold a whole pack. The
// lanes of x and f_x that do not ask hold any value: every step is masked
// by the lanes that do.
template <class L>
ROOTSCAN_STEP unsigned propose_in_pack(refinement_pack& pack, unsigned live, double* x, refinement* ended) {
    const proposal<L> p = propose_lanes<L>(pack, L::from_bits(live), newest_of<L>(pack.s));
    L::store(x, p.x);
    unsigned asking = 0;
    for (unsigned k = 0; k < L::width; ++k) {
        if (L::on(p.asks, k)) {
            asking |= 1U << k;
        } else if (((live >> k) & 1U) != 0) {
            ended[k] = end_of_proposal(L::on(p.narrow, k), p.x[k], pack.s.lo[k], pack.s.hi[k], pack.s.f_lo[k],
                                       pack.s.f_hi[k], pack.j[k], pack.s.watch[k]);
        }
    }
    return asking;
}

template <class L>
ROOTSCAN_STEP unsigned accept_in_pack(refinement_pack& pack, unsigned asking, const double* x, const double* f_x,
                                      refinement* ended) {
    // The values lane by lane: the caller wrote them one at a time, and a
    // whole load of what was just stored in parts waits for the stores.
    typename L::real values;
    for (unsigned k = 0; k < L::width; ++k) {
        values[k] = f_x[k];
    }
    const acceptance<L> a = accept_lanes<L>(pack, L::load(x), values, L::from_bits(asking));
    unsigned done = 0;
    for (unsigned k = 0; k < L::width; ++k) {
        if (L::on(a.ended, k)) {
            done |= 1U << k;
            ended[k] = end_of_value(std::isnan(f_x[k]), x[k], pack.s.lo[k], pack.s.hi[k], pack.s.f_lo[k],
                                    pack.s.f_hi[k], pack.j[k] + 1, pack.s.watch[k]);
        }
    }
    return done;
}

#undef ROOTSCAN_STEP

}  // namespace
}  // namespace rootscan
