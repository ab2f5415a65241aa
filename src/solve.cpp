// Contract checks stay on in every build type, NDEBUG or not.
#undef NDEBUG
#include <cassert>

#include <rootscan/solve.hpp>

#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

#include "bracket_rules.hpp"
#include "bracketed_ends.hpp"
#include "guarded_quadratic.hpp"
#include "search.hpp"
#include "sign_change.hpp"

namespace rootscan {
namespace {

constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

root_result invalid_input(double lo, double hi) {
    return {not_a_number, lo, hi, 0, root_status::invalid_input};
}

root_result exact_zero(double x, std::uint64_t evaluations) {
    return {x, x, x, evaluations, root_status::exact_zero};
}

// Refines lo < hi, whose values of opposite signs are known, in at most
// `steps` evaluations. The result's evaluations are the refinement's own.
root_result refine_within(objective f, double lo, double f_lo, double hi, double f_hi, const solve_options& options,
                          std::uint64_t steps, past_point past = {}) {
    const refinement r = refine_guarded_quadratic(f, lo, f_lo, hi, f_hi, options.tol.absolute, options.tol.relative,
                                                  options.extra_steps, steps, {}, past);
    return result_of(r, 0);
}

// A known bracket refined within `budget` evaluations, none of them its ends.
root_result refine_known(objective f, const bracket& known, const solve_options& options, std::uint64_t budget,
                         past_point past = {}) {
    switch (known.status) {
        case root_status::exact_zero:
            return std::isfinite(known.lo) && known.lo == known.hi ? exact_zero(known.lo, 0)
                                                                   : invalid_input(known.lo, known.hi);
        case root_status::converged:
            break;
        default:
            return {not_a_number, known.lo, known.hi, 0, known.status};
    }
    if (!std::isfinite(known.lo) || !std::isfinite(known.hi) || !(known.lo < known.hi) ||
        !opposite_signs(known.f_lo, known.f_hi) || !valid(options.tol)) {
        return invalid_input(known.lo, known.hi);
    }
    return refine_within(f, known.lo, known.f_lo, known.hi, known.f_hi, options, budget, past);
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
        case root_status::multiple_root:
            return "multiple_root";
        case root_status::touches_zero:
            return "touches_zero";
        case root_status::discontinuity:
            return "discontinuity";
        case root_status::unresolved:
            return "unresolved";
    }
    // A value cast from outside the enumeration.
    return "unknown root_status";
}

std::ostream& operator<<(std::ostream& out, root_status status) {
    return out << to_string(status);
}

root_result solve_bracketed(objective f, double a, double b, const solve_options& options) {
    assert(f != nullptr);
    // The caller's data is checked before anything is evaluated; then the
    // ends, lower first, each one unit of the budget. Written out for the
    // two ends, so that nothing but the call waits on memory.
    ordered_ends ends{};
    root_result done{};
    if (!order_ends(a, b, options, ends, done)) {
        return done;
    }
    const double f_lo = f(ends.lo);
    if (!lower_end_taken(ends, f_lo, options, done)) {
        return done;
    }
    const double f_hi = f(ends.hi);
    if (!upper_end_taken(ends, f_lo, f_hi, done)) {
        return done;
    }
    return refined_bracket(refine_guarded_quadratic(f, ends.lo, f_lo, ends.hi, f_hi, options.tol.absolute,
                                                    options.tol.relative, options.extra_steps,
                                                    refinement_budget(options)));
}

root_result solve_bracketed(objective f, const bracket& known, const solve_options& options) {
    assert(f != nullptr);
    return refine_known(f, known, options, options.max_evaluations);
}

root_result solve_from(objective f, double guess, const solve_options& options, const search_options& search) {
    assert(f != nullptr);
    if (!valid(options.tol)) {
        return invalid_input(guess, guess);
    }
    // One budget for both: the search may spend no more than the whole.
    search_options bounded = search;
    if (options.max_evaluations < bounded.max_evaluations) {
        bounded.max_evaluations = options.max_evaluations;
    }
    past_point past;
    const bracket known = search_bracket(f, guess, bounded, past);
    root_result result = refine_known(f, known, options, options.max_evaluations - known.evaluations, past);
    result.evaluations += known.evaluations;
    return result;
}

root_report find_roots(objective f, double lo, double hi, std::uint64_t cells, const all_roots_options& options) {
    assert(f != nullptr);
    if (!std::isfinite(lo) || !std::isfinite(hi) || !(lo < hi) || cells == 0 || !valid(options.solve.tol)) {
        return {{}, root_status::invalid_input, 0};
    }
    // Grid point i of the cells + 1: lerp is exact at both ends, monotonic,
    // and does not overflow when hi - lo would.
    const auto grid_point = [=](std::uint64_t i) {
        return std::lerp(lo, hi, static_cast<double>(i) / static_cast<double>(cells));
    };
    root_report report{{}, root_status::converged, 0};
    // One budget for the grid and every refinement: a report that runs out
    // stops where it is, so neither its calls nor its roots outgrow it.
    const auto left = [&] { return options.max_evaluations - report.evaluations; };
    // A grid point where f is zero starts a run of zeros, reported once; the
    // run goes on while the following points are zero too (coinciding grid
    // points of a narrow interval among them).
    bool in_zero_run = false;
    const auto grid_value = [&](double x) {
        const double value = f(x);
        ++report.evaluations;
        if (std::isnan(value)) {
            report.status = root_status::not_a_number;
        }
        if (value == 0 && !in_zero_run) {
            report.roots.push_back(exact_zero(x, 0));
        }
        in_zero_run = value == 0;
        return value;
    };
    if (left() == 0) {
        report.status = root_status::budget_spent;
        return report;
    }
    double x_prev = lo;
    double f_prev = grid_value(lo);
    for (std::uint64_t i = 0; i < cells; ++i) {
        if (left() == 0) {
            report.status = root_status::budget_spent;
            break;
        }
        const double x = grid_point(i + 1);
        const double f_x = grid_value(x);
        if (opposite_signs(f_prev, f_x)) {
            const root_result r = refine_sign_change(f, x_prev, f_prev, x, f_x, options.solve, left());
            report.evaluations += r.evaluations;
            // A refinement that met NaN or spent its budget leaves its cell unresolved.
            if ((r.status == root_status::not_a_number || r.status == root_status::budget_spent) &&
                report.status == root_status::converged) {
                report.status = r.status;
            }
            report.roots.push_back(r);
        }
        x_prev = x;
        f_prev = f_x;
    }
    return report;
}

}  // namespace rootscan
