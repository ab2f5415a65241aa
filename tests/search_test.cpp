#include <rootscan/solve.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "support.hpp"

namespace {

using rootscan::bracket;
using rootscan::find_bracket;
using rootscan::root_result;
using rootscan::root_status;
using rootscan::search_options;
using rootscan::solve_options;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Whether no point was evaluated twice.
bool none_twice(std::vector<double> points) {
    // Sorting puts equal points side by side, so one pass over neighbours finds a repeat: {0.5, 1,
    // 0.5} becomes {0.5, 0.5, 1}. The vector is taken by value, so the caller's evaluation order
    // survives. An empty list passes, -0 and +0 count as the same point, and a NaN must not be in
    // the list because it has no place in the sort order.
    std::sort(points.begin(), points.end());
    return std::adjacent_find(points.begin(), points.end()) == points.end();
}

// Step, growth and budget keep their defaults, so a case built with this varies the limits alone.
search_options limits(double lo, double hi) {
    search_options search;
    search.lo = lo;
    search.hi = hi;
    return search;
}

search_options toward(rootscan::trend trend, double lo = -std::numeric_limits<double>::max(),
                      double hi = std::numeric_limits<double>::max()) {
    search_options search = limits(lo, hi);
    search.trend = trend;
    return search;
}

// The limits keep their defaults. A step of 0 is valid input, as the budget cases below show,
// while a negative or NaN step is not.
search_options with(double step, double growth, std::uint64_t budget = 200) {
    search_options search;
    search.step = step;
    search.growth = growth;
    search.max_evaluations = budget;
    return search;
}

// ---- what each start gives ----

struct search_case {
    const char* name;
    std::function<double(double)> f;
    double guess;
    search_options search;
    root_status status;
    std::uint64_t evaluations;  // any_count where the path decides
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// search_case. Without it, a failing case would be printed as raw bytes.
void PrintTo(const search_case& c, std::ostream* os) {
    *os << c.name;
}

// |f| falls toward +infinity from 0, where there is no root; the root is
// below -2.
double root_against_the_values(double x) {
    // The values are 1 at 0 and about 0.37 at 1, but about 7.4 at -2, so following the smaller
    // value leads away from the sign change. The change is a jump, so there is no exact zero near
    // it. Far above, past about x = 745, exp(-x) underflows to 0, so the search has to look below
    // before it climbs that far.
    return x < -2 ? -1.0 : std::exp(-x);
}

class FindBracket : public testing::TestWithParam<search_case> {};

TEST_P(FindBracket, GivesTheStatusOfItsStart) {
    const search_case& c = GetParam();
    counted f{c.f};
    const bracket found = find_bracket(f, c.guess, c.search);
    EXPECT_EQ(to_string(found.status), to_string(c.status));
    // A case marked any_count skips only the fixed number; the reported count must still equal the
    // number of recorded points.
    if (c.evaluations != any_count) {
        EXPECT_EQ(found.evaluations, c.evaluations);
    }
    EXPECT_EQ(found.evaluations, f.points().size());
    EXPECT_TRUE(none_twice(f.points()));
    EXPECT_EQ(static_cast<bool>(found), c.status == root_status::converged || c.status == root_status::exact_zero);
    // Cases rejected as invalid input record no points, so reversed or NaN limits never reach
    // these comparisons.
    for (const double x : f.points()) {
        EXPECT_LE(c.search.lo, x);
        EXPECT_LE(x, c.search.hi);
    }
    switch (found.status) {
        case root_status::converged:
            EXPECT_LT(found.lo, found.hi);
            EXPECT_TRUE(rootscan::opposite_signs(found.f_lo, found.f_hi));
            // The end values are the ones f gave there.
            EXPECT_EQ(found.f_lo, c.f(found.lo));
            // The checks call c.f, not the recorder, so they add nothing to the recorded points.
            // Exact equality also holds for infinite end values, which the
            // infinite_values_count_by_sign case relies on.
            EXPECT_EQ(found.f_hi, c.f(found.hi));
            break;
        case root_status::exact_zero:
            // An exact zero is reported as a bracket of no width, with both ends on the zero.
            EXPECT_EQ(found.lo, found.hi);
            EXPECT_EQ(c.f(found.lo), 0.0);
            break;
        default:
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Starts, FindBracket,
    testing::Values(
        search_case{"root_above", [](double x) { return x - 1e6; }, 0.3, {}, root_status::converged, any_count},
        search_case{"root_below", [](double x) { return x + 0.05; }, 0.3, {}, root_status::converged, any_count},
        search_case{"root_below_with_the_values_pointing_up",
                    root_against_the_values,
                    0,
                    {},
                    root_status::converged,
                    any_count},
        search_case{"decreasing_from_zero", [](double x) { return 2 - x; }, 0, {}, root_status::converged, any_count},
        search_case{"zero_at_the_guess", [](double x) { return x - 0.3; }, 0.3, {}, root_status::exact_zero, 1},
        // The first step from 1 is 1/8, so the second point is 1.125 exactly.
        search_case{"zero_on_the_first_step", [](double x) { return x - 1.125; }, 1, {}, root_status::exact_zero, 2},
        search_case{"no_change_up_to_both_limits", [](double x) { return x * x + 1; }, 0.5, limits(-3, 2),
                    root_status::no_sign_change, any_count},
        search_case{"guess_at_a_limit", [](double x) { return x * x + 1; }, 2, limits(-3, 2),
                    root_status::no_sign_change, any_count},
        search_case{"root_just_inside_a_limit", [](double x) { return x - 1.999; }, 0, limits(-1, 2),
                    root_status::converged, any_count},
        search_case{"budget_spent", [](double x) { return x * x + 1; }, 0.5, with(0, 2, 10), root_status::budget_spent,
                    10},
        search_case{"no_budget", [](double x) { return x; }, 0.5, with(0, 2, 0), root_status::budget_spent, 0},
        search_case{"nan_at_the_guess", [](double) { return nan; }, 0.5, {}, root_status::not_a_number, 1},
        search_case{"nan_on_a_step", [](double x) { return x > 2 ? nan : -1.0; }, 1, limits(1, 10),
                    root_status::not_a_number, any_count},
        // A NaN is the edge of f's domain, not the end of the search: the
        // root lies past the other side, or between the edge and the guess.
        search_case{"nan_below_the_root_above",
                    [](double x) { return std::log(x) - 5; },
                    0.001,
                    {},
                    root_status::converged,
                    any_count},
        search_case{"root_just_inside_a_domain_edge",
                    [](double x) { return std::sqrt(x - 2) - 1e-3; },
                    10,
                    {},
                    root_status::converged,
                    any_count},
        // Closing in on 0 by scale passes the edge at 1e-6 (a NaN), then
        // halves back toward it, where the root sits at 2e-6.
        search_case{"root_beside_an_edge_short_of_zero",
                    [](double x) { return x < 1e-6 ? nan : std::log(x / 2e-6); },
                    1,
                    {},
                    root_status::converged,
                    any_count},
        search_case{"nan_past_both_edges_without_a_change",
                    [](double x) { return std::fabs(x) > 1 ? nan : 1.0; },
                    0,
                    {},
                    root_status::not_a_number,
                    any_count},
        search_case{"infinite_values_count_by_sign",
                    [](double x) { return x < 4 ? -inf : inf; },
                    0,
                    {},
                    root_status::converged,
                    any_count},
        search_case{"tiny_given_step", [](double x) { return x - 1; }, 1e16, with(1e-300, 2), root_status::converged,
                    any_count},
        search_case{"nan_guess", [](double x) { return x; }, nan, {}, root_status::invalid_input, 0},
        search_case{"infinite_guess", [](double x) { return x; }, inf, {}, root_status::invalid_input, 0},
        search_case{"negative_step", [](double x) { return x; }, 1, with(-1, 2), root_status::invalid_input, 0},
        search_case{"nan_step", [](double x) { return x; }, 1, with(nan, 2), root_status::invalid_input, 0},
        search_case{"growth_of_one", [](double x) { return x; }, 1, with(0, 1), root_status::invalid_input, 0},
        search_case{"nan_growth", [](double x) { return x; }, 1, with(0, nan), root_status::invalid_input, 0},
        search_case{"limits_reversed", [](double x) { return x; }, 1, limits(2, -2), root_status::invalid_input, 0},
        search_case{"nan_limit", [](double x) { return x; }, 1, limits(nan, 2), root_status::invalid_input, 0},
        search_case{"guess_outside_the_limits", [](double x) { return x; }, 3, limits(-2, 2),
                    root_status::invalid_input, 0},
        search_case{"a_trend_with_no_name", [](double x) { return x; }, 1, toward(static_cast<rootscan::trend>(3)),
                    root_status::invalid_input, 0}),
    [](const testing::TestParamInfo<search_case>& info) { return std::string(info.param.name); });

// ---- the shape of the search ----

TEST(FindBracketSteps, AscendsFromZeroThenReachesBothLimitsExactly) {
    // This is at least 1 everywhere, so only running out of room on both sides can end the search.
    counted f{[](double x) { return x * x + 1; }};
    const bracket found = find_bracket(f, 0, limits(-3, 2));
    EXPECT_EQ(found.status, root_status::no_sign_change);
    // Fatal, because the next lines index the first two points.
    ASSERT_GE(f.points().size(), 2u);
    EXPECT_EQ(f.points()[0], 0.0);
    EXPECT_GT(f.points()[1], 0.0);
    // The limits themselves were evaluated, and are the span reported.
    EXPECT_NE(std::find(f.points().begin(), f.points().end(), -3.0), f.points().end());
    // The comparison is exact, so a step that would pass a limit has to land on the limit itself,
    // not on a rounded neighbour.
    EXPECT_NE(std::find(f.points().begin(), f.points().end(), 2.0), f.points().end());
    EXPECT_EQ(found.lo, -3.0);
    EXPECT_EQ(found.hi, 2.0);
}

TEST(FindBracketSteps, StepsGrowAtLeastGeometricallyOnEachSide) {
    // A constant gives the secant nothing: plain growth steps, both sides.
    counted f{[](double) { return 1.0; }};
    (void)find_bracket(f, 0, with(0.5, 3, 12));
    // Points from the two sides may be interleaved, so each side is followed separately.
    // Multiplying by side keeps the points of one sign and drops the guess at 0.
    for (const double side : {-1.0, 1.0}) {
        double last = 0;
        double last_step = 0;
        for (const double x : f.points()) {
            if (x * side <= 0) {
                continue;
            }
            const double step = std::fabs(x - last);
            // The first step is measured from the guess at 0 and must be at least 0.5; each later
            // one must be at least 3 times the one before. Points 0.5, 2 and 6.5 just pass, with
            // steps 0.5, 1.5 and 4.5. Longer steps are allowed.
            EXPECT_GE(step, last_step == 0 ? 0.5 : 3 * last_step) << "at " << x;
            last = x;
            last_step = step;
        }
        // If a side had no points, the loop above would check nothing and pass; last would then
        // still be 0.
        EXPECT_NE(last, 0.0) << "side " << side << " never stepped";
    }
}

// Where the step up moved away from the root, the secant through the guess
// and that point says where the root lies below. A root nearer than the
// first step is stepped past by a third of the distance, not by the whole
// step, so that the bracket is no wider than it needs to be; one beyond it
// is jumped to, a quarter past. Either way three points, the third one
// guess - share d with d = f(guess) h / (f(guess + h) - f(guess)), h the
// first step, an eighth of the guess.
TEST(FindBracketSteps, TheFirstStepDownGoesAsFarAsTheSecantSays) {
    const struct {
        const char* name;
        double (*f)(double);
        double guess, share;
    } cases[] = {
        {"a line 0.05 below the guess", [](double x) { return x - 0.95; }, 1, 1.35},
        {"Kepler's equation, e = 0.3, M = 4", [](double x) { return x - 0.3 * std::sin(x) - 4; }, 4, 1.35},
        {"a line 0.5 below the guess", [](double x) { return x - 0.5; }, 1, 1.25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        counted f{c.f};
        const bracket found = find_bracket(f, c.guess);
        ASSERT_EQ(found.status, root_status::converged);
        ASSERT_EQ(f.points().size(), 3u);
        const double h = f.points()[1] - c.guess;
        const double d = c.f(c.guess) * (h / (c.f(c.guess + h) - c.f(c.guess)));
        EXPECT_NEAR(found.lo, c.guess - c.share * d, 1e-15 * c.guess);
        EXPECT_EQ(found.hi, c.guess);
    }
}

// On a side that curves away from the root the secant falls short (x^12
// from 2.5 puts the root a tenth below, not 1.5): the steps after the short
// one still grow at least twofold, and the search takes at most one call
// more than growth steps alone, which bracket both roots in 5 (2.5, 2.8125,
// 2.1875, 1.5625, 0.3125; 1, 1.125, 0.875, 0.625, 0.125). Where |f| barely
// fell, the side grows on from the step it stopped short of: by the
// secant's steps, the exponential took 12.
TEST(FindBracketSteps, AShortSecantStepLeavesTheSideItsGrowth) {
    const struct {
        const char* name;
        double (*f)(double);
        double guess;
    } cases[] = {
        {"x^12 - 1 from 2.5", [](double x) { return std::pow(x, 12) - 1; }, 2.5},
        {"exp(50 (x - 1)) - 1e-18 from 1", [](double x) { return std::exp(50 * (x - 1)) - 1e-18; }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        counted f{c.f};
        const bracket found = find_bracket(f, c.guess);
        ASSERT_EQ(found.status, root_status::converged);
        EXPECT_LE(found.evaluations, 6u);
        std::vector<double> down;
        for (const double x : f.points()) {
            if (x < c.guess) {
                down.push_back(c.guess - x);
            }
        }
        ASSERT_GE(down.size(), 3u);
        for (std::size_t i = 1; i < down.size(); ++i) {
            EXPECT_GE(down[i] - down[i - 1], 2 * (i == 1 ? down[0] : down[i - 1] - down[i - 2])) << "step " << i;
        }
        EXPECT_TRUE(none_twice(f.points()));
    }
}

// A trend and the sign at the guess say where the root lies: the search
// steps that way first and, while |f| falls there, only that way. A wrong
// hint shows itself at the first step, where |f| grows, and the search goes
// on as without one; a side that reaches its limit or f's domain edge with
// no change leaves the rest to the other side. Unknown steps up first.
TEST(FindBracketSteps, ATrendSendsTheSearchTowardTheRoot) {
    using rootscan::trend;
    // |f| falls toward +infinity, where there is no root; the root is below
    // -2, and past 3 there is no f.
    const auto beside_an_edge = [](double x) { return x > 3 ? nan : root_against_the_values(x); };
    const struct {
        const char* name;
        std::function<double(double)> f;
        double guess;
        search_options search;
        double first_side;          // the sign of the first step
        std::uint64_t wrong_steps;  // points on the side away from the root
    } cases[] = {
        {"rising, root above", [](double x) { return x - 3; }, 1, toward(trend::rising), +1, 0},
        {"rising, root below", [](double x) { return x - 0.5; }, 1, toward(trend::rising), -1, 0},
        {"falling, root above", [](double x) { return 3 - x; }, 1, toward(trend::falling), +1, 0},
        {"falling, root below", [](double x) { return 0.5 - x; }, 1, toward(trend::falling), -1, 0},
        {"rising below a negative guess", [](double x) { return x + 7; }, -4, toward(trend::rising), -1, 0},
        {"unknown, root below", [](double x) { return x - 0.5; }, 1, toward(trend::unknown), +1, 1},
        {"wrong: falling on a rising line", [](double x) { return x - 0.5; }, 1, toward(trend::falling), +1, 1},
        {"wrong: rising on a falling line", [](double x) { return 3 - x; }, 1, toward(trend::rising), -1, 1},
        {"the wrong side's limit", root_against_the_values, 0, toward(trend::falling, -5, 5), +1, any_count},
        {"the wrong side's domain edge", beside_an_edge, 0, toward(trend::falling), +1, any_count},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        counted f{c.f};
        const bracket found = find_bracket(f, c.guess, c.search);
        ASSERT_EQ(to_string(found.status), to_string(root_status::converged));
        EXPECT_TRUE(rootscan::opposite_signs(found.f_lo, found.f_hi));
        ASSERT_GE(f.points().size(), 2u);
        EXPECT_EQ(f.points()[1] > c.guess ? 1.0 : -1.0, c.first_side);
        // The root's side, from the bracket found.
        const double root_side = found.lo >= c.guess ? 1.0 : -1.0;
        std::uint64_t wrong = 0;
        for (const double x : f.points()) {
            wrong += (x - c.guess) * root_side < 0 ? 1 : 0;
        }
        if (c.wrong_steps != any_count) {
            EXPECT_EQ(wrong, c.wrong_steps);
        }
        EXPECT_TRUE(none_twice(f.points()));
    }
}

// The two starts the scan upward could not take: a root just below the guess
// and one far above it, in about the calls of Boost's bracket_and_solve_root
// (5 and 24, the solve included).
TEST(SolveFrom, FindsRootsNearAndFarFromTheGuessInFewCalls) {
    for (const double root : {0.05, 1e6}) {
        SCOPED_TRACE(root);
        counted f{[root](double x) { return x - root; }};
        const root_result r = rootscan::solve_from(f, 0.3);
        ASSERT_TRUE(r) << to_string(r.status);
        EXPECT_EQ(r.evaluations, f.points().size());
        // For the root at 1e6 the relative part dominates, at about 8.9e-10; for 0.05 it is
        // negligible and 2e-12 decides.
        EXPECT_LE(std::fabs(r.root - root), 2e-12 + 4 * std::numeric_limits<double>::epsilon() * root);
        EXPECT_LE(r.evaluations, root < 1 ? 6u : 12u);
        // The record spans search and solve together, so the solve has to reuse the end values the
        // search already paid for.
        EXPECT_TRUE(none_twice(f.points()));
    }
}

// Starts beside the edge of log's domain: a NaN below 0 narrows that side
// of the search and no longer ends it. The calls are the README's; the
// first must stay within 30, and the second within a few tries of closing
// in on 0 by scale (halving toward 0 took 94).
TEST(SolveFrom, ConvergesBesideTheEdgeOfADomain) {
    const struct {
        const char* name;
        double shift, guess, root;
        std::uint64_t calls;
    } cases[] = {
        {"log(x) - 5 from 0.001, the root far above", -5, 0.001, std::exp(5.0), 24},
        {"log(x) + 30 from 1, the root beside the edge", 30, 1, std::exp(-30.0), 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        counted f{[shift = c.shift](double x) { return std::log(x) + shift; }};
        const root_result r = rootscan::solve_from(f, c.guess);
        ASSERT_TRUE(r) << to_string(r.status);
        EXPECT_EQ(r.evaluations, f.points().size());
        EXPECT_EQ(r.evaluations, c.calls);
        EXPECT_LE(std::fabs(r.root - c.root), 2e-12 + 4 * std::numeric_limits<double>::epsilon() * c.root);
        EXPECT_TRUE(none_twice(f.points()));
    }
}

// The search's last points are paid for: solve_from's refinement
// interpolates through the one behind the bracket from its first step, so
// it spends fewer calls than the same search followed by a refinement of
// the bracket alone, and still ends within tol of the root.
TEST(SolveFrom, TheRefinementStartsFromTheSearchsLastPoints) {
    const struct {
        const char* name;
        double (*f)(double);
        double guess, root;
    } cases[] = {
        {"Kepler's equation, e = 0.6, M = 1", [](double x) { return x - 0.6 * std::sin(x) - 1; }, 1,
         1.5997485482275294},
        {"x^3 - 2 from 1", [](double x) { return x * x * x - 2; }, 1, 1.2599210498948732},
        {"a line far above the guess", [](double x) { return x - 1e6; }, 0.3, 1e6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bracket found = find_bracket(c.f, c.guess);
        const root_result apart = rootscan::solve_bracketed(c.f, found);
        counted f{c.f};
        const root_result r = rootscan::solve_from(f, c.guess);
        ASSERT_TRUE(r) << to_string(r.status);
        EXPECT_EQ(r.evaluations, f.calls());
        EXPECT_LT(r.evaluations, found.evaluations + apart.evaluations);
        EXPECT_LE(std::fabs(r.root - c.root), 2e-12 + 4 * std::numeric_limits<double>::epsilon() * c.root);
        EXPECT_TRUE(none_twice(f.points()));
    }
}

// ---- a found bracket refined ----

TEST(SolveBracketedFromABracket, NeverEvaluatesAnEndAgain) {
    counted f{[](double x) { return std::cos(x) - x; }};
    const bracket found = find_bracket(f, 3);
    ASSERT_EQ(found.status, root_status::converged);
    // Marks where the search's points end in the shared record; everything from this index on
    // belongs to the refinement.
    const std::size_t searched = f.points().size();
    const root_result r = rootscan::solve_bracketed(f, found);
    ASSERT_EQ(r.status, root_status::converged);
    // The result counts the refinement's own calls only, without those already reported in found.
    EXPECT_EQ(r.evaluations, f.points().size() - searched);
    for (std::size_t i = searched; i < f.points().size(); ++i) {
        EXPECT_NE(f.points()[i], found.lo);
        EXPECT_NE(f.points()[i], found.hi);
    }
    EXPECT_LE(std::fabs(r.root - 0.7390851332151607), 2e-12);
}

// A bracket whose status is a failure or an exact zero is passed on with that status. One that
// claims converged has its ends checked first, and equal signs, reversed ends or an infinite end
// turn it into invalid_input.
TEST(SolveBracketedFromABracket, PassesOnAFailedSearchAndRejectsABadBracket) {
    struct known_case {
        const char* name;
        bracket known;
        root_status status;
    };
    const known_case cases[] = {
        {"budget_spent", {0, 1, 1, 1, 7, root_status::budget_spent}, root_status::budget_spent},
        {"no_sign_change", {0, 1, 1, 1, 7, root_status::no_sign_change}, root_status::no_sign_change},
        {"not_a_number", {0, 1, 1, nan, 7, root_status::not_a_number}, root_status::not_a_number},
        {"invalid_input", {0, 0, nan, nan, 0, root_status::invalid_input}, root_status::invalid_input},
        {"exact_zero", {0.5, 0.5, 0, 0, 3, root_status::exact_zero}, root_status::exact_zero},
        {"same_signs_claimed_converged", {0, 1, 1, 2, 2, root_status::converged}, root_status::invalid_input},
        {"reversed_ends", {1, 0, -1, 1, 2, root_status::converged}, root_status::invalid_input},
        {"infinite_end", {0, inf, -1, 1, 2, root_status::converged}, root_status::invalid_input},
    };
    for (const known_case& c : cases) {
        SCOPED_TRACE(c.name);
        // The root at 0.5 lies inside most of these brackets, so a solve started by mistake would
        // leave points behind.
        counted f{[](double x) { return x - 0.5; }};
        const root_result r = rootscan::solve_bracketed(f, c.known);
        EXPECT_EQ(to_string(r.status), to_string(c.status));
        // The count is 0 even where the known bracket carries 7 from its search.
        EXPECT_EQ(r.evaluations, 0u);
        EXPECT_TRUE(f.points().empty());
    }
}

TEST(SolveFrom, OneBudgetForSearchAndSolveAndBadToleranceFirst) {
    // Each budget is too small to reach and refine a root at 1e6 from 0.3, whether it runs out
    // during the search or after it.
    for (const std::uint64_t budget : {0u, 1u, 3u, 6u}) {
        SCOPED_TRACE(budget);
        counted f{[](double x) { return x - 1e6; }};
        solve_options options;
        options.max_evaluations = budget;
        const root_result r = rootscan::solve_from(f, 0.3, options);
        EXPECT_EQ(r.status, root_status::budget_spent);
        EXPECT_EQ(r.evaluations, f.points().size());
        EXPECT_LE(r.evaluations, budget);
    }
    counted f{[](double x) { return x; }};
    solve_options bad;
    // The objective has a root within reach, so the empty record shows that the tolerance is
    // checked before the search begins, not when the solve starts.
    bad.tol.absolute = -1;
    EXPECT_EQ(rootscan::solve_from(f, 0.3, bad).status, root_status::invalid_input);
    EXPECT_TRUE(f.points().empty());
}

}  // namespace
