// Contract checks stay on in every build type, NDEBUG or not.
#undef NDEBUG
#include <cassert>

#include <rootscan/solve.hpp>

#include <cmath>
#include <limits>

#include "bracket_rules.hpp"
#include "guarded_newton.hpp"

namespace rootscan {
namespace {

constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

// What the caller controls is checked before anything is evaluated: finite
// ends, tolerance parts that are numbers at or above zero, a guess (where
// there is one) inside the bracket, the ends in either order (comparisons:
// fmin and fmax are calls).
bool valid(double a, double b, double guess, bool has_guess, const solve_options& options) {
    const bool ends = std::isfinite(a) && std::isfinite(b);
    const bool tol = valid_tolerance(options.tol.absolute, options.tol.relative);
    const bool inside = (a <= guess && guess <= b) || (b <= guess && guess <= a);
    return ends && tol && (!has_guess || inside);
}

root_result solve(differentiable_objective f, double a, double b, double guess, bool has_guess,
                  const solve_options& options) {
    if (!valid(a, b, guess, has_guess, options)) {
        return {not_a_number, a, b, 0, root_status::invalid_input};
    }
    // The ends in order, by comparisons, as solve_bracketed has them: -0 is
    // the lower end.
    const bool swapped = ends_swapped(a, b);
    const double lo = swapped ? b : a;
    const double hi = swapped ? a : b;
    if (!(lo < hi)) {
        // One point, or -0 and +0, which f may tell apart: their values are
        // the answer, each one call (a guess is one of them).
        std::uint64_t evaluations = 0;
        double values[2] = {};
        const int ends = std::signbit(lo) == std::signbit(hi) ? 1 : 2;
        for (int i = 0; i < ends; ++i) {
            if (evaluations == options.max_evaluations) {
                return {not_a_number, lo, hi, evaluations, root_status::budget_spent};
            }
            const double end = i == 0 ? lo : hi;
            values[i] = f(end).value;
            ++evaluations;
            if (values[i] == 0) {
                return {end, end, end, evaluations, root_status::exact_zero};
            }
            if (std::isnan(values[i])) {
                return {not_a_number, lo, hi, evaluations, root_status::not_a_number};
            }
        }
        if (ends == 2 && opposite_signs(values[0], values[1])) {
            return {midpoint(lo, hi), lo, hi, evaluations, root_status::converged};
        }
        return {not_a_number, lo, hi, evaluations, root_status::no_sign_change};
    }
    return refine_guarded_newton(f, lo, hi, has_guess ? guess : not_a_number, options.tol.absolute,
                                 options.tol.relative, options.extra_steps, options.max_evaluations)
        .result;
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
