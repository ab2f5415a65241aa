// Contract checks stay on in every build type, NDEBUG or not.
#undef NDEBUG
#include <cassert>

#include <rootscan/solve.hpp>

#include <cmath>
#include <limits>

#include "bracket_rules.hpp"
#include "guarded_quadratic.hpp"

namespace rootscan {
namespace {

constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

// A tolerance part must be a number at or above zero; NaN fails the test.
bool valid(const tolerance& tol) {
    return tol.absolute >= 0 && tol.relative >= 0;
}

root_result invalid_input(double lo, double hi) {
    return {not_a_number, lo, hi, 0, root_status::invalid_input};
}

root_result exact_zero(double x, std::uint64_t evaluations) {
    return {x, x, x, evaluations, root_status::exact_zero};
}

root_status status_of(refinement_end end) {
    switch (end) {
        case refinement_end::converged:
            return root_status::converged;
        case refinement_end::exact_zero:
            return root_status::exact_zero;
        case refinement_end::budget_spent:
            return root_status::budget_spent;
        case refinement_end::not_a_number:
            break;
    }
    return root_status::not_a_number;
}

// Refines lo < hi, whose values of opposite signs are known, within the
// budget left once the two ends are counted. The result's evaluations are the
// refinement's own.
root_result refine(objective f, double lo, double f_lo, double hi, double f_hi, const solve_options& options) {
    const std::uint64_t steps = options.max_evaluations < 2 ? 0 : options.max_evaluations - 2;
    const refinement r = refine_guarded_quadratic(f, lo, f_lo, hi, f_hi, options.tol.absolute, options.tol.relative,
                                                  options.extra_steps, steps);
    return {r.root, r.lo, r.hi, r.evaluations, status_of(r.end)};
}

}  // namespace

std::string_view to_string(root_status status) {
    switch (status) {
        case root_status::converged:
            return "converged";
        case root_status::exact_zero:
            return "exact_zero";
        case root_status::budget_spent:
            return "budget_spent";
        case root_status::no_sign_change:
            return "no_sign_change";
        case root_status::not_a_number:
            return "not_a_number";
        case root_status::invalid_input:
            return "invalid_input";
    }
    // A value cast from outside the enumeration.
    return "unknown root_status";
}

root_result solve_bracketed(objective f, double a, double b, const solve_options& options) {
    assert(f != nullptr);
    // The caller's data is checked before anything is evaluated.
    if (!std::isfinite(a) || !std::isfinite(b) || !valid(options.tol)) {
        return invalid_input(a, b);
    }
    // Comparisons, not fmin and fmax, which are calls; both ends are finite.
    const double lo = b < a ? b : a;
    const double hi = b < a ? a : b;

    // The ends, lower first, each one unit of the budget: an exact zero or a
    // NaN there is the answer, and a budget that cannot reach both leaves no
    // known sign change.
    double values[2] = {};
    std::uint64_t evaluations = 0;
    for (const double end : {lo, hi}) {
        if (evaluations == options.max_evaluations) {
            return {not_a_number, lo, hi, evaluations, root_status::budget_spent};
        }
        const double value = f(end);
        values[evaluations++] = value;
        if (value == 0) {
            return exact_zero(end, evaluations);
        }
        if (std::isnan(value)) {
            return {not_a_number, lo, hi, evaluations, root_status::not_a_number};
        }
    }
    if (!opposite_signs(values[0], values[1])) {
        return {not_a_number, lo, hi, evaluations, root_status::no_sign_change};
    }

    root_result result = refine(f, lo, values[0], hi, values[1], options);
    result.evaluations += evaluations;
    return result;
}

std::vector<root_result> find_roots(objective f, double lo, double hi, std::uint64_t cells,
                                    const solve_options& options) {
    assert(f != nullptr);
    if (!std::isfinite(lo) || !std::isfinite(hi) || !(lo < hi) || cells == 0 || !valid(options.tol)) {
        return {invalid_input(lo, hi)};
    }
    // Grid point i of the cells + 1: lerp is exact at both ends, monotonic,
    // and does not overflow when hi - lo would.
    const auto grid_point = [=](std::uint64_t i) {
        return std::lerp(lo, hi, static_cast<double>(i) / static_cast<double>(cells));
    };
    std::vector<root_result> roots;
    double x_prev = lo;
    double f_prev = f(lo);
    if (f_prev == 0) {
        roots.push_back(exact_zero(lo, 0));
    }
    for (std::uint64_t i = 0; i < cells; ++i) {
        const double x = grid_point(i + 1);
        const double f_x = f(x);
        if (opposite_signs(f_prev, f_x)) {
            roots.push_back(refine(f, x_prev, f_prev, x, f_x, options));
        } else if (f_x == 0) {
            roots.push_back(exact_zero(x, 0));
        }
        x_prev = x;
        f_prev = f_x;
    }
    return roots;
}

}  // namespace rootscan
