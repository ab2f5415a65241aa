#pragma once

// The guarded Newton method's one core, behind both solve_newton overloads.
// Private to the library: not installed.

#include <rootscan/solve.hpp>

#include <cstdint>

namespace rootscan {

// How a guarded Newton solve ended, with f at its final ends: 0 for an
// exact zero; for not_a_number the bracket's before the call that gave NaN;
// NaN at an end the solve did not evaluate.
struct newton_refinement {
    root_result result;
    double f_lo, f_hi;
};

// Newton steps inside [a, b] (finite, a < b), each point's value and
// slope from one call, until the bracket is at most 2 (absolute + relative
// m) wide, m the least |x| over it, or its ends are adjacent doubles
// (absolute = relative = 0). The guard of refine_guarded_quadratic keeps
// the calls at most n + 2 + min(extra_steps, n + 1), n bisection's count from [a, b],
// plus one for a guess (a number in [a, b]; NaN: none, and the ends are
// evaluated first). From a guess an end is evaluated only once the guard
// needs it. At most max_evaluations calls; statuses as solve_bracketed's,
// with f at the final ends (NaN at an end not evaluated).
// Requires absolute >= 0 and relative >= 0.
newton_refinement refine_guarded_newton(differentiable_objective f, double a, double b, double guess, double absolute,
                                        double relative, std::uint64_t extra_steps, std::uint64_t max_evaluations);

}  // namespace rootscan
