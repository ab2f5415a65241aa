// Contract checks stay on in every build type, NDEBUG or not.
#undef NDEBUG
#include <cassert>

#include <rootscan/solve.hpp>

#include <cmath>
#include <limits>

#include "guarded_newton.hpp"

namespace rootscan {
namespace {

constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

// What the caller controls is checked before anything is evaluated: finite
// ends, tolerance parts that are numbers at or above zero, a guess (where
// there is one) inside the bracket.
bool valid(double a, double b, double guess, bool has_guess, const solve_options& options) {
    const bool ends = std::isfinite(a) && std::isfinite(b);
    const bool tol = options.tol.absolute >= 0 && options.tol.relative >= 0;
    return ends && tol && (!has_guess || (std::fmin(a, b) <= guess && guess <= std::fmax(a, b)));
}

root_result solve(differentiable_objective f, double a, double b, double guess, bool has_guess,
                  const solve_options& options) {
    if (!valid(a, b, guess, has_guess, options)) {
        return {not_a_number, a, b, 0, root_status::invalid_input};
    }
    const double lo = std::fmin(a, b);
    const double hi = std::fmax(a, b);
    if (lo == hi) {
        // A bracket of one point: its value is the answer.
        if (options.max_evaluations == 0) {
            return {not_a_number, lo, hi, 0, root_status::budget_spent};
        }
        const double value = f(lo).value;
        const root_status status = value == 0          ? root_status::exact_zero
                                   : std::isnan(value) ? root_status::not_a_number
                                                       : root_status::no_sign_change;
        return {status == root_status::exact_zero ? lo : not_a_number, lo, hi, 1, status};
    }
    return refine_guarded_newton(f, lo, hi, has_guess ? guess : not_a_number, options.tol.absolute,
                                 options.tol.relative, options.extra_steps, options.max_evaluations);
}

}  // namespace

root_result solve_newton(differentiable_objective f, double a, double b, const solve_options& options) {
    assert(f != nullptr);
    return solve(f, a, b, not_a_number, false, options);
}

root_result solve_newton(differentiable_objective f, double a, double b, double guess, const solve_options& options) {
    assert(f != nullptr);
    return solve(f, a, b, guess, true, options);
}

}  // namespace rootscan
