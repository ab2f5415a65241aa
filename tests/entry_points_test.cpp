// What every entry point of <rootscan/solve.hpp> shares, one table each:
// bad input is invalid_input before any call, a null objective is a
// contract violation, and the standard problems are solved within the
// count promise by each single-root method.

#include <rootscan/solve.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "bracketed_problems.hpp"
#include "contract.hpp"
#include "support.hpp"

namespace {

using rootscan::root_result;
using rootscan::root_status;
using rootscan::solve_options;
using rootscan::value_slope;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// ---- bad input ----

// A caller's mistake, in the parts an entry point may take: the ends of an
// interval, a guess and a tolerance. The other parts are good.
struct bad_input {
    const char* name;
    double lo = 0, hi = 1, guess = 0.25;
    rootscan::tolerance tol{};
    enum part { ends, guess_part, tolerance_part } bad;
};

const bad_input bad_inputs[] = {
    {"an_infinite_lower_end", -inf, 1, 0.25, {}, bad_input::ends},
    {"a_nan_upper_end", 0, nan, 0.25, {}, bad_input::ends},
    {"a_nan_guess", 0, 1, nan, {}, bad_input::guess_part},
    {"an_infinite_guess", 0, 1, inf, {}, bad_input::guess_part},
    {"a_negative_absolute_tolerance", 0, 1, 0.25, {-1e-9, 0}, bad_input::tolerance_part},
    {"a_nan_absolute_tolerance", 0, 1, 0.25, {nan, 0}, bad_input::tolerance_part},
    {"a_negative_relative_tolerance", 0, 1, 0.25, {0, -1e-9}, bad_input::tolerance_part},
    {"a_nan_relative_tolerance", 0, 1, 0.25, {1e-12, nan}, bad_input::tolerance_part},
};

// What an entry point gave: its status, and its count of calls.
struct outcome {
    root_status status;
    std::uint64_t evaluations;
    bool no_roots = true;  // for a report: no roots in it
};

outcome of(const root_result& r) {
    return {r.status, r.evaluations};
}
outcome of(const rootscan::root_report& r) {
    return {r.status, r.evaluations, r.roots.empty()};
}
outcome of(const rootscan::bracket& b) {
    return {b.status, b.evaluations};
}

using plain_objective = rootscan::objective;
using slope_objective = rootscan::differentiable_objective;

// One entry point: the parts it takes, and its call on a bad input.
struct entry_point {
    const char* name;
    bool takes_ends, takes_guess, takes_tolerance;
    std::function<outcome(plain_objective, slope_objective, const bad_input&)> call;
};

solve_options with(const rootscan::tolerance& tol) {
    solve_options options;
    options.tol = tol;
    return options;
}

rootscan::all_roots_options whole_with(const rootscan::tolerance& tol) {
    rootscan::all_roots_options options;
    options.solve.tol = tol;
    return options;
}

const entry_point entry_points[] = {
    {"solve_bracketed", true, false, true,
     [](plain_objective f, slope_objective, const bad_input& c) {
         return of(rootscan::solve_bracketed(f, c.lo, c.hi, with(c.tol)));
     }},
    {"solve_bracketed_from_a_bracket", true, false, true,
     [](plain_objective f, slope_objective, const bad_input& c) {
         const rootscan::bracket known{c.lo, c.hi, -1, 1, 2, root_status::converged};
         return of(rootscan::solve_bracketed(f, known, with(c.tol)));
     }},
    {"solve_newton", true, false, true,
     [](plain_objective, slope_objective df, const bad_input& c) {
         return of(rootscan::solve_newton(df, c.lo, c.hi, with(c.tol)));
     }},
    {"solve_newton_from_a_guess", true, true, true,
     [](plain_objective, slope_objective df, const bad_input& c) {
         return of(rootscan::solve_newton(df, c.lo, c.hi, c.guess, with(c.tol)));
     }},
    {"solve_from", false, true, true,
     [](plain_objective f, slope_objective, const bad_input& c) {
         return of(rootscan::solve_from(f, c.guess, with(c.tol)));
     }},
    {"find_bracket", false, true, false,
     [](plain_objective f, slope_objective, const bad_input& c) { return of(rootscan::find_bracket(f, c.guess)); }},
    {"find_roots", true, false, true,
     [](plain_objective f, slope_objective, const bad_input& c) {
         return of(rootscan::find_roots(f, c.lo, c.hi, 10, whole_with(c.tol)));
     }},
    {"find_all_roots", true, false, true,
     [](plain_objective f, slope_objective, const bad_input& c) {
         return of(rootscan::find_all_roots(f, c.lo, c.hi, whole_with(c.tol)));
     }},
};

// Every entry point that takes the bad part says invalid_input and calls
// nothing; one that does not take it solves as usual, so the table cannot
// pass by calling nothing at all.
TEST(EntryPoints, BadInputIsInvalidInputBeforeAnyCall) {
    for (const entry_point& entry : entry_points) {
        for (const bad_input& c : bad_inputs) {
            SCOPED_TRACE(std::string(entry.name) + ", " + c.name);
            counted f{[](double x) { return x - 0.3; }, 'f'};
            counted df{[](double x) { return value_slope{x - 0.3, 1}; }, 'd'};
            const outcome o = entry.call(f, df, c);
            const bool takes = (c.bad == bad_input::ends && entry.takes_ends) ||
                               (c.bad == bad_input::guess_part && entry.takes_guess) ||
                               (c.bad == bad_input::tolerance_part && entry.takes_tolerance);
            if (takes) {
                EXPECT_EQ(to_string(o.status), "invalid_input");
                EXPECT_EQ(o.evaluations, 0u);
                EXPECT_EQ(f.calls() + df.calls(), 0u);
                EXPECT_TRUE(o.no_roots);
            } else {
                EXPECT_NE(o.status, root_status::invalid_input);
                EXPECT_EQ(o.evaluations, f.calls() + df.calls());
            }
        }
    }
}

// ---- a null objective ----

// Contract checks are asserts, on in every build type: a null objective
// aborts, naming the function and the condition.
TEST(EntryPointsDeathTest, ANullObjectiveIsAProgrammingError) {
    const plain_objective null_f = rootscan::real_fn{nullptr};
    const slope_objective null_df = rootscan::value_slope_fn{nullptr};
    const bad_input good{"good", 0, 1, 0.25, {}, bad_input::ends};
    // find_bracket's and solve_newton's names as the failed assertion
    // reports them (the function of the two overloads).
    const char* const names[] = {"solve_bracketed", "solve_bracketed", "solve_newton", "solve_newton",
                                 "solve_from",      "find_bracket",    "find_roots",   "find_all_roots"};
    static_assert(std::size(names) == std::size(entry_points));
    for (std::size_t i = 0; i < std::size(entry_points); ++i) {
        SCOPED_TRACE(entry_points[i].name);
        EXPECT_DEATH((void)entry_points[i].call(null_f, null_df, good), contract_violation(names[i], "f != nullptr"));
    }
}

// ---- the standard problems, by each single-root method ----

// Bisection's halvings from [a, b] to a width of at most 2 tol, by exact
// arithmetic: the width and the halvings in long double, whose 64-bit
// significand holds each difference and power of two here exactly.
std::uint64_t halvings_to(double a, double b, double tol) {
    const long double width = static_cast<long double>(b) - static_cast<long double>(a);
    std::uint64_t n = 0;
    while (width > 2 * static_cast<long double>(tol) * std::ldexp(1.0L, static_cast<int>(n))) {
        ++n;
    }
    return n;
}

enum class method { bracketed, newton, newton_from_a_guess, from_a_guess };

struct method_case {
    const char* name;
    method how;
};

const method_case methods[] = {
    {"solve_bracketed", method::bracketed},
    {"solve_newton", method::newton},
    {"solve_newton_from_the_midpoint", method::newton_from_a_guess},
    {"solve_from_the_midpoint", method::from_a_guess},
};

// The tolerances the problems are solved at: the default, a coarse
// absolute one, and {0, 0}, which asks for adjacent ends.
struct tolerance_case {
    const char* name;
    rootscan::tolerance tol;
};

const tolerance_case tolerances[] = {
    {"default", {}},
    {"absolute_1e_minus_9", {1e-9, 0}},
    {"adjacent_ends", {0, 0}},
};

class StandardProblems : public testing::TestWithParam<std::tuple<method_case, tolerance_case>> {};

// Every standard problem, by the method: a root within the tolerance of the
// listed one (or an exact zero), its bracket changing sign and as narrow as
// asked, the calls counted, and from a bracket within bisection's count of
// them, its ends and the one extra step (one call more for a guess). At
// {0, 0} the ends are adjacent doubles, and the listed root is as near as
// f's own rounding lets its sign change be.
TEST_P(StandardProblems, EachIsSolvedWithinThePromise) {
    const method how = std::get<0>(GetParam()).how;
    solve_options options;
    options.tol = std::get<1>(GetParam()).tol;
    const bool adjacent = options.tol.absolute == 0 && options.tol.relative == 0;
    ASSERT_EQ(std::size(problem_slopes), std::size(bracketed_problems));
    for (std::size_t i = 0; i < std::size(bracketed_problems); ++i) {
        const bracketed_problem& p = bracketed_problems[i];
        SCOPED_TRACE(p.id);
        ASSERT_STREQ(problem_slopes[i].id, p.id);
        const double midpoint = 0.5 * (p.a + p.b);
        counted f{p.f};
        counted df{[&p, slope = problem_slopes[i].slope](double x) { return value_slope{p.f(x), slope(x)}; }};
        root_result r{};
        switch (how) {
            case method::bracketed:
                r = rootscan::solve_bracketed(f, p.a, p.b, options);
                break;
            case method::newton:
                r = rootscan::solve_newton(df, p.a, p.b, options);
                break;
            case method::newton_from_a_guess:
                r = rootscan::solve_newton(df, p.a, p.b, midpoint, options);
                break;
            case method::from_a_guess: {
                rootscan::search_options search;
                search.lo = p.a;
                search.hi = p.b;
                r = rootscan::solve_from(f, midpoint, options, search);
                break;
            }
        }
        ASSERT_TRUE(r) << to_string(r.status);
        EXPECT_EQ(r.evaluations, f.calls() + df.calls());
        const double m = p.a <= 0 && 0 <= p.b ? 0 : std::fmin(std::fabs(p.a), std::fabs(p.b));
        const double tol = options.tol.absolute + options.tol.relative * m;
        // The final bracket's own tol is at least the starting one's.
        const double final_m = r.lo <= 0 && 0 <= r.hi ? 0 : std::fmin(std::fabs(r.lo), std::fabs(r.hi));
        const double final_tol = options.tol.absolute + options.tol.relative * final_m;
        const double accuracy = adjacent ? 1e-13 * std::fmax(1, std::fabs(p.root)) : final_tol;
        EXPECT_TRUE(solves(p, r.root, accuracy + 1e-15 * std::fabs(p.root))) << r.root << " against " << p.root;
        if (r.status == root_status::converged) {
            EXPECT_TRUE(rootscan::opposite_signs(p.f(r.lo), p.f(r.hi)));
            if (adjacent) {
                EXPECT_EQ(std::nextafter(r.lo, r.hi), r.hi);
            } else {
                EXPECT_LE(static_cast<long double>(r.hi) - static_cast<long double>(r.lo),
                          2 * static_cast<long double>(final_tol));
            }
        }
        if (how != method::from_a_guess && !adjacent) {
            const std::uint64_t n = halvings_to(p.a, p.b, tol);
            const std::uint64_t guess = how == method::newton_from_a_guess ? 1 : 0;
            EXPECT_LE(r.evaluations, n + 2 + options.extra_steps + guess);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Methods, StandardProblems,
                         testing::Combine(testing::ValuesIn(methods), testing::ValuesIn(tolerances)),
                         [](const testing::TestParamInfo<std::tuple<method_case, tolerance_case>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_at_" + std::get<1>(info.param).name;
                         });

}  // namespace
