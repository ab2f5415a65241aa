#pragma once

// The guarded quadratic method's one core, shared by
// fixed_point_quadratic_bisection_method and the result layer's
// solve_bracketed. Private to the library: not installed.

#include <rootscan/roots.hpp>
#include <rootscan/solve.hpp>

#include <cstdint>

#include "bracket_rules.hpp"

namespace rootscan {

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
                                    shrink_watch seen = {});

}  // namespace rootscan
