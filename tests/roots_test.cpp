#include <rootscan/roots.hpp>
#include <rootscan/solve.hpp>

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bracket_rules.hpp"
#include "bracketed_problems.hpp"
#include "contract.hpp"
#include "guarded_quadratic.hpp"
#include "support.hpp"

namespace {

using rootscan::vector;

// Objectives, maps and derivatives for the tests below; a test that counts
// calls wraps them in `counted`.
double shifted_line(double x) {  // root 0.3
    return x - 0.3;
}

double growth(double t) {  // 2 exp(0.099 t) - 29.75, root near 27.27
    return std::exp(0.099 * t) * 2.0 - 29.75;
}

double square_minus_two(double x) {
    return x * x - 2.0;
}

double twice(double x) {  // the derivative of square_minus_two
    return 2.0 * x;
}

double same_point(double x) {
    return x;
}

double cosine(double x) {
    return std::cos(x);
}

double cosine_gap(double x) {
    return std::cos(x) - x;
}

double square_minus_one(double x) {
    return x * x - 1.0;
}
double identity(double x) {
    return x;
}
double far_line(double x) {
    return x - 10.0;
}
double half_up(double x) {
    return x + 0.5;
}
double line_at_half(double x) {
    return x - 0.5;
}
double past_two_and_a_half(double x) {
    return x - 2.5;
}
double sqrt_minus_one(double x) {
    return std::sqrt(x) - 1.0;
}
double zero_then_pole(double x) {  // 0 at 0, infinite at 1
    return x / (1.0 - x);
}
double zero_then_root(double x) {  // 0 at 0, then below zero up to 1.5
    return x * (x - 1.5);
}
double sqrt_of_two_and_a_half_less(double x) {  // not a number beyond 2.5
    return std::sqrt(2.5 - x);
}
// Above zero at 0.1 and on [0.2, 0.4), below zero between and beyond: the
// scan from 0.1 by 0.2 sees no change in its first stride, one in the second,
// and 0.1 + 0.2 - 0.2 is not 0.1 but a point where f is below zero.
double steps_off_the_grid(double x) {
    return x <= 0.1 || (x >= 0.2 && x < 0.4) ? 1.0 : -1.0;
}
double no_root(double x) {
    return x * x + 1.0;
}

// Takes ownership of a solver's result and returns its values.
std::optional<std::vector<double>> take(vector* v) {
    if (v == nullptr) {
        return std::nullopt;
    }
    std::vector<double> values = values_of(v);
    rootscan::free_vector(v);
    return values;
}

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();
constexpr rootscan::real_fn no_function = nullptr;

// A call that must stop on a contract check, and the condition it names.
struct ContractCase {
    const char* name;
    void (*call)();
    const char* condition;
};

// Each case in a death test whose report names `function`.
void expect_contract_violations(const char* function, std::initializer_list<ContractCase> cases) {
    for (const ContractCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DEATH(c.call(), contract_violation(function, c.condition));
    }
}

// ---- find_ivt_range ----

struct ScanCase {
    const char* name;
    rootscan::real_fn f;
    double x0;
    double step;
    std::uint64_t max_iter;
    std::optional<std::vector<double>> bracket;
    std::size_t calls;
};

// Whether f changes sign across [lo, hi] as the scan counts a change: values
// of opposite signs, or a product of them that is not a number.
bool changes_sign(rootscan::real_fn f, double lo, double hi) {
    const double f_lo = f(lo);
    const double f_hi = f(hi);
    return (f_lo < 0 && f_hi > 0) || (f_lo > 0 && f_hi < 0) || std::isnan(f_lo * f_hi);
}

// Two evaluations per stride, and the bracket's two ends only where the
// strides' values cannot show that it changes sign.
TEST(FindIvtRange, BracketsAndTheirCost) {
    using brackets = std::vector<double>;
    const ScanCase cases[] = {
        {"change in the first stride reaches below x0", shifted_line, 0.0, 1.0, 10, brackets{-1.0, 1.0}, 4},
        {"wide ends with equal signs give the stride", square_minus_one, 0.0, 3.0, 10, brackets{0.0, 3.0}, 4},
        {"root on a scanned point is no change", identity, -3.0, 3.0, 2, std::nullopt, 8},
        {"budget 0 and a failed wide test", far_line, 0.0, 1.0, 0, std::nullopt, 4},
        {"budget 0 and a passing wide test", half_up, 0.0, 1.0, 0, brackets{-1.0, 1.0}, 4},
        {"change seen with the last unit of budget", past_two_and_a_half, 0.0, 1.0, 2, brackets{1.0, 3.0}, 8},
        {"change after a stride of one sign needs no test", past_two_and_a_half, 0.0, 1.0, 10, brackets{1.0, 3.0}, 6},
        {"a zero at the stride before's start is tested", zero_then_root, 0.0, 1.0, 10, brackets{1.0, 2.0}, 6},
        {"a product that is not a number stops the scan", sqrt_minus_one, -2.0, 1.0, 10, brackets{-3.0, -1.0}, 4},
        {"a product that is not a number after strides is tested", sqrt_of_two_and_a_half_less, 0.0, 1.0, 10,
         brackets{1.0, 3.0}, 8},
        {"zero times infinity is not a number, so a change", zero_then_pole, 0.0, 1.0, 10, brackets{-1.0, 1.0}, 4},
        {"a lower end that rounds off the grid is tested", steps_off_the_grid, 0.1, 0.2, 10,
         brackets{0.1 + 0.2, 0.1 + 0.2 + 0.2}, 6},
    };
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.name);
        counted f{c.f};
        const std::optional<std::vector<double>> bracket = take(rootscan::find_ivt_range(f, c.x0, c.step, c.max_iter));
        EXPECT_EQ(bracket, c.bracket);
        EXPECT_EQ(f.calls(), c.calls);
        if (bracket) {
            EXPECT_TRUE(changes_sign(c.f, bracket->at(0), bracket->at(1)));
        }
    }
}

// The driver's five scenarios, P(t) - P_infty with P(t) = p0 exp((gain -
// loss) t): each scan evaluates both ends of each stride from -5 by 3, in
// order, up to the bracket's, and nothing more.
TEST(FindIvtRange, GrowthScenariosCostTheirStridesAlone) {
    const struct {
        const char* name;
        double gain, loss, p0, p_infty;
        std::vector<double> bracket;
        std::size_t calls;  // two a stride
    } scenarios[] = {
        {"a", 0.1, 0.001, 2.0, 29.75, {22.0, 28.0}, 22},   {"b", 0.1, 0.001, 2.0, 115.35, {37.0, 43.0}, 32},
        {"c", 0.1, 0.0001, 2.0, 115.35, {37.0, 43.0}, 32}, {"d", 0.01, 0.001, 2.0, 155.346, {478.0, 484.0}, 326},
        {"e", 0.1, 0.01, 100.0, 155.346, {1.0, 7.0}, 8},
    };
    for (const auto& s : scenarios) {
        SCOPED_TRACE(s.name);
        counted gap{[&s](double t) {
            const double rate = s.gain - s.loss;
            return std::exp(rate * t) * s.p0 - s.p_infty;
        }};
        EXPECT_EQ(take(rootscan::find_ivt_range(gap, -5.0, 3.0, 1000)), s.bracket);
        std::vector<double> strides;
        for (double x = -5.0; x < s.bracket[1]; x += 3.0) {
            strides.push_back(x);
            strides.push_back(x + 3.0);
        }
        EXPECT_EQ(gap.points(), strides);
        EXPECT_EQ(gap.calls(), s.calls);
    }
}

// Strides at the ends of the doubles: every bracket handed out has finite
// ends, and f is never called where a stride's end overflows.
TEST(FindIvtRange, BracketsStayWithinTheDoubles) {
    constexpr double huge = std::numeric_limits<double>::max();
    std::vector<double> points;
    const auto line_near = [&points](double root) {
        return [&points, root](double x) {
            points.push_back(x);
            return x - root;
        };
    };
    // From 1.5e308 by 1e307 the third stride would end beyond the largest
    // double, before the root 1.75e308: no bracket.
    EXPECT_EQ(take(rootscan::find_ivt_range(line_near(1.75e308), 1.5e308, 1e307, 10)), std::nullopt);
    EXPECT_EQ(points, (std::vector<double>{1.5e308, 1.6e308, 1.6e308, 1.7e308}));
    // A change in the first stride from the lowest double: the stride
    // itself, since one stride below it would be infinite.
    points.clear();
    EXPECT_EQ(take(rootscan::find_ivt_range(line_near(-1.75e308), -huge, 1e307, 10)),
              (std::vector<double>{-huge, -huge + 1e307}));
    EXPECT_EQ(points, (std::vector<double>{-huge, -huge + 1e307}));
}

TEST(FindIvtRangeDeathTest, ContractChecks) {
    const char* const finite = "std::isfinite(x0) && std::isfinite(step)";
    expect_contract_violations(
        "find_ivt_range",
        {
            {"a null objective, before any budget", [] { (void)rootscan::find_ivt_range(no_function, 0, 1, 0); },
             "f != nullptr"},
            {"x0 not a number", [] { (void)rootscan::find_ivt_range(identity, not_a_number, 1, 10); }, finite},
            {"x0 infinite", [] { (void)rootscan::find_ivt_range(identity, -infinity, 1, 10); }, finite},
            {"step infinite", [] { (void)rootscan::find_ivt_range(identity, 0, infinity, 10); }, finite},
            {"step not a number", [] { (void)rootscan::find_ivt_range(identity, 0, not_a_number, 10); }, finite},
            {"step zero", [] { (void)rootscan::find_ivt_range(identity, 0, 0, 10); }, "step > 0"},
            {"step negative", [] { (void)rootscan::find_ivt_range(identity, 0, -1, 10); }, "step > 0"},
        });
}

// ---- bisect_find_root ----

struct BisectCase {
    const char* name;
    rootscan::real_fn f;
    double a;
    double b;
    double tol;
    std::uint64_t max_iter;
    std::vector<double> result;
};

TEST(BisectFindRoot, Results) {
    const BisectCase cases[] = {
        {"budget 0 returns the interval and its midpoint", shifted_line, 0.0, 1.0, 0.0, 0, {0.0, 1.0, 0.5}},
        {"one halving keeps the changing half", shifted_line, 0.0, 1.0, 0.0, 1, {0.0, 0.5, 0.25}},
        {"two halvings", shifted_line, 0.0, 1.0, 0.0, 2, {0.25, 0.5, 0.375}},
        {"narrower than tol returns at once", shifted_line, 0.0, 1.0, 2.0, 5, {0.0, 1.0, 0.5}},
        {"exactly tol wide is halved once more", shifted_line, 0.0, 1.0, 0.5, 10, {0.25, 0.5, 0.375}},
        {"an exact zero at the midpoint is returned", line_at_half, 0.0, 1.0, 0.0, 10, {0.5, 0.5, 0.5}},
    };
    for (const BisectCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(take(rootscan::bisect_find_root(c.f, c.a, c.b, c.tol, c.max_iter)), c.result);
    }
}

// Ends whose sum overflows: each midpoint still lies between them.
TEST(BisectFindRoot, HugeEndsKeepTheirMidpointsInside) {
    constexpr double huge = std::numeric_limits<double>::max();
    for (const double sign : {1.0, -1.0}) {
        SCOPED_TRACE(sign > 0 ? "above zero" : "below zero");
        const double root = sign * 1.5e308;
        const auto line = [root](double x) { return x - root; };
        const double a = sign > 0 ? 1e308 : -huge;
        const double b = sign > 0 ? huge : -1e308;
        // 60 halvings of a width below 8e307 leave less than 1e290.
        const std::vector<double> r = take(rootscan::bisect_find_root(line, a, b, 1, 60)).value();
        EXPECT_LE(a, r[0]);
        EXPECT_LE(r[0], r[2]);
        EXPECT_LE(r[2], r[1]);
        EXPECT_LE(r[1], b);
        EXPECT_NEAR(r[2], root, 1e290);
        EXPECT_NEAR(rootscan::bisect_find_root_with_error_assumption(line, a, b, 1e300), root, 1e300);
    }
}

TEST(BisectFindRoot, ChecksBothEndsAtEveryHalving) {
    counted f{shifted_line};
    (void)take(rootscan::bisect_find_root(f, 0.0, 1.0, 0.0, 1));
    // f(a), f(b) for the check; f(a), f(mid) for the choice; the check again.
    EXPECT_EQ(f.points(), (std::vector<double>{0.0, 1.0, 0.0, 0.5, 0.0, 0.5}));
}

// A tol of 0 is never met, yet once the ends are adjacent doubles no halving
// changes them: the search ends there whatever its budget.
TEST(BisectFindRoot, EndsWhenTheEndsAreAdjacent) {
    constexpr std::uint64_t endless = std::numeric_limits<std::uint64_t>::max();
    // A step up at 1e-300, where adjacent doubles are about 2^-1050 apart:
    // from [0, 1] some 1050 halvings reach them, and a search past 1100
    // throws. No midpoint is an exact zero.
    std::uint64_t calls = 0;
    const auto step_up = [&calls](double x) {
        if (++calls > 4 * 1100 + 2) {
            throw std::runtime_error("still halving after 1100 halvings");
        }
        return x < 1e-300 ? -1.0 : 1.0;
    };
    std::optional<std::vector<double>> result;
    ASSERT_NO_THROW(result = take(rootscan::bisect_find_root(step_up, 0.0, 1.0, 0.0, endless)));
    const double below = std::nextafter(1e-300, 0.0);
    EXPECT_EQ(result, (std::vector<double>{below, 1e-300, 0.5 * (below + 1e-300)}));
    // The same result as a budget that runs out there.
    calls = 0;
    EXPECT_EQ(take(rootscan::bisect_find_root(step_up, 0.0, 1.0, 0.0, 1100)), result);
}

TEST(BisectFindRootDeathTest, ContractChecks) {
    const char* const finite = "std::isfinite(a) && std::isfinite(b)";
    const char* const sign_change = "f(a) * f(b) < 0";
    expect_contract_violations(
        "bisect_find_root",
        {
            {"a null objective", [] { (void)rootscan::bisect_find_root(no_function, 0, 1, 0, 5); }, "f != nullptr"},
            {"an end not a number", [] { (void)rootscan::bisect_find_root(shifted_line, not_a_number, 1, 0, 5); },
             finite},
            {"an infinite end", [] { (void)rootscan::bisect_find_root(shifted_line, 0, infinity, 0, 5); }, finite},
            {"both ends infinite, even ordered",
             [] { (void)rootscan::bisect_find_root(shifted_line, -infinity, infinity, 0, 5); }, finite},
            {"ends out of order", [] { (void)rootscan::bisect_find_root(shifted_line, 1, 0, 0, 5); }, "a <= b"},
            {"no sign change", [] { (void)rootscan::bisect_find_root(shifted_line, 0.5, 1, 0, 5); }, sign_change},
            {"a value not a number", [] { (void)rootscan::bisect_find_root(sqrt_minus_one, -1, 4, 0, 5); },
             sign_change},
        });
}

// ---- fixed_point_secant_method ----

TEST(Secant, StepEvaluatesInOrderAndFormsTheQuotientFirst) {
    // Through (1, -1) and (2, 2): the residual misses tol, and the single
    // point is still the result.
    const double x2 = 2.0 - 2.0 * (1.0 / (2.0 - -1.0));
    counted f{square_minus_two};
    EXPECT_EQ(rootscan::fixed_point_secant_method(f, 1.0, 2.0, 1e-12, 1), x2);
    EXPECT_EQ(f.points(), (std::vector<double>{2.0, 2.0, 1.0, x2}));
}

TEST(Secant, ConvergesToTheResidualBound) {
    const double root = rootscan::fixed_point_secant_method(square_minus_two, 1.0, 2.0, 1e-12, 50);
    EXPECT_LE(std::fabs(root * root - 2.0), 1e-12);
}

TEST(SecantDeathTest, ANullObjectiveIsCheckedBeforeAnyBudget) {
    expect_contract_violations(
        "fixed_point_secant_method",
        {
            {"a null objective", [] { (void)rootscan::fixed_point_secant_method(no_function, 0, 1, 1e-12, 0); },
             "f != nullptr"},
        });
}

// ---- fixed_point_secant_bisection_method ----

TEST(Hybrid, ReturnsTheLowerEndWhenItMeetsTheBound) {
    counted f{shifted_line};
    EXPECT_EQ(rootscan::fixed_point_secant_bisection_method(f, 0.3, 1.0, 1e-7, 10), 0.3);
    EXPECT_EQ(f.points(), (std::vector<double>{0.3}));
}

TEST(Hybrid, OnTheGrowthScenarioNeverFallsBackToBisection) {
    counted f{growth};
    const double root = rootscan::fixed_point_secant_bisection_method(f, 22.0, 28.0, 1e-7, 1000);
    const std::vector<double>& calls = f.points();
    // The bits are part of the contract: the same at every optimisation level.
    EXPECT_EQ(root, 0x1.b44fee97b4bf4p+4);
    const double residual = std::exp(0.099 * root) * 2.0 - 29.75;
    EXPECT_LT(residual, 0.0);
    EXPECT_LE(-residual, 1e-7);
    // Each pass: f(x); the secant's f(hi), f(hi), f(lo), f(s); then f(s),
    // f(lo). hi stays 28 throughout, and no pass halves.
    ASSERT_EQ(calls.size() % 7, 1u);
    for (std::size_t pass = 0; pass + 1 < calls.size(); pass += 7) {
        SCOPED_TRACE(pass / 7);
        EXPECT_EQ(calls[pass + 1], 28.0);
        EXPECT_EQ(calls[pass + 2], 28.0);
        EXPECT_EQ(calls[pass + 3], calls[pass + 6]);
        EXPECT_EQ(calls[pass + 4], calls[pass + 5]);
        EXPECT_LT(calls[pass + 4], root + 1e-9);
    }
    EXPECT_EQ(calls.back(), root);
}

TEST(HybridDeathTest, ContractChecks) {
    const char* const finite = "std::isfinite(a) && std::isfinite(b)";
    expect_contract_violations(
        "fixed_point_secant_bisection_method",
        {
            {"a null objective, before any budget",
             [] { (void)rootscan::fixed_point_secant_bisection_method(no_function, 0, 1, 1e-7, 0); }, "f != nullptr"},
            {"an infinite end",
             [] { (void)rootscan::fixed_point_secant_bisection_method(shifted_line, -infinity, 1, 1e-7, 10); }, finite},
            {"an end not a number",
             [] { (void)rootscan::fixed_point_secant_bisection_method(shifted_line, 0, not_a_number, 1e-7, 10); },
             finite},
        });
}

TEST(HybridDeathTest, ABadBracketIsCaughtByTheBisectionPass) {
    // Both ends positive: the secant point 0.3 leaves [2, 3], and the halving
    // that follows checks the bracket.
    EXPECT_DEATH((void)rootscan::fixed_point_secant_bisection_method(shifted_line, 2.0, 3.0, 1e-7, 10),
                 contract_violation("bisect_find_root", "f(a) * f(b) < 0"));
}

// At tol 0 no residual but an exact zero meets the bound: the method stops
// once its bracket can no longer change, whether its ends are adjacent (the
// step) or false position keeps landing on its own end (the square, whose
// upper end 2 never moves), with the same point and calls at any budget.
TEST(Hybrid, AtTolZeroStopsOnceTheBracketCannotChange) {
    const struct {
        const char* name;
        double (*f)(double);
        double a, b;
        double root;
    } cases[] = {
        {"x^2 - 2, false position stuck on its lower end", [](double x) { return x * x - 2.0; }, 1.0, 2.0,
         0x1.6a09e667f3bccp+0},
        {"a step at 0.3, ends adjacent", [](double x) { return x < 0.3 ? -1.0 : 1.0; }, 0.0, 1.0, 0.3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint64_t first_calls = 0;
        for (const std::uint64_t budget : {std::uint64_t{1'000'000}, std::numeric_limits<std::uint64_t>::max()}) {
            // Past 10,000 calls f gives NaN, which ends every pass loop: a
            // method that spins fails the count below instead of hanging.
            counted f{
                [&c, made = std::uint64_t{0}](double x) mutable { return ++made > 10'000 ? not_a_number : c.f(x); }};
            EXPECT_EQ(rootscan::fixed_point_secant_bisection_method(f, c.a, c.b, 0.0, budget), c.root);
            // Some 60 passes of at most seven calls each, far below any budget.
            EXPECT_LT(f.calls(), 500u);
            if (first_calls != 0) {
                EXPECT_EQ(f.calls(), first_calls);
            }
            first_calls = f.calls();
        }
    }
}

// ---- bisect_find_root_with_error_assumption ----

// Each halving costs four calls beyond the two of the first check. The
// halving count reaches its unsigned type from logarithms that may be
// infinite or beyond the doubles' widest interval; the sanitizer build checks
// each conversion. Where the halvings reach adjacent ends before the count,
// the count is only a bound.
TEST(ErrorBoundedBisection, HalvesTheLeastCount) {
    constexpr double huge = std::numeric_limits<double>::max();
    constexpr double tiny = std::numeric_limits<double>::denorm_min();
    const struct {
        const char* name;
        double a;
        double b;
        double eps;
        std::size_t halvings;
        bool at_most;  // the halvings are a bound, not the count
        double mid;
        double within;  // of mid: 0 where the midpoint is exact
    } cases[] = {
        {"eps 0.25 halves twice", 0.0, 1.0, 0.25, 2, false, 0.375, 0},
        {"eps 0.3 halves twice, rounded up", 0.0, 1.0, 0.3, 2, false, 0.375, 0},
        {"eps above the width halves nothing", 0.0, 1.0, 2.0, 0, false, 0.5, 0},
        {"a width of exactly eps halves nothing", 0.0, 0.5, 0.5, 0, false, 0.25, 0},
        {"eps beyond every double halves nothing", 0.0, 1.0, infinity, 0, false, 0.5, 0},
        // log2(2 DBL_MAX / 1e-6), rounded up: 1025 + 20.
        {"an overflowing width is measured by its halves", -huge, huge, 1e-6, 1045, false, 0.3, 1e-6},
        {"the smallest eps over the widest interval", -huge, huge, tiny, rootscan::max_halvings, true, 0.3, 1e-15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        counted f{shifted_line};
        const double mid = rootscan::bisect_find_root_with_error_assumption(f, c.a, c.b, c.eps);
        if (c.within == 0) {
            EXPECT_EQ(mid, c.mid);
        } else {
            EXPECT_NEAR(mid, c.mid, c.within);
        }
        if (c.at_most) {
            EXPECT_LE(f.calls(), 4 * c.halvings + 2);
        } else {
            EXPECT_EQ(f.calls(), 4 * c.halvings + 2);
        }
    }
}

TEST(ErrorBoundedBisectionDeathTest, ContractChecks) {
    const char* const finite = "std::isfinite(a) && std::isfinite(b)";
    expect_contract_violations(
        "bisect_find_root_with_error_assumption",
        {
            {"a null objective", [] { (void)rootscan::bisect_find_root_with_error_assumption(no_function, 0, 1, 0.1); },
             "f != nullptr"},
            {"an infinite end, whose count would be capped",
             [] { (void)rootscan::bisect_find_root_with_error_assumption(shifted_line, -infinity, 1, 1e-6); }, finite},
            {"an end not a number",
             [] { (void)rootscan::bisect_find_root_with_error_assumption(shifted_line, not_a_number, 1, 1e-6); },
             finite},
            {"the interval before eps",
             [] { (void)rootscan::bisect_find_root_with_error_assumption(shifted_line, 1, 0, 0); }, "a <= b"},
            {"eps zero", [] { (void)rootscan::bisect_find_root_with_error_assumption(shifted_line, 0, 1, 0); },
             "eps > 0"},
            {"eps negative", [] { (void)rootscan::bisect_find_root_with_error_assumption(shifted_line, 0, 1, -1); },
             "eps > 0"},
            {"eps not a number",
             [] { (void)rootscan::bisect_find_root_with_error_assumption(shifted_line, 0, 1, not_a_number); },
             "eps > 0"},
        });
    // A zero width counts no halving, and the sign check then fails.
    EXPECT_DEATH((void)rootscan::bisect_find_root_with_error_assumption(shifted_line, 0.3, 0.3, 1e-3),
                 contract_violation("bisect_find_root", "f(a) * f(b) < 0"));
}

// ---- fixed_point_iteration_method and fixed_point_newton_method ----

TEST(FixedPointIteration, MapsThenTestsTheNewPoint) {
    call_log log;
    counted f{cosine_gap, log, 'f'};
    counted g{cosine, log, 'g'};
    const double x = rootscan::fixed_point_iteration_method(f, g, 1.0, 1e-12, 200);
    EXPECT_LE(std::fabs(std::cos(x) - x), 1e-12);
    const std::vector<double>& calls = log.points;
    const std::string& call_names = log.names;
    ASSERT_EQ(call_names.size() % 2, 0u);
    for (std::size_t i = 0; i < calls.size(); i += 2) {
        EXPECT_EQ(call_names.substr(i, 2), "gf");
        EXPECT_EQ(calls[i + 1], std::cos(calls[i]));
    }
}

TEST(FixedPointIteration, OfTheIdentitySpendsTheBudget) {
    call_log log;
    counted f{shifted_line, log, 'f'};
    counted g{same_point, log, 'g'};
    EXPECT_EQ(rootscan::fixed_point_iteration_method(f, g, 2.0, 1e-12, 5), 2.0);
    EXPECT_EQ(log.names, "gfgfgfgfgf");
}

TEST(Newton, ReachesTheRootOfTwoOnItsFifthStep) {
    call_log log;
    counted f{square_minus_two, log, 'f'};
    counted df{twice, log, 'd'};
    EXPECT_EQ(rootscan::fixed_point_newton_method(f, df, 1.0, 1e-12, 50), std::sqrt(2.0));
    const std::vector<double>& calls = log.points;
    EXPECT_EQ(log.names, "fdffdffdffdffdf");
    // Each step: f(x), df(x), then f at the new point.
    for (std::size_t i = 0; i < calls.size(); i += 3) {
        EXPECT_EQ(calls[i], calls[i + 1]);
        EXPECT_EQ(calls[i + 2], calls[i] - (calls[i] * calls[i] - 2.0) / (2.0 * calls[i]));
    }
    const double fourth = rootscan::fixed_point_newton_method(square_minus_two, twice, 1.0, 1e-12, 4);
    EXPECT_GT(std::fabs(fourth * fourth - 2.0), 1e-12);
}

TEST(Newton, ThroughAZeroDerivativeRunsOnToTheBudget) {
    // From 0 the step is infinite, then not a number, and no residual passes.
    call_log log;
    counted f{square_minus_two, log, 'f'};
    counted df{twice, log, 'd'};
    EXPECT_TRUE(std::isnan(rootscan::fixed_point_newton_method(f, df, 0.0, 1e-12, 3)));
    EXPECT_EQ(log.names, "fdffdffdf");
    EXPECT_EQ(log.points[2], std::numeric_limits<double>::infinity());
}

TEST(OpenIterationsDeathTest, NullFunctionsAreCheckedBeforeAnyBudget) {
    expect_contract_violations(
        "fixed_point_iteration_method",
        {
            {"a null objective", [] { (void)rootscan::fixed_point_iteration_method(no_function, cosine, 1, 0, 0); },
             "f != nullptr"},
            {"a null map", [] { (void)rootscan::fixed_point_iteration_method(cosine_gap, no_function, 1, 0, 0); },
             "g != nullptr"},
        });
    expect_contract_violations(
        "fixed_point_newton_method",
        {
            {"a null objective", [] { (void)rootscan::fixed_point_newton_method(no_function, twice, 1, 0, 0); },
             "f != nullptr"},
            {"a null derivative",
             [] { (void)rootscan::fixed_point_newton_method(square_minus_two, no_function, 1, 0, 0); },
             "df != nullptr"},
        });
}

// ---- fixed_point_quadratic_bisection_method ----

class QuadraticBisection : public testing::TestWithParam<bracketed_problem> {};

// Within tol of the root or an exact zero, and never more evaluations than
// bisection: at a loose tolerance, a common one and one near the spacing of
// the doubles.
TEST_P(QuadraticBisection, MeetsTolWithinBisectionsEvaluations) {
    const bracketed_problem& p = GetParam();
    for (const double t : {1e-6, 1e-12, 4e-16}) {
        const double tol = t * std::fmax(1.0, std::fabs(p.root));
        SCOPED_TRACE("tol " + std::to_string(tol));
        counted f{p.f};
        const double x = rootscan::fixed_point_quadratic_bisection_method(f, p.a, p.b, tol, 1000);
        EXPECT_TRUE(solves(p, x, tol)) << x;
        EXPECT_LE(f.calls(), bisection_evaluations(p.a, p.b, tol));
    }
}

INSTANTIATE_TEST_SUITE_P(StandardProblems, QuadraticBisection, testing::ValuesIn(bracketed_problems),
                         [](const testing::TestParamInfo<bracketed_problem>& info) {
                             std::string name = std::string("p") + info.param.id;
                             for (char& ch : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) {
                                     ch = '_';
                                 }
                             }
                             return name;
                         });

// Functions on which interpolation is of no use: the guard alone keeps the
// count within bisection's.
double step_at_third(double x) {
    return x < 1.0 / 3.0 ? -1.0 : 1.0;
}

double cube_root_at_third(double x) {
    return std::cbrt(x - 1.0 / 3.0);
}

double flat_then_steep(double x) {
    return std::pow(x, 25) - 1e-10;
}

TEST(QuadraticBisectionHard, NeverNeedsMoreThanBisection) {
    const bracketed_problem cases[] = {
        {"a jump", step_at_third, 0.0, 1.0, 1.0 / 3.0},
        {"an infinite slope at the root", cube_root_at_third, -1.0, 2.0, 1.0 / 3.0},
        {"flat, then steep", flat_then_steep, 0.0, 1.5, std::pow(1e-10, 1.0 / 25)},
    };
    for (const bracketed_problem& c : cases) {
        for (double tol : {1e-3, 1e-9, 1e-14}) {
            SCOPED_TRACE(std::string(c.id) + " at tol " + std::to_string(tol));
            counted f{c.f};
            const double x = rootscan::fixed_point_quadratic_bisection_method(f, c.a, c.b, tol, 1000);
            EXPECT_LE(f.calls(), bisection_evaluations(c.a, c.b, tol));
            EXPECT_LE(std::fabs(x - c.root), tol + 4e-16);
        }
    }
}

// Objectives built to defeat interpolation, each with its sign change at c.
enum class trap { jump, cube_root, seventh_power, power_25, tiny_slope, huge_slope, pole, random_signs, larger_part };

const char* trap_name(trap t) {
    const char* const names[] = {"a jump",        "cbrt",   "(x - c)^7",    "(x - c)^25",     "1e-300 (x - c)",
                                 "1e300 (x - c)", "a pole", "random signs", "the larger part"};
    return names[static_cast<int>(t)];
}

struct adversary {
    trap kind;
    double c;
    double lo, hi;       // the bracket as the stateful one sees it
    std::uint64_t seed;  // of the random signs

    double operator()(double x) {
        const double d = x - c;
        switch (kind) {
            case trap::jump:
                return d < 0 ? -1.0 : 1.0;
            case trap::cube_root:
                return std::cbrt(d);
            case trap::seventh_power:
                return std::pow(d, 7);
            case trap::power_25:
                return std::pow(d, 25);
            case trap::tiny_slope:
                return 1e-300 * d;
            case trap::huge_slope:
                return 1e300 * d;
            case trap::pole:
                return d == 0 ? 1.0 : 1.0 / d;
            case trap::random_signs: {
                // A hash of the point's bits: any sign, the same for the same x.
                std::uint64_t bits = 0;
                std::memcpy(&bits, &x, sizeof bits);
                bits = (bits ^ seed) * 0x9E3779B97F4A7C15U;
                return (bits >> 63) != 0 ? 1.0 : -1.0;
            }
            case trap::larger_part:
                break;
        }
        // The sign change stays in the larger part: negative at lo.
        if (x - lo > hi - x) {
            hi = x;
            return 1.0;
        }
        lo = x;
        return -1.0;
    }
};

// Where tol is so small that (b - a) / (2 tol) overflows, the count is still
// the formula's, 1292 halvings here, not the cap of 2100 that once left the
// guard no hold on the early steps: a pole, and an adversary that always
// keeps the sign change in the larger part, spent more than bisection.
TEST(QuadraticBisectionHard, ATolTooSmallForTheQuotientKeepsTheCount) {
    const double a = 0;
    const double b = 0x1.cdc8p+273;
    const double tol = 0x1.e114103e895p-1020;
    ASSERT_TRUE(std::isinf((b - a) / (2 * tol)));
    const std::uint64_t halvings = rootscan::bisection_count(a, b, tol);
    ASSERT_EQ(halvings, 1292u);

    const double pole = 0x1.e0be80026d695p-1005;
    adversary larger_part{trap::larger_part, 0, a, b, 0};
    const std::function<double(double)> objectives[] = {
        [pole](double x) { return 0x1.000000000000fp-15 / (x - pole); },
        [&larger_part](double x) { return larger_part(x); },
    };
    for (const auto& objective : objectives) {
        counted f{objective};
        (void)rootscan::fixed_point_quadratic_bisection_method(f, a, b, tol, 10000);
        EXPECT_LE(f.calls(), halvings + 2);
    }
}

// A bracket wider than the largest double against a tol above half of it:
// both the width and 2 tol overflow, and the width test must still see
// that [-DBL_MAX, DBL_MAX] is too wide (its midpoint 0 is 1.79e308 from
// the root).
TEST(QuadraticBisectionHard, AnOverflowingWidthIsNotNarrowEnough) {
    const double largest = std::numeric_limits<double>::max();
    const auto f = [](double x) { return x - 1.79e308; };
    const double tol = 0.9e308;
    const double x = rootscan::fixed_point_quadratic_bisection_method(f, -largest, largest, tol, 100);
    EXPECT_LE(std::fabs(x - 1.79e308), tol);
}

// A bracket wider than the largest double, closing in on a jump of small
// magnitude: the slack that bisection's exact halvings leave is worked out
// from the halves of the width (b - a is infinite), so that its reserve
// still keeps room for the steps near the root, and no step past the
// count is taken where rounding does not call for one.
TEST(QuadraticBisectionHard, ABracketWiderThanTheLargestDoubleKeepsTheCount) {
    const double largest = std::numeric_limits<double>::max();
    const struct {
        const char* name;
        double a, b, tol, jump;
        std::uint64_t extra;
    } cases[] = {
        {"a jump at 3.5, no extra step", -0x1.0bef2feafb2bcp+1023, 0x1.d0290d45f0d15p+1023, 0x1.0918537ec174dp-20,
         0x1.c3b16a6a815fap+1, 0},
        {"a jump at 1e180, two extra steps", -largest, 0x1.3b7226f1f5b13p+984, 0x1.50dc4a78a33fdp+552,
         0x1.98c96b4fd85dcp+597, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        counted f{[&c](double x) { return x < c.jump ? -1.0 : 1.0; }};
        const rootscan::refinement r = rootscan::refine_guarded_quadratic(f, c.a, -1, c.b, 1, c.tol, 0, c.extra, 5000);
        const std::uint64_t count = exact::bisection_count(c.a, c.b, c.tol);
        const bool allowance = exact::rounding_allowed(c.a, c.b, c.tol, std::fmax(std::fabs(r.lo), std::fabs(r.hi)));
        EXPECT_FALSE(allowance);
        EXPECT_EQ(r.end, rootscan::refinement_end::discontinuity);  // narrow as asked, f a jump across it
        EXPECT_LE(f.calls(), count + std::min(c.extra, count + 1));
        EXPECT_TRUE(exact::within_tolerance(r.lo, r.hi, c.tol, 0));
    }
}

// Thousands of solves through the core at 0, 1 and 2 extra steps and at
// huge ones: random brackets from a few hundred doubles wide to wide ones,
// the root anywhere in them, tolerances from a third of the width down to
// the doubles' spacing. None may take more than bisection's count plus the
// extra steps (at most count + 1 of them), plus one where rounding leaves
// no room (rounding_may_cost_a_step); each that converged holds the exact
// width or adjacent ends.
TEST(QuadraticBisectionHard, NoAdversaryPushesTheCountPastTheBound) {
    std::mt19937_64 engine(12345);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same runs every time
    const auto unit = [&engine] { return static_cast<double>(engine() >> 11) * 0x1p-53; };
    std::uint64_t runs = 0;
    std::uint64_t allowances = 0;
    std::int64_t worst_excess = -1000;
    for (int trial = 0; trial < 300; ++trial) {
        const double c = (unit() - 0.5) * std::exp2(std::floor(unit() * 12) - 4);
        const double spacing = std::nextafter(std::fabs(c), 1e300) - std::fabs(c);
        // Widths from 300 spacings up, the root at a random share of the bracket.
        const double width = trial % 3 == 0 ? spacing * (300 + 300 * unit()) : std::exp2(unit() * 40 - 30);
        const double share = trial % 5 == 0 ? unit() * 1e-3 : unit();
        const double a = c - share * width;
        const double b = a + width;
        const double tols[] = {width / 3, width * std::exp2(-unit() * 40), 4e-16 * std::fmax(1.0, std::fabs(c)),
                               spacing};
        for (int k = 0; k <= static_cast<int>(trap::larger_part); ++k) {
            const trap kind = static_cast<trap>(k);
            for (const double tol : tols) {
                for (const std::uint64_t extra : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{2},
                                                  std::uint64_t{1000000}, ~std::uint64_t{0}}) {
                    adversary f{kind, c, a, b, engine()};
                    const double f_a = f(a);
                    const double f_b = f(b);
                    if (!((f_a < 0 && f_b > 0) || (f_a > 0 && f_b < 0))) {
                        continue;  // c fell outside the rounded bracket, or the random signs agree
                    }
                    f = adversary{kind, c, a, b, f.seed};
                    counted counted_f{[&f](double x) { return f(x); }};
                    const rootscan::refinement r =
                        rootscan::refine_guarded_quadratic(counted_f, a, f_a, b, f_b, tol, 0, extra, 100000);
                    const std::uint64_t calls = counted_f.calls();
                    // The bound less the two ends, which the core is given.
                    const std::uint64_t count = exact::bisection_count(a, b, tol);
                    const bool allowance =
                        exact::rounding_allowed(a, b, tol, std::fmax(std::fabs(r.lo), std::fabs(r.hi)));
                    const auto bound =
                        static_cast<std::int64_t>(count + std::min(extra, count + 1) + (allowance ? 1 : 0));
                    const std::int64_t excess = static_cast<std::int64_t>(calls) - bound;
                    worst_excess = std::max(worst_excess, excess);
                    allowances += calls > count + std::min(extra, count + 1) ? 1 : 0;
                    ++runs;
                    const auto trace = [&] {
                        char text[160];
                        std::snprintf(text, sizeof text, "%s on [%a, %a] at tol %a, s = %llu", trap_name(kind), a, b,
                                      tol, static_cast<unsigned long long>(extra));
                        return std::string(text);
                    };
                    EXPECT_LE(excess, 0) << trace();
                    EXPECT_LE(calls, 2 * count + 2) << trace();
                    EXPECT_EQ(r.evaluations, calls);
                    EXPECT_TRUE(r.lo <= r.hi && r.lo >= a && r.hi <= b);
                    if (r.end == rootscan::refinement_end::converged ||
                        r.end == rootscan::refinement_end::discontinuity) {
                        EXPECT_TRUE(exact::within_tolerance(r.lo, r.hi, tol, 0) ||
                                    std::nextafter(r.lo, INFINITY) == r.hi)
                            << trace() << ": [" << r.lo << ", " << r.hi << "]";
                    }
                }
            }
        }
    }
    EXPECT_GT(runs, 40000u);
    EXPECT_LE(worst_excess, 0);
    std::printf("adversarial runs: %llu, worst excess over the count: %lld, rounding allowances taken: %llu\n",
                static_cast<unsigned long long>(runs), static_cast<long long>(worst_excess),
                static_cast<unsigned long long>(allowances));
}

// The same adversaries through solve_bracketed, held to the width its
// header promises, not only the count: at convergence the bracket is at
// most 2 (absolute + relative m) wide, m its least magnitude, and at the
// tolerance {0, 0} its ends are adjacent doubles; it still changes sign,
// and no solve takes more than ceil(log2(width / (2 tol0))) + 2 + s
// evaluations where tol0 > 0, one more where rounding may cost a step. The interpolation is of no use here, so the
// guard alone must deliver the width.
TEST(QuadraticBisectionHard, NoAdversaryLeavesAConvergedBracketTooWide) {
    std::mt19937_64 engine(2718);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same runs every time
    const auto unit = [&engine] { return static_cast<double>(engine() >> 11) * 0x1p-53; };
    std::uint64_t converged = 0;
    for (int trial = 0; trial < 60; ++trial) {
        const double c = (unit() - 0.5) * std::exp2(std::floor(unit() * 12) - 4);
        const double spacing = std::nextafter(std::fabs(c), 1e300) - std::fabs(c);
        const double width = trial % 3 == 0 ? spacing * (300 + 300 * unit()) : std::exp2(unit() * 40 - 30);
        const double a = c - unit() * width;
        const double b = a + width;
        const rootscan::tolerance tolerances[] = {
            {0, 0}, {spacing, 0}, {0, 4 * std::numeric_limits<double>::epsilon()}, {width * 1e-9, 1e-12}};
        for (int k = 0; k <= static_cast<int>(trap::larger_part); ++k) {
            const trap kind = static_cast<trap>(k);
            for (const rootscan::tolerance& tol : tolerances) {
                for (std::uint64_t extra = 0; extra <= 2; ++extra) {
                    const std::uint64_t seed = engine();
                    adversary probe{kind, c, a, b, seed};
                    if (!rootscan::opposite_signs(probe(a), probe(b))) {
                        continue;  // c fell outside the rounded bracket, or the random signs agree
                    }
                    adversary f{kind, c, a, b, seed};
                    counted counted_f{[&f](double x) { return f(x); }};
                    rootscan::solve_options options;
                    options.tol = tol;
                    options.extra_steps = extra;
                    options.max_evaluations = 10000;
                    const rootscan::root_result r = rootscan::solve_bracketed(counted_f, a, b, options);
                    char trace[200];
                    std::snprintf(trace, sizeof trace, "%s on [%a, %a], tol {%a, %a}, s = %llu: [%a, %a] after %llu",
                                  trap_name(kind), a, b, tol.absolute, tol.relative,
                                  static_cast<unsigned long long>(extra), r.lo, r.hi,
                                  static_cast<unsigned long long>(r.evaluations));
                    SCOPED_TRACE(trace);
                    const double m0 = a <= 0 && b >= 0 ? 0.0 : std::fmin(std::fabs(a), std::fabs(b));
                    const double tol0 = tol.absolute + (m0 == 0 ? 0.0 : tol.relative * m0);
                    if (tol0 > 0) {
                        // One more where rounding may keep even bisection from the width.
                        const bool rounding =
                            exact::rounding_allowed(a, b, tol0, std::fmax(std::fabs(r.lo), std::fabs(r.hi)));
                        EXPECT_LE(r.evaluations, bisection_evaluations(a, b, tol0) + extra + (rounding ? 1 : 0));
                    }
                    if (r.status == rootscan::root_status::exact_zero) {
                        continue;
                    }
                    // A continuous trap is a root; a jump or a pole is not,
                    // once the bracket has had room for a dozen halvings.
                    const bool continuous = kind != trap::jump && kind != trap::pole && kind != trap::random_signs &&
                                            kind != trap::larger_part;
                    const double counted_tol = tol0 > 0 ? tol0 : 0.5 * spacing;
                    if (continuous) {
                        ASSERT_EQ(r.status, rootscan::root_status::converged);
                    } else if ((kind == trap::jump || (kind == trap::pole && r.lo != c && r.hi != c)) &&
                               b - a >= 4096 * counted_tol) {
                        // (The pole's trap is 1 at c itself: an end there has fallen.)
                        ASSERT_EQ(r.status, rootscan::root_status::discontinuity);
                    } else {
                        ASSERT_TRUE(r.status == rootscan::root_status::converged ||
                                    r.status == rootscan::root_status::discontinuity)
                            << r.status;
                    }
                    ++converged;
                    // Adjacent ends are as narrow as the doubles allow, whatever
                    // the tolerance; else the width asked for, up to the
                    // rounding of the last point to a double.
                    const bool adjacent = std::nextafter(r.lo, infinity) == r.hi;
                    if (tol.absolute == 0 && tol.relative == 0) {
                        EXPECT_TRUE(adjacent);
                    } else if (!adjacent) {
                        const double m = r.lo <= 0 && r.hi >= 0 ? 0.0 : std::fmin(std::fabs(r.lo), std::fabs(r.hi));
                        const double larger = std::fmax(std::fabs(r.lo), std::fabs(r.hi));
                        const double spacing_at_end = std::nextafter(larger, infinity) - larger;
                        EXPECT_LE(r.hi - r.lo, 2 * (tol.absolute + tol.relative * m) + spacing_at_end);
                    }
                    if (kind != trap::larger_part && kind != trap::random_signs) {
                        adversary fresh{kind, c, a, b, seed};
                        EXPECT_TRUE(rootscan::opposite_signs(fresh(r.lo), fresh(r.hi)));
                    }
                }
            }
        }
    }
    EXPECT_GT(converged, 1000u);
}

double tiny_slope(double x) {
    return 1e-200 * x;
}

TEST(QuadraticBisection, ReturnsExactZeros) {
    counted at_lower{shifted_line};
    EXPECT_EQ(rootscan::fixed_point_quadratic_bisection_method(at_lower, 0.3, 1.0, 1e-12, 10), 0.3);
    EXPECT_EQ(at_lower.points(), (std::vector<double>{0.3}));
    counted at_upper{shifted_line};
    EXPECT_EQ(rootscan::fixed_point_quadratic_bisection_method(at_upper, -1.0, 0.3, 1e-12, 10), 0.3);
    EXPECT_EQ(at_upper.points(), (std::vector<double>{-1.0, 0.3}));
    // a == b: one point, an exact zero (or, elsewhere, no sign change).
    EXPECT_EQ(rootscan::fixed_point_quadratic_bisection_method(shifted_line, 0.3, 0.3, 1e-12, 10), 0.3);
    // The first step on [0, 1] leans from the midpoint toward false
    // position, which is the root of x - 0.5: the midpoint itself.
    EXPECT_EQ(rootscan::fixed_point_quadratic_bisection_method(line_at_half, 0.0, 1.0, 1e-12, 10), 0.5);
}

TEST(QuadraticBisection, ComparesSignsNotProducts) {
    // f(a) f(b) underflows to zero here, yet the ends bracket the root 0.
    const double x = rootscan::fixed_point_quadratic_bisection_method(tiny_slope, -0.5, 0.4, 1e-12, 100);
    EXPECT_LE(std::fabs(x), 1e-12);
}

TEST(QuadraticBisection, ABudgetOfOneTakesOneStepPastTheEnds) {
    counted f{square_minus_two};
    const double x = rootscan::fixed_point_quadratic_bisection_method(f, 1.0, 2.0, 1e-12, 1);
    EXPECT_EQ(f.calls(), 3u);
    EXPECT_GE(x, 1.0);
    EXPECT_LE(x, 2.0);
}

// How the core ends: a spent budget keeps the bracket, NaN from f gives the
// bracket as it was before that evaluation, an exact zero closes it, and a
// tol of 0 runs on to adjacent ends.
TEST(GuardedQuadraticCore, SaysHowItEnded) {
    const auto line = [](double x) { return x - 0.3; };
    const rootscan::refinement spent = rootscan::refine_guarded_quadratic(line, 0, -0.3, 1, 0.7, 1e-12, 0, 0, 2);
    EXPECT_EQ(spent.end, rootscan::refinement_end::budget_spent);
    EXPECT_EQ(spent.evaluations, 2u);
    EXPECT_TRUE(spent.lo < 0.3 && 0.3 < spent.hi);
    EXPECT_EQ(spent.root, 0.5 * spent.lo + 0.5 * spent.hi);

    int calls = 0;
    const auto nan_second = [&calls](double x) { return ++calls == 2 ? NAN : x - 0.3; };
    const rootscan::refinement nan = rootscan::refine_guarded_quadratic(nan_second, 0, -0.3, 1, 0.7, 1e-12, 0, 0, 100);
    EXPECT_EQ(nan.end, rootscan::refinement_end::not_a_number);
    EXPECT_TRUE(std::isnan(nan.root));
    EXPECT_EQ(nan.evaluations, 2u);
    EXPECT_TRUE(nan.lo < 0.3 && 0.3 < nan.hi && (nan.lo > 0 || nan.hi < 1));

    const auto half = [](double x) { return x - 0.5; };
    const rootscan::refinement zero = rootscan::refine_guarded_quadratic(half, 0, -0.5, 1, 0.5, 1e-12, 0, 0, 100);
    EXPECT_EQ(zero.end, rootscan::refinement_end::exact_zero);
    EXPECT_EQ(zero.root, 0.5);
    EXPECT_EQ(zero.lo, 0.5);
    EXPECT_EQ(zero.hi, 0.5);

    const auto jump = [](double x) { return x < 1.0 / 3.0 ? -1.0 : 1.0; };
    const rootscan::refinement adjacent = rootscan::refine_guarded_quadratic(jump, 0, -1, 1, 1, 0, 0, 1, 10000);
    EXPECT_EQ(adjacent.end, rootscan::refinement_end::discontinuity);
    EXPECT_EQ(std::nextafter(adjacent.lo, 1.0), adjacent.hi);
    EXPECT_EQ(adjacent.hi, 1.0 / 3.0);

    // A relative part: the width is held to 2 relative |x| near 1e6.
    const auto far = [](double x) { return x - 1e6 - 0.25; };
    const rootscan::refinement relative =
        rootscan::refine_guarded_quadratic(far, 1e6, -0.25, 2e6, 1e6 - 0.25, 0, 1e-12, 1, 10000);
    EXPECT_EQ(relative.end, rootscan::refinement_end::converged);
    EXPECT_LE(relative.hi - relative.lo, 2 * 1e-12 * relative.lo);
}

// The exact rules the core's promises are stated in: the width without
// rounding, and bisection's count from it.
TEST(BracketRules, WidthsAndCountsAreExact) {
    const double tiny = 0x1p-80;
    // hi - lo rounds to 2^-40 = 2 tol here, but is tiny more.
    EXPECT_FALSE(rootscan::width_at_most(-tiny, 0x1p-40, 0x1p-41));
    EXPECT_TRUE(rootscan::width_at_most(tiny, 0x1p-40, 0x1p-41));
    EXPECT_TRUE(rootscan::width_at_most(0, 0x1p-40, 0x1p-41));
    const double largest = std::numeric_limits<double>::max();
    EXPECT_FALSE(rootscan::width_at_most(-largest, largest, 0.9 * largest));
    EXPECT_TRUE(rootscan::width_at_most(-largest, largest, largest));

    struct count_case {
        double a, b, tol;
        std::uint64_t count;
    };
    const count_case counts[] = {
        {0, 1, 0x1p-11, 10},
        // log2 of the rounded quotient gives 10 here: the width is 2 tol 2^10 and a bit.
        {-tiny, 1, 0x1p-11, 11},
        {0, 1 + 0x1p-52, 0x1p-11, 11},
        {0, 1, 0.6, 0},
        {0, 3, 0.75, 1},
        {0, 1, std::numeric_limits<double>::denorm_min(), 1073},
        {-largest, largest, largest / 2, 1},
        {0, 1, 0, rootscan::max_halvings},
        // 2^1009 + 2^-1074 is past 2 tol 2^2082 = 2^1009 by the least subnormal.
        {-std::numeric_limits<double>::denorm_min(), 0x1p1009, std::numeric_limits<double>::denorm_min(), 2083},
    };
    for (const count_case& c : counts) {
        SCOPED_TRACE(std::to_string(c.b) + " at tol " + std::to_string(c.tol));
        EXPECT_EQ(rootscan::bisection_count(c.a, c.b, c.tol), c.count);
        // The tests' own statement of the rule agrees, where it has a count.
        if (c.tol > 0) {
            EXPECT_EQ(exact::bisection_count(c.a, c.b, c.tol), c.count);
        }
    }
}

// `converged` holds the exact width, hi - lo <= 2 (absolute + relative m)
// without rounding, or adjacent ends: an adversary that keeps the sign
// change in the larger part pushes the final width up to the guard's limit,
// where a rounded width or a rounded tolerance would pass. The tolerances'
// parts are chosen so that long double holds 2 (absolute + relative m)
// exactly, and the brackets' ends share a sign and lie within a factor 2,
// so that hi - lo is exact.
TEST(GuardedQuadraticCore, ConvergedMeansTheExactWidth) {
    std::mt19937_64 engine(2024);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same runs every time
    const auto unit = [&engine] { return static_cast<double>(engine() >> 11) * 0x1p-53; };
    const rootscan::tolerance tolerances[] = {{0x1.3p-44, 0x1p-40}, {3e-14, 0x1p-42}, {1e-13, 0}, {0, 0x1p-45}};
    int wider = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        const double a = 1 + unit();
        const double b = a + std::exp2(-30 * unit()) * (2 - a) * 0.5;
        const rootscan::tolerance& tol = tolerances[trial % 4];
        for (const std::uint64_t extra : {std::uint64_t{0}, std::uint64_t{1}}) {
            adversary f{trap::larger_part, 0, a, b, 0};
            const rootscan::refinement r =
                rootscan::refine_guarded_quadratic(f, a, f(a), b, f(b), tol.absolute, tol.relative, extra, 10000);
            // Its values are those of a jump, whatever the width.
            ASSERT_TRUE(r.end == rootscan::refinement_end::converged ||
                        r.end == rootscan::refinement_end::discontinuity);
            const long double exact_tol = static_cast<long double>(tol.absolute) +
                                          static_cast<long double>(tol.relative) * static_cast<long double>(r.lo);
            const bool adjacent = std::nextafter(r.lo, INFINITY) == r.hi;
            wider += r.hi - r.lo <= 2 * exact_tol || adjacent ? 0 : 1;
        }
    }
    EXPECT_EQ(wider, 0);

    // A tolerance whose rounded sum is above the exact one: 1 + (2^-53 +
    // 2^-60) rounds up to 1 + 2^-52, and [1, 3 + 2^-51] is exactly that
    // rounded 2 tol wide, so it is not yet narrow enough.
    const double relative = 0x1p-53 + 0x1p-60;
    const double b = 3 + 0x1p-51;
    const auto line = [](double x) { return x - 2.3; };
    const rootscan::refinement r =
        rootscan::refine_guarded_quadratic(line, 1, line(1), b, line(b), 1, relative, 0, 100);
    EXPECT_EQ(r.end, rootscan::refinement_end::converged);
    EXPECT_GT(r.evaluations, 0u);
    const long double exact_tol = 1 + static_cast<long double>(relative) * static_cast<long double>(r.lo);
    EXPECT_LE(r.hi - r.lo, 2 * exact_tol);
}

// The points a solve evaluates are the same bits on every build and at
// every optimisation level: a cubic (the inverse cubic's reused
// reciprocals), Kepler's equation (nearly straight) and a distribution
// function flat but near 0 (the weighted false position), each call in order.
// With no room to spare the guard makes every step a halving, so [0, 1]
// reaches a width of exactly 2 tol, the rounded width equal to the bound,
// in n steps: the exact test must end it there, not take another.
TEST(GuardedQuadraticCore, ABracketHalvedToExactlyTwiceTolEndsThere) {
    const auto line = [](double x) { return x - 0.3; };
    for (const int n : {1, 4, 20, 50}) {
        SCOPED_TRACE(n);
        const double tol = std::ldexp(1.0, -(n + 1));
        const rootscan::refinement r = rootscan::refine_guarded_quadratic(line, 0, -0.3, 1, 0.7, tol, 0, 0, 10000);
        EXPECT_EQ(r.end, rootscan::refinement_end::converged);
        EXPECT_EQ(r.evaluations, static_cast<std::uint64_t>(n));
        EXPECT_EQ(r.hi - r.lo, 2 * tol);
    }
}

TEST(GuardedQuadraticCore, StepsAreTheSameBitsOnEveryBuild) {
    struct trace_case {
        const char* name;
        std::function<double(double)> f;
        double a, b;
        std::vector<double> points;
    };
    const trace_case cases[] = {
        {"a cubic",
         [](double x) { return (x - 0.7) * (x * x + 0.3 * x + 1.1); },
         -1,
         2,
         {-0x1p+0, 0x1p+1, 0x1.60755d285805ep-2, 0x1.6e4b076e19a2cp-1, 0x1.6495b1e8455efp-1, 0x1.66697caa4da12p-1,
          0x1.6666665b33dcbp-1, 0x1.6666666666667p-1, 0x1.66666666654cfp-1}},
        {"Kepler's equation",
         [](double x) { return x - 0.8 * std::sin(x) - 2.0; },
         1.2,
         2.8,
         {0x1.3333333333333p+0, 0x1.6666666666666p+1, 0x1.0c7d509e55981p+1, 0x1.3cb21899538f6p+1, 0x1.3e5b879d037a7p+1,
          0x1.3e57656871034p+1, 0x1.3e5765c43e6c5p+1, 0x1.3e5765c43e25fp+1}},
        {"a flat tail",
         [](double x) { return 1 - std::exp(-x / 1e-4) - 0.5; },
         0,
         10,
         {0x0p+0, 0x1.4p+3, 0x1.4p+2, 0x1.4p+1, 0x1.d1745d1745d18p-3, 0x1.26f105c2b51cep-9, 0x1.2db7e735d5ecbp-19,
          0x1.0f55172167447p-10, 0x1.0febf315022f6p-11, 0x1.9094c9bf9965cp-15, 0x1.114838c05a05fp-13,
          0x1.756d6b30405f6p-14, 0x1.23f8f40918fd3p-14, 0x1.22b67dba0ff69p-14, 0x1.22ba1cc7b025dp-14,
          0x1.22ba1c9ea1124p-14}},
    };
    for (const trace_case& c : cases) {
        SCOPED_TRACE(c.name);
        counted f{c.f};
        rootscan::solve_options options;
        options.tol = {1e-12, 0};
        (void)rootscan::solve_bracketed(f, c.a, c.b, options);
        EXPECT_EQ(f.points(), c.points);
    }
}

// A relative tolerance takes hold once the bracket leaves 0: a bracket that
// holds 0, [0, b] among them, no longer runs on to adjacent doubles (nor
// spends the budget on them) because its starting tolerance is 0.
TEST(GuardedQuadraticCore, ARelativeToleranceHoldsOnceTheBracketLeavesZero) {
    struct relative_case {
        double a, b, root;
    };
    const relative_case cases[] = {{0, 1, 0.3}, {-1, 2, 1e-5}, {0, 10, 7}, {-3, 0, -1e-200}};
    for (const relative_case& c : cases) {
        SCOPED_TRACE("root " + std::to_string(c.root));
        const auto line = [&c](double x) { return x - c.root; };
        const double relative = 1e-10;
        std::uint64_t calls = 0;
        const auto counted = [&](double x) {
            ++calls;
            return line(x);
        };
        const rootscan::refinement r =
            rootscan::refine_guarded_quadratic(counted, c.a, line(c.a), c.b, line(c.b), 0, relative, 1, 10000);
        ASSERT_EQ(r.end, rootscan::refinement_end::converged);
        EXPECT_LE(r.hi - r.lo, 2 * relative * std::fmin(std::fabs(r.lo), std::fabs(r.hi)));
        EXPECT_LT(std::nextafter(r.lo, INFINITY), r.hi);
        // Bisection to the tolerance at the root, a few halvings more for
        // the steps that find the root's magnitude, and the extra step.
        EXPECT_LE(calls, exact::bisection_count(c.a, c.b, relative * std::fabs(c.root)) + 2);
    }
}

// Tolerance {0, 0} asks for adjacent ends, next to 0 too, where the
// spacing of the doubles is the least subnormal: one evaluation past the
// count there, and no double left between the ends.
TEST(GuardedQuadraticCore, ZeroToleranceEndsOnAdjacentDoublesNextToZero) {
    const double least = std::numeric_limits<double>::denorm_min();
    struct bracket {
        double a, b;
    };
    const bracket brackets[] = {{-1, 1}, {-1e-300, 3e-300}, {-5 * least, 7 * least}, {-0.25, 1e-310}};
    for (const bracket& br : brackets) {
        for (int k = -3; k <= 3; ++k) {
            // The sign changes between root and the double below it.
            const double root = k * least;
            const auto f = [root](double x) { return x < root ? -1.0 : 1.0; };
            char trace[96];
            std::snprintf(trace, sizeof trace, "[%a, %a], the change at %d subnormals", br.a, br.b, k);
            SCOPED_TRACE(trace);
            const rootscan::refinement r = rootscan::refine_guarded_quadratic(f, br.a, -1, br.b, 1, 0, 0, 0, 10000);
            // A jump, told apart from a root where the bracket leaves room.
            if (br.b - br.a > 1e-300) {
                ASSERT_EQ(r.end, rootscan::refinement_end::discontinuity);
            }
            EXPECT_EQ(std::nextafter(r.lo, INFINITY), r.hi);
            EXPECT_EQ(r.hi, root);
            EXPECT_LE(r.evaluations, exact::bisection_count(br.a, br.b, least) + 1);
        }
    }
}

// A larger allowance never makes a solve much worse: with any extra_steps a
// refinement takes at most 2 (count + 1) evaluations, the ends not
// counted, where interpolation unguarded would creep toward a root from one
// side for as long as the steps allow.
TEST(GuardedQuadraticCore, AnyExtraStepsStayWithinTwiceTheCount) {
    struct creep_case {
        const char* name;
        std::function<double(double)> f;
        double a, b, tol;
    };
    const creep_case cases[] = {
        {"(x - 0.3)^21", [](double x) { return std::pow(x - 0.3, 21); }, -10, 10, 1e-12},
        {"a cubic with a flat root", [](double x) { return (x - 1) * (x - 1) * (x - 1) + 1e-9 * (x - 1); }, -3, 4,
         1e-14},
        {"cbrt", [](double x) { return std::cbrt(x - 1.0 / 3); }, -1, 2, 1e-12},
        {"a pole beside the root", [](double x) { return 1 / (x - 2) + 1e-3; }, 1.9, 2000, 1e-10},
    };
    for (const creep_case& c : cases) {
        const std::uint64_t count = exact::bisection_count(c.a, c.b, c.tol);
        for (const std::uint64_t extra :
             {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{10}, std::uint64_t{1000000}, ~std::uint64_t{0}}) {
            SCOPED_TRACE(std::string(c.name) + ", extra_steps " + std::to_string(extra));
            const rootscan::refinement r =
                rootscan::refine_guarded_quadratic(c.f, c.a, c.f(c.a), c.b, c.f(c.b), c.tol, 0, extra, 100000000);
            EXPECT_NE(r.end, rootscan::refinement_end::budget_spent);
            EXPECT_LE(r.evaluations, count + std::min(extra, count + 1));
        }
    }
    // Within that bound a bracket must still halve every few steps: on
    // x exp(-1 / x^2), flat around its root at 0, interpolation alone
    // would creep along the flat side for most of the count.
    const auto flat = [](double x) { return x == 0 ? 0.0 : x * std::exp(-1 / (x * x)); };
    const double a = -0x1.0197eacaffcfcp+0;
    const double b = 0x1.382038ea21bbbp+2;
    for (const std::uint64_t extra : {std::uint64_t{10}, ~std::uint64_t{0}}) {
        SCOPED_TRACE("flat, extra_steps " + std::to_string(extra));
        const rootscan::refinement r =
            rootscan::refine_guarded_quadratic(flat, a, flat(a), b, flat(b), 1e-10, 0, extra, 10000);
        EXPECT_LE(r.evaluations, exact::bisection_count(a, b, 1e-10) / 2);
    }
}

// A steep end beside a pole just outside the bracket, or an exponential
// wall, with f flat toward the other end: false position through the ends
// sits by the newest end there, and a point next to the one before it
// narrows nothing. While the bracket is wide, each point lies at least a
// millionth of the bracket from the one before.
TEST(GuardedQuadraticCore, BesideASteepEndNoPointRepeatsTheOneBefore) {
    struct steep_case {
        const char* name;
        double (*f)(double);
        double a, b;
    };
    const steep_case cases[] = {
        {"a thin lens's object distance", [](double x) { return 0.02 * x / (x - 0.02) - 0.0205; }, 0.02 * (1 + 1e-6),
         200},
        {"a Langmuir loading", [](double p) { return 3e3 * p / (1 + 3e3 * p) - 0.6; }, 0, 100},
        {"x e^-2x past its wall", [](double x) { return -100 * x * std::exp(-2 * x); }, -9, 31},
        {"a pair potential's force", [](double r) { return 6 / std::pow(r, 7) - 12 / std::pow(r, 13); }, 0.5, 8},
    };
    const double tol = 1e-12;
    for (const steep_case& c : cases) {
        for (const std::uint64_t extra : {0, 1, 2}) {
            SCOPED_TRACE(std::string(c.name) + ", extra_steps " + std::to_string(extra));
            counted f{c.f};
            rootscan::solve_options options;
            options.tol = {tol, 0};
            options.extra_steps = extra;
            const rootscan::root_result r = rootscan::solve_bracketed(f, c.a, c.b, options);
            ASSERT_TRUE(r) << r.status;
            const std::vector<double>& x = f.points();
            double lo = c.a;
            double hi = c.b;
            const bool f_lo_negative = c.f(c.a) < 0;
            for (std::size_t i = 3; i < x.size(); ++i) {
                const double previous = x[i - 1];
                (c.f(previous) < 0) == f_lo_negative ? lo = previous : hi = previous;
                if (hi - lo > 1e6 * tol) {
                    EXPECT_GE(std::fabs(x[i] - previous), 1e-6 * (hi - lo)) << "point " << i;
                }
            }
        }
    }
}

TEST(QuadraticBisection, NotANumberFromTheObjectiveIsTheAnswer) {
    int calls = 0;
    const auto nan_third = [&calls](double x) { return ++calls == 3 ? NAN : x - 0.3; };
    EXPECT_TRUE(std::isnan(rootscan::fixed_point_quadratic_bisection_method(nan_third, 0.0, 1.0, 1e-12, 100)));
}

TEST(QuadraticBisectionDeathTest, ContractChecks) {
    const char* const finite = "std::isfinite(a) && std::isfinite(b)";
    const char* const sign_change = "opposite_signs(f_a, f_b)";
    expect_contract_violations(
        "fixed_point_quadratic_bisection_method",
        {
            {"a null objective",
             [] { (void)rootscan::fixed_point_quadratic_bisection_method(no_function, 0.0, 1.0, 1e-12, 10); },
             "f != nullptr"},
            {"an infinite end",
             [] { (void)rootscan::fixed_point_quadratic_bisection_method(shifted_line, 0.0, infinity, 1e-12, 10); },
             finite},
            {"an end not a number",
             [] { (void)rootscan::fixed_point_quadratic_bisection_method(shifted_line, not_a_number, 1.0, 1e-12, 10); },
             finite},
            {"ends out of order",
             [] { (void)rootscan::fixed_point_quadratic_bisection_method(shifted_line, 1.0, 0.0, 1e-12, 10); },
             "a <= b"},
            {"tol negative",
             [] { (void)rootscan::fixed_point_quadratic_bisection_method(shifted_line, 0.0, 1.0, -1e-12, 10); },
             "tol >= 0"},
            {"tol not a number",
             [] { (void)rootscan::fixed_point_quadratic_bisection_method(shifted_line, 0.0, 1.0, not_a_number, 10); },
             "tol >= 0"},
            {"no sign change",
             [] { (void)rootscan::fixed_point_quadratic_bisection_method(shifted_line, 0.5, 1.0, 1e-12, 10); },
             sign_change},
            {"a single point that is no zero",
             [] { (void)rootscan::fixed_point_quadratic_bisection_method(shifted_line, 0.5, 0.5, 1e-12, 10); },
             sign_change},
        });
}

// ---- a budget of zero ----

// With no budget each solver hands back its starting point, having called
// only what its contract names: the ends for the bracketed ones that must
// check a sign change, the lower end for the hybrid's residual test, nothing
// for the open iterations.
TEST(BudgetOfZero, EachSolverReturnsItsStartAndCallsOnlyWhatItMust) {
    const struct {
        const char* name;
        double (*solve)(call_log& log);
        double result;
        std::vector<double> points;
    } cases[] = {
        {"secant: the newer point",
         [](call_log& log) {
             counted f{square_minus_two, log};
             return rootscan::fixed_point_secant_method(f, 1.0, 2.0, 1e-12, 0);
         },
         2.0,
         {}},
        {"hybrid: the lower end, once tested",
         [](call_log& log) {
             counted f{growth, log};
             return rootscan::fixed_point_secant_bisection_method(f, 22.0, 28.0, 1e-7, 0);
         },
         22.0,
         {22.0}},
        {"quadratic bisection: the bracket's midpoint",
         [](call_log& log) {
             counted f{shifted_line, log};
             return rootscan::fixed_point_quadratic_bisection_method(f, 0.0, 1.0, 1e-12, 0);
         },
         0.5,
         {0.0, 1.0}},
        {"fixed-point iteration: the start",
         [](call_log& log) {
             counted f{cosine_gap, log, 'f'};
             counted g{cosine, log, 'g'};
             return rootscan::fixed_point_iteration_method(f, g, 1.0, 1e-12, 0);
         },
         1.0,
         {}},
        {"Newton: the start",
         [](call_log& log) {
             counted f{square_minus_two, log, 'f'};
             counted df{twice, log, 'd'};
             return rootscan::fixed_point_newton_method(f, df, 1.0, 1e-12, 0);
         },
         1.0,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        call_log log;
        EXPECT_EQ(c.solve(log), c.result);
        EXPECT_EQ(log.points, c.points);
    }
}

// ---- any callable ----

// A functor with state of its own: the call count travels with it.
struct counting_line {
    int calls = 0;
    double operator()(double x) {
        ++calls;
        return x - 0.3;
    }
};

TEST(Objective, EverySolverTakesAnyCallableWithTheSameBitsAndCalls) {
    const double offset = 0.3;
    int lambda_calls = 0;
    const auto capturing = [offset, &lambda_calls](double x) {
        ++lambda_calls;
        return x - offset;
    };
    counting_line functor;
    // Each solver through the plain function, then through the lambda and
    // the functor: the same result, and the same number of calls.
    const auto agree = [&](const char* solver, auto solve) {
        SCOPED_TRACE(solver);
        lambda_calls = 0;
        functor.calls = 0;
        int function_calls = 0;
        const double through_function = solve(rootscan::objective(shifted_line));
        {
            // The plain function's calls, counted from outside it.
            counted counted_function{shifted_line};
            EXPECT_EQ(solve(rootscan::objective(counted_function)), through_function);
            function_calls = static_cast<int>(counted_function.calls());
        }
        EXPECT_EQ(solve(rootscan::objective(capturing)), through_function);
        EXPECT_EQ(solve(rootscan::objective(functor)), through_function);
        EXPECT_EQ(lambda_calls, function_calls);
        EXPECT_EQ(functor.calls, function_calls);
    };
    agree("bisection",
          [](rootscan::objective f) { return take(rootscan::bisect_find_root(f, 0, 1, 1e-9, 50))->at(2); });
    agree("secant", [](rootscan::objective f) { return rootscan::fixed_point_secant_method(f, 0, 1, 1e-12, 20); });
    agree("hybrid",
          [](rootscan::objective f) { return rootscan::fixed_point_secant_bisection_method(f, 0, 1, 1e-12, 20); });
    agree("quadratic",
          [](rootscan::objective f) { return rootscan::fixed_point_quadratic_bisection_method(f, 0, 1, 1e-12, 20); });
    // A captureless lambda is one plain case, not an ambiguity.
    EXPECT_EQ(rootscan::fixed_point_newton_method([](double x) { return x * x - 2.0; },
                                                  [](double x) { return 2.0 * x; }, 1.0, 1e-12, 50),
              std::sqrt(2.0));
}

// ---- signs of values too small to multiply ----

// A product of two values near 1e-160 underflows to zero, yet the values keep
// their signs: every solver that tests a sign sees the same changes as on the
// unscaled objective.
TEST(TinyValues, KeepTheirSigns) {
    const auto tiny_line = [](double x) { return 1e-160 * (x - 0.3); };
    EXPECT_EQ(take(rootscan::bisect_find_root(tiny_line, 0.0, 1.0, 1e-15, 100)),
              take(rootscan::bisect_find_root(shifted_line, 0.0, 1.0, 1e-15, 100)));

    const auto tinier_line = [](double x) { return 1e-200 * (x - 0.5); };
    EXPECT_EQ(take(rootscan::find_ivt_range(tinier_line, 0.0, 1.0, 10)),
              take(rootscan::find_ivt_range(line_at_half, 0.0, 1.0, 10)));

    // No residual meets a bound of 0, so the hybrid keeps its sign tests
    // running through its whole budget.
    EXPECT_NEAR(rootscan::fixed_point_secant_bisection_method(tiny_line, 0.0, 1.0, 0.0, 100), 0.3, 1e-15);
}

// ---- budgets far beyond any stack ----

// Runs `work` on a thread whose stack holds only `stack_bytes`.
template <class Work>
void run_on_a_small_stack(std::size_t stack_bytes, Work& work) {
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, stack_bytes), 0);
    pthread_t thread;
    const auto run = [](void* w) -> void* {
        (*static_cast<Work*>(w))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, run, &work), 0);
    EXPECT_EQ(pthread_join(thread, nullptr), 0);
    pthread_attr_destroy(&attributes);
}

// 100,000 steps in 64 KiB: a solver that took stack for each step would need
// far more, and would overflow the thread's stack.
TEST(LargeBudgets, SolversLoopInConstantStack) {
    constexpr std::uint64_t budget = 100'000;
    std::optional<std::vector<double>> scan = std::vector<double>{};
    double iterated = 0;
    std::optional<std::vector<double>> bisected;
    auto work = [&] {
        // A negative tol is never met, so each solver spends the whole budget;
        // bisection stops once its ends are adjacent, here after some 2100
        // halvings from the widest interval to the smallest subnormal.
        const auto step_at_smallest = [](double x) {
            return x < std::numeric_limits<double>::denorm_min() ? -1.0 : 1.0;
        };
        constexpr double huge = std::numeric_limits<double>::max();
        bisected = take(rootscan::bisect_find_root(step_at_smallest, -huge, huge, -1.0, budget));
        (void)rootscan::fixed_point_secant_method(no_root, 0.0, 1.0, -1.0, budget);
        (void)rootscan::fixed_point_secant_bisection_method(past_two_and_a_half, 0.0, 3.0, -1.0, budget);
        scan = take(rootscan::find_ivt_range(no_root, 0.0, 1e-300, budget));
        iterated = rootscan::fixed_point_iteration_method(no_root, identity, 1.0, -1.0, budget);
        (void)rootscan::fixed_point_newton_method(no_root, identity, 1.0, -1.0, budget);
    };
    constexpr std::size_t small_stack = std::size_t{64} * 1024;
    run_on_a_small_stack(small_stack, work);
    EXPECT_EQ(bisected, (std::vector<double>{0.0, std::numeric_limits<double>::denorm_min(), 0.0}));
    EXPECT_EQ(scan, std::nullopt);
    EXPECT_EQ(iterated, 1.0);
}

}  // namespace
