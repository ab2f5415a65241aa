#pragma once

// One sign change of f refined, and told apart from a pole or a jump: the
// rule the grid's find_roots and find_all_roots share. Private to the
// library: not installed.

#include <rootscan/solve.hpp>

#include <cstdint>

namespace rootscan {

// A refinement's end values shrink with its bracket at a root of a
// continuous f; across a pole or a jump they do not. The test applies only
// where the final bracket is discontinuity_narrowing or more times narrower
// than the context the change was seen in, and calls the change a
// discontinuity when the final ends' smaller |f| is still
// discontinuity_ratio or more of the context's largest |f|.
constexpr double discontinuity_narrowing = 1e3;
constexpr double discontinuity_ratio = 1e-3;

// Where a sign change was seen: the grid's cell, or the piece of the
// interval whose samples showed it.
struct change_context {
    double width;      // the cell's or the piece's
    double magnitude;  // the largest finite |f| seen there
};

// Refines lo < hi, f_lo = f(lo) and f_hi = f(hi) non-zero of opposite
// signs, as solve_bracketed would, in at most max_steps evaluations and at
// most options.max_evaluations less the two for the ends; the result's
// evaluations are the refinement's own. A converged change that fails the
// discontinuity test in its context is discontinuity.
root_result refine_sign_change(objective f, double lo, double f_lo, double hi, double f_hi,
                               const solve_options& options, std::uint64_t max_steps, change_context context);

}  // namespace rootscan
