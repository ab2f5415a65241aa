#include <rootscan/solve.hpp>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support.hpp"

namespace {

using rootscan::find_roots;
using rootscan::root_result;
using rootscan::root_status;
using rootscan::solve_bracketed;
using rootscan::solve_options;
using rootscan::tolerance;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

double least_magnitude(double lo, double hi) {
    return lo <= 0 && 0 <= hi ? 0.0 : std::fmin(std::fabs(lo), std::fabs(hi));
}

using rootscan::opposite_signs;

// ---- what each input gives ----

struct status_case {
    const char* name;
    std::function<double(double)> f;
    double a, b;
    solve_options options;
    root_status status;
    std::uint64_t evaluations;  // any_count where the method's path decides
};

void PrintTo(const status_case& c, std::ostream* os) {
    *os << c.name;
}

const auto line = [](double x) { return x - 0.3; };
const auto no_root = [](double x) { return x * x + 1.0; };
const auto sqrt_minus_one = [](double x) { return std::sqrt(x) - 1.0; };
// A sign change from 0 to 1 with a hole of NaN values around it.
const auto holed_line = [](double x) { return 0.2 < x && x < 0.8 ? nan : x - 0.5; };

class SolveBracketed : public testing::TestWithParam<status_case> {};

TEST_P(SolveBracketed, GivesTheStatusOfItsInput) {
    const status_case& c = GetParam();
    counted f{c.f};
    const root_result r = solve_bracketed(f, c.a, c.b, c.options);
    EXPECT_EQ(to_string(r.status), to_string(c.status));
    if (c.evaluations != any_count) {
        EXPECT_EQ(r.evaluations, c.evaluations);
    }
    EXPECT_EQ(r.evaluations, f.calls());
    EXPECT_EQ(static_cast<bool>(r), c.status == root_status::converged || c.status == root_status::exact_zero);
    switch (r.status) {
        case root_status::converged:
            EXPECT_LE(std::fabs(r.root - 0.3), 2e-12);
            EXPECT_TRUE(opposite_signs(c.f(r.lo), c.f(r.hi)));
            break;
        case root_status::exact_zero:
            EXPECT_EQ(c.f(r.root), 0.0);
            EXPECT_EQ(r.lo, r.root);
            EXPECT_EQ(r.hi, r.root);
            break;
        case root_status::budget_spent:
            // When both ends were reached, the bracket still holds the change.
            if (r.evaluations >= 2) {
                EXPECT_TRUE(opposite_signs(c.f(r.lo), c.f(r.hi)));
                EXPECT_LT(r.lo, r.root);
                EXPECT_LT(r.root, r.hi);
            } else {
                EXPECT_TRUE(std::isnan(r.root));
            }
            break;
        case root_status::not_a_number:
            // The bracket as far as it was known: inside the one given.
            EXPECT_TRUE(std::isnan(r.root));
            EXPECT_LE(std::fmin(c.a, c.b), r.lo);
            EXPECT_LE(r.hi, std::fmax(c.a, c.b));
            break;
        case root_status::no_sign_change:
        case root_status::invalid_input:
            EXPECT_TRUE(std::isnan(r.root));
            break;
        case root_status::multiple_root:
        case root_status::touches_zero:
        case root_status::discontinuity:
        case root_status::unresolved:
            ADD_FAILURE() << "a status of the searches over an interval, not of one solve";
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, SolveBracketed,
    testing::Values(
        status_case{"converges", line, 0, 1, {}, root_status::converged, any_count},
        status_case{"ends_in_either_order", line, 1, 0, {}, root_status::converged, any_count},
        status_case{"same_signs", no_root, 0, 1, {}, root_status::no_sign_change, 2},
        status_case{"nan_at_the_lower_end", sqrt_minus_one, -1, 4, {}, root_status::not_a_number, 1},
        status_case{"nan_at_the_upper_end",
                    [](double x) { return x > 2 ? nan : x - 1; },
                    3,
                    0,
                    {},
                    root_status::not_a_number,
                    2},
        status_case{"nan_during_the_solve", holed_line, 0, 1, {}, root_status::not_a_number, any_count},
        status_case{"infinite_end", line, -inf, 1, {}, root_status::invalid_input, 0},
        status_case{"nan_end", line, nan, 1, {}, root_status::invalid_input, 0},
        status_case{"negative_absolute_tolerance", line, 0, 1, with_tolerance(-1e-9, 0), root_status::invalid_input, 0},
        status_case{"nan_relative_tolerance", line, 0, 1, with_tolerance(1e-9, nan), root_status::invalid_input, 0},
        status_case{"budget_of_three", line, 0, 1, with_budget(3), root_status::budget_spent, 3},
        status_case{"budget_of_one", line, 0, 1, with_budget(1), root_status::budget_spent, 1},
        status_case{"budget_of_zero", line, 0, 1, with_budget(0), root_status::budget_spent, 0},
        status_case{"exact_zero_at_the_lower_end", line, 0.3, 1, {}, root_status::exact_zero, 1},
        status_case{"exact_zero_at_the_upper_end", line, -1, 0.3, {}, root_status::exact_zero, 2},
        status_case{"exact_zero_inside", [](double x) { return x - 0.5; }, 0, 1, {}, root_status::exact_zero, 3}),
    [](const testing::TestParamInfo<status_case>& info) { return std::string(info.param.name); });

// Counts that the table cannot fix in advance: a converging solve spends
// what it needs, and a NaN met inside ends it early.
TEST(SolveBracketedCounts, ASolveSpendsAtLeastItsEndsAndStopsAtTheFirstNan) {
    counted f{holed_line};
    const root_result r = solve_bracketed(f, 0, 1);
    EXPECT_EQ(r.status, root_status::not_a_number);
    EXPECT_GT(r.evaluations, 2u);
    EXPECT_EQ(r.evaluations, f.calls());
    EXPECT_TRUE(opposite_signs(holed_line(r.lo), holed_line(r.hi)));
}

// -0 is the lower end of [-0, +0] in either order, so it is evaluated first:
// an f that reads the sign of zero sees both, and f(x) = x is an exact zero
// at -0 after one call.
TEST(SolveBracketedCounts, NegativeZeroIsTheLowerEnd) {
    const auto bits = [](double x) { return std::bit_cast<std::uint64_t>(x); };
    const struct {
        const char* name;
        double (*f)(double);
        root_status status;
        std::vector<std::uint64_t> points;
    } cases[] = {
        {"f(x) = x", [](double x) { return x; }, root_status::exact_zero, {bits(-0.0)}},
        {"f reads the sign of zero",
         [](double x) { return std::signbit(x) ? -1.0 : 1.0; },
         root_status::converged,
         {bits(-0.0), bits(0.0)}},
    };
    for (const auto& c : cases) {
        for (const auto& [a, b] : {std::pair{-0.0, 0.0}, std::pair{0.0, -0.0}}) {
            SCOPED_TRACE(std::string(c.name) + (std::signbit(a) ? ", -0 first" : ", +0 first"));
            counted f{c.f};
            const root_result r = solve_bracketed(f, a, b);
            EXPECT_EQ(r.status, c.status);
            std::vector<std::uint64_t> points;
            for (const double x : f.points()) {
                points.push_back(bits(x));
            }
            EXPECT_EQ(points, c.points);
            EXPECT_EQ(r.evaluations, f.calls());
            EXPECT_EQ(bits(r.lo), bits(-0.0));
            EXPECT_EQ(bits(r.hi), c.points.back());
        }
    }
}

// Every status has a name of its own, never the one kept for a value from
// outside the enumeration; the values past the last one get that one.
TEST(RootStatus, EveryStatusHasADistinctNameAndOthersAreUnknown) {
    constexpr int status_count = static_cast<int>(root_status::unresolved) + 1;
    const std::string unknown = "unknown root_status";
    std::set<std::string> names;
    for (int value = 0; value < status_count; ++value) {
        const std::string name(rootscan::to_string(static_cast<root_status>(value)));
        SCOPED_TRACE(name);
        EXPECT_NE(name, unknown);
        EXPECT_FALSE(name.empty());
        EXPECT_TRUE(names.insert(name).second);
    }
    for (const int outside : {-1, status_count, 99}) {
        EXPECT_EQ(rootscan::to_string(static_cast<root_status>(outside)), unknown) << outside;
    }
}

// Each status's name is the one the README and the headers use, through
// to_string and through a stream alike.
TEST(RootStatus, EachNameAsWritten) {
    const struct {
        root_status status;
        const char* name;
    } names[] = {
        {root_status::converged, "converged"},         {root_status::exact_zero, "exact_zero"},
        {root_status::budget_spent, "budget_spent"},   {root_status::no_sign_change, "no_sign_change"},
        {root_status::not_a_number, "not_a_number"},   {root_status::invalid_input, "invalid_input"},
        {root_status::multiple_root, "multiple_root"}, {root_status::touches_zero, "touches_zero"},
        {root_status::discontinuity, "discontinuity"}, {root_status::unresolved, "unresolved"},
    };
    static_assert(std::size(names) == static_cast<std::size_t>(root_status::unresolved) + 1);
    for (const auto& [status, name] : names) {
        EXPECT_EQ(rootscan::to_string(status), name);
        std::ostringstream out;
        out << status;
        EXPECT_EQ(out.str(), name);
    }
}

// A plain function has no object to refer to: it reaches the solvers by a
// path of its own, for objective and differentiable_objective alike, where
// each call the solver counts must be one call of the function.
std::uint64_t plain_calls = 0;

double plain_line(double x) {
    ++plain_calls;
    return x - 0.3;
}

rootscan::value_slope plain_line_with_slope(double x) {
    ++plain_calls;
    return {x - 0.3, 1};
}

TEST(PlainFunctions, EachCallIsOneCallOfTheFunction) {
    const struct {
        const char* name;
        std::function<root_result()> solve;
    } paths[] = {
        {"objective", [] { return solve_bracketed(plain_line, 0, 1); }},
        {"objective from a real_fn variable",
         [] {
             const rootscan::real_fn f = plain_line;
             return rootscan::solve_from(f, 0.5);
         }},
        {"differentiable_objective", [] { return rootscan::solve_newton(plain_line_with_slope, 0, 1); }},
        {"differentiable_objective from a guess",
         [] {
             const rootscan::value_slope_fn f = plain_line_with_slope;
             return rootscan::solve_newton(f, 0, 1, 0.9);
         }},
    };
    for (const auto& path : paths) {
        SCOPED_TRACE(path.name);
        plain_calls = 0;
        const root_result r = path.solve();
        EXPECT_TRUE(r) << to_string(r.status);
        EXPECT_GE(r.evaluations, 2u);
        EXPECT_EQ(r.evaluations, plain_calls);
    }
    // One call of the reference, one of the function.
    plain_calls = 0;
    const rootscan::objective f = plain_line;
    const rootscan::differentiable_objective df = plain_line_with_slope;
    EXPECT_EQ(f(1.0), 1.0 - 0.3);
    EXPECT_EQ(df(1.0).value, 1.0 - 0.3);
    EXPECT_EQ(plain_calls, 2u);
}

// A status streams as its name, and a value outside the enumeration as
// to_string gives it.
TEST(RootStatus, StreamsAsItsName) {
    for (const int value : {0, 1, 2, 3, 4, 5, 99}) {
        const auto status = static_cast<root_status>(value);
        std::ostringstream out;
        out << status;
        EXPECT_EQ(out.str(), rootscan::to_string(status));
    }
    std::ostringstream out;
    out << root_status::budget_spent << ' ' << root_status::converged;
    EXPECT_EQ(out.str(), "budget_spent converged");
}

// ---- the promise, with absolute and relative tolerances ----

struct promise_case {
    const char* name;
    double (*f)(double);
    double lo, hi, root;
};

double cubic_near_a_million(double x) {
    const double d = x - 1234567.890625;
    return d * d * d + d;
}
double exponential_near_a_millionth(double x) {
    return std::expm1(1e6 * x - 3.0);
}
double steep_tangent(double x) {
    return std::tan(x) - 10.0;
}
double jump_at_a_third(double x) {
    return x < 1.0 / 3.0 ? -1.0 : 1.0;
}
double tiny_line(double x) {
    return 1e-300 * (x - 0.7);
}

TEST(SolveBracketedPromise, WithinToleranceAndNeverOverTheCount) {
    const promise_case cases[] = {
        {"a cubic near 1e6", cubic_near_a_million, 1e6, 2e6, 1234567.890625},
        {"an exponential near 3e-6", exponential_near_a_millionth, 0, 1e-5, 3e-6},
        {"a steep tangent", steep_tangent, 0, 1.5, std::atan(10.0)},
        {"a jump", jump_at_a_third, -1, 1, 1.0 / 3.0},
        {"a line scaled by 1e-300", tiny_line, -5, 5, 0.7},
    };
    const tolerance tolerances[] = {{}, {1e-6, 0}, {0, 1e-10}, {1e-300, 4e-16}};
    for (const promise_case& c : cases) {
        for (const tolerance& tol : tolerances) {
            for (std::uint64_t extra : {0u, 1u, 2u}) {
                SCOPED_TRACE(std::string(c.name) + ", tol {" + std::to_string(tol.absolute) + ", " +
                             std::to_string(tol.relative) + "}, extra_steps " + std::to_string(extra));
                counted f{c.f};
                solve_options options;
                options.tol = tol;
                options.extra_steps = extra;
                const root_result r = solve_bracketed(f, c.lo, c.hi, options);
                if (c.f == jump_at_a_third) {
                    ASSERT_EQ(r.status, root_status::discontinuity);
                } else {
                    ASSERT_TRUE(r) << to_string(r.status);
                }
                EXPECT_EQ(r.evaluations, f.calls());
                // The count holds where the starting bracket's tolerance is
                // above zero; a purely relative one over a bracket that holds
                // 0 narrows until the relative part takes hold.
                const double start_tol = tol.absolute + tol.relative * least_magnitude(c.lo, c.hi);
                if (start_tol > 0) {
                    EXPECT_LE(r.evaluations, bisection_evaluations(c.lo, c.hi, start_tol) + extra);
                }
                const double allowed = tol.absolute + tol.relative * std::fabs(r.root);
                EXPECT_LE(std::fabs(r.root - c.root), allowed * (1 + 1e-12) + 4 * std::fabs(c.root) * 1e-16);
            }
        }
    }
}

TEST(SolveBracketedPromise, ZeroToleranceEndsOnAdjacentDoubles) {
    for (const double root : {0.3, -2.5e-7, 1e10 / 3}) {
        SCOPED_TRACE(root);
        const auto f = [root](double x) { return std::atan(x - root); };
        solve_options options;
        options.tol = {0, 0};
        const root_result r = solve_bracketed(f, root - 1, root + 2, options);
        ASSERT_TRUE(r) << to_string(r.status);
        if (r.status == root_status::converged) {
            EXPECT_EQ(std::nextafter(r.lo, inf), r.hi);
            EXPECT_TRUE(opposite_signs(f(r.lo), f(r.hi)));
        }
    }
}

// {0, 0} from the least subnormal, where half the spacing of the doubles
// is no double: the guard counts from the spacing itself, so that one
// extra step keeps its interpolation near the root (a guard counted from 0
// lets it creep: 57, 1,051 and 1,076 evaluations). The figures are as
// recorded; a count above its figure fails.
TEST(SolveBracketedPromise, ZeroToleranceFromTheLeastSubnormalKeepsTheGuard) {
    struct recorded_case {
        const char* name;
        double (*f)(double);
        double b;
        std::uint64_t evaluations;
    };
    const recorded_case cases[] = {
        {"log(x) + 1", [](double x) { return std::log(x) + 1; }, 3, 16},
        {"x - 1e-300", [](double x) { return x - 1e-300; }, 1, 43},
        {"expm1(x) - 1e-310", [](double x) { return std::expm1(x) - 1e-310; }, 1, 39},
    };
    for (const recorded_case& c : cases) {
        SCOPED_TRACE(c.name);
        solve_options options = with_tolerance(0, 0);
        options.max_evaluations = 5000;
        const root_result r = solve_bracketed(c.f, std::numeric_limits<double>::denorm_min(), c.b, options);
        ASSERT_TRUE(r) << r.status;
        EXPECT_TRUE(r.status == root_status::exact_zero || std::nextafter(r.lo, inf) == r.hi);
        EXPECT_LE(r.evaluations, c.evaluations);
    }
}

// {0, 0} across 0 from far out, where the exact halvings leave no room at
// all for rounding: a point the guard moves off the midpoint by less than a
// spacing there rounded past the room (the first step's lean from
// [-DBL_MAX, 2^-1074] to -2^1023), and the halvings after it needed one
// step more than the count, as did the halvings among the subnormals that
// left [-2^-1073, 2^-1074] with -0 as its rounded midpoint. The count to a
// width of twice the least subnormal, the ends and the step to adjacent
// ends: never more.
TEST(SolveBracketedPromise, AcrossZeroWithNoRoomForRoundingKeepsTheCount) {
    constexpr double largest = std::numeric_limits<double>::max();
    constexpr double least = std::numeric_limits<double>::denorm_min();
    struct across_case {
        const char* name;
        double (*f)(double);
        double a, b, relative;
        std::uint64_t extra;
    };
    const across_case cases[] = {
        {"a jump at 0 from the largest double", [](double x) { return x < 0 ? -0x1.4f8b588e368f1p-17 : 1e5; }, -largest,
         least, 0x1p-52, 0},
        {"a jump at 0 from the largest double, {0, 0}", [](double x) { return x < 0 ? 0x1.56e1fc2f8f359p-997 : -7.0; },
         -largest, least, 0, 0},
        {"a pole at 0 from -16", [](double x) { return 0x0.0000029ea40ffp-1022 / x; }, -16, least, 0, 0},
        {"a pole at 0 from -16, two extra steps", [](double x) { return 0x0.0000029ea40ffp-1022 / x; }, -16, least, 0,
         2},
        {"a pole at 0 from -8, one extra step", [](double x) { return 0x0.0000029ea40ffp-1022 / x; }, -8, least, 0, 1},
        {"a pole at twice the least subnormal from -16",
         [](double x) { return 0x0.0000029ea40ffp-1022 / (x - 2 * std::numeric_limits<double>::denorm_min()); }, -16,
         3 * least, 0, 2},
    };
    for (const across_case& c : cases) {
        SCOPED_TRACE(c.name);
        solve_options options = with_tolerance(0, c.relative);
        options.extra_steps = c.extra;
        options.max_evaluations = 5000;
        const root_result r = solve_bracketed(c.f, c.a, c.b, options);
        ASSERT_TRUE(r.status == root_status::converged || r.status == root_status::discontinuity) << r.status;
        EXPECT_EQ(std::nextafter(r.lo, inf), r.hi);
        const std::uint64_t n = exact::bisection_count(c.a, c.b, exact::adjacent_tol(c.a, c.b));
        EXPECT_LE(r.evaluations, n + 2 + std::min(c.extra, n + 1) + 1);
    }
}

// Brackets from far below a root to far above it, so that the bracket's
// larger end, and the spacing of the doubles there, shrink by orders of
// magnitude on the way in: the spacing that decides the one evaluation for
// rounding is the final bracket's, and these solves may not take it (the
// guard once spent the room early, at the spacing of the larger ends, and
// took a step past the count at the end).
TEST(SolveBracketedPromise, ABracketClosingInOnASmallerMagnitudeKeepsTheCount) {
    struct closing_case {
        double c, a, b, tol;
        std::uint64_t extra;
    };
    const closing_case cases[] = {
        {1, 1e-6, 1e6, 1e-12, 0},  // 61 evaluations, 62 once
        {0x1.31118e167f095p-4, 0x1.62a416f1ab399p-23, 0x1.8aeceed65b405p+15, 0x1.047180096bcc4p-48, 0},
        {0x1.ccec1727b2408p-2, 0x1.ce3ac96f3f178p-22, 0x1.650d35ef723ccp+10, 0x1.2d567e1e78df7p-47, 0},
        {0x1.4781867bc30c5p+0, 0x1.cacc5b459ebcfp-20, 0x1.49f7ff77b4585p+18, 0x1.f1cb740f31c96p-46, 1},
    };
    for (const closing_case& c : cases) {
        SCOPED_TRACE(c.c);
        const auto f = [&c](double x) { return 1 - (c.c * c.c) / (x * x); };
        solve_options options = with_tolerance(c.tol, 0);
        options.extra_steps = c.extra;
        const root_result r = solve_bracketed(f, c.a, c.b, options);
        ASSERT_EQ(r.status, root_status::converged);
        const std::uint64_t n = exact::bisection_count(c.a, c.b, c.tol);
        const bool allowed = exact::rounding_allowed(c.a, c.b, c.tol, std::fmax(std::fabs(r.lo), std::fabs(r.hi)));
        EXPECT_FALSE(allowed);
        EXPECT_LE(r.evaluations, n + 2 + std::min(c.extra, n + 1));
    }
}

// Options at the ends of their ranges: as many extra steps as a count can
// hold, and an infinite relative part over a bracket that holds 0 (where
// the relative part adds nothing, rather than infinity times zero).
TEST(SolveBracketedOptions, ExtremeExtraStepsAndRelativeTolerances) {
    for (const auto& f : {std::function<double(double)>(line), std::function<double(double)>(jump_at_a_third)}) {
        counted g{f};
        solve_options options;
        options.extra_steps = std::numeric_limits<std::uint64_t>::max();
        const root_result r = solve_bracketed(g, -1, 1, options);
        EXPECT_EQ(r.status, f(0.5) == line(0.5) ? root_status::converged : root_status::discontinuity);
        EXPECT_LE(r.hi - r.lo, 2 * (options.tol.absolute + options.tol.relative * std::fabs(r.lo)));
        EXPECT_TRUE(opposite_signs(f(r.lo), f(r.hi)));
    }
    solve_options infinite_relative;
    infinite_relative.tol = {1e-9, inf};
    const root_result r = solve_bracketed(line, -1, 1, infinite_relative);
    EXPECT_EQ(r.status, root_status::converged);
    EXPECT_FALSE(std::isnan(r.root));
    EXPECT_TRUE(opposite_signs(line(r.lo), line(r.hi)));
}

// An infinite or huge relative part over a bracket that keeps 0 inside it
// (f changes sign between -0 and the least subnormal, or at 0 itself): m is
// 0 throughout, so the relative part adds nothing, not infinity times zero,
// and the bracket must reach the absolute part's width.
// What the README warns of: the default's absolute part makes a bracket
// [0, 1e-12] as narrow as asked, so x - 1e-20 is converged at 5e-13; a
// relative tolerance asks for the small root's digits.
TEST(SolveBracketedOptions, TheDefaultAbsolutePartDecidesWhatASmallRootMeans) {
    const auto tiny_root = [](double x) { return x - 1e-20; };
    const root_result coarse = solve_bracketed(tiny_root, 0, 1);
    ASSERT_EQ(coarse.status, root_status::converged);
    EXPECT_EQ(coarse.lo, 0.0);
    EXPECT_LE(coarse.hi, 4e-12);
    EXPECT_GT(coarse.root, 1e-13);
    const root_result fine = solve_bracketed(tiny_root, 0, 1, with_tolerance(0, 1e-12));
    ASSERT_EQ(fine.status, root_status::converged);
    EXPECT_LE(std::fabs(fine.root - 1e-20), 1e-12 * 1e-20);
}

TEST(SolveBracketedOptions, ARelativePartAddsNothingWhileTheBracketHoldsZero) {
    const auto step_at_zero = [](double x) { return x < 0 ? -1.0 : 1.0; };
    for (const double relative : {inf, std::numeric_limits<double>::max(), 1.0}) {
        for (const double absolute : {1e-9, 1e-300}) {
            for (const std::uint64_t extra : {0u, 1u}) {
                SCOPED_TRACE("relative " + std::to_string(relative) + ", absolute " + std::to_string(absolute) +
                             ", extra " + std::to_string(extra));
                counted f{step_at_zero};
                solve_options options;
                options.tol = {absolute, relative};
                options.extra_steps = extra;
                const root_result r = solve_bracketed(f, -1, 2, options);
                EXPECT_EQ(r.status, root_status::discontinuity);
                EXPECT_LE(r.hi - r.lo, 2 * absolute);
                EXPECT_TRUE(r.lo < 0 && r.hi >= 0);
                EXPECT_LE(r.evaluations, bisection_evaluations(-1, 2, absolute) + extra);
            }
        }
    }
}

// ---- every root on a grid ----

TEST(FindRoots, FindsTheNineRootsOfCosThreeXMinusATenthOfX) {
    const auto cos_gap = [](double x) { return std::cos(3 * x) - x / 10; };
    counted f{cos_gap};
    const rootscan::root_report report = find_roots(f, 0, 10, 100);
    EXPECT_EQ(report.status, root_status::converged);
    const std::vector<root_result>& roots = report.roots;
    ASSERT_EQ(roots.size(), 9u);
    std::uint64_t refinements = 0;
    double previous = -inf;
    for (const root_result& r : roots) {
        SCOPED_TRACE(r.root);
        ASSERT_EQ(r.status, root_status::converged);
        EXPECT_LT(previous, r.root);
        EXPECT_LE(r.lo, r.root);
        EXPECT_LE(r.root, r.hi);
        EXPECT_LE(r.hi - r.lo, 2 * (2e-12 + 4 * std::numeric_limits<double>::epsilon() * r.lo));
        EXPECT_TRUE(opposite_signs(cos_gap(r.lo), cos_gap(r.hi)));
        previous = r.root;
        refinements += r.evaluations;
    }
    // The grid's 101 points, then each refinement's own.
    EXPECT_EQ(f.calls(), 101 + refinements);
    EXPECT_EQ(report.evaluations, f.calls());
}

TEST(FindRoots, ReportsAGridZeroOnceAndSkipsCellsTouchingNan) {
    counted on_grid{[](double x) { return x - 0.5; }};
    const std::vector<root_result> zero = find_roots(on_grid, 0, 1, 4).roots;
    ASSERT_EQ(zero.size(), 1u);
    EXPECT_EQ(zero[0].status, root_status::exact_zero);
    EXPECT_EQ(zero[0].root, 0.5);
    EXPECT_EQ(zero[0].evaluations, 0u);
    EXPECT_EQ(on_grid.calls(), 5u);

    // -1 below 0, NaN on [0, 1), 1 from 1 on: each cell that would show the
    // change touches the NaN at 0.5.
    counted holed{[](double x) { return x < 0 ? -1.0 : x < 1 ? nan : 1.0; }};
    const rootscan::root_report skipped = find_roots(holed, -1, 2, 2);
    EXPECT_TRUE(skipped.roots.empty());
    EXPECT_EQ(skipped.status, root_status::not_a_number);
    EXPECT_EQ(holed.calls(), 3u);

    // Zeros at both ends of the interval count too.
    const std::vector<root_result> ends = find_roots([](double x) { return x * (x - 1); }, 0, 1, 3).roots;
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[0].root, 0.0);
    EXPECT_EQ(ends[1].root, 1.0);
}

// The ends of a grid's cell are known already, but max_evaluations still
// counts them: below 3 no refinement step is left, and each cell whose ends
// differ in sign is budget_spent at its midpoint without a call (a budget
// below 2 must not wrap round to an unlimited one).
TEST(FindRoots, ABudgetWithoutRoomPastTheEndsRefinesNothing) {
    const auto cos_gap = [](double x) { return std::cos(3 * x) - x / 10; };
    for (const std::uint64_t budget : {0u, 1u, 2u}) {
        SCOPED_TRACE(budget);
        counted f{cos_gap};
        rootscan::all_roots_options options;
        options.solve.max_evaluations = budget;
        const rootscan::root_report report = find_roots(f, 0, 10, 100, options);
        const std::vector<root_result>& roots = report.roots;
        EXPECT_EQ(roots.size(), 9u);
        EXPECT_EQ(f.calls(), 101u);
        for (const root_result& r : roots) {
            EXPECT_EQ(r.status, root_status::budget_spent);
            EXPECT_EQ(r.evaluations, 0u);
            EXPECT_EQ(r.root, rootscan::midpoint(r.lo, r.hi));
            EXPECT_NEAR(r.hi - r.lo, 0.1, 1e-12);
        }
    }
}

// max_evaluations bounds the grid and the refinements together: a report
// that runs out stops there, budget_spent, with the roots it found as a
// whole report has them (the last one cut short at most), whatever the
// number of cells.
TEST(FindRoots, ABudgetBoundsTheWholeReport) {
    const auto cos_gap = [](double x) { return std::cos(3 * x) - x / 10; };
    const rootscan::root_report whole = find_roots(cos_gap, 0, 10, 100);
    ASSERT_EQ(whole.status, root_status::converged);
    ASSERT_EQ(whole.roots.size(), 9u);
    const struct {
        const char* name;
        std::uint64_t cells, budget;
        std::size_t least_roots;  // converged as in the whole report
    } cases[] = {
        {"a million cells, ten calls", 1000000, 10, 0},
        {"a budget spent inside a refinement", 100, 57, 3},
        {"one call short of the whole report", 100, whole.evaluations - 1, 9},
        {"2^64 - 1 cells", std::numeric_limits<std::uint64_t>::max(), 100000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        counted f{cos_gap};
        rootscan::all_roots_options options;
        options.max_evaluations = c.budget;
        const rootscan::root_report report = find_roots(f, 0, 10, c.cells, options);
        EXPECT_EQ(report.status, root_status::budget_spent);
        EXPECT_EQ(f.calls(), c.budget);
        EXPECT_EQ(report.evaluations, c.budget);
        ASSERT_LE(report.roots.size(), whole.roots.size());
        std::size_t converged = 0;
        for (std::size_t i = 0; i < report.roots.size(); ++i) {
            if (report.roots[i].status == root_status::converged) {
                EXPECT_EQ(report.roots[i].root, whole.roots[i].root) << i;
                ++converged;
            } else {
                EXPECT_EQ(report.roots[i].status, root_status::budget_spent);
                EXPECT_EQ(i + 1, report.roots.size()) << "only the last root is cut short";
            }
        }
        EXPECT_GE(converged, c.least_roots);
    }
    // A budget that covers the whole report leaves it whole.
    rootscan::all_roots_options exact;
    exact.max_evaluations = whole.evaluations;
    EXPECT_EQ(find_roots(cos_gap, 0, 10, 100, exact).status, root_status::converged);
}

TEST(FindRoots, ARunOfZerosIsOneResult) {
    // The interval is one double wide: its 1,001 grid points are 1 and its
    // successor, and f is zero at each 1.
    counted f{[](double x) { return x - 1; }};
    const rootscan::root_report report = find_roots(f, 1, std::nextafter(1.0, 2.0), 1000);
    ASSERT_EQ(report.roots.size(), 1u);
    EXPECT_EQ(report.roots[0].status, root_status::exact_zero);
    EXPECT_EQ(report.roots[0].root, 1.0);
    EXPECT_EQ(report.evaluations, 1001u);

    // Zero on a whole stretch of the grid, then a sign change after it.
    const rootscan::root_report stretch = find_roots([](double x) { return x < 0.25 ? 0.0 : x - 0.6; }, 0, 1, 8);
    ASSERT_EQ(stretch.roots.size(), 2u);
    EXPECT_EQ(stretch.roots[0].status, root_status::exact_zero);
    EXPECT_EQ(stretch.roots[0].root, 0.0);
    EXPECT_EQ(stretch.roots[1].status, root_status::converged);
}

TEST(FindRoots, FlagsPolesAndJumpsAsDiscontinuities) {
    struct adversary {
        const char* name;
        double (*f)(double);
        double lo, hi;
        std::size_t roots;  // the real ones, besides the discontinuities
        std::size_t discontinuities;
    };
    const adversary cases[] = {
        {"tan on [0.1, 10]", [](double x) { return std::tan(x); }, 0.1, 10, 3, 3},
        {"a pole at 1/3", [](double x) { return 1 / (x - 1.0 / 3); }, 0, 1, 0, 1},
        {"a step at 0.3", [](double x) { return x < 0.3 ? -1.0 : 1.0; }, 0, 1, 0, 1},
        // Steep roots, whose |f| at the final bracket is still a few
        // percent of the cell's (x^(1/9) at 5 %, more than the jump from
        // -0.01 to 1 shows): roots, at every tolerance.
        {"(x - 0.3)^(1/9)", [](double x) { return std::copysign(std::pow(std::fabs(x - 0.3), 1.0 / 9), x - 0.3); }, 0,
         1, 1, 0},
        {"cbrt(x - 0.3)", [](double x) { return std::cbrt(x - 0.3); }, 0, 1, 1, 0},
    };
    for (const adversary& c : cases) {
        for (const tolerance& tol : {tolerance{}, tolerance{1e-15, 0}, tolerance{0, 0}}) {
            SCOPED_TRACE(std::string(c.name) + " at {" + std::to_string(tol.absolute) + ", " +
                         std::to_string(tol.relative) + "}");
            rootscan::all_roots_options options;
            options.solve.tol = tol;
            const rootscan::root_report report = find_roots(c.f, c.lo, c.hi, 1000, options);
            std::size_t roots = 0;
            std::size_t discontinuities = 0;
            for (const root_result& r : report.roots) {
                roots += r ? 1 : 0;
                discontinuities += r.status == root_status::discontinuity ? 1 : 0;
            }
            EXPECT_EQ(roots, c.roots);
            EXPECT_EQ(discontinuities, c.discontinuities);
        }
    }
}

// ---- a pole or a jump is not a root ----

// One objective with its slope, for every single-root entry point.
struct change_case {
    const char* name;
    rootscan::value_slope (*f)(double);
    double a, b, guess;
    bool continuous;                              // a root, however steep; else a pole or a jump
    std::optional<tolerance> own = std::nullopt;  // a tolerance of its own, solved at beside the common ones
};

// x - c for a c between two doubles (0.3 less 2^-80), so that no double is
// an exact zero and the solves at {0, 0} end on adjacent ends.
double off_double(double x) {
    return (x - 0.3) - 0x1p-80;
}

rootscan::value_slope steep_power(double x) {
    const double d = off_double(x);
    const double v = std::copysign(std::pow(std::fabs(d), 1.0 / 9), d);
    return {v, v / (9 * d)};
}

const change_case changes[] = {
    {"cbrt(x - c)",
     [](double x) {
         const double v = std::cbrt(off_double(x));
         return rootscan::value_slope{v, 1 / (3 * v * v)};
     },
     0, 1, 0.9, true},
    {"(x - c)^(1/9)", steep_power, 0, 1, 0.9, true},
    {"tanh(1e6 (x - c))",
     [](double x) {
         const double v = std::tanh(1e6 * off_double(x));
         return rootscan::value_slope{v, 1e6 * (1 - v * v)};
     },
     0, 1, 0.9, true},
    {"atan(1e9 (x - c))",
     [](double x) {
         const double t = 1e9 * off_double(x);
         return rootscan::value_slope{std::atan(t), 1e9 / (1 + t * t)};
     },
     0, 1, 0.9, true},
    {"1 / x on [-1, 2]",
     [](double x) {
         return rootscan::value_slope{1 / x, -1 / (x * x)};
     },
     -1, 2, 1.5, false},
    {"a step on [0, 1]",
     [](double x) {
         return rootscan::value_slope{x < 0.3 ? -1.0 : 1.0, 0};
     },
     0, 1, 0.9, false},
    {"a jump from -0.01 to 1",
     [](double x) {
         return rootscan::value_slope{x < 0.3 ? -0.01 : 1.0, 0};
     },
     0, 1, 0.9, false},
    {"a jump on a line of slope 1",
     [](double x) {
         return rootscan::value_slope{(x - 4.1539253648019212) + (x > -3.1782059528985851 ? 8.0200124802649722 : 0), 1};
     },
     -4.3971901609238957, 3.6668522073806074, 0, false},
    {"tan on [1, 2]",
     [](double x) {
         const double t = std::tan(x);
         return rootscan::value_slope{t, 1 + t * t};
     },
     1, 2, 1.2, false},
    {"1 / (x - 1) from 0.5",
     [](double x) {
         return rootscan::value_slope{1 / (x - 1), -1 / ((x - 1) * (x - 1))};
     },
     0, 2, 0.5, false},
    // Its bracket holds 0, where the relative part adds nothing, until the
    // first step leaves it 84 wide: the bracket followed from is then far
    // narrower than 2^7 tol, and its lower end has climbed the hump between
    // the double root by 0 and the root at 7.7 rather than fallen.
    {"a cubic beside a double root, at a relative part of 15.375",
     [](double x) {
         constexpr double p[] = {-0x1.fe8p-26, -0x1.fb4p-11, -0x1.fep+37, 0x1.09p+35};
         return rootscan::value_slope{((p[3] * x + p[2]) * x + p[1]) * x + p[0], (3 * p[3] * x + 2 * p[2]) * x + p[1]};
     },
     -0x1.ffp-2, 0x1.ecp+3, 0x1.ecp+3, true, tolerance{0, 0x1.ecp+3}},
};

// solve_bracketed in both forms, solve_newton in both and solve_from, at
// the default tolerance and every tighter one down to {0, 0}: a root
// however steep is converged, a pole or a jump discontinuity, never a
// root.
TEST(Discontinuity, EveryEntryPointTellsPolesAndJumpsFromSteepRoots) {
    const tolerance tolerances[] = {
        {}, {1e-13, 0}, {1e-15, 0}, {0, 4 * std::numeric_limits<double>::epsilon()}, {0, 0}};
    for (const change_case& c : changes) {
        const auto value = [&c](double x) { return c.f(x).value; };
        std::vector<tolerance> at(std::begin(tolerances), std::end(tolerances));
        if (c.own) {
            at.push_back(*c.own);
        }
        for (const tolerance& tol : at) {
            solve_options options = with_tolerance(tol.absolute, tol.relative);
            options.max_evaluations = 5000;  // 1 / x at {0, 0} halves down to the least subnormal
            // The searches kept to [a, b], where the one change lies.
            rootscan::search_options within;
            within.lo = c.a;
            within.hi = c.b;
            const std::pair<const char*, root_result> results[] = {
                {"solve_bracketed", solve_bracketed(value, c.a, c.b, options)},
                {"solve_bracketed from a bracket",
                 solve_bracketed(value, rootscan::find_bracket(value, c.guess, within), options)},
                {"solve_newton", rootscan::solve_newton(c.f, c.a, c.b, options)},
                {"solve_newton from a guess", rootscan::solve_newton(c.f, c.a, c.b, c.guess, options)},
                {"solve_from", rootscan::solve_from(value, c.guess, options, within)},
            };
            for (const auto& [entry, r] : results) {
                SCOPED_TRACE(std::string(c.name) + ", " + entry + ", tol {" + std::to_string(tol.absolute) + ", " +
                             std::to_string(tol.relative) + "}");
                if (c.continuous) {
                    EXPECT_EQ(r.status, root_status::converged);
                } else {
                    EXPECT_EQ(r.status, root_status::discontinuity);
                    EXPECT_FALSE(r);
                    // Held to the width of a converged bracket: the sign
                    // change is still within tol of the answer.
                    const double m = least_magnitude(r.lo, r.hi);
                    const long double half = static_cast<long double>(tol.absolute) +
                                             (m == 0 ? 0 : static_cast<long double>(tol.relative) * m);
                    EXPECT_TRUE(static_cast<long double>(r.hi) - r.lo <= 2 * half || std::nextafter(r.lo, inf) == r.hi)
                        << r.lo << " " << r.hi;
                    EXPECT_TRUE(opposite_signs(c.f(r.lo).value, c.f(r.hi).value));
                }
            }
        }
    }
}

// The thresholds, from both sides: a sign change whose |f| steps down by a
// factor r from 1 once within 16 tol of it falls from the wide bracket's
// values to r. A fall to 0.85 is a root's, one to 0.95 a jump's; where the
// bracket is less than 2^7 tol wide, too few halvings are left to tell, and
// the change is converged; and a jump whose lower side is below 2^-36 of
// its upper one is f at its rounding, converged, one above it a jump.
TEST(Discontinuity, TheThresholdsDecideFromBothSides) {
    struct threshold_case {
        const char* name;
        double r;
        double lower;  // |f| below the change, as a share of |f| above it
        double tol;
        root_status status;
    };
    const threshold_case cases[] = {
        {"a fall to 0.85", 0.85, 1, 1e-9, root_status::converged},
        {"a fall to 0.95", 0.95, 1, 1e-9, root_status::discontinuity},
        {"a step at a tolerance a little above 1 / 2^7", 1, 1, 0x1.2p-7, root_status::converged},
        {"a step at a tolerance of 1 / 2^7", 1, 1, 0x1p-7, root_status::discontinuity},
        {"a step up from 2^-35", 1, 0x1p-35, 1e-9, root_status::discontinuity},
        {"a step up from 2^-37", 1, 0x1p-37, 1e-9, root_status::converged},
    };
    for (const threshold_case& c : cases) {
        SCOPED_TRACE(c.name);
        const double step_in = 16 * c.tol;
        const auto f = [&c, step_in](double x) {
            const double d = x - 0.3;
            return (d < 0 ? -c.lower : 1.0) * (std::fabs(d) > step_in ? 1.0 : c.r);
        };
        const solve_options options = with_tolerance(c.tol, 0);
        EXPECT_EQ(solve_bracketed(f, 0, 1, options).status, c.status);
        const auto with_slope = [&f](double x) { return rootscan::value_slope{f(x), 0}; };
        EXPECT_EQ(rootscan::solve_newton(with_slope, 0, 1, options).status, c.status);
    }
}

// cos(n acos x) beside 0, where acos rounds to pi / 2: below 1e-16 f is its
// own rounding, about n 6e-17, and stops falling, a root's values that
// cannot resolve further and not a jump's. At {0, 0} solve_bracketed calls
// it converged, and find_all_roots finds all n roots of T_n, none of them
// a discontinuity.
TEST(Discontinuity, AChangeAtFsOwnRoundingIsARoot) {
    for (const int n : {3, 21, 101}) {
        SCOPED_TRACE(n);
        const auto chebyshev = [n](double x) { return std::cos(n * std::acos(x)); };
        const solve_options options = with_tolerance(0, 0);
        const root_result r = solve_bracketed(chebyshev, -0.5 / n, 0.3 / n, options);
        EXPECT_EQ(r.status, root_status::converged);
        EXPECT_EQ(std::nextafter(r.lo, inf), r.hi);
        rootscan::all_roots_options all;
        all.solve.tol = {0, 0};
        const rootscan::root_report report = rootscan::find_all_roots(chebyshev, -1, 1, all);
        std::size_t roots = 0;
        for (const root_result& found : report.roots) {
            EXPECT_NE(found.status, root_status::discontinuity) << found.root;
            roots += found ? 1 : 0;
        }
        EXPECT_EQ(roots, static_cast<std::size_t>(n));
    }
}

TEST(FindRoots, BadInputIsTheReportsStatusWithoutEvaluation) {
    struct bad_grid {
        const char* name;
        double lo, hi;
        std::uint64_t cells;
        tolerance tol;
    };
    const bad_grid cases[] = {
        {"no cells", 0, 1, 0, {}},
        {"lo equal to hi", 1, 1, 10, {}},
        {"lo above hi", 2, 1, 10, {}},
        {"an infinite end", 0, inf, 10, {}},
        {"a NaN end", nan, 1, 10, {}},
        {"a negative tolerance", 0, 1, 10, {-1, 0}},
        {"a NaN tolerance", 0, 1, 10, {0, nan}},
    };
    for (const bad_grid& c : cases) {
        SCOPED_TRACE(c.name);
        counted f{line};
        rootscan::all_roots_options options;
        options.solve.tol = c.tol;
        const rootscan::root_report report = find_roots(f, c.lo, c.hi, c.cells, options);
        EXPECT_TRUE(report.roots.empty());
        EXPECT_EQ(report.status, root_status::invalid_input);
        EXPECT_FALSE(report);
        EXPECT_EQ(report.evaluations, 0u);
        EXPECT_EQ(f.calls(), 0u);
    }
}

TEST(FindRoots, AWideIntervalDoesNotOverflowItsGrid) {
    const std::vector<root_result> roots =
        find_roots([](double x) { return x - 1e300; }, -std::numeric_limits<double>::max(),
                   std::numeric_limits<double>::max(), 7)
            .roots;
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_TRUE(roots[0]);
    EXPECT_LE(std::fabs(roots[0].root - 1e300), 1e300 * 1e-15);
}

// ---- owning handles ----

TEST(VectorPtr, ReleasesWhatTheLibraryHandsOut) {
    // Under AddressSanitizer a handle left unreleased fails the run.
    const rootscan::vector_ptr bracket(rootscan::find_ivt_range(line, 0, 0.25, 10));
    ASSERT_NE(bracket, nullptr);
    EXPECT_LE(bracket->elements[0], 0.3);
    EXPECT_GE(bracket->elements[1], 0.3);
    rootscan::vector_ptr longer(rootscan::add_element(bracket.get(), 1.0));
    EXPECT_EQ(longer->size, 3u);
    longer.reset(rootscan::copy_vector(bracket.get()));
    EXPECT_EQ(longer->size, 2u);
}

}  // namespace
