#pragma once

// The guarded quadratic method's one core, shared by
// fixed_point_quadratic_bisection_method and the result layer's
// solve_bracketed. Private to the library: not installed.

#include <rootscan/roots.hpp>
#include <rootscan/solve.hpp>

#include <cstdint>
#include <limits>

#include "bracket_rules.hpp"

namespace rootscan {

// A point evaluated before the refinement began, outside its bracket beyond
// the end whose sign its value shares (a search's last point but one): the
// first step interpolates through it, as through a point a step replaced.
// NaN where there is none.
struct past_point {
    double x = std::numeric_limits<double>::quiet_NaN();
    double f = std::numeric_limits<double>::quiet_NaN();
};

// How a guarded quadratic refinement ended.
// discontinuity: converged, but |f| did not shrink with the bracket
// (looks_discontinuous).
enum class refinement_end { converged, exact_zero, budget_spent, not_a_number, discontinuity };

struct refinement {
    double root;        // the exact zero, or the midpoint of [lo, hi]; NaN for not_a_number
    double lo, hi;      // the final bracket (f of opposite signs at its ends); lo == hi == root for an exact zero;
                        // for not_a_number the bracket as it was before the evaluation that gave NaN
    double f_lo, f_hi;  // f at lo and at hi (0 for an exact zero)
    std::uint64_t evaluations;  // calls of f made by the refinement (the two end values were given, not counted)
    refinement_end end;
    shrink_watch watch;  // the discontinuity rule's kept values, for a caller that goes on with the bracket
};

// The result layer's status for how a refinement ended.
inline root_status status_of(refinement_end end) {
    switch (end) {
        case refinement_end::converged:
            return root_status::converged;
        case refinement_end::exact_zero:
            return root_status::exact_zero;
        case refinement_end::budget_spent:
            return root_status::budget_spent;
        case refinement_end::discontinuity:
            return root_status::discontinuity;
        case refinement_end::not_a_number:
            break;
    }
    return root_status::not_a_number;
}

// A refinement's end as the result layer reports it, `before` the calls
// made ahead of it (its bracket's ends, a search, Newton's steps).
inline root_result result_of(const refinement& r, std::uint64_t before) {
    return {r.root, r.lo, r.hi, before + r.evaluations, status_of(r.end)};
}

// The half-width a bracket must reach, width_tol's absolute + relative m
// with m its least magnitude (where m is 0 the relative part adds nothing,
// whatever its size), and a double at most that exactly: the rounded sum less a few of
// its units (and two of the least subnormal, for a product that underflowed),
// so that a width held to it is held to the exact tolerance. Without a
// relative part both are absolute itself.
struct half_width {
    double tol, exact_below;
};

// The bracket and the points behind it: `replaced` is the end that the last
// step replaced, `earlier` the one replaced before it. Naming the newest
// end x1, the other x2, `replaced` x3 and `earlier` x4, r_ij is
// 1 / (f_j - f_i): r12, r13 and r23 as the last estimate worked them out,
// and r23, r24 and r34 of the points now, which are those three of the
// points then, so that a step divides only by differences with its new
// value.
struct quadratic_state {
    double lo, f_lo, hi, f_hi;
    shrink_watch watch;  // the discontinuity rule's, updated as each bracket is seen
    bool lo_is_newest;
    int known;           // how many of replaced and earlier hold points
    std::uint64_t kept;  // steps in a row that kept the same end
    double replaced, f_replaced;
    double earlier, f_earlier;
    double last_r12, last_r13, last_r23;
    double r23, r24, r34;
};

// A refinement between its evaluations: the bracket and its points, the
// guard's room and the tolerance, as the loop of refine_guarded_quadratic
// carries them from one call of f to the next. solve_bracketed's loop and
// the batch's rounds both advance it with propose_point and accept_value,
// so a problem takes the same steps whichever of them drives it.
struct quadratic_refinement {
    quadratic_state s;
    double absolute, relative;
    double guard_tol, reciprocal_tol;
    double slack;  // what bisection's exact halvings leave of 2 guard_tol after its count
    double room;   // guard_tol 2^(steps - j)
    std::uint64_t steps, max_steps;
    std::uint64_t j;  // the evaluations made so far
    double reference_width;
    std::uint64_t reference_step;
    half_width tol;
    double bound, point_tol;
    double wide;  // the width past which the discontinuity rule keeps a bracket's ends (watch_width)
};

// Narrows [a, b] around a sign change of f until the bracket is as narrow as
// asked, hi - lo <= 2 (absolute + relative m) exactly (no rounding), m the
// least |x| over the current bracket (0 while it holds 0), or its ends are
// adjacent doubles; absolute = relative = 0 asks for adjacent ends. It
// spends at most n + min(extra_steps, n + 1) evaluations and at most
// max_steps, n = bisection_count(a, b, tol0) for the starting tolerance
// tol0 = absolute + relative m0, or where tol0 is 0, for half the least
// spacing of the doubles in [a, b] (the spacing itself at 0). Where rounding
// keeps even bisection's midpoints from that width in n halvings (their
// exact halvings leave less than 64 spacings of the doubles inside
// 2 tol0), the width wins: one evaluation more is allowed there and nowhere
// else. Any extra_steps thus stays within 2 (n + 2) evaluations, the ends
// included. A converged bracket across which |f| did not shrink is
// discontinuity (looks_discontinuous), judged from `seen` (what a caller
// kept of the brackets before [a, b]) and the brackets on the way. Requires
// finite a < b, f_a = f(a) and f_b = f(b) non-zero of opposite signs,
// absolute >= 0, relative >= 0.
refinement refine_guarded_quadratic(objective f, double a, double f_a, double b, double f_b, double absolute,
                                    double relative, std::uint64_t extra_steps, std::uint64_t max_steps,
                                    shrink_watch seen = {}, past_point past = {});

// refine_guarded_quadratic in its phases, for a driver that evaluates many
// problems' points at once. start_refinement sets r up and returns false,
// or returns true with the refinement already ended in `ended` (a bracket
// as narrow as asked from the start). propose_point gives the next point
// to evaluate in x and returns true, or returns false with the end in
// `ended`; accept_value takes f(x) for that point and returns true where
// it ended the refinement. Each requires what refine_guarded_quadratic
// does, and the calls in that order.
bool start_refinement(quadratic_refinement& r, double a, double f_a, double b, double f_b, double absolute,
                      double relative, std::uint64_t extra_steps, std::uint64_t max_steps, refinement& ended,
                      shrink_watch seen = {});
bool propose_point(quadratic_refinement& r, double& x, refinement& ended);
bool accept_value(quadratic_refinement& r, double x, double f_x, refinement& ended);

}  // namespace rootscan
