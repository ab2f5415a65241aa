// The result layer's entry points on fuzzer-chosen objectives, brackets,
// guesses, search limits, slopes (true or lying), absolute and relative
// tolerances, extra steps and budgets, each result held to its header's
// clauses: evaluations equal to the calls made and within the budget and
// the count bound, a sign change inside the final bracket, the width asked
// for at convergence, the status the input calls for, and the same bits
// when solved again.
//
// The input's first byte chooses the entry point (its value modulo the
// number of entries, so a seed keeps its entry as entries are added); the
// rest is drawn through FuzzedDataProvider. A new entry point is one more
// line in `entries` and a check function of its own.

#include <rootscan/solve.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <vector>

#include "bracket_rules.hpp"
#include "exact_rules.hpp"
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

// absolute + relative m, with m the least magnitude of [lo, hi]; a relative
// part over a bracket holding 0 adds nothing, whatever its size.
double width_tol(const rootscan::tolerance& tol, double lo, double hi) {
    const double m = exact::least_magnitude(lo, hi);
    return m == 0 ? tol.absolute : tol.absolute + tol.relative * m;
}

// The header's count bound for a tolerance above zero: bisection's count n
// to 2 tol (the least n >= 0 with hi - lo <= 2 tol 2^n, exactly), the ends
// and the extra steps, of which at most n + 1 count, so never more than
// 2 (n + 2) whatever extra_steps is.
std::uint64_t count_bound(double lo, double hi, double tol, std::uint64_t extra_steps) {
    const std::uint64_t count = exact::bisection_count(lo, hi, tol);
    return count > most / 4 ? most : count + 2 + std::min(extra_steps, count + 1);
}

// The one evaluation past the count that the header allows: where n exact
// halvings leave less than 64 spacings of the doubles at the final
// bracket's magnitude inside 2 tol.
std::uint64_t rounding_allowance(double lo, double hi, double tol, const root_result& r) {
    return exact::rounding_allowed(lo, hi, tol, std::fmax(std::fabs(r.lo), std::fabs(r.hi))) ? 1 : 0;
}

// A converged bracket (or a discontinuity's) is as narrow as asked: at
// most 2 (absolute + relative m) wide without rounding, m its least
// magnitude, or its ends adjacent doubles (or -0 and +0).
void check_width(const rootscan::tolerance& tol, double lo, double hi) {
    require(lo == hi || std::nextafter(lo, hi) == hi || exact::within_tolerance(lo, hi, tol.absolute, tol.relative),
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
    // A tol near the spacing of the doubles at the bracket's ends may cost
    // the one evaluation the promise allows for rounding; adjacent ends are
    // counted from half the least spacing in the bracket (the spacing itself
    // at 0), and may always cost it.
    const double tol0 = width_tol(options.tol, lo, hi);
    const double counted_tol = tol0 > 0 ? tol0 : exact::adjacent_tol(lo, hi);
    const std::uint64_t rounding = tol0 > 0 ? rounding_allowance(lo, hi, tol0, r) : 1;
    require(r.evaluations <= count_bound(lo, hi, counted_tol, options.extra_steps) + rounding - (2 - spent_on_ends),
            "a solve takes at most bisection's count, its ends, the extra steps and one where rounding calls for it");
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
                      const rootscan::all_roots_options& whole) {
    const rootscan::solve_options& options = whole.solve;
    counted calls{f};
    const rootscan::root_report report = rootscan::find_roots(calls, lo, hi, cells, whole);
    const std::vector<root_result>& roots = report.roots;
    require(report.evaluations == calls.calls, "the report's evaluations are the calls made");
    require(report.evaluations <= whole.max_evaluations, "a grid's report keeps to its budget");
    if (!std::isfinite(lo) || !std::isfinite(hi) || !(lo < hi) || cells == 0 || !valid(options.tol)) {
        require(roots.empty() && report.status == root_status::invalid_input && calls.calls == 0,
                "bad input is the report's invalid_input, no roots, unevaluated");
        return;
    }
    require(report.status == root_status::converged || report.status == root_status::not_a_number ||
                report.status == root_status::budget_spent,
            "a grid's report is converged, not_a_number or budget_spent");
    // The grid's points, then each refinement's own evaluations: a grid cut
    // short spent the whole budget and says so.
    std::uint64_t refinements = 0;
    double previous_hi = lo;
    for (const root_result& r : roots) {
        refinements += r.evaluations;
        require(previous_hi <= r.lo, "the roots are in ascending order, their brackets apart");
        previous_hi = r.hi;
        if (r.status == root_status::exact_zero && r.evaluations == 0) {
            require(f(r.root) == 0 && lo <= r.root && r.root <= hi, "a grid point where f is zero");
            continue;
        }
        // A refined cell: its ends are grid points, already evaluated. The
        // last one of a report that spent its whole budget may have had less
        // than its own budget left.
        rootscan::solve_options own = options;
        if (&r == &roots.back() && r.status == root_status::budget_spent && calls.calls == whole.max_evaluations) {
            own.max_evaluations = std::min(own.max_evaluations, r.evaluations + 2);
        }
        check_refinement(f, r, lo, hi, own, 0);
    }
    require(refinements <= calls.calls, "the refinements' evaluations are among the calls made");
    const std::uint64_t grid_points = calls.calls - refinements;
    require(grid_points <= cells + 1, "a grid point is evaluated once");
    if (grid_points < cells + 1) {
        require(report.status == root_status::budget_spent && calls.calls == whole.max_evaluations,
                "a grid cut short spent the whole budget");
    }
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
    require(report.unresolved.empty() == (report.status == root_status::converged),
            "pieces are listed exactly where the report is not converged");
    require(report.status != root_status::unresolved || !report.unresolved.empty(),
            "an unresolved report names its pieces");
    double last_end = -std::numeric_limits<double>::infinity();
    for (const rootscan::interval& piece : report.unresolved) {
        require(last_end < piece.lo && piece.lo <= piece.hi && lo <= piece.lo && piece.hi <= hi,
                "the unresolved pieces are ascending, disjoint and inside the interval");
        last_end = piece.hi;
    }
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
        parameter = f.kind == problem::family::cubic ? fuzz::draw_scaled(input, -40, 40) : fuzz::draw_double(input);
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
    rootscan::all_roots_options options;
    options.solve = draw_options(input);
    // The whole report's budget: the default, or one that may cut the grid short.
    if (input.ConsumeBool()) {
        options.max_evaluations = input.ConsumeIntegralInRange<std::uint64_t>(0, 200);
    }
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
    // Drawn last, so that the inputs before it keep their meaning.
    options.min_samples = draw_count(input, 4000);
    check_find_all_roots(f, lo, hi, options);
}

// ---- from a guess, with a derivative ----

// f's slope as the case has it: the true one or a lie.
struct slope_rule {
    enum class kind { truth, negated, scaled, zero, not_a_number, infinite };
    kind how;
    double scale;
    [[nodiscard]] double operator()(double truth) const {
        switch (how) {
            case kind::truth:
                return truth;
            case kind::negated:
                return -truth;
            case kind::scaled:
                return scale * truth;
            case kind::zero:
                return 0.0;
            case kind::not_a_number:
                return std::numeric_limits<double>::quiet_NaN();
            case kind::infinite:
                return std::numeric_limits<double>::infinity();
        }
        return truth;
    }
};

// The true slope of a case's objective (0 off a jump and for the sign of
// zero, where f has no slope to speak of).
double slope_of(const problem& f, double x) {
    switch (f.kind) {
        case problem::family::cubic:
            return (3 * f.p[3] * x + 2 * f.p[2]) * x + f.p[1];
        case problem::family::line:
            return f.p[1];
        case problem::family::pole:
            return -f.p[1] / ((x - f.p[0]) * (x - f.p[0]));
        case problem::family::jump:
        case problem::family::zero_sign:
            break;
    }
    return 0.0;
}

// f with its slope, counted, each point kept.
struct counted_with_slope {
    const problem& f;
    slope_rule slope;
    std::vector<double> points{};
    bool saw_nan = false;
    rootscan::value_slope operator()(double x) {
        points.push_back(x);
        const double value = f(x);
        saw_nan |= std::isnan(value);
        return {value, slope(slope_of(f, x))};
    }
};

// What a converged solve_newton promises: a bracket of the width asked,
// inside [lo, hi], changing sign, its root inside it and (for a tolerance
// above zero) within tol of both ends.
void check_newton_result(const problem& f, const root_result& r, double lo, double hi,
                         const rootscan::solve_options& options) {
    require(lo <= r.lo && r.lo <= r.hi && r.hi <= hi, "the final bracket lies inside the given one");
    switch (r.status) {
        case root_status::converged:
        case root_status::discontinuity: {
            check_width(options.tol, r.lo, r.hi);
            require(rootscan::opposite_signs(f(r.lo), f(r.hi)), "the final bracket holds a sign change");
            require(r.lo <= r.root && r.root <= r.hi, "the root lies in the final bracket");
            break;
        }
        case root_status::exact_zero:
            require(r.lo == r.root && r.hi == r.root && f(r.root) == 0, "an exact zero is a root and its own bracket");
            break;
        case root_status::not_a_number:
        case root_status::no_sign_change:
            require(std::isnan(r.root), "no known sign change gives NaN as the root");
            break;
        case root_status::budget_spent:
            require(r.evaluations == options.max_evaluations, "budget_spent spends the whole budget");
            break;
        case root_status::invalid_input:
        case root_status::multiple_root:
        case root_status::touches_zero:
        case root_status::unresolved:
            require(false,
                    "a solve from a bracket ends converged, discontinuity, exact_zero, not_a_number, "
                    "no_sign_change or budget_spent");
    }
}

void fuzz_solve_newton(FuzzedDataProvider& input) {
    const problem f = draw_problem(input);
    const slope_rule slope{static_cast<slope_rule::kind>(input.ConsumeIntegralInRange<int>(0, 5)),
                           fuzz::draw_double(input)};
    const double a = fuzz::draw_double(input);
    const double b = fuzz::draw_double(input);
    const bool from_guess = input.ConsumeBool();
    // A guess between the ends (drawn as a share of the way), or any double.
    const double share = input.ConsumeProbability<double>();
    const double guess = input.ConsumeBool() ? std::lerp(a, b, share) : fuzz::draw_double(input);
    rootscan::solve_options options = draw_options(input);
    // Every point is kept: a budget of a few thousand is past every promise
    // that a tolerance above the subnormals gives.
    options.max_evaluations = std::min<std::uint64_t>(options.max_evaluations, 5000);

    counted_with_slope calls{f, slope};
    const root_result r =
        from_guess ? rootscan::solve_newton(calls, a, b, guess, options) : rootscan::solve_newton(calls, a, b, options);
    require(r.evaluations == calls.points.size(), "evaluations equal the calls made");
    require(r.evaluations <= options.max_evaluations, "a solve keeps to its budget");
    const bool guess_inside = std::fmin(a, b) <= guess && guess <= std::fmax(a, b);
    if (!std::isfinite(a) || !std::isfinite(b) || !valid(options.tol) || (from_guess && !guess_inside)) {
        require(r.status == root_status::invalid_input && r.evaluations == 0,
                "bad input is invalid_input, unevaluated");
        return;
    }
    const bool swapped = b < a || (b == a && std::signbit(b) && !std::signbit(a));
    const double lo = swapped ? b : a;
    const double hi = swapped ? a : b;
    std::vector<double> sorted = calls.points;
    std::sort(sorted.begin(), sorted.end());
    require(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end() || !(lo < hi),
            "no point is evaluated twice");
    for (const double x : calls.points) {
        require(lo <= x && x <= hi, "every point lies in the bracket");
        // The bracket narrowed with every call.
        require(r.status != root_status::converged || !(r.lo < x && x < r.hi),
                "no point evaluated lies inside the final bracket");
    }
    if (r.status == root_status::not_a_number) {
        require(calls.saw_nan, "not_a_number comes from f");
    }
    if (lo < hi) {
        const double tol0 = width_tol(options.tol, lo, hi);
        const double counted_tol = tol0 > 0 ? tol0 : exact::adjacent_tol(lo, hi);
        // Ends that must be adjacent, or a tol near the spacing there, may
        // cost the one evaluation the promise allows for rounding.
        const std::uint64_t count = count_bound(lo, hi, counted_tol, options.extra_steps);
        const std::uint64_t bound = count + (tol0 == 0 ? 1 : rounding_allowance(lo, hi, tol0, r));
        require(r.evaluations <= (from_guess && bound < most ? bound + 1 : bound),
                "solve_newton takes at most bisection's count, its ends, the extra steps, one for a guess and "
                "one where rounding calls for it");
    }
    check_newton_result(f, r, lo, hi, options);
}

// The clauses every search keeps, hinted or not; false for a bad search.
bool check_search(const problem& f, double guess, const rootscan::search_options& search,
                  const rootscan::bracket& found, const std::vector<double>& points) {
    require(found.evaluations == points.size(), "evaluations equal the calls made");
    require(found.evaluations <= search.max_evaluations, "a search keeps to its budget");
    const bool named_trend = search.trend == rootscan::trend::unknown || search.trend == rootscan::trend::rising ||
                             search.trend == rootscan::trend::falling;
    const bool valid_search = std::isfinite(guess) && search.step >= 0 && search.growth > 1 && search.lo <= search.hi &&
                              search.lo <= guess && guess <= search.hi && named_trend;
    if (!valid_search) {
        require(found.status == root_status::invalid_input && found.evaluations == 0,
                "a bad search is invalid_input, unevaluated");
        return false;
    }
    std::vector<double> sorted = points;
    std::sort(sorted.begin(), sorted.end());
    require(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end(), "no point is evaluated twice");
    for (const double x : points) {
        require(search.lo <= x && x <= search.hi && std::isfinite(x), "every point lies within the limits");
    }
    switch (found.status) {
        case root_status::converged:
            require(found.lo < found.hi && same_value(found.f_lo, f(found.lo)) && same_value(found.f_hi, f(found.hi)) &&
                        rootscan::opposite_signs(found.f_lo, found.f_hi),
                    "a found bracket has ordered ends, their values, and a sign change");
            break;
        case root_status::exact_zero:
            require(found.lo == found.hi && f(found.lo) == 0, "an exact zero is a root");
            break;
        case root_status::no_sign_change:
            require(found.lo == std::fmax(search.lo, -std::numeric_limits<double>::max()) &&
                        found.hi == std::fmin(search.hi, std::numeric_limits<double>::max()),
                    "no_sign_change reached both limits");
            break;
        case root_status::budget_spent:
            require(found.evaluations == search.max_evaluations, "budget_spent spends the whole budget");
            break;
        case root_status::not_a_number:
            require(std::any_of(points.begin(), points.end(), [&](double x) { return std::isnan(f(x)); }),
                    "not_a_number comes from f");
            break;
        case root_status::invalid_input:
        case root_status::multiple_root:
        case root_status::touches_zero:
        case root_status::discontinuity:
        case root_status::unresolved:
            require(false, "a good search ends converged, exact_zero, no_sign_change, budget_spent or not_a_number");
    }
    if (!found) {
        // A NaN ends no search: short of a bracket, no two neighbouring
        // points with values (NaN points left out) changed sign.
        std::vector<double> finite;
        std::copy_if(sorted.begin(), sorted.end(), std::back_inserter(finite),
                     [&](double x) { return !std::isnan(f(x)); });
        for (std::size_t i = 1; i < finite.size(); ++i) {
            require(!rootscan::opposite_signs(f(finite[i - 1]), f(finite[i])), "a sign change found is reported");
        }
    }
    return true;
}

// The same search told a trend, drawn last so that the inputs drawn before
// it keep their meaning (3 names no trend): it keeps every search's
// clauses, steps first toward the side the trend and f(guess) name, and
// where both searches find a change, solve_from finds a root where the
// unhinted one does, and only there. A hint may leave a wider or a narrower
// bracket to refine: the budget may run out on one and not the other, and
// under a tolerance wider than the root's scale the final bracket of a
// cubic may be called a discontinuity from one start and not the other, so
// those are left out.
void check_hinted_search(FuzzedDataProvider& input, const problem& f, double guess,
                         const rootscan::search_options& unhinted, const rootscan::bracket& unhinted_found,
                         const root_result& unhinted_result, const rootscan::solve_options& options) {
    rootscan::search_options search = unhinted;
    search.trend = static_cast<rootscan::trend>(input.ConsumeIntegralInRange<int>(1, 3));
    std::vector<double> points;
    const auto g = [&](double x) {
        points.push_back(x);
        return f(x);
    };
    const rootscan::bracket found = rootscan::find_bracket(g, guess, search);
    require(found.evaluations == points.size(), "evaluations equal the calls made");
    require(found.evaluations <= search.max_evaluations, "a search keeps to its budget");
    if (!check_search(f, guess, search, found, points)) {
        return;
    }
    const double f_guess = f(guess);
    const bool up = (search.trend == rootscan::trend::rising) == (f_guess < 0);
    const double limit = up ? std::fmin(search.hi, std::numeric_limits<double>::max())
                            : std::fmax(search.lo, -std::numeric_limits<double>::max());
    if (points.size() >= 2 && guess != limit) {
        require((points[1] > guess) == up, "a trend sends the first step toward the root's side");
    }
    const root_result r = rootscan::solve_from(f, guess, options, search);
    const bool both_found = unhinted_found.status == root_status::converged && found.status == root_status::converged;
    const auto finished = [](const root_result& result) {
        return result.status != root_status::budget_spent && result.status != root_status::discontinuity;
    };
    const bool both_finished = finished(r) && finished(unhinted_result);
    if (both_found && both_finished && valid(options.tol)) {
        require(static_cast<bool>(r) == static_cast<bool>(unhinted_result),
                "a hint turns no root found into none, nor none into one, where both searches find a change");
    }
}

void fuzz_find_bracket(FuzzedDataProvider& input) {
    const problem f = draw_problem(input);
    const double guess = fuzz::draw_double(input);
    rootscan::search_options search;
    if (input.ConsumeBool()) {
        search.step = fuzz::draw_double(input);
    }
    if (input.ConsumeBool()) {
        search.growth = fuzz::draw_double(input);
    }
    if (input.ConsumeBool()) {
        search.lo = fuzz::draw_double(input);
        search.hi = fuzz::draw_double(input);
    }
    search.max_evaluations = input.ConsumeIntegralInRange<std::uint64_t>(0, 400);

    std::vector<double> points;
    const auto g = [&](double x) {
        points.push_back(x);
        return f(x);
    };
    const rootscan::bracket found = rootscan::find_bracket(g, guess, search);
    if (!check_search(f, guess, search, found, points)) {
        return;
    }

    // The found bracket refined: its ends never evaluated again.
    const rootscan::solve_options refine = draw_options(input);
    std::vector<double> refined;
    const auto h = [&](double x) {
        refined.push_back(x);
        return f(x);
    };
    const root_result known = rootscan::solve_bracketed(h, found, refine);
    require(known.evaluations == refined.size() && known.evaluations <= refine.max_evaluations,
            "a known bracket's refinement counts its calls within the budget");
    if (found.status == root_status::converged && valid(refine.tol)) {
        require(std::find(refined.begin(), refined.end(), found.lo) == refined.end() &&
                    std::find(refined.begin(), refined.end(), found.hi) == refined.end(),
                "a known bracket's ends are not evaluated again");
        if (known.status == root_status::converged) {
            check_width(refine.tol, known.lo, known.hi);
            require(found.lo <= known.lo && known.hi <= found.hi && rootscan::opposite_signs(f(known.lo), f(known.hi)),
                    "a known bracket's refinement keeps a sign change inside it");
        }
    } else if (found.status != root_status::exact_zero) {
        require(known.evaluations == 0 &&
                    (found.status == root_status::converged ? known.status == root_status::invalid_input
                                                            : known.status == found.status),
                "a failed search passes its status on, unevaluated");
    }

    // solve_from: the search, then the refinement, within one budget.
    const rootscan::solve_options options = draw_options(input);
    counted calls{f};
    const root_result r = rootscan::solve_from(calls, guess, options, search);
    require(r.evaluations == calls.calls, "evaluations equal the calls made");
    require(r.evaluations <= options.max_evaluations, "solve_from keeps to its budget");
    if (!valid(options.tol)) {
        require(r.status == root_status::invalid_input && r.evaluations == 0, "a bad tolerance is invalid_input");
        return;
    }
    if (r.status == root_status::converged || r.status == root_status::discontinuity) {
        check_width(options.tol, r.lo, r.hi);
        require(rootscan::opposite_signs(f(r.lo), f(r.hi)), "the final bracket holds a sign change");
    } else if (r.status == root_status::exact_zero) {
        require(f(r.root) == 0, "an exact zero is a root");
    }
    check_hinted_search(input, f, guess, search, found, r, options);
}

// The entry points, by the input's first byte.
constexpr void (*entries[])(FuzzedDataProvider&) = {
    fuzz_solve_bracketed, fuzz_find_roots, fuzz_find_all_roots, fuzz_solve_newton, fuzz_find_bracket,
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
