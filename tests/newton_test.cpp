#include <rootscan/solve.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "bracket_rules.hpp"
#include "guarded_newton.hpp"
#include "support.hpp"

namespace {

using rootscan::root_result;
using rootscan::root_status;
using rootscan::solve_newton;
using rootscan::solve_options;
using rootscan::value_slope;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double no_guess = nan;

// Whether no point was evaluated twice.
bool none_twice(std::vector<double> points) {
    std::sort(points.begin(), points.end());
    return std::adjacent_find(points.begin(), points.end()) == points.end();
}

template <class F>
root_result solve(F& f, double a, double b, double guess, const solve_options& options = {}) {
    return std::isnan(guess) ? solve_newton(f, a, b, options) : solve_newton(f, a, b, guess, options);
}

// The promise: bisection's count from [a, b] to the starting tol (to
// adjacent doubles where that is 0), both ends, the extra steps, and one
// more for a guess.
std::uint64_t promise(double a, double b, const solve_options& options, bool guess) {
    const double m = exact::least_magnitude(a, b);
    const double tol = options.tol.absolute + (m == 0 ? 0 : options.tol.relative * m);
    const double counted = tol > 0 ? tol : exact::adjacent_tol(a, b);
    return exact::bisection_count(a, b, counted) + 2 + options.extra_steps + (guess ? 1 : 0);
}

// Whether a converged result is what it says: a bracket within 2 tol (or of
// adjacent doubles) whose ends change sign, its root inside it.
void expect_honest(const root_result& r, const std::function<value_slope(double)>& f, const solve_options& options,
                   root_status status = root_status::converged) {
    ASSERT_EQ(r.status, status);
    const double tol = options.tol.absolute + options.tol.relative * exact::least_magnitude(r.lo, r.hi);
    EXPECT_TRUE(exact::within_tolerance(r.lo, r.hi, options.tol.absolute, options.tol.relative) ||
                std::nextafter(r.lo, inf) == r.hi)
        << r.lo << " " << r.hi;
    EXPECT_TRUE(rootscan::opposite_signs(f(r.lo).value, f(r.hi).value));
    EXPECT_LE(r.lo, r.root);
    EXPECT_LE(r.root, r.hi);
    // Within tol of every point of the bracket, so of the sign change (a
    // tol of 0 asks for adjacent ends, the root being one of them).
    if (tol > 0) {
        EXPECT_LE(r.hi - r.root, tol * (1 + 1e-15));
        EXPECT_LE(r.root - r.lo, tol * (1 + 1e-15));
    }
}

value_slope kepler(double x) {
    // E - e sin E = M with e = 0.7, M = 1.
    return {x - 0.7 * std::sin(x) - 1, 1 - 0.7 * std::cos(x)};
}
value_slope line(double x) {
    return {2 * (x - 0.75), 2};
}
value_slope no_root(double x) {
    return {x * x + 1, 2 * x};
}

// ---- what each input gives ----

struct newton_case {
    const char* name;
    std::function<value_slope(double)> f;
    double a, b, guess;
    solve_options options;
    root_status status;
    std::uint64_t evaluations;  // any_count where the path decides
};

void PrintTo(const newton_case& c, std::ostream* os) {
    *os << c.name;
}

class SolveNewton : public testing::TestWithParam<newton_case> {};

TEST_P(SolveNewton, GivesTheStatusOfItsInput) {
    const newton_case& c = GetParam();
    counted f{c.f};
    const root_result r = solve(f, c.a, c.b, c.guess, c.options);
    EXPECT_EQ(to_string(r.status), to_string(c.status));
    if (c.evaluations != any_count) {
        EXPECT_EQ(r.evaluations, c.evaluations);
    }
    EXPECT_EQ(r.evaluations, f.points().size());
    EXPECT_TRUE(none_twice(f.points()));
    for (const double x : f.points()) {
        EXPECT_LE(std::fmin(c.a, c.b), x);
        EXPECT_LE(x, std::fmax(c.a, c.b));
    }
    if (r.status == root_status::converged) {
        expect_honest(r, c.f, c.options);
        EXPECT_LE(r.evaluations, promise(std::fmin(c.a, c.b), std::fmax(c.a, c.b), c.options, !std::isnan(c.guess)));
    } else if (r.status == root_status::exact_zero) {
        EXPECT_EQ(c.f(r.root).value, 0.0);
        EXPECT_EQ(r.lo, r.root);
        EXPECT_EQ(r.hi, r.root);
    } else if (r.status != root_status::budget_spent) {
        EXPECT_TRUE(std::isnan(r.root));
    }
}

// The core's end record: f at each final end where the solve evaluated it
// (bit for bit: 0 at an exact zero, NaN where f gave NaN), NaN where it did
// not. The one-point and invalid inputs never reach the core.
TEST_P(SolveNewton, TheCoreGivesFAtItsFinalEnds) {
    const newton_case& c = GetParam();
    const double lo = std::fmin(c.a, c.b);
    const double hi = std::fmax(c.a, c.b);
    if (c.status == root_status::invalid_input || !(lo < hi)) {
        GTEST_SKIP();
    }
    counted f{c.f};
    const rootscan::newton_refinement r =
        rootscan::refine_guarded_newton(f, lo, hi, c.guess, c.options.tol.absolute, c.options.tol.relative,
                                        c.options.extra_steps, c.options.max_evaluations);
    EXPECT_EQ(to_string(r.result.status), to_string(c.status));
    const auto expected_at = [&](double x) {
        const bool evaluated = std::find(f.points().begin(), f.points().end(), x) != f.points().end();
        return evaluated ? c.f(x).value : nan;
    };
    EXPECT_EQ(std::bit_cast<std::uint64_t>(r.f_lo), std::bit_cast<std::uint64_t>(expected_at(r.result.lo)));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(r.f_hi), std::bit_cast<std::uint64_t>(expected_at(r.result.hi)));
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, SolveNewton,
    testing::Values(
        newton_case{"converges", kepler, 0, 3, no_guess, {}, root_status::converged, any_count},
        newton_case{"converges_from_a_guess", kepler, 0, 3, 1, {}, root_status::converged, any_count},
        newton_case{"ends_in_either_order", kepler, 3, 0, no_guess, {}, root_status::converged, any_count},
        newton_case{"guess_at_an_end", kepler, 0, 3, 3, {}, root_status::converged, any_count},
        newton_case{"line", line, 0, 1, no_guess, {}, root_status::converged, any_count},
        newton_case{"slope_that_lies",
                    [](double x) {
                        return value_slope{kepler(x).value, -kepler(x).slope};
                    },
                    0,
                    3,
                    1,
                    {},
                    root_status::converged,
                    any_count},
        newton_case{"line_from_a_guess", line, 0, 1, 0.1, {}, root_status::converged, any_count},
        newton_case{"zero_at_the_lower_end", line, 0.75, 1, no_guess, {}, root_status::exact_zero, 1},
        newton_case{"zero_at_the_guess", line, 0, 1, 0.75, {}, root_status::exact_zero, 1},
        newton_case{"same_signs", no_root, -1, 1, no_guess, {}, root_status::no_sign_change, 2},
        newton_case{"same_signs_from_a_guess", no_root, -1, 1, 0.5, {}, root_status::no_sign_change, any_count},
        newton_case{"one_point", line, 0.5, 0.5, no_guess, {}, root_status::no_sign_change, 1},
        newton_case{"one_point_at_the_root", line, 0.75, 0.75, no_guess, {}, root_status::exact_zero, 1},
        newton_case{"nan_at_the_upper_end",
                    [](double x) {
                        return x > 2 ? value_slope{nan, 1} : line(x);
                    },
                    0,
                    3,
                    no_guess,
                    {},
                    root_status::not_a_number,
                    2},
        newton_case{"nan_inside",
                    [](double x) {
                        return x > 0.2 && x < 0.9 ? value_slope{nan, 1} : line(x);
                    },
                    0,
                    1,
                    no_guess,
                    {},
                    root_status::not_a_number,
                    3},
        newton_case{"nan_at_the_guess",
                    [](double) {
                        return value_slope{nan, 1};
                    },
                    0,
                    1,
                    0.5,
                    {},
                    root_status::not_a_number,
                    1},
        newton_case{"no_budget", kepler, 0, 3, no_guess, with_budget(0), root_status::budget_spent, 0},
        newton_case{"no_budget_from_a_guess", kepler, 0, 3, 1, with_budget(0), root_status::budget_spent, 0},
        newton_case{"budget_of_three", kepler, 0, 3, no_guess, with_budget(3), root_status::budget_spent, 3},
        newton_case{"budget_of_two_from_a_guess", kepler, 0, 3, 1, with_budget(2), root_status::budget_spent, 2},
        newton_case{"budget_of_one_from_a_guess_at_an_end", kepler, 0, 3, 0, with_budget(1), root_status::budget_spent,
                    1},
        newton_case{"infinite_end", kepler, -inf, 3, no_guess, {}, root_status::invalid_input, 0},
        newton_case{"nan_end", kepler, 0, nan, 1, {}, root_status::invalid_input, 0},
        newton_case{"negative_tolerance", kepler, 0, 3, no_guess, with_tolerance(-1e-9, 0), root_status::invalid_input,
                    0},
        newton_case{"nan_tolerance", kepler, 0, 3, 1, with_tolerance(1e-9, nan), root_status::invalid_input, 0},
        newton_case{"guess_outside", kepler, 0, 3, 4, {}, root_status::invalid_input, 0},
        newton_case{"infinite_guess", kepler, 0, 3, inf, {}, root_status::invalid_input, 0}),
    [](const testing::TestParamInfo<newton_case>& info) { return std::string(info.param.name); });

// ---- the promise, whatever the slope says ----

struct liar {
    const char* name;
    std::function<double(double slope, double x)> slope;
};

TEST(SolveNewtonPromise, LyingSlopesCostAtMostThePromise) {
    const liar liars[] = {
        {"true", [](double s, double) { return s; }},
        {"negated", [](double s, double) { return -s; }},
        {"times 1e9", [](double s, double) { return 1e9 * s; }},
        {"times 1e-9", [](double s, double) { return 1e-9 * s; }},
        {"zero", [](double, double) { return 0.0; }},
        {"nan", [](double, double) { return nan; }},
        {"infinite", [](double, double) { return inf; }},
        {"noise", [](double, double x) { return std::sin(1e5 * x); }},
    };
    struct function_case {
        const char* name;
        std::function<value_slope(double)> f;
        double a, b, guess;
        root_status status = root_status::converged;  // a pole or a jump is a discontinuity
    };
    const function_case functions[] = {
        {"kepler", kepler, 0, 3, 1},
        {"a cubic's triple root",
         [](double x) {
             return value_slope{std::pow(x - 1.0 / 3, 3), 3 * std::pow(x - 1.0 / 3, 2)};
         },
         -2, 3, 2},
        {"a jump",
         [](double x) {
             return value_slope{x < 0.1 ? -1.0 : 2.0, 0};
         },
         -1, 1, 0.9, root_status::discontinuity},
        {"a pole",
         [](double x) {
             return value_slope{1 / (x - 0.2), -1 / ((x - 0.2) * (x - 0.2))};
         },
         -1, 1, 0.5, root_status::discontinuity},
        {"a steep tanh",
         [](double x) {
             return value_slope{std::tanh(1e4 * (x - 0.6)), 1e4};
         },
         0, 1, 0.05},
    };
    const rootscan::tolerance tolerances[] = {{}, {1e-6, 0}, {0, 1e-10}, {0, 0}};
    for (const liar& l : liars) {
        for (const function_case& c : functions) {
            for (const rootscan::tolerance& tol : tolerances) {
                for (const std::uint64_t extra : {0u, 1u, 3u}) {
                    for (const bool from_guess : {false, true}) {
                        SCOPED_TRACE(std::string(c.name) + ", slope " + l.name + ", tol {" +
                                     std::to_string(tol.absolute) + ", " + std::to_string(tol.relative) + "}, extra " +
                                     std::to_string(extra) + (from_guess ? ", from a guess" : ""));
                        counted f{[&](double x) {
                            const value_slope v = c.f(x);
                            return value_slope{v.value, l.slope(v.slope, x)};
                        }};
                        solve_options options;
                        options.tol = tol;
                        options.extra_steps = extra;
                        options.max_evaluations = 5000;  // past every promise here: the promise decides
                        const root_result r = solve(f, c.a, c.b, from_guess ? c.guess : no_guess, options);
                        EXPECT_EQ(r.evaluations, f.points().size());
                        EXPECT_TRUE(none_twice(f.points()));
                        EXPECT_LE(r.evaluations, promise(c.a, c.b, options, from_guess));
                        if (r.status != root_status::exact_zero) {
                            expect_honest(r, c.f, options, c.status);
                        }
                        // The bracket narrowed with every call: no point
                        // evaluated lies strictly inside the final one.
                        for (const double x : f.points()) {
                            EXPECT_FALSE(r.lo < x && x < r.hi) << x;
                        }
                    }
                }
            }
        }
    }
}

// Problems to hand a slope that cannot be used or that lies, each with its
// true slope.
struct sloped_problem {
    const char* name;
    double (*f)(double);
    double (*slope)(double);
    double a, b;
};

const sloped_problem sloped_problems[] = {
    {"a line", [](double x) { return 1.5 * (x - 0.3); }, [](double) { return 1.5; }, -5, 4},
    {"a cubic", [](double x) { return x * x * x - 2 * x - 5; }, [](double x) { return 3 * x * x - 2; }, -3, 4},
    {"exp(x) - 2", [](double x) { return std::exp(x) - 2; }, [](double x) { return std::exp(x); }, -1, 3},
};

const rootscan::tolerance slope_tolerances[] = {{}, {1e-15, 0}, {0, 4 * std::numeric_limits<double>::epsilon()}};

// An infinite slope is no more use than a zero or a NaN one: the solve
// falls back to the bracket's own steps, and ends with the same bits,
// counts included, whichever of them f gives.
TEST(SolveNewtonSlopes, AnInfiniteSlopeIsAsUnusableAsAZeroOne) {
    for (const sloped_problem& p : sloped_problems) {
        for (const rootscan::tolerance& tol : slope_tolerances) {
            const solve_options options = with_tolerance(tol.absolute, tol.relative);
            const auto with_slope = [&p](double slope) {
                return [&p, slope](double x) { return value_slope{p.f(x), slope}; };
            };
            for (const double guess : {no_guess, 0.5 * (p.a + p.b)}) {
                auto zero_slope = with_slope(0.0);
                const root_result zero = solve(zero_slope, p.a, p.b, guess, options);
                for (const double slope : {inf, -inf, nan}) {
                    SCOPED_TRACE(std::string(p.name) + ", slope " + std::to_string(slope) + ", tol {" +
                                 std::to_string(tol.absolute) + ", " + std::to_string(tol.relative) + "}" +
                                 (std::isnan(guess) ? "" : ", from a guess"));
                    auto g = with_slope(slope);
                    const root_result r = solve(g, p.a, p.b, guess, options);
                    EXPECT_EQ(r.status, zero.status);
                    EXPECT_EQ(r.evaluations, zero.evaluations);
                    EXPECT_EQ(std::bit_cast<std::uint64_t>(r.root), std::bit_cast<std::uint64_t>(zero.root));
                    EXPECT_EQ(r.lo, zero.lo);
                    EXPECT_EQ(r.hi, zero.hi);
                }
            }
        }
    }
}

// A slope that overstates f' by a constant factor makes Newton's steps
// shrink by a constant ratio, not as Newton's do: the solve hands over to
// the bracket method, and costs at most about twice what solve_bracketed
// spends without any slope (a solve that kept such steps creeps to the
// whole count, a thousand evaluations where a relative tolerance leaves
// the bracket holding 0).
TEST(SolveNewtonSlopes, ASlopeThatLiesByAFactorHandsOverToTheBracketMethod) {
    for (const sloped_problem& p : sloped_problems) {
        for (const double factor : {3.0, 60.0}) {
            // (At a tolerance near the spacing of the doubles the guard
            // leaves the hand-over later, within the count still.)
            for (const rootscan::tolerance& tol : {slope_tolerances[0], slope_tolerances[2]}) {
                SCOPED_TRACE(std::string(p.name) + ", slope times " + std::to_string(factor) + ", tol {" +
                             std::to_string(tol.absolute) + ", " + std::to_string(tol.relative) + "}");
                solve_options options = with_tolerance(tol.absolute, tol.relative);
                options.max_evaluations = 5000;
                const auto lying = [&p, factor](double x) { return value_slope{p.f(x), factor * p.slope(x)}; };
                const std::uint64_t bracketed = rootscan::solve_bracketed(p.f, p.a, p.b, options).evaluations;
                for (const double guess : {no_guess, 0.5 * (p.a + p.b)}) {
                    auto g = lying;
                    const root_result r = solve(g, p.a, p.b, guess, options);
                    EXPECT_TRUE(r) << r.status;
                    EXPECT_LE(r.evaluations, 2 * bracketed + 8);
                }
            }
        }
    }
}

// A jump on a line of slope 1, where the rounded width 2.22e-15 once
// passed for 2e-15 and a solve whose steps were spent said converged: the
// bracket is held to 2 tol exactly, and the change is a discontinuity.
TEST(SolveNewtonPromise, AJumpsBracketIsHeldToTheExactWidth) {
    const auto f = [](double x) {
        return value_slope{(x - 4.1539253648019212) + (x > -3.1782059528985851 ? 8.0200124802649722 : 0), 1};
    };
    const double a = -4.3971901609238957;
    const double b = 3.6668522073806074;
    solve_options options = with_tolerance(1e-15, 0);
    for (const std::uint64_t extra : {0u, 1u, 2u}) {
        options.extra_steps = extra;
        for (const double guess : {no_guess, 0.0, -3.2}) {
            SCOPED_TRACE("extra " + std::to_string(extra) +
                         (std::isnan(guess) ? "" : ", from " + std::to_string(guess)));
            auto g = f;
            const root_result r = solve(g, a, b, guess, options);
            EXPECT_EQ(r.status, root_status::discontinuity);
            EXPECT_TRUE(exact::within_tolerance(r.lo, r.hi, 1e-15, 0)) << r.lo << " " << r.hi;
        }
    }
}

// [-2^-60, 1] is 1 + 2^-60 wide, which rounds to 2 tol = 1: only the exact
// width says that the starting bracket is not yet narrow enough.
TEST(SolveNewtonPromise, ABracketWhoseRoundedWidthIsTwiceTolIsNotNarrow) {
    const auto f = [](double x) { return value_slope{x - 0.25, 1}; };
    const solve_options options = with_tolerance(0.5, 0);
    for (const double guess : {no_guess, -0x1p-60, 1.0}) {
        SCOPED_TRACE(std::isnan(guess) ? "no guess" : "from " + std::to_string(guess));
        auto g = f;
        const root_result r = solve(g, -0x1p-60, 1, guess, options);
        EXPECT_EQ(r.status, root_status::converged);
        EXPECT_TRUE(exact::within_tolerance(r.lo, r.hi, 0.5, 0)) << r.lo << " " << r.hi;
    }
}

// ---- from a guess ----

TEST(SolveNewtonFromAGuess, LeavesTheEndsAloneWhenNewtonFindsTheChange) {
    for (const double e : {0.1, 0.3, 0.5}) {
        for (const double m : {0.3, 1.5, 3.0, 5.5}) {
            SCOPED_TRACE("e " + std::to_string(e) + ", M " + std::to_string(m));
            const auto orbit = [=](double x) { return value_slope{x - e * std::sin(x) - m, 1 - e * std::cos(x)}; };
            counted f{orbit};
            const root_result r = solve_newton(f, m - 1, m + 1, m);
            if (r.status != root_status::exact_zero) {
                expect_honest(r, orbit, {});
            }
            EXPECT_EQ(std::count(f.points().begin(), f.points().end(), m - 1), 0);
            EXPECT_EQ(std::count(f.points().begin(), f.points().end(), m + 1), 0);
            // Newton's steps and one call past the last: no bisection tail.
            EXPECT_LE(r.evaluations, 6u);
        }
    }
}

// A distribution function's quantile from a guess below it, Newton
// approaching from one side, in brackets ever wider above the root: where
// the guard stops Newton (the upper end too far, should the change lie
// beyond the points) the next point moves toward that end, halfway, rather
// than spending a call on the end itself.
TEST(SolveNewtonFromAGuess, AOneSidedApproachLeavesTheFarEndAlone) {
    const auto cdf = [](double x) { return value_slope{1 - std::exp(-x) - 0.9, std::exp(-x)}; };
    const solve_options options{{1e-12, 0}};
    for (const double far_end : {60.0, 1e3, 1e6}) {
        SCOPED_TRACE(far_end);
        counted f{cdf};
        const root_result r = solve_newton(f, 0, far_end, 1.5, options);
        expect_honest(r, cdf, options);
        EXPECT_EQ(std::count(f.points().begin(), f.points().end(), far_end), 0);
        EXPECT_EQ(std::count(f.points().begin(), f.points().end(), 0.0), 0);
        EXPECT_TRUE(none_twice(f.points()));
    }
}

// A distribution function with a power tail, F(x) = (1 + x^2)^-3 / 2 for
// x <= 0, at p = 1e-9: the root is -(sqrt(cbrt(5e8) - 1)) = -28.1549..., f
// all but flat from there to an end far away (at 1e300 its slope
// underflows to 0). Newton from a guess walks toward the root; evaluating
// the far end first and walking back through the flat tail took 49, 22
// and 50 calls on these, against bisection-like promises of 80 and 1040.
// From -2 on +-1e300 the guard runs out of room for the steps from the guess
// and the far end comes in at bisection's pace: the bracket method's points
// went toward the flat end, keeping that pace all the way (56 calls); the
// guard's points toward the inner end win the room back (34), and Newton's
// steps from the inner end, which grow on the tail, no longer start afresh
// after each of them (22).
TEST(SolveNewtonFromAGuess, AWideBracketKeepsNewtonsPaceOnAFlatTail) {
    constexpr double p = 1e-9;
    const auto tail = [](double x) {
        if (x > 0) {
            return value_slope{0.5 - p + x, 1};
        }
        const double u = 1 + x * x;
        return value_slope{0.5 / (u * u * u) - p, -3 * x / (u * u * u * u)};
    };
    const double root = -std::sqrt(std::cbrt(0.5 / p) - 1);
    const solve_options options{};
    struct wide_case {
        double guess, width;
        std::uint64_t calls;
    };
    for (const wide_case c :
         {wide_case{-2, 1e11, 15}, wide_case{-10, 1e11, 15}, wide_case{-10, 1e300, 15}, wide_case{-2, 1e300, 22}}) {
        SCOPED_TRACE(testing::Message() << c.guess << " on +-" << c.width);
        counted f{tail};
        const root_result r = solve_newton(f, -c.width, c.width, c.guess, options);
        expect_honest(r, tail, options);
        EXPECT_NEAR(r.root, root, 1e-9);
        EXPECT_LE(r.evaluations, c.calls);
        EXPECT_TRUE(none_twice(f.points()));
    }
}

// Newton's estimate on a line is its root to the bit, and the root reported
// is that estimate, inside the proven bracket.
TEST(SolveNewtonFromAGuess, ALineEndsOnItsRootToTheBit) {
    for (const double guess : {0.1, 0.5, 0.99}) {
        SCOPED_TRACE(guess);
        counted f{line};
        const root_result r = solve_newton(f, 0, 1, guess);
        EXPECT_EQ(r.root, 0.75);
        EXPECT_LE(r.evaluations, 4u);
    }
}

TEST(SolveNewtonFromAGuess, ZeroToleranceEndsOnAdjacentDoubles) {
    counted f{kepler};
    solve_options options;
    options.tol = {0, 0};
    const root_result r = solve_newton(f, 0, 3, 1, options);
    ASSERT_TRUE(r) << to_string(r.status);
    if (r.status == root_status::converged) {
        EXPECT_EQ(std::nextafter(r.lo, inf), r.hi);
        EXPECT_TRUE(rootscan::opposite_signs(kepler(r.lo).value, kepler(r.hi).value));
    }
}

// Two starts the fuzzer found: a tolerance wider than the bracket, where
// the promise leaves a guess no Newton step of its own (an unproven step
// cost a fourth call), and an end evaluated before a Newton step, whose call
// the guard had taken for free (the solve claimed a bracket 1.6 times too
// wide).
// Lines among the subnormals with no slope to use, so that the bracket
// method takes the solve over, asked for adjacent ends with no extra step:
// its rounding there can take it a step past its own count. The solve goes
// on to adjacent ends, within the one evaluation the promise allows where
// adjacent ends are asked for, and never calls a wider bracket converged.
TEST(SolveNewtonPromise, TheBracketMethodsPartKeepsToTheStepsLeft) {
    struct subnormal_case {
        double lo, root;
    };
    const subnormal_case cases[] = {
        {-0x0.000000000661dp-1022, -0x0.000000000232fp-1022},
        {-0x0.0028ff62feebep-1022, -0x0.000e928aa232fp-1022},
        {-0x0.0000078b69163p-1022, -0x0.000000ebb3cf5p-1022},
        {-0x0.0000000000e01p-1022, -0x0.0000000000591p-1022},
    };
    solve_options options;
    options.tol = {0, 0};
    options.extra_steps = 0;
    for (const subnormal_case& c : cases) {
        SCOPED_TRACE(c.lo);
        const auto flat_line = [&c](double x) { return value_slope{x - c.root, 0}; };
        counted f{flat_line};
        const root_result r = solve_newton(f, c.lo, 0, options);
        EXPECT_EQ(r.evaluations, f.calls());
        EXPECT_LE(r.evaluations, promise(c.lo, 0, options, false) + 1);
        if (r.status != root_status::exact_zero) {
            ASSERT_EQ(r.status, root_status::converged);
            EXPECT_TRUE(rootscan::opposite_signs(flat_line(r.lo).value, flat_line(r.hi).value));
            EXPECT_EQ(std::nextafter(r.lo, inf), r.hi);
        }
    }
}

TEST(SolveNewtonPromise, TheBracketMethodGoesOnWithTheSlackItStartedFrom) {
    // Poles whose first step is the bracket method's: the original bracket
    // leaves ample slack for rounding, the one the step leaves does not.
    struct pole_case {
        double pole, tol, a, b;
        std::uint64_t extra_steps;
    };
    const pole_case cases[] = {
        {0x1.f8b630a91537ap-15, 0x1.42d0e56041894p-59, -0x1p+3, 0x1.d147f4dbdf8f4p-7, 0},
        {0x1.9d844d013a92ap-13, 0x1.59db22d0e5604p-58, -0x1p+5, 0x1.1be393dd97f63p-3, 3},
        {0x1.8e7d566cf41f2p+0, 0x1.62d0e56041894p-45, -0x1p+1, 0x1.1a85dcc63f141p+10, 3},
    };
    for (const pole_case& c : cases) {
        for (const bool slope_known : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.pole << (slope_known ? " with its slope" : " without a slope"));
            solve_options options;
            options.tol = {c.tol, 0};
            options.extra_steps = c.extra_steps;
            counted f{[&c, slope_known](double x) {
                const double d = x - c.pole;
                return value_slope{1 / d, slope_known ? -1 / (d * d) : nan};
            }};
            const root_result r = solve_newton(f, c.a, c.b, options);
            EXPECT_EQ(r.status, root_status::discontinuity);
            EXPECT_FALSE(exact::rounding_allowed(c.a, c.b, c.tol, std::fmax(std::fabs(r.lo), std::fabs(r.hi))));
            EXPECT_LE(r.evaluations, promise(c.a, c.b, options, false));
        }
    }
}

TEST(SolveNewtonPromise, NewtonsPointsNearZeroLeaveTheBracketMethodRoomForItsRounding) {
    // x^n - c on [0, 5] with the true slope: Newton's points spend the
    // guard's room near 0, and the bracket method restarted after them
    // needs what its halvings round by (each took one call too many).
    struct power_case {
        int n;
        double root, tol;
        std::uint64_t extra_steps;
    };
    const power_case cases[] = {
        {12, 0x1.6963dc486ad2ep-28, 0x1.5e353f7ced916p-67, 3},
        {12, 0x1.9c154c985f07p-22, 0x1.e9fbe76c8b43ap-64, 3},
        {9, 0x1.4a641b328b6d8p-13, 0x1.404189374bc6ap-36, 0},
    };
    for (const power_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "x^" << c.n << " - " << c.root << "^" << c.n << " at " << c.tol);
        solve_options options;
        options.tol = {c.tol, 0};
        options.extra_steps = c.extra_steps;
        const double power = std::pow(c.root, c.n);
        counted f{[&c, power](double x) { return value_slope{std::pow(x, c.n) - power, c.n * std::pow(x, c.n - 1)}; }};
        const root_result r = solve_newton(f, 0, 5, options);
        EXPECT_EQ(r.status, root_status::converged);
        const bool rounding = exact::rounding_allowed(0, 5, c.tol, std::fmax(std::fabs(r.lo), std::fabs(r.hi)));
        EXPECT_LE(r.evaluations, promise(0, 5, options, false) + (rounding ? 1 : 0));
    }
}

TEST(SolveNewtonFromAGuess, RegressionsFromTheFuzzer) {
    {
        const auto lying_line = [](double x) { return value_slope{9.12038e-212 * (x - 1.33228e-258), -4.4e-211}; };
        counted f{lying_line};
        solve_options options;
        options.tol = {4.48487e+292, 0};
        options.extra_steps = 0;
        const root_result r = solve_newton(f, -8.875, 1.8153793350495197e-129, -0.82726149310086172, options);
        EXPECT_LE(r.evaluations, promise(-8.875, 1.8153793350495197e-129, options, true));
    }
    {
        const double p[] = {-3.30806e-05, 0.00171447, -1.93274e+14, 58.8867};
        const auto cubic = [&p](double x) {
            return value_slope{((p[3] * x + p[2]) * x + p[1]) * x + p[0], (3 * p[3] * x + 2 * p[2]) * x + p[1]};
        };
        counted f{cubic};
        solve_options options;
        options.tol = {3.36999e+66, 0};
        options.extra_steps = 0;
        options.max_evaluations = 5000;
        const root_result r =
            solve_newton(f, 3.2910221506546159e+295, 1.0859625518465557e-311, 1.1727213859558105e-05, options);
        EXPECT_EQ(r.evaluations, f.calls());
        expect_honest(r, cubic, options);
    }
}

// Lines whose slope lies (its sign turned), from a guess just below 0 with
// the root just above it: the search walked away from the root while the
// guard counted [guess, 1] as one width of the room, 1 - (-2^-257) having
// rounded to 1, and the halvings of [guess, 1] then needed one step more
// than were left (232 calls where 231 are allowed, 873 where 872).
TEST(SolveNewtonFromAGuess, AGapThatRoundsDownStillCountsItsHalving) {
    struct line_case {
        double root, slope, lo, guess, tol;
        std::uint64_t extra;
    };
    const line_case cases[] = {
        {0x1.0a900019e6affp-1019, -0x1.9b7cp+2, -0x1.1p-46, -0x1p-257, 0x1p-224, 4},
        {0x1.0600300a56a62p-1019, 0x1.fffcp-31, -0x1.d4ap-35, -std::numeric_limits<double>::denorm_min(), 0x1p-866, 3},
    };
    for (const line_case& c : cases) {
        SCOPED_TRACE(c.tol);
        counted f{[&c](double x) { return value_slope{c.slope * (x - c.root), -c.slope}; }};
        solve_options options;
        options.tol = {c.tol, 0};
        options.extra_steps = c.extra;
        options.max_evaluations = 5000;
        const root_result r = solve_newton(f, c.lo, 1, c.guess, options);
        EXPECT_EQ(r.evaluations, f.calls());
        EXPECT_LE(r.evaluations, promise(c.lo, 1, options, true));
        EXPECT_TRUE(exact::within_tolerance(r.lo, r.hi, c.tol, 0));
    }
}

TEST(DifferentiableObjective, TakesPlainFunctionsAndCapturingLambdas) {
    const double k = 2;
    const auto cube = [k](double x) { return value_slope{x * x * x - k, 3 * x * x}; };
    const root_result through_lambda = solve_newton(cube, 0, 2, 1);
    const root_result through_function = solve_newton(
        +[](double x) {
            return value_slope{x * x * x - 2, 3 * x * x};
        },
        0, 2, 1);
    ASSERT_TRUE(through_lambda);
    // The same steps through either reference: the same bits.
    EXPECT_EQ(through_lambda.root, through_function.root);
    EXPECT_EQ(through_lambda.evaluations, through_function.evaluations);
    EXPECT_LE(std::fabs(through_lambda.root - std::cbrt(2.0)), 2e-12);
}

}  // namespace
