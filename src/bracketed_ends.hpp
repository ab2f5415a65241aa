#pragma once

// solve_bracketed before its refinement: the caller's data checked, the
// ends ordered, and each end's value judged as it arrives. solve_bracketed
// and the batch run these same steps, one problem at a time or a round of
// problems at a time. Private to the library: not installed.

#include <rootscan/solve.hpp>

#include <cmath>
#include <cstdint>
#include <limits>

#include "bracket_rules.hpp"
#include "guarded_quadratic.hpp"

namespace rootscan {

// A tolerance as the result layer takes it, checked by the one rule.
inline bool valid(const tolerance& tol) {
    return valid_tolerance(tol.absolute, tol.relative);
}

// A bracket's ends in order, lower first.
struct ordered_ends {
    double lo, hi;
};

// The ends in order, by comparisons: fmin and fmax may hand back either
// zero for -0 and +0, and -0 is the lower end, evaluated first. Returns
// false with the result where nothing is to be evaluated: a non-finite end
// or a bad tolerance (invalid_input), or no budget for an end.
inline bool order_ends(double a, double b, const solve_options& options, ordered_ends& ends, root_result& done) {
    constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();
    if (!std::isfinite(a) || !std::isfinite(b) || !valid(options.tol)) {
        done = {not_a_number, a, b, 0, root_status::invalid_input};
        return false;
    }
    const bool swapped = ends_swapped(a, b);
    ends = {swapped ? b : a, swapped ? a : b};
    if (options.max_evaluations == 0) {
        done = {not_a_number, ends.lo, ends.hi, 0, root_status::budget_spent};
        return false;
    }
    return true;
}

// f at the lower end, the first evaluation: an exact zero or a NaN there
// is the answer, and a budget of one leaves no known sign change. Returns
// false with that result, true where the upper end is to be evaluated.
inline bool lower_end_taken(const ordered_ends& ends, double f_lo, const solve_options& options, root_result& done) {
    constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();
    if (f_lo == 0) {
        done = {ends.lo, ends.lo, ends.lo, 1, root_status::exact_zero};
        return false;
    }
    if (std::isnan(f_lo)) {
        done = {not_a_number, ends.lo, ends.hi, 1, root_status::not_a_number};
        return false;
    }
    if (options.max_evaluations == 1) {
        done = {not_a_number, ends.lo, ends.hi, 1, root_status::budget_spent};
        return false;
    }
    return true;
}

// f at the upper end, the second: an exact zero, a NaN, the same sign as
// the lower end, or a sign change between -0 and +0 (no width left to
// refine, so as narrow as asked) is the answer. Returns false with that
// result, true where the bracket is to be refined.
inline bool upper_end_taken(const ordered_ends& ends, double f_lo, double f_hi, root_result& done) {
    constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();
    constexpr std::uint64_t evaluations = 2;
    if (f_hi == 0) {
        done = {ends.hi, ends.hi, ends.hi, evaluations, root_status::exact_zero};
        return false;
    }
    if (std::isnan(f_hi)) {
        done = {not_a_number, ends.lo, ends.hi, evaluations, root_status::not_a_number};
        return false;
    }
    if (!opposite_signs(f_lo, f_hi)) {
        done = {not_a_number, ends.lo, ends.hi, evaluations, root_status::no_sign_change};
        return false;
    }
    if (!(ends.lo < ends.hi)) {
        done = {midpoint(ends.lo, ends.hi), ends.lo, ends.hi, evaluations, root_status::converged};
        return false;
    }
    return true;
}

// The refinement's budget once both ends are paid for.
inline std::uint64_t refinement_budget(const solve_options& options) {
    return options.max_evaluations < 2 ? 0 : options.max_evaluations - 2;
}

// A refinement of a bracket whose two ends were evaluated, as a result.
inline root_result refined_bracket(const refinement& r) {
    return result_of(r, 2);
}

}  // namespace rootscan
