#pragma once

// One sign change of f refined within a search's budget, as the grid's
// find_roots and find_all_roots both refine theirs. Private to the library:
// not installed.

#include <rootscan/solve.hpp>

#include <cstdint>

namespace rootscan {

// Refines lo < hi, f_lo = f(lo) and f_hi = f(hi) non-zero of opposite
// signs, as solve_bracketed would, in at most max_steps evaluations and at
// most options.max_evaluations less the two for the ends; the result's
// evaluations are the refinement's own. A pole or a jump is discontinuity,
// by the rule every refinement applies (looks_discontinuous), f's rounding
// judged against `scale`, the largest finite |f| the caller saw about the
// change (0: the refinement's own values alone).
root_result refine_sign_change(objective f, double lo, double f_lo, double hi, double f_hi,
                               const solve_options& options, std::uint64_t max_steps, double scale = 0);

}  // namespace rootscan
