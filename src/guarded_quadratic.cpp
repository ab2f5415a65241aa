// Contract checks stay on in every build type, NDEBUG or not.
#undef NDEBUG
#include <cassert>

#include "guarded_quadratic.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

#include "bracket_rules.hpp"
#include "guarded_quadratic_steps.hpp"

namespace rootscan {
namespace {

// The guard's setup: the count, the room and the tolerances of the first
// step, or the end at once for a bracket as narrow as asked.
[[gnu::always_inline]] inline bool start(quadratic_refinement& r, double a, double f_a, double b, double f_b,
                                         double absolute, double relative, std::uint64_t extra_steps,
                                         std::uint64_t max_steps, refinement& ended, shrink_watch seen,
                                         past_point past = {}) {
    // A bracket as narrow as asked needs none of the guard's setup.
    const half_width start =
        relative > 0 ? half_width_for<one_lane>(absolute, relative, a, b) : half_width{absolute, absolute};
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

    r.s = {a, f_a, b, f_b, false, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, seen};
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
    // the room that rounding the points may take. A width past the largest
    // double is halved first: as b - a it would leave no slack at all, and
    // the reserve below would go with it.
    const double width = b - a;
    r.slack =
        2 * guard_tol - (std::isinf(width) ? 2 * scaled_down(0.5 * b - 0.5 * a, count) : scaled_down(width, count));
    r.steps = steps;
    r.max_steps = max_steps;
    r.j = 0;
    r.room = room_at(guard_tol, steps, 0);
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
[[gnu::always_inline]] inline bool propose(quadratic_refinement& r, double& x, refinement& ended,
                                           newest_point<one_lane> newest) {
    const proposal<one_lane> p = propose_lanes<one_lane>(r, true, newest);
    if (p.asks) [[likely]] {
        x = p.x;
        return true;
    }
    ended = end_of_proposal(p.narrow, p.x, r.s.lo, r.s.hi, r.s.f_lo, r.s.f_hi, r.j, r.s.watch);
    return false;
}

// f(x) for the point proposed: the end at NaN or an exact zero, else the
// part of the bracket where the sign changes kept.
[[gnu::always_inline]] inline bool accept(quadratic_refinement& r, double x, double f_x, refinement& ended) {
    const acceptance<one_lane> a = accept_lanes<one_lane>(r, x, f_x, true);
    if (a.ended) [[unlikely]] {
        ended = end_of_value(std::isnan(f_x), x, r.s.lo, r.s.hi, r.s.f_lo, r.s.f_hi, r.j + 1, r.s.watch);
        return true;
    }
    return false;
}

// A lane's value as its problem's own record holds it, and back: a mask
// lane is all ones for true.
struct into_lane {
    unsigned k;
    template <class V, class T>
    void operator()(V& lanes, const T& value) const {
        lanes[k] = value;
    }
    void operator()(pack_mask& lanes, bool value) const { lanes[k] = value ? -1 : 0; }
    void operator()(shrink_watch* lanes, const shrink_watch& value) const { lanes[k] = value; }
};

struct out_of_lane {
    unsigned k;
    template <class V, class T>
    void operator()(const V& lanes, T& value) const {
        value = lanes[k];
    }
    void operator()(const pack_mask& lanes, bool& value) const { value = lanes[k] != 0; }
    void operator()(const shrink_watch* lanes, shrink_watch& value) const { value = lanes[k]; }
};

struct between_lanes {
    unsigned to, from;
    template <class V>
    void operator()(V& into, const V& out_of) const {
        into[to] = out_of[from];
    }
};

}  // namespace

bool start_refinement(quadratic_refinement& r, double a, double f_a, double b, double f_b, double absolute,
                      double relative, std::uint64_t extra_steps, std::uint64_t max_steps, refinement& ended,
                      shrink_watch seen) {
    return start(r, a, f_a, b, f_b, absolute, relative, extra_steps, max_steps, ended, seen);
}

bool propose_point(quadratic_refinement& r, double& x, refinement& ended) {
    return propose(r, x, ended, newest_of<one_lane>(r.s));
}

bool accept_value(quadratic_refinement& r, double x, double f_x, refinement& ended) {
    return accept(r, x, f_x, ended);
}

bool accept_and_propose(quadratic_refinement& r, double x, double f_x, double& next, refinement& ended) {
    return !accept(r, x, f_x, ended) && propose(r, next, ended, {x, f_x});
}

void put_lane(refinement_pack& pack, unsigned k, const quadratic_refinement& r) {
    for_each_field(pack, r, into_lane{k});
}

void move_lane(refinement_pack& to, unsigned k_to, const refinement_pack& from, unsigned k_from) {
    for_each_field(to, from, between_lanes{k_to, k_from});
}

quadratic_refinement lane_of(const refinement_pack& pack, unsigned k) {
    quadratic_refinement r;  // every field set below
    for_each_field(pack, r, out_of_lane{k});
    return r;
}

// Whether this processor has AVX2 and this build its steps, asked once
// (the answer cannot change).
bool has_avx2_steps() {
#if defined(__x86_64__)
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
}

refinement refine_guarded_quadratic(objective f, double a, double f_a, double b, double f_b, double absolute,
                                    double relative, std::uint64_t extra_steps, std::uint64_t max_steps,
                                    shrink_watch seen, past_point past) {
    quadratic_refinement r;
    refinement ended;
    if (start(r, a, f_a, b, f_b, absolute, relative, extra_steps, max_steps, ended, seen, past)) {
        return ended;
    }
    // From the first value on, the newest end is the point just evaluated:
    // each step goes on from it and its value in their registers.
    newest_point<one_lane> newest = newest_of<one_lane>(r.s);
    double x = 0;
    while (propose(r, x, ended, newest)) {
        const double f_x = f(x);
        if (accept(r, x, f_x, ended)) {
            break;
        }
        newest = {x, f_x};
    }
    return ended;
}

}  // namespace rootscan
