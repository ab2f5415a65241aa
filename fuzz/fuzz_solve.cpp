// The result layer's entry points on fuzzer-chosen objectives, brackets,
// absolute and relative tolerances, extra steps and budgets, each result
// held to its header's clauses: evaluations equal to the calls made and
// within the budget and the count bound, a sign change inside the final
// bracket, the width asked for at convergence, the status the input calls
// for, and the same bits when solved again.
//
// The input's first byte chooses the entry point (its value modulo the
// number of entries, so a seed keeps its entry as entries are added); the
// rest is drawn through FuzzedDataProvider. A new entry point is one more
// line in `entries` and a check function of its own.

#include <rootscan/solve.hpp>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <vector>

#include "bracket_rules.hpp"
#include "fuzz_support.hpp"

namespace {

using fuzz::require;
using fuzz::same_value;
using rootscan::root_result;
using rootscan::root_status;

constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();

// The objective of one case: a family and its four parameters.
struct problem {
    enum class family { cubic, line, jump, pole, zero_sign };
    family kind;
    double p[4];

    [[nodiscard]] double operator()(double x) const {
        switch (kind) {
            case family::cubic:
                return ((p[3] * x + p[2]) * x + p[1]) * x + p[0];
            case family::line:  // a slope tiny enough to underflow a product, or huge
                return p[1] * (x - p[0]);
            case family::jump:  // a step from p[1] to p[2] at p[0]: a sign change with no root
                return x < p[0] ? p[1] : p[2];
            case family::pole:  // a change of sign through infinity at p[0]
                return p[1] / (x - p[0]);
            case family::zero_sign:  // reads the sign of zero, as 1 / x does
                return std::signbit(x) ? -1.0 : 1.0;
        }
        return 0.0;
    }
};

// f counted, and whether it ever gave NaN.
struct counted {
    const problem& f;
    std::uint64_t calls = 0;
    bool saw_nan = false;
    double operator()(double x) {
        ++calls;
        const double value = f(x);
        saw_nan |= std::isnan(value);
        return value;
    }
};

// The least |x| over [lo, hi], 0 when it holds 0.
double least_magnitude(double lo, double hi) {
    return lo <= 0 && hi >= 0 ? 0.0 : std::fmin(std::fabs(lo), std::fabs(hi));
}

// absolute + relative m, with m the least magnitude of [lo, hi]; a relative
// part over a bracket holding 0 adds nothing, whatever its size.
double width_tol(const rootscan::tolerance& tol, double lo, double hi) {
    const double m = least_magnitude(lo, hi);
    return m == 0 ? tol.absolute : tol.absolute + tol.relative * m;
}

// The header's count bound for a tolerance above zero: bisection's count to
// 2 tol, the ends and the extra steps, a sum that saturates.
std::uint64_t count_bound(double lo, double hi, double tol, std::uint64_t extra_steps) {
    const std::uint64_t base = rootscan::bisection_count(lo, hi, tol) + 2;
    return extra_steps > most - base ? most : base + extra_steps;
}

// A converged bracket is as narrow as asked: at most 2 tol wide, tol taken
// over the final bracket (a width that overflows compared by its halves),
// or, where that is below what the doubles allow (the tolerance {0, 0}
// among others), ends with no double between them. Among the smallest
// subnormals, where the guard's halves round, a few of them apart: the
// guard's tol at a bracket holding 0 is the smallest subnormal itself, and
// -0 and +0 are where f may change sign.
void check_width(const rootscan::tolerance& tol, double lo, double hi) {
    if (lo == hi || std::nextafter(lo, hi) == hi || hi - lo <= 4 * std::numeric_limits<double>::denorm_min()) {
        return;
    }
    // Up to rounding: the points a solve evaluates are doubles, so a width
    // within a few spacings of 2 tol may end a few spacings past it (most
    // among the subnormals, where the guard's halves round).
    const double largest = std::fmax(std::fabs(lo), std::fabs(hi));
    const double spacing = std::nextafter(largest, std::numeric_limits<double>::infinity()) - largest;
    const double wanted = width_tol(tol, lo, hi) + 4 * spacing;
    const double width = hi - lo;
    require(std::isinf(width) ? 0.5 * hi - 0.5 * lo <= wanted : width <= 2 * wanted,
            "a converged bracket is at most 2 (absolute + relative m) wide, or its ends adjacent");
}

// What every result with known end values promises: the final bracket lies
// inside [lo, hi] and f differs in sign at its ends (an exact zero is its
// own bracket, a root of f).
void check_bracket(const problem& f, const root_result& r, double lo, double hi) {
    require(lo <= r.lo && r.lo <= r.hi && r.hi <= hi, "the final bracket lies inside the given one");
    if (r.status == root_status::exact_zero) {
        require(r.lo == r.root && r.hi == r.root && f(r.root) == 0, "an exact zero is a root and its own bracket");
        return;
    }
    require(rootscan::opposite_signs(f(r.lo), f(r.hi)), "the final bracket holds a sign change");
    if (r.status == root_status::not_a_number) {
        require(std::isnan(r.root), "not_a_number gives NaN as the root");
        return;
    }
    // The midpoint as 0.5 (lo + hi) or as the sum of the halves: the two
    // differ only near the subnormals, where a half rounds.
    require(same_value(r.root, rootscan::midpoint(r.lo, r.hi)) || same_value(r.root, 0.5 * r.lo + 0.5 * r.hi),
            "a bracket's root is its midpoint");
}

// A refinement of a bracket whose ends' values were known, as solve_bracketed
// ends one and find_roots does each cell: its count bound, its budget (the
// ends take 2 of max_evaluations, whoever evaluated them) and the clauses of
// its status. `spent_on_ends` is what the result counts for the ends.
void check_refinement(const problem& f, const root_result& r, double lo, double hi,
                      const rootscan::solve_options& options, std::uint64_t spent_on_ends) {
    const std::uint64_t budget = options.max_evaluations;
    const std::uint64_t steps = budget < 2 ? 0 : budget - 2;
    require(r.evaluations <= steps + spent_on_ends, "a solve keeps to its budget");
    const double tol0 = width_tol(options.tol, lo, hi);
    if (tol0 > 0) {
        require(r.evaluations <= count_bound(lo, hi, tol0, options.extra_steps) - (2 - spent_on_ends),
                "a solve takes at most bisection's count, its ends and the extra steps");
    }
    switch (r.status) {
        case root_status::converged:
        case root_status::discontinuity:
            check_width(options.tol, r.lo, r.hi);
            break;
        case root_status::budget_spent:
            require(r.evaluations == steps + spent_on_ends, "budget_spent spends the whole budget");
            break;
        case root_status::exact_zero:
        case root_status::not_a_number:
            break;
        case root_status::no_sign_change:
        case root_status::invalid_input:
        case root_status::multiple_root:
        case root_status::touches_zero:
        case root_status::unresolved:
            require(false, "a refinement ends converged, exact_zero, budget_spent, not_a_number or discontinuity");
    }
    check_bracket(f, r, lo, hi);
}

bool valid(const rootscan::tolerance& tol) {
    return tol.absolute >= 0 && tol.relative >= 0;
}

void check_solve_bracketed(const problem& f, double a, double b, const rootscan::solve_options& options) {
    counted calls{f};
    const root_result r = rootscan::solve_bracketed(calls, a, b, options);
    require(r.evaluations == calls.calls, "evaluations equal the calls made");
    if (!std::isfinite(a) || !std::isfinite(b) || !valid(options.tol)) {
        require(r.status == root_status::invalid_input && calls.calls == 0, "bad input is invalid_input, unevaluated");
        return;
    }
    require(r.status != root_status::invalid_input, "good input is never invalid_input");
    require(r.evaluations <= options.max_evaluations, "a solve keeps to its budget");
    // The lower end, -0 below +0, is evaluated first.
    const bool swapped = b < a || (b == a && std::signbit(b) && !std::signbit(a));
    const double lo = swapped ? b : a;
    const double hi = swapped ? a : b;
    const double f_lo = f(lo);
    const double f_hi = f(hi);
    if (r.evaluations < 2) {
        // The ends alone: a budget below 2, a zero or NaN at the lower end.
        require(r.status == root_status::budget_spent || r.status == root_status::exact_zero ||
                    r.status == root_status::not_a_number,
                "a solve that stops at its ends says why");
        if (r.status == root_status::budget_spent) {
            require(r.evaluations == options.max_evaluations && std::isnan(r.root), "an unknown bracket has no root");
        }
        if (r.status == root_status::exact_zero) {
            require(f_lo == 0 && same_value(r.root, lo), "the lower end is the exact zero");
        }
        return;
    }
    if (!rootscan::opposite_signs(f_lo, f_hi) && f_lo != 0 && f_hi != 0 && !std::isnan(f_lo) && !std::isnan(f_hi)) {
        require(r.status == root_status::no_sign_change && r.evaluations == 2, "equal signs are no_sign_change");
        return;
    }
    if (r.status == root_status::not_a_number) {
        require(calls.saw_nan && std::isnan(r.root), "not_a_number comes from f");
    }
    if (f_hi == 0 || std::isnan(f_hi)) {
        require(r.evaluations == 2 && r.status == (f_hi == 0 ? root_status::exact_zero : root_status::not_a_number),
                "an upper end that is zero or NaN is the answer");
        require(f_hi != 0 || same_value(r.root, hi), "the upper end is the exact zero");
        return;
    }
    check_refinement(f, r, lo, hi, options, 2);
    // The same input gives the same bits.
    const root_result again = rootscan::solve_bracketed(f, a, b, options);
    require(same_value(again.root, r.root) && same_value(again.lo, r.lo) && same_value(again.hi, r.hi) &&
                again.evaluations == r.evaluations && again.status == r.status,
            "a solve repeated gives the same result");
}

void check_find_roots(const problem& f, double lo, double hi, std::uint64_t cells,
                      const rootscan::solve_options& options) {
    counted calls{f};
    const rootscan::root_report report = rootscan::find_roots(calls, lo, hi, cells, options);
    const std::vector<root_result>& roots = report.roots;
    require(report.evaluations == calls.calls, "the report's evaluations are the calls made");
    if (!std::isfinite(lo) || !std::isfinite(hi) || !(lo < hi) || cells == 0 || !valid(options.tol)) {
        require(roots.empty() && report.status == root_status::invalid_input && calls.calls == 0,
                "bad input is the report's invalid_input, no roots, unevaluated");
        return;
    }
    require(report.status == root_status::converged || report.status == root_status::not_a_number ||
                report.status == root_status::budget_spent,
            "a grid's report is converged, not_a_number or budget_spent");
    // The grid's points, then each refinement's own evaluations.
    std::uint64_t evaluations = cells + 1;
    double previous_hi = lo;
    for (const root_result& r : roots) {
        evaluations += r.evaluations;
        require(previous_hi <= r.lo, "the roots are in ascending order, their brackets apart");
        previous_hi = r.hi;
        if (r.status == root_status::exact_zero && r.evaluations == 0) {
            require(f(r.root) == 0 && lo <= r.root && r.root <= hi, "a grid point where f is zero");
            continue;
        }
        // A refined cell: its ends are grid points, already evaluated.
        check_refinement(f, r, lo, hi, options, 0);
    }
    require(evaluations == calls.calls, "the grid and the refinements' evaluations are all the calls made");
}

// find_all_roots' report held to its header: evaluations equal to the calls
// and within the budget, roots ascending and inside the interval, each
// converged root's bracket changing sign within the width asked, each exact
// zero a zero of f, a multiple root's multiplicity at least 2, a touch not
// a zero, and the same bits when searched again.
void check_find_all_roots(const problem& f, double lo, double hi, const rootscan::all_roots_options& options) {
    counted calls{f};
    const rootscan::root_report report = rootscan::find_all_roots(calls, lo, hi, options);
    require(report.evaluations == calls.calls, "the report's evaluations are the calls made");
    require(report.evaluations <= options.max_evaluations, "the search keeps to its budget");
    if (!std::isfinite(lo) || !std::isfinite(hi) || !(lo < hi) || !valid(options.solve.tol)) {
        require(report.roots.empty() && report.status == root_status::invalid_input && calls.calls == 0,
                "bad input is the report's invalid_input, no roots, unevaluated");
        return;
    }
    require(report.status == root_status::converged || report.status == root_status::unresolved ||
                report.status == root_status::budget_spent || report.status == root_status::not_a_number,
            "a search's report is converged, unresolved, budget_spent or not_a_number");
    double previous = -std::numeric_limits<double>::infinity();
    for (const root_result& r : report.roots) {
        require(previous <= r.root, "the roots are in ascending order");
        previous = r.root;
        require(lo <= r.lo && r.lo <= r.root && r.root <= r.hi && r.hi <= hi, "each root inside its bracket");
        require((r.status == root_status::multiple_root) == (r.multiplicity >= 2), "a multiplicity for multiple roots");
        switch (r.status) {
            case root_status::converged:
                require(rootscan::opposite_signs(f(r.lo), f(r.hi)), "a converged root's bracket changes sign");
                check_width(options.solve.tol, r.lo, r.hi);
                break;
            case root_status::exact_zero:
                require(f(r.root) == 0, "an exact zero is a zero of f");
                break;
            case root_status::touches_zero:
                require(f(r.root) != 0, "a touch is no zero of f");
                break;
            case root_status::discontinuity:
                require(rootscan::opposite_signs(f(r.lo), f(r.hi)), "a discontinuity's bracket changes sign");
                break;
            case root_status::multiple_root:
            case root_status::budget_spent:
            case root_status::not_a_number:
                break;
            case root_status::no_sign_change:
            case root_status::invalid_input:
            case root_status::unresolved:
                require(false, "a root's status is one a search gives");
        }
    }
    const rootscan::root_report again = rootscan::find_all_roots(f, lo, hi, options);
    bool same = again.roots.size() == report.roots.size() && again.status == report.status &&
                again.evaluations == report.evaluations;
    for (std::size_t i = 0; same && i < again.roots.size(); ++i) {
        same = same_value(again.roots[i].root, report.roots[i].root) && again.roots[i].status == report.roots[i].status;
    }
    require(same, "a search repeated gives the same report");
}

// A tolerance part: zero, a multiple of epsilon, any double (negative, NaN
// and infinite ones included).
double draw_tolerance_part(FuzzedDataProvider& input) {
    switch (input.ConsumeIntegralInRange<int>(0, 3)) {
        case 0:
            return 0.0;
        case 1:
            return input.ConsumeIntegralInRange<int>(1, 64) * std::numeric_limits<double>::epsilon();
        case 2:
            return std::ldexp(1.0, input.ConsumeIntegralInRange<int>(-1074, 1023));
        default:
            return fuzz::draw_double(input);
    }
}

// A count (extra steps, a budget): small, any, or the largest.
std::uint64_t draw_count(FuzzedDataProvider& input, std::uint64_t small) {
    switch (input.ConsumeIntegralInRange<int>(0, 3)) {
        case 0:
            return input.ConsumeIntegralInRange<std::uint64_t>(0, small);
        case 1:
            return input.ConsumeIntegral<std::uint64_t>();
        case 2:
            return most;
        default:
            return most - input.ConsumeIntegralInRange<std::uint64_t>(0, 3);
    }
}

problem draw_problem(FuzzedDataProvider& input) {
    problem f{static_cast<problem::family>(input.ConsumeIntegralInRange<int>(0, 4)), {}};
    for (double& parameter : f.p) {
        // A cubic's coefficients have 16 significant bits at a moderate
        // exponent, so that its sign changes are roots that lie apart.
        parameter = f.kind == problem::family::cubic
                        ? std::ldexp(input.ConsumeIntegral<std::int16_t>(), input.ConsumeIntegralInRange<int>(-40, 40))
                        : fuzz::draw_double(input);
    }
    return f;
}

rootscan::solve_options draw_options(FuzzedDataProvider& input) {
    rootscan::solve_options options;
    options.tol.absolute = draw_tolerance_part(input);
    options.tol.relative = draw_tolerance_part(input);
    options.extra_steps = draw_count(input, 4);
    options.max_evaluations = draw_count(input, 80);
    // With thousands of extra steps the guard no longer binds, and an
    // interpolation that stalls creeps one spacing a step: some 3 10^7
    // evaluations on a cubic that 37 settle with one extra step. The count
    // bound still holds, but such a case would run for seconds, so there
    // the budget is held to 10^5.
    constexpr std::uint64_t many_extra_steps = 4096;
    constexpr std::uint64_t quick_budget = 100'000;
    if (options.extra_steps > many_extra_steps && options.max_evaluations > quick_budget) {
        options.max_evaluations = quick_budget;
    }
    return options;
}

void fuzz_solve_bracketed(FuzzedDataProvider& input) {
    const problem f = draw_problem(input);
    const double a = fuzz::draw_double(input);
    const double b = fuzz::draw_double(input);
    check_solve_bracketed(f, a, b, draw_options(input));
}

void fuzz_find_roots(FuzzedDataProvider& input) {
    const problem f = draw_problem(input);
    const double lo = fuzz::draw_double(input);
    const double hi = fuzz::draw_double(input);
    // Few cells keep a case fast; 0 is bad input.
    const auto cells = input.ConsumeIntegralInRange<std::uint64_t>(0, 64);
    const rootscan::solve_options options = draw_options(input);
    check_find_roots(f, lo, hi, cells, options);
}

void fuzz_find_all_roots(FuzzedDataProvider& input) {
    const problem f = draw_problem(input);
    const double lo = fuzz::draw_double(input);
    const double hi = fuzz::draw_double(input);
    rootscan::all_roots_options options;
    options.solve = draw_options(input);
    // A small budget keeps each case fast.
    options.max_evaluations = input.ConsumeIntegralInRange<std::uint64_t>(0, 3000);
    check_find_all_roots(f, lo, hi, options);
}

// The entry points, by the input's first byte.
constexpr void (*entries[])(FuzzedDataProvider&) = {
    fuzz_solve_bracketed,
    fuzz_find_roots,
    fuzz_find_all_roots,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    FuzzedDataProvider input(data + 1, size - 1);
    entries[data[0] % std::size(entries)](input);
    return 0;
}
