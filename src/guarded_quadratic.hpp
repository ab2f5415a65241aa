#pragma once

// The guarded quadratic method's one core, shared by
// fixed_point_quadratic_bisection_method and the result layer's
// solve_bracketed. Private to the library: not installed.

#include <rootscan/roots.hpp>

#include <cstdint>

namespace rootscan {

// How a guarded quadratic refinement ended.
enum class refinement_end { converged, exact_zero, budget_spent, not_a_number };

struct refinement {
    double root;    // the exact zero, or the midpoint of [lo, hi]; NaN for not_a_number
    double lo, hi;  // the final bracket (f of opposite signs at its ends); lo == hi == root for an exact zero;
                    // for not_a_number the bracket as it was before the evaluation that gave NaN
    std::uint64_t evaluations;  // calls of f made by the refinement (the two end values were given, not counted)
    refinement_end end;
};

// Narrows [a, b] around a sign change of f until hi - lo <= 2 * (absolute +
// relative * m), m the least |x| over the current bracket (0 when it holds 0),
// spending at most n + extra_steps evaluations and at most max_steps, where
// n = ceil(log2((b - a) / (2 * tol0))) is bisection's count for the starting
// tol0 = absolute + relative * m0 (0 when b - a <= 2 tol0): the bracket after
// those steps is within the width, whatever f does. tol0 == 0 asks for ends
// that are adjacent doubles, n then counted from half the least spacing of
// the doubles in [a, b] and capped at 2100. Requires finite a < b, f_a = f(a)
// and f_b = f(b) non-zero of opposite signs, absolute >= 0, relative >= 0.
refinement refine_guarded_quadratic(objective f, double a, double f_a, double b, double f_b, double absolute,
                                    double relative, std::uint64_t extra_steps, std::uint64_t max_steps);

}  // namespace rootscan
