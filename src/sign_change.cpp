#include "sign_change.hpp"

#include <algorithm>

#include "bracket_rules.hpp"
#include "guarded_quadratic.hpp"

namespace rootscan {

root_result refine_sign_change(objective f, double lo, double f_lo, double hi, double f_hi,
                               const solve_options& options, std::uint64_t max_steps, double scale) {
    // The two ends are the caller's, already paid for: the budget left for
    // the steps is the rest, and never more than the caller allows.
    const std::uint64_t steps = std::min(options.max_evaluations < 2 ? 0 : options.max_evaluations - 2, max_steps);
    shrink_watch seen;
    seen.largest = scale;
    const refinement r = refine_guarded_quadratic(f, lo, f_lo, hi, f_hi, options.tol.absolute, options.tol.relative,
                                                  options.extra_steps, steps, seen);
    return result_of(r, 0);
}

}  // namespace rootscan
