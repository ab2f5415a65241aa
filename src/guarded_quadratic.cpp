// Contract checks stay on in every build type, NDEBUG or not.
#undef NDEBUG
#include <cassert>

#include "guarded_quadratic.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "bracket_rules.hpp"

namespace rootscan {
namespace {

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

// Where the extra steps leave the guard room to spare, an interpolation may
// still creep toward the root from one side: a bracket that has not halved
// in this many steps is halved at the next. With one or two extra steps
// the guard acts first (no workload's count changes with it); with many,
// 3 costs the adversaries less than 4, and 2 cuts good interpolations short.
constexpr std::uint64_t creep_steps = 3;

half_width half_width_for(double absolute, double relative, double lo, double hi) {
    const double part = relative_part(relative, lo, hi);
    if (!(part > 0)) {
        return {absolute, absolute};
    }
    const double rounded = absolute + part;
    if (std::isinf(rounded)) {
        return {rounded, rounded};
    }
    const double below = (rounded - rounded * 0x1p-50) - 2 * std::numeric_limits<double>::denorm_min();
    return {rounded, below > 0 ? below : 0};
}

// guard_tol 2^(steps - j): halved at each step, which is exact, but worked
// out again while it overflows.
double room_at(const quadratic_refinement& r, std::uint64_t j) {
    return scaled_up(r.guard_tol, r.steps - j < max_halvings ? r.steps - j : max_halvings);
}

// x kept within [lo, hi]; NaN stays NaN. Comparisons, not fmin and fmax,
// which are calls, and branches for the rare clamp (keep_as_branch).
double clamp_to(double x, double lo, double hi) {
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

// Keeps the part of the bracket where the sign changes, x its new end.
// The new point's other end, replaced point and earlier point are the
// last step's two ends and replaced point, in an order that depends on
// which end x replaced: their reciprocals are the last step's, a sign
// flipped where the order of a difference turned.
void take_point(quadratic_state& s, double x, double f_x) {
    s.earlier = s.replaced;
    s.f_earlier = s.f_replaced;
    const bool lo_side = std::signbit(f_x) == std::signbit(s.f_lo);
    s.replaced = lo_side ? s.lo : s.hi;
    s.f_replaced = lo_side ? s.f_lo : s.f_hi;
    (lo_side ? s.lo : s.hi) = x;
    (lo_side ? s.f_lo : s.f_hi) = f_x;
    const bool newest_replaced = s.known > 0 && s.lo_is_newest == lo_side;
    s.r23 = newest_replaced ? -s.last_r12 : s.last_r12;
    s.r24 = newest_replaced ? s.last_r23 : s.last_r13;
    s.r34 = newest_replaced ? s.last_r13 : s.last_r23;
    s.kept = newest_replaced ? s.kept + 1 : 0;
    s.lo_is_newest = lo_side;
    s.known = s.known < 2 ? s.known + 1 : 2;
}

struct root_estimate {
    double x;      // NaN when there is none to trust
    double error;  // the scale of its error
};

// False position through the ends, written in a ratio of values and taken
// from the end with the smaller value, so that a root close to that end is
// not lost in the rounding of a step across the whole bracket.
double false_position(const quadratic_state& s) {
    if (std::fabs(s.f_lo) < std::fabs(s.f_hi)) {
        return s.lo + (s.hi - s.lo) * (s.f_lo / (s.f_lo - s.f_hi));
    }
    return s.hi - (s.hi - s.lo) * (s.f_hi / (s.f_hi - s.f_lo));
}

// The best estimate the points support. Inverse quadratic interpolation
// through the newest end x1, the other end x2 and the replaced point x3 is
// trusted where those points make the inverse quadratic monotone over the
// bracket (phi^2 < xi and (1 - phi)^2 < 1 - xi, xi and phi the newest end's
// place between x2 and x3 in x and in f); rounding can put it just past an
// end, so it is kept in the bracket. With the earlier point too, the
// inverse cubic refines it and their gap is its error scale; else the gap
// to false position is. Where the quadratic is not trusted, the secant
// through the newest end and the replaced point, if it falls inside. Both
// interpolations are Lagrange's form in f, the weight of x_i the product
// over j != i of f_j / (f_j - f_i), taken relative to x1 (the weights sum
// to 1), so that rounding scales with the steps and not with |x|.
root_estimate estimate_root(quadratic_state& s) {
    const double x1 = s.lo_is_newest ? s.lo : s.hi;
    const double f1 = s.lo_is_newest ? s.f_lo : s.f_hi;
    const double x2 = s.lo_is_newest ? s.hi : s.lo;
    const double f2 = s.lo_is_newest ? s.f_hi : s.f_lo;
    const double x3 = s.replaced;
    const double f3 = s.f_replaced;
    const double r12 = 1 / (f2 - f1);
    const double r13 = 1 / (f3 - f1);
    const double r23 = s.known == 2 ? s.r23 : 1 / (f3 - f2);
    s.last_r12 = r12;
    s.last_r13 = r13;
    s.last_r23 = r23;
    // False position from the end with the smaller value, as above: the
    // error scale of an estimate that the cubic does not refine, worked out
    // only where one is needed.
    const auto linear = [&] {
        return std::fabs(f1) < std::fabs(f2) ? x1 - (x2 - x1) * (f1 * r12) : x2 + (x1 - x2) * (f2 * r12);
    };
    // xi = (x1 - x2) / (x3 - x2) lies in (0, 1), x3 being beyond x1 from
    // x2: the test is written multiplied out by |x3 - x2|.
    const double phi = (f1 - f2) * r23;
    const double span = std::fabs(x3 - x2);
    if (phi * phi * span < std::fabs(x1 - x2) && (1 - phi) * (1 - phi) * span < std::fabs(x3 - x1)) {
        // Each interpolation is x1 plus f1 times a sum whose terms are a
        // reciprocal of a difference with f1 times a product of the older
        // points alone, ready before f1 is: only the divisions and a few
        // products wait for the new value.
        const double step2 = x2 - x1;
        const double step3 = x3 - x1;
        const double by_f2 = step2 * (f3 * r23);
        const double by_f3 = step3 * (f2 * r23);
        const double quadratic = clamp_to(x1 + f1 * (by_f3 * r13 - by_f2 * r12), s.lo, s.hi);
        if (!std::isnan(quadratic)) {
            const double x4 = s.earlier;
            const double f4 = s.f_earlier;
            if (s.known == 2 && f4 != f1 && f4 != f2 && f4 != f3) {
                const double r14 = 1 / (f4 - f1);
                const double by_f4 = (x4 - x1) * ((f2 * s.r24) * (f3 * s.r34));
                const double cubic =
                    x1 + f1 * ((by_f3 * (f4 * s.r34)) * r13 - (by_f2 * (f4 * s.r24)) * r12 - by_f4 * r14);
                if (s.lo < cubic && cubic < s.hi) {
                    return {cubic, std::fabs(cubic - quadratic)};
                }
            }
            return {quadratic, std::fabs(linear() - quadratic)};
        }
    }
    const double secant = x1 + f1 * (x1 - x3) * r13;
    if (s.lo < secant && secant < s.hi) {
        return {secant, std::fabs(linear() - secant)};
    }
    return {NAN, NAN};
}

// False position through the ends with the kept end's value scaled down
// by kept_end_weight for each step in a row that kept it.
double weighted_false_position(const quadratic_state& s) {
    double weight = kept_end_weight;
    for (std::uint64_t k = 1; k < s.kept && weight > 0; ++k) {
        weight *= kept_end_weight;
    }
    quadratic_state weighted = s;
    (s.lo_is_newest ? weighted.f_hi : weighted.f_lo) *= weight;
    return false_position(weighted);
}

// The point to evaluate: an estimate moved past itself toward the midpoint
// by a share of its error scale (a double at least); without one, on the
// first step a lean from the midpoint toward false position, after a step
// that kept the same end the weighted false position, else the midpoint.
// Then at least tol / 2 from each end, and within `radius` of the midpoint.
double next_point(quadratic_state& s, double mid, double tol, double radius) {
    const root_estimate estimate = s.known > 0 ? estimate_root(s) : root_estimate{NAN, NAN};
    const bool estimated = !std::isnan(estimate.x);
    double x = mid;
    if (estimated) {
        const double share = error_share * estimate.error;
        const double least = spacing_at(estimate.x);
        const double move = share > least ? share : least;
        // A move that reaches the midpoint is rare: the estimate's error
        // scale is mostly far below its distance from there.
        const double toward_mid = mid - estimate.x;
        if (move < std::fabs(toward_mid)) [[likely]] {
            x = estimate.x + std::copysign(move, toward_mid);
        } else {
            keep_as_branch();
        }
    } else if (s.known == 0) {
        const double linear = false_position(s);
        if (s.lo < linear && linear < s.hi) {
            x = mid + first_lean * (linear - mid);
        }
    } else if (s.kept > 0) {
        const double linear = weighted_false_position(s);
        if (s.lo < linear && linear < s.hi) {
            x = linear;
        }
    }
    x = clamp_to(x, s.lo + 0.5 * tol, s.hi - 0.5 * tol);
    if (std::fabs(x - mid) > radius) {
        x = mid + std::copysign((estimated ? radius_share : linear_radius_share) * radius, x - mid);
    }
    return x;
}

// The guard's setup: the count, the room and the tolerances of the first
// step, or the end at once for a bracket as narrow as asked.
// How a bracket that is as narrow as asked ends: converged, or
// discontinuity where |f| did not shrink with it.
refinement_end narrow_end(const shrink_watch& watch) {
    return looks_discontinuous(watch) ? refinement_end::discontinuity : refinement_end::converged;
}

[[gnu::always_inline]] inline bool start(quadratic_refinement& r, double a, double f_a, double b, double f_b,
                                         double absolute, double relative, std::uint64_t extra_steps,
                                         std::uint64_t max_steps, refinement& ended, shrink_watch seen,
                                         past_point past = {}) {
    // A bracket as narrow as asked needs none of the guard's setup.
    const half_width start = relative > 0 ? half_width_for(absolute, relative, a, b) : half_width{absolute, absolute};
    if (width_at_most(a, b, start.exact_below)) {
        watch_ends(seen, a, f_a, b, f_b, watch_width(start.tol));
        ended = {midpoint(a, b), a, b, f_a, f_b, 0, narrow_end(seen), seen};
        return true;
    }

    // The guard's tol: the starting bracket's, or where that is 0, half the
    // least spacing of the doubles in the bracket (the spacing itself at 0,
    // where half of it is no double), so that the steps head for adjacent
    // ends and interpolation still has room meanwhile.
    const double tol0 = start.tol;
    const double guard_tol = tol0 > 0 ? tol0 : adjacent_guard_tol(a, b);
    // Bisection's count and the extra steps, these at most count + 1: more
    // would let a creeping interpolation spend them all, and with the one
    // rounding allowance below a solve stays within 2 (count + 2)
    // evaluations, the ends included.
    const std::uint64_t count = bisection_count(a, b, guard_tol);
    const std::uint64_t steps = count + (extra_steps < count + 1 ? extra_steps : count + 1);

    r.s = {a, f_a, b, f_b, seen, false, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // A point already paid for beyond an end of the same sign stands where
    // a step's replaced point would: the first estimate can interpolate.
    const bool past_lo = past.x < a && opposite_signs(past.f, f_b);
    const bool past_hi = past.x > b && opposite_signs(past.f, f_a);
    if ((past_lo || past_hi) && std::isfinite(past.f)) {
        r.s.lo_is_newest = past_lo;
        r.s.known = 1;
        r.s.replaced = past.x;
        r.s.f_replaced = past.f;
    }
    r.absolute = absolute;
    r.relative = relative;
    r.guard_tol = guard_tol;
    r.reciprocal_tol = 1 / guard_tol;
    // What bisection's exact halvings leave of 2 guard_tol after the count:
    // the room that rounding the points may take.
    r.slack = 2 * guard_tol - scaled_down(b - a, count);
    r.steps = steps;
    r.max_steps = max_steps;
    r.j = 0;
    r.room = room_at(r, 0);
    // The creep check's reference: the width `creep_steps` steps ago or at
    // the last halving since, and that step.
    r.reference_width = 0.5 * b - 0.5 * a;
    r.reference_step = 0;
    // The half-width asked for, twice the double held to it, and the least
    // distance of a point from an end: without a relative part the same at
    // every step, so worked out once here; with one, at each step.
    r.tol = start;
    r.bound = 2 * start.exact_below;
    r.point_tol = start.tol > 0 ? start.tol : guard_tol;
    r.wide = watch_width(start.tol);
    return false;
}

// The next point, or the end where the bracket is as narrow as asked or
// the budget is spent.
[[gnu::always_inline]] inline bool propose(quadratic_refinement& r, double& x_out, refinement& ended) {
    quadratic_state& s = r.s;
    const std::uint64_t j = r.j;
    // Done once the bracket is as narrow as asked, exactly (its width
    // at most 2 (absolute + relative m) without rounding), or no double
    // lies strictly between its ends. Past the steps only rounding keeps
    // it wider: midpoints that round leave a bracket a spacing or two
    // above 2 tol where tol is near the spacing of the doubles. There
    // the width wins, and the steps go on.
    // (A rounded width below the bound is narrow enough as it is; the
    // exact test decides only where they are equal or one overflows.)
    const double mid = midpoint(s.lo, s.hi);
    if (r.relative > 0) {
        r.tol = half_width_for(r.absolute, r.relative, s.lo, s.hi);
        r.bound = 2 * r.tol.exact_below;
        r.point_tol = r.tol.tol > 0 ? r.tol.tol : r.guard_tol;
        r.wide = watch_width(r.tol.tol);
    }
    if (!(r.tol.tol > 0)) [[unlikely]] {
        // Adjacent ends asked for: the width the rule judges from is a
        // number of spacings where the bracket is now, not where it began
        // (at 0, the least subnormal's).
        r.wide = watch_width(adjacent_guard_tol(s.lo, s.hi));
    }
    watch_ends(s.watch, s.lo, s.f_lo, s.hi, s.f_hi, r.wide);
    const double width = s.hi - s.lo;
    // Most steps find the bracket finite and wider than the bound: one
    // predictable test settles them before the rarer cases are told apart.
    bool narrow = false;
    if (!(width > r.bound && width < std::numeric_limits<double>::infinity())) [[unlikely]] {
        narrow = width < r.bound || width_at_most(s.lo, s.hi, r.tol.exact_below);
    }
    if (narrow || !(s.lo < mid && mid < s.hi)) {
        ended = {mid, s.lo, s.hi, s.f_lo, s.f_hi, j, narrow_end(s.watch), s.watch};
        return false;
    }
    if (j == r.max_steps) {
        ended = {mid, s.lo, s.hi, s.f_lo, s.f_hi, j, refinement_end::budget_spent, s.watch};
        return false;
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
    const double half = 0.5 * s.hi - 0.5 * s.lo;
    if (half <= 0.5 * r.reference_width) {
        r.reference_width = half;
        r.reference_step = j;
    }
    const bool creeping = j - r.reference_step >= creep_steps;
    if (creeping) {
        r.reference_width = half;
        r.reference_step = j;
    }
    const double unit = spacing_at(std::fabs(s.lo) > std::fabs(s.hi) ? s.lo : s.hi);
    const double least_unit = spacing_at(least_magnitude(s.lo, s.hi));
    const double reserve = r.slack >= 32 * unit ? 2 * unit : r.slack >= 32 * least_unit ? 0x1p-6 * r.slack : 0;
    // (An infinite room, while guard_tol 2^(steps - j) overflows, stays so.)
    const double target_room = reserve > 0 ? r.room - r.room * (reserve * r.reciprocal_tol) : r.room;
    const double radius = !creeping && target_room - half > 0 ? target_room - half : 0;
    double x = next_point(s, mid, r.point_tol, radius);
    if (!(s.lo < x && x < s.hi)) {
        x = mid;
    }
    x_out = x;
    return true;
}

// f(x) for the point proposed: the end at NaN or an exact zero, else the
// part of the bracket where the sign changes kept.
[[gnu::always_inline]] inline bool accept(quadratic_refinement& r, double x, double f_x, refinement& ended) {
    const std::uint64_t evaluations = r.j + 1;
    if (std::isnan(f_x)) {
        ended = {NAN, r.s.lo, r.s.hi, r.s.f_lo, r.s.f_hi, evaluations, refinement_end::not_a_number, r.s.watch};
        return true;
    }
    if (f_x == 0) {
        ended = {x, x, x, 0, 0, evaluations, refinement_end::exact_zero, r.s.watch};
        return true;
    }
    take_point(r.s, x, f_x);
    r.room = std::isinf(r.room) ? room_at(r, evaluations) : 0.5 * r.room;
    r.j = evaluations;
    return false;
}

}  // namespace

bool start_refinement(quadratic_refinement& r, double a, double f_a, double b, double f_b, double absolute,
                      double relative, std::uint64_t extra_steps, std::uint64_t max_steps, refinement& ended,
                      shrink_watch seen) {
    return start(r, a, f_a, b, f_b, absolute, relative, extra_steps, max_steps, ended, seen);
}

bool propose_point(quadratic_refinement& r, double& x, refinement& ended) {
    return propose(r, x, ended);
}

bool accept_value(quadratic_refinement& r, double x, double f_x, refinement& ended) {
    return accept(r, x, f_x, ended);
}

refinement refine_guarded_quadratic(objective f, double a, double f_a, double b, double f_b, double absolute,
                                    double relative, std::uint64_t extra_steps, std::uint64_t max_steps,
                                    shrink_watch seen, past_point past) {
    quadratic_refinement r;
    refinement ended;
    if (start(r, a, f_a, b, f_b, absolute, relative, extra_steps, max_steps, ended, seen, past)) {
        return ended;
    }
    double x = 0;
    while (propose(r, x, ended)) {
        if (accept(r, x, f(x), ended)) {
            break;
        }
    }
    return ended;
}

}  // namespace rootscan
