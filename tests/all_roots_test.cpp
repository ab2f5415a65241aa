#include <rootscan/solve.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "chebyshev_proxy.hpp"
#include "colleague_eigen.hpp"
#include "support.hpp"

namespace {

using rootscan::all_roots_options;
using rootscan::find_all_roots;
using rootscan::root_report;
using rootscan::root_result;
using rootscan::root_status;

constexpr double pi = std::numbers::pi;

// P_n(x) by the three-term recurrence, which needs no coefficients and stays accurate on [-1, 1].
// The loop starts from P_0 = 1 and P_1 = x; for n = 2 its single pass gives (3 x^2 - 1) / 2.
double legendre(int n, double x) {
    double previous = 1;
    double current = x;
    for (int k = 1; k < n; ++k) {
        const double next = ((2 * k + 1) * x * current - k * previous) / (k + 1);
        previous = current;
        current = next;
    }
    // The loop never runs for n = 0 or 1, and current then holds P_1, so degree 0 has to be picked
    // out here.
    return n == 0 ? 1 : current;
}

// T_n(x) by its recurrence, built like legendre: for n = 2 the single pass gives 2 x^2 - 1.
double chebyshev(int n, double x) {
    double previous = 1;
    double current = x;
    for (int k = 1; k < n; ++k) {
        const double next = 2 * x * current - previous;
        previous = current;
        current = next;
    }
    return n == 0 ? 1 : current;
}

// Legendre's roots by Newton's method from the usual first guesses, to the
// doubles' accuracy: a reference computed apart from the proxy.
std::vector<double> legendre_roots(int n) {
    std::vector<double> roots;
    for (int k = 1; k <= n; ++k) {
        // The angle lies strictly between 0 and pi for k from 1 to n, so the guess is strictly
        // inside (-1, 1). It falls as k grows, so the roots come out in descending order.
        double x = std::cos(pi * (k - 0.25) / (n + 0.5));
        // A fixed count in place of a convergence test: Newton's method settles in a few steps
        // from these guesses, and the remaining ones move x by no more than rounding.
        for (int step = 0; step < 100; ++step) {
            const double p = legendre(n, x);
            // The derivative comes from (x^2 - 1) P_n' = n (x P_n - P_(n-1)), which divides by
            // zero at x = -1 and 1; Legendre roots lie strictly between.
            const double dp = n * (x * p - legendre(n - 1, x)) / (x * x - 1);
            x -= p / dp;
        }
        roots.push_back(x);
    }
    // known_case wants its roots ascending.
    std::sort(roots.begin(), roots.end());
    return roots;
}

struct known_root {
    double x;
    std::uint32_t multiplicity = 1;
};

// One row of the KnownRoots table. The roots must be distinct and ascending, since the test pairs
// them with the report's by index, and a multiple root is listed once with its multiplicity.
struct known_case {
    std::string name;
    std::function<double(double)> f;
    double lo, hi;
    std::vector<known_root> roots;
    double accuracy;  // how far each found root may lie from the known one
};

// GoogleTest finds this by argument-dependent lookup and prints the name in messages instead of
// the object's bytes.
void PrintTo(const known_case& c, std::ostream* os) {
    *os << c.name;
}

// Marks the given points as roots of multiplicity 1, keeping their order, so xs must already
// ascend.
std::vector<known_root> simple(const std::vector<double>& xs) {
    std::vector<known_root> roots(xs.size());
    std::transform(xs.begin(), xs.end(), roots.begin(), [](double x) { return known_root{x, 1}; });
    return roots;
}

std::vector<known_case> known_cases() {
    std::vector<known_case> cases;
    std::vector<double> t20;
    for (int k = 20; k >= 1; --k) {
        t20.push_back(std::cos(pi * (2 * k - 1) / 40));
    }
    cases.push_back({"Chebyshev_T20", [](double x) { return chebyshev(20, x); }, -1, 1, simple(t20), 1e-11});
    // At 17 and 33 points T_40 takes the values of T_8 and T_24, series
    // that look resolved there: only f off those points tells.
    std::vector<double> t40;
    for (int k = 40; k >= 1; --k) {
        t40.push_back(std::cos(pi * (2 * k - 1) / 80));
    }
    cases.push_back({"Chebyshev_T40", [](double x) { return chebyshev(40, x); }, -1, 1, simple(t40), 1e-11});
    cases.push_back(
        {"Legendre_P25", [](double x) { return legendre(25, x); }, -1, 1, simple(legendre_roots(25)), 1e-11});
    std::vector<double> integers;
    for (int k = 1; k <= 20; ++k) {
        integers.push_back(k);
    }
    cases.push_back({"Wilkinson",
                     [](double x) {
                         double p = 1;
                         for (int k = 1; k <= 20; ++k) {
                             p *= x - k;
                         }
                         return p;
                     },
                     0.5, 20.5, simple(integers), 1e-10});
    // The first zeros of J0, to 16 digits.
    cases.push_back(
        {"Bessel_J0", [](double x) { return std::cyl_bessel_j(0.0, x); }, 0, 16,
         simple({2.404825557695773, 5.520078110286311, 8.653727912911013, 11.79153443901428, 14.93091770848779}),
         1e-11});
    std::vector<double> inverse;
    for (int k = 31; k >= 1; --k) {
        inverse.push_back(1 / (k * pi));
    }
    cases.push_back({"sin_of_1_over_x", [](double x) { return std::sin(1 / x); }, 0.01, 1, simple(inverse), 1e-12});
    cases.push_back({"pair_1e-6_apart", [](double x) { return (x - 0.5) * (x - 0.5 - 1e-6) * (x + 0.3); }, -1, 1,
                     simple({-0.3, 0.5, 0.5 + 1e-6}), 1e-11});
    cases.push_back({"pair_1e-10_apart", [](double x) { return (x - 0.5) * (x - 0.5 - 1e-10) * (x + 0.3); }, -1, 1,
                     simple({-0.3, 0.5, 0.5 + 1e-10}), 2e-12});
    cases.push_back(
        {"double_root", [](double x) { return (x - 1) * (x - 1) * (x + 2); }, -3, 3, {{-2, 1}, {1, 2}}, 1e-7});
    // The double root is found after the simple one, by another step: the
    // report still lists them in order.
    cases.push_back({"double_root_below_a_simple_one",
                     [](double x) {
                         const double square = x * x - 2;
                         return square * square * (x - 1.9);
                     },
                     0,
                     2.5,
                     {{std::sqrt(2.0), 2}, {1.9, 1}},
                     1e-7});
    cases.push_back({"triple_root",
                     [](double x) { return (x - 0.7) * (x - 0.7) * (x - 0.7) * (x + 0.4); },
                     -1,
                     2,
                     {{-0.4, 1}, {0.7, 3}},
                     1e-5});
    cases.push_back({"double_root_off_the_grid",
                     [](double x) { return std::pow(std::sin(x - 0.123), 2); },
                     0,
                     4,
                     {{0.123, 2}, {0.123 + pi, 2}},
                     1e-7});
    cases.push_back({"tiny_scale", [](double x) { return 1e-300 * std::sin(5 * x); }, 0.1, 3,
                     simple({pi / 5, 2 * pi / 5, 3 * pi / 5, 4 * pi / 5}), 1e-11});
    cases.push_back(
        {"huge_scale", [](double x) { return 1e300 * std::cos(x); }, 0, 7, simple({pi / 2, 3 * pi / 2}), 1e-11});
    cases.push_back({"decaying_oscillation", [](double x) { return std::exp(-40 * x) * std::sin(10 * x); }, 0.01, 3,
                     simple({pi / 10, 2 * pi / 10, 3 * pi / 10, 4 * pi / 10, 5 * pi / 10, 6 * pi / 10, 7 * pi / 10,
                             8 * pi / 10, 9 * pi / 10}),
                     1e-11});
    cases.push_back({"no_root", [](double x) { return 2 + std::sin(x); }, -5, 5, {}, 0});
    // Roots where |f| is far below its largest value on the interval: the
    // series' rounding there is larger than f.
    cases.push_back({"exponential_times_a_close_pair",
                     [](double x) { return std::exp(3 * x) * (x + 4) * (x + 3.9) * (x - 1); }, -5, 5,
                     simple({-4, -3.9, 1}), 1e-11});
    cases.push_back({"exponential_times_a_double_root",
                     [](double x) { return 3.25 * std::exp(2.98 * x) * (x + 0.1958) * (x + 0.1958); },
                     -1.888,
                     5.145,
                     {{-0.1958, 2}},
                     1e-7});
    // A double root that f meets exactly, under an exponential.
    cases.push_back({"exponential_times_an_exact_double_zero",
                     [](double x) { return std::exp(3 * x) * (x + 0.2) * (x + 0.2); },
                     -2,
                     3,
                     {{-0.2, 2}},
                     1e-7});
    // Multiple roots beside other roots: each with its own multiplicity.
    cases.push_back({"two_triple_roots_a_hundredth_apart",
                     [](double x) { return std::pow(x - 0.3, 3) * std::pow(x - 0.31, 3); },
                     -1,
                     1,
                     {{0.3, 3}, {0.31, 3}},
                     1e-4});
    cases.push_back({"simple_root_1e-4_below_a_double_one",
                     [](double x) { return (x - 0.3) * (x - 0.3001) * (x - 0.3001); },
                     -1,
                     1,
                     {{0.3, 1}, {0.3001, 2}},
                     1e-7});
    cases.push_back({"double_root_8e-5_above_a_simple_one",
                     [](double x) { return (x - 0.3) * (x - 0.30008) * (x - 0.30008) * (x + 0.5); },
                     -1,
                     1,
                     {{-0.5, 1}, {0.3, 1}, {0.30008, 2}},
                     1e-7});
    // A triple root 1.06e-4 below a simple one whose eigenvalues come as
    // two conjugate pairs, one nearer each root: each root must be measured
    // with the two it has. And a double root 1.08e-4 below a simple one,
    // whose growth is masked unless measured well inside that distance.
    cases.push_back({"triple_root_1e-4_below_a_simple_one",
                     [](double x) {
                         const double c = 0.23649262115366887;
                         double p = 1 + 0.3964745231965251 * x * x;
                         p *= x - c;
                         p *= x - c;
                         p *= x - c;
                         p *= x - (c + 0.00010615129074839549);
                         p *= x + 0.75438025029809064;
                         return p * (x - 0.75714673168493962);
                     },
                     -1,
                     1,
                     {{-0.75438025029809064, 1},
                      {0.23649262115366887, 3},
                      {0.23649262115366887 + 0.00010615129074839549, 1},
                      {0.75714673168493962, 1}},
                     1e-4});
    cases.push_back({"double_root_1e-4_below_a_simple_one",
                     [](double x) {
                         const double c = -0.40472699520853728;
                         double p = 1 + 0.063657853552526622 * x * x;
                         p *= x - c;
                         p *= x - c;
                         p *= x - (c + 0.00010846191162023144);
                         p *= x + 0.76365342025423733;
                         return p * (x - 0.75139893475802433);
                     },
                     -1,
                     1,
                     {{-0.76365342025423733, 1},
                      {-0.40472699520853728, 2},
                      {-0.40472699520853728 + 0.00010846191162023144, 1},
                      {0.75139893475802433, 1}},
                     1e-7});
    // A double root so near an end that the proxy's pair is clamped to it.
    cases.push_back({"double_root_1e-9_above_the_lower_end",
                     [](double x) {
                         const double r = 1.4443160930873848e-09;
                         return (2 + x) * (x - r) * (x - r) * (x - 0.36954387175205505);
                     },
                     0,
                     1,
                     {{1.4443160930873848e-09, 2}, {0.36954387175205505, 1}},
                     1e-9});
    cases.push_back({"double_root_1e-7_above_the_lower_end",
                     [](double x) { return (x - 1e-7) * (x - 1e-7) * (x + 2); },
                     0,
                     1,
                     {{1e-7, 2}},
                     1e-9});
    cases.push_back({"double_root_1e-8_below_the_upper_end",
                     [](double x) { return (x - (1 - 1e-8)) * (x - (1 - 1e-8)) * (x + 2); },
                     0,
                     1,
                     {{1 - 1e-8, 2}},
                     1e-9});
    // Values near the top of the doubles: the series' sums must not
    // overflow. And an interval as wide as the doubles allow.
    cases.push_back({"values_near_the_largest_double", [](double x) { return 1e307 * std::sin(x); }, 0.5, 10,
                     simple({pi, 2 * pi, 3 * pi}), 1e-11});
    cases.push_back(
        {"ends_near_the_largest_double", [](double x) { return x - 1; }, -3e307, 3e307, simple({1}), 1e-11});
    return cases;
}

class KnownRoots : public testing::TestWithParam<known_case> {};

TEST_P(KnownRoots, FindsEachOnceWithItsMultiplicity) {
    const known_case& c = GetParam();
    counted f{c.f};
    const root_report report = find_all_roots(f, c.lo, c.hi);
    EXPECT_EQ(report.status, root_status::converged);
    EXPECT_TRUE(report.unresolved.empty());
    EXPECT_TRUE(report);
    EXPECT_EQ(report.evaluations, f.calls());
    std::vector<root_result> found;
    std::uint64_t own_evaluations = 0;
    for (const root_result& r : report.roots) {
        EXPECT_TRUE(r) << to_string(r.status) << " at " << r.root;
        found.push_back(r);
        own_evaluations += r.evaluations;
        // A multiple root's multiplicity is measured on f: it costs calls.
        EXPECT_TRUE(r.status != root_status::multiple_root || r.evaluations > 0);
    }
    EXPECT_LE(own_evaluations, report.evaluations);
    ASSERT_EQ(found.size(), c.roots.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        SCOPED_TRACE(c.roots[i].x);
        EXPECT_NEAR(found[i].root, c.roots[i].x, c.accuracy);
        EXPECT_EQ(found[i].multiplicity, c.roots[i].multiplicity);
        EXPECT_EQ(found[i].status == root_status::multiple_root, c.roots[i].multiplicity > 1);
        EXPECT_LE(found[i].lo, found[i].root);
        EXPECT_LE(found[i].root, found[i].hi);
        if (i > 0) {
            EXPECT_LT(found[i - 1].root, found[i].root);
        }
    }
}

// As close as the doubles allow: {0, 0} finds what the default does, the
// close pairs still parted and no multiplicity lost.
TEST_P(KnownRoots, FindsTheSameAtTheTightestTolerance) {
    const known_case& c = GetParam();
    all_roots_options tightest;
    tightest.solve.tol = {0, 0};
    const root_report report = find_all_roots(c.f, c.lo, c.hi, tightest);
    EXPECT_EQ(report.status, root_status::converged);
    std::vector<root_result> found;
    for (const root_result& r : report.roots) {
        if (r) {
            found.push_back(r);
        }
    }
    ASSERT_EQ(found.size(), c.roots.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        SCOPED_TRACE(c.roots[i].x);
        EXPECT_NEAR(found[i].root, c.roots[i].x, c.accuracy);
        EXPECT_EQ(found[i].multiplicity, c.roots[i].multiplicity);
    }
}

INSTANTIATE_TEST_SUITE_P(Families, KnownRoots, testing::ValuesIn(known_cases()),
                         [](const testing::TestParamInfo<known_case>& info) {
                             // GoogleTest accepts only letters, digits and underscores here, and
                             // the names must be unique: "pair_1e-6_apart" becomes
                             // "pair_1e_6_apart".
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST(FindAllRoots, ATouchIsFlaggedAndIsNotARoot) {
    // The minimum is 1e-8 at 0.5, so f comes close to zero without reaching it. The entry converts
    // to false, yet the report as a whole is converged.
    const root_report report = find_all_roots([](double x) { return (x - 0.5) * (x - 0.5) + 1e-8; }, -1, 1);
    ASSERT_EQ(report.roots.size(), 1u);
    EXPECT_EQ(report.roots[0].status, root_status::touches_zero);
    EXPECT_FALSE(report.roots[0]);
    EXPECT_NEAR(report.roots[0].root, 0.5, 1e-6);
    EXPECT_EQ(report.status, root_status::converged);
}

TEST(FindAllRoots, APoleOrAJumpIsNeverARoot) {
    struct adversary {
        const char* name;
        double (*f)(double);
        double lo, hi;
        std::vector<double> roots;
        std::vector<double> discontinuities;
    };
    const adversary cases[] = {
        {"tan", [](double x) { return std::tan(x); }, 0.1, 10, {pi, 2 * pi, 3 * pi}, {pi / 2, 3 * pi / 2, 5 * pi / 2}},
        {"a pole at 1/3", [](double x) { return 1 / (x - 1.0 / 3); }, 0, 1, {}, {1.0 / 3}},
        {"a pole beside a root", [](double x) { return 1 / (x - 0.25) - 4; }, 0, 1, {0.5}, {0.25}},
        {"a step", [](double x) { return x < 0.3 ? -1.0 : 1.0; }, 0, 1, {}, {0.3}},
    };
    // At {0, 0} too: the pieces around a pole are given up some spacings of
    // the doubles wide, not split down to adjacent doubles until the budget
    // is spent.
    all_roots_options tightest;
    tightest.solve.tol = {0, 0};
    const all_roots_options tolerances[] = {all_roots_options{}, tightest};
    for (const adversary& c : cases) {
        for (const all_roots_options& options : tolerances) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(options.solve.tol.absolute);
            const root_report report = find_all_roots(c.f, c.lo, c.hi, options);
            std::vector<double> roots;
            std::vector<double> discontinuities;
            for (const root_result& r : report.roots) {
                (r ? roots : discontinuities).push_back(r.root);
                if (!r) {
                    EXPECT_EQ(r.status, root_status::discontinuity);
                }
            }
            ASSERT_EQ(roots.size(), c.roots.size());
            ASSERT_EQ(discontinuities.size(), c.discontinuities.size());
            for (std::size_t i = 0; i < roots.size(); ++i) {
                EXPECT_NEAR(roots[i], c.roots[i], 1e-11);
            }
            for (std::size_t i = 0; i < discontinuities.size(); ++i) {
                EXPECT_NEAR(discontinuities[i], c.discontinuities[i], 1e-11);
            }
            // A piece around a pole or a jump never resolves: the report says so.
            EXPECT_EQ(report.status, root_status::unresolved);
        }
    }
}

// sin(1/x) near 1e-6 turns through radians within the default tolerance:
// its roots there are steep and its values wild at the scale of tol, but
// none of its sign changes is a pole or a jump (the rule once called 21 of
// them discontinuity, 1 / (301408 pi) among them).
TEST(FindAllRoots, SteepRootsOfSinOfOneOverXAreRoots) {
    const root_report report = find_all_roots([](double x) { return std::sin(1 / x); }, 1e-6, 1);
    bool steep_one_found = false;
    for (const root_result& r : report.roots) {
        EXPECT_NE(r.status, root_status::discontinuity) << r.root;
        steep_one_found = steep_one_found || (r && std::fabs(r.root - 1 / (301408 * pi)) <= 1e-11);
    }
    EXPECT_TRUE(steep_one_found);
}

TEST(FindAllRoots, SaysUnresolvedWhereAPieceIsNot) {
    // A kink between two roots: continuous, not analytic at 0.3.
    const root_report report = find_all_roots([](double x) { return std::sqrt(std::fabs(x - 0.3)) - 0.1; }, 0, 1);
    EXPECT_EQ(report.status, root_status::unresolved);
    std::vector<double> roots;
    // Entries that are not roots are passed over. The expected two solve |x - 0.3| = 0.1^2, giving
    // 0.29 and 0.31.
    for (const root_result& r : report.roots) {
        if (r) {
            roots.push_back(r.root);
        }
    }
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_NEAR(roots[0], 0.29, 1e-11);
    EXPECT_NEAR(roots[1], 0.31, 1e-11);
}

// The report's unresolved pieces: ascending and disjoint, inside [lo, hi],
// empty exactly when the report is converged.
void expect_well_formed_pieces(const root_report& report, double lo, double hi) {
    EXPECT_EQ(report.unresolved.empty(), report.status == root_status::converged);
    for (std::size_t i = 0; i < report.unresolved.size(); ++i) {
        const rootscan::interval& piece = report.unresolved[i];
        EXPECT_LE(lo, piece.lo);
        EXPECT_LE(piece.lo, piece.hi);
        EXPECT_LE(piece.hi, hi);
        if (i > 0) {
            EXPECT_LT(report.unresolved[i - 1].hi, piece.lo);
        }
    }
}

bool within_a_piece(const root_report& report, double x) {
    return std::any_of(report.unresolved.begin(), report.unresolved.end(),
                       [x](const rootscan::interval& piece) { return piece.lo <= x && x <= piece.hi; });
}

TEST(FindAllRoots, NamesThePiecesItCouldNotResolve) {
    // sin(1/x) near its accumulation: more roots than any piece resolves.
    // Every root the report lacks lies in a piece it names, so a caller
    // knows where to look again.
    all_roots_options unlimited;
    unlimited.max_evaluations = std::numeric_limits<std::uint64_t>::max();
    const root_report report = find_all_roots([](double x) { return std::sin(1 / x); }, 1e-4, 1, unlimited);
    EXPECT_EQ(report.status, root_status::unresolved);
    ASSERT_FALSE(report.unresolved.empty());
    expect_well_formed_pieces(report, 1e-4, 1);
    std::vector<double> found;
    for (const root_result& r : report.roots) {
        if (r) {
            found.push_back(r.root);
        }
    }
    std::size_t missing = 0;
    for (int k = 1; 1 / (k * pi) > 1e-4; ++k) {
        const double x = 1 / (k * pi);
        const bool seen = std::any_of(found.begin(), found.end(), [x](double r) { return std::fabs(r - x) <= 1e-11; });
        if (!seen) {
            ++missing;
            EXPECT_TRUE(within_a_piece(report, x)) << "missed outside every unresolved piece: " << x;
        }
    }
    EXPECT_GT(missing, 0u);

    // Poles, a kink: the pieces around them, and only there.
    const struct {
        const char* name;
        double (*f)(double);
        double lo, hi;
        std::vector<double> inside;   // each in some piece
        std::vector<double> outside;  // each in none
    } cases[] = {
        {"tan", [](double x) { return std::tan(x); }, 0.1, 10, {pi / 2, 3 * pi / 2, 5 * pi / 2}, {pi, 2 * pi, 3 * pi}},
        {"a kink", [](double x) { return std::sqrt(std::fabs(x - 0.3)) - 0.1; }, 0, 1, {0.3}, {0.05, 0.9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const root_report r = find_all_roots(c.f, c.lo, c.hi);
        EXPECT_EQ(r.status, root_status::unresolved);
        expect_well_formed_pieces(r, c.lo, c.hi);
        for (const double x : c.inside) {
            EXPECT_TRUE(within_a_piece(r, x)) << x;
        }
        for (const double x : c.outside) {
            EXPECT_FALSE(within_a_piece(r, x)) << x;
        }
    }
}

TEST(FindAllRoots, MinSamplesSeesAFeatureNarrowerThanTheSeries) {
    // A bump of width 1e-3 on [0, 1]: the first 17 samples all sit where f
    // is 1, a series that looks resolved. Sampled at 1,000 points over the
    // interval, the bump shows, and its two roots (where the exponential is
    // 1/2) are found.
    const auto bump = [](double x) {
        const double u = (x - 0.3) / 1e-3;
        return 1 - 2 * std::exp(-u * u);
    };
    const double half_width = 1e-3 * std::sqrt(std::log(2.0));
    all_roots_options dense;
    dense.min_samples = 1000;
    counted f{bump};
    const root_report report = find_all_roots(f, 0, 1, dense);
    EXPECT_EQ(report.status, root_status::converged);
    EXPECT_GE(f.calls(), 1000u);
    ASSERT_EQ(report.roots.size(), 2u);
    EXPECT_NEAR(report.roots[0].root, 0.3 - half_width, 1e-11);
    EXPECT_NEAR(report.roots[1].root, 0.3 + half_width, 1e-11);
    // Without the option the interval looks resolved from its first
    // samples: the limit the header states.
    EXPECT_TRUE(find_all_roots(bump, 0, 1).roots.empty());

    // However large, min_samples never passes the budget nor splits below
    // the least piece.
    all_roots_options huge;
    huge.min_samples = std::numeric_limits<std::uint64_t>::max();
    huge.max_evaluations = 20000;
    counted g{[](double x) { return x - 0.5; }};
    const root_report capped = find_all_roots(g, 0, 1, huge);
    EXPECT_EQ(capped.status, root_status::budget_spent);
    EXPECT_EQ(g.calls(), 20000u);
    expect_well_formed_pieces(capped, 0, 1);
}

TEST(FindAllRoots, NeverPassesTheBudget) {
    const std::function<double(double)> functions[] = {
        [](double x) { return std::sin(100 * x); },
        [](double x) { return std::tan(x); },
        [](double x) { return (x - 1) * (x - 1) * (x + 2); },
    };
    for (const auto& g : functions) {
        for (const std::uint64_t budget : {0, 1, 2, 3, 17, 100, 1000, 5000}) {
            SCOPED_TRACE(budget);
            counted f{g};
            all_roots_options options;
            options.max_evaluations = budget;
            const root_report report = find_all_roots(f, -3, 3, options);
            EXPECT_LE(f.calls(), budget);
            EXPECT_EQ(report.evaluations, f.calls());
            expect_well_formed_pieces(report, -3, 3);
            if (report.status == root_status::budget_spent) {
                for (const root_result& r : report.roots) {
                    EXPECT_NE(r.status, root_status::invalid_input);
                }
                // What was not examined is named: the upper end at least.
                ASSERT_FALSE(report.unresolved.empty());
                EXPECT_EQ(report.unresolved.back().hi, 3);
            }
        }
    }
    // A budget that cannot reach the ends finds nothing and says so.
    all_roots_options one;
    one.max_evaluations = 1;
    const root_report spent = find_all_roots([](double x) { return x; }, -1, 1, one);
    EXPECT_EQ(spent.status, root_status::budget_spent);
    EXPECT_TRUE(spent.roots.empty());
}

TEST(FindAllRoots, ReportsZerosOnceAndNanAsItsStatus) {
    // Zero on [0.25, 0.5] and nowhere else: one run.
    const root_report run =
        find_all_roots([](double x) { return x < 0.25   ? x - 0.25
                                             : x <= 0.5 ? 0.0
                                                        : x - 0.5; }, 0, 1);
    std::size_t zeros = 0;
    for (const root_result& r : run.roots) {
        zeros += r.status == root_status::exact_zero ? 1 : 0;
    }
    EXPECT_EQ(zeros, 1u);

    // Exact zeros at both ends.
    const root_report ends = find_all_roots([](double x) { return x * (x - 1); }, 0, 1);
    ASSERT_EQ(ends.roots.size(), 2u);
    EXPECT_EQ(ends.roots[0].root, 0.0);
    EXPECT_EQ(ends.roots[1].root, 1.0);
    EXPECT_EQ(ends.status, root_status::converged);

    const root_report holed = find_all_roots([](double x) { return x > 0.5 ? std::nan("") : x - 0.25; }, 0, 1);
    EXPECT_EQ(holed.status, root_status::not_a_number);
    // The piece where f gave NaN is named.
    EXPECT_TRUE(within_a_piece(holed, 0.75));
    expect_well_formed_pieces(holed, 0, 1);

    // The edge of f's domain inside the interval, and a hole: the part where
    // f is a number is resolved on its own, its roots found and converged,
    // and what is named is where f gave NaN (the hole as the point it is).
    const struct {
        const char* name;
        double (*f)(double);
        double root;
        double nan_at;
    } edges[] = {
        {"sqrt's edge", [](double x) { return std::sqrt(x) - 0.5; }, 0.25, -0.5},
        {"a hole at 0", [](double x) { return x == 0 ? std::nan("") : x - 0.3; }, 0.3, 0},
    };
    for (const auto& c : edges) {
        SCOPED_TRACE(c.name);
        const root_report report = find_all_roots(c.f, -1, 1);
        EXPECT_EQ(report.status, root_status::not_a_number);
        ASSERT_EQ(report.roots.size(), 1u);
        EXPECT_EQ(report.roots[0].status, root_status::converged);
        EXPECT_NEAR(report.roots[0].root, c.root, 1e-11);
        expect_well_formed_pieces(report, -1, 1);
        EXPECT_TRUE(within_a_piece(report, c.nan_at));
        EXPECT_FALSE(within_a_piece(report, 0.1));
        EXPECT_FALSE(within_a_piece(report, c.root));
    }
    ASSERT_FALSE(holed.roots.empty());
    EXPECT_NEAR(holed.roots[0].root, 0.25, 1e-11);
}

TEST(FindAllRoots, AChangeRefinedOntoAHoleIsNotANumberAtItsBracketsMidpoint) {
    // With no tolerance the refinement halves down to the hole at 0, where f
    // gives NaN: the result says so, and its root is still a number inside
    // its bracket, so that the report's roots stay in order (a NaN root broke
    // the order and the sort). The hole is named where the report is not
    // converged.
    const struct {
        const char* name;
        double (*f)(double);
    } cases[] = {
        {"x with a hole at 0", [](double x) { return x == 0 ? std::nan("") : x; }},
        {"the sign of x with a hole at 0", [](double x) { return x == 0 ? std::nan("") : std::copysign(1.0, x); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        all_roots_options options;
        options.solve.tol = {0, 0};
        const root_report report = find_all_roots(c.f, -1, 2, options);
        EXPECT_EQ(report.status, root_status::not_a_number);
        expect_well_formed_pieces(report, -1, 2);
        EXPECT_TRUE(within_a_piece(report, 0));
        const auto at_hole = std::find_if(report.roots.begin(), report.roots.end(),
                                          [](const root_result& r) { return r.status == root_status::not_a_number; });
        ASSERT_NE(at_hole, report.roots.end());
        EXPECT_LE(at_hole->lo, 0);
        EXPECT_GE(at_hole->hi, 0);
        double previous = -1;
        for (const root_result& r : report.roots) {
            EXPECT_LE(previous, r.root);
            EXPECT_LE(r.lo, r.root);
            EXPECT_LE(r.root, r.hi);
            previous = r.root;
        }
    }
}

TEST(FindAllRoots, BadInputIsTheReportsStatusWithoutEvaluation) {
    struct bad {
        const char* name;
        double lo, hi;
        rootscan::tolerance tol;
    };
    constexpr double inf = std::numeric_limits<double>::infinity();
    const bad cases[] = {
        {"lo equal to hi", 1, 1, {}},
        {"lo above hi", 2, 1, {}},
        {"an infinite end", 0, inf, {}},
        {"a NaN end", std::nan(""), 1, {}},
        {"a negative tolerance", 0, 1, {-1, 0}},
    };
    for (const bad& c : cases) {
        SCOPED_TRACE(c.name);
        counted f{[](double x) { return x; }};
        all_roots_options options;
        options.solve.tol = c.tol;
        const root_report report = find_all_roots(f, c.lo, c.hi, options);
        EXPECT_EQ(report.status, root_status::invalid_input);
        EXPECT_TRUE(report.roots.empty());
        // No calls at all: the input is checked before f is touched.
        EXPECT_EQ(f.calls(), 0u);
    }
}

TEST(FindAllRoots, CostsFewerEvaluationsThanAThousandCells) {
    // A counting objective makes the total exact: the same on every build.
    counted f{[](double x) { return std::cos(3 * x) - x / 10; }};
    const root_report report = find_all_roots(f, 0, 10);
    ASSERT_EQ(report.roots.size(), 9u);
    EXPECT_EQ(report.evaluations, f.calls());
    // The bound is the promise the test is named for; the exact count at the end pins today's
    // sampling, and a deliberate change to it means recording the count and both roots anew.
    EXPECT_LE(f.calls(), 200u);
    // And the roots to the bit, on every build.
    EXPECT_EQ(report.roots[0].root, 0x1.036e60b1e69c7p-1);
    EXPECT_EQ(report.roots[8].root, 0x1.11e166b083335p+3);
    EXPECT_EQ(f.calls(), 85u);
}

// Recorded figures: each case's evaluations, results and the sum of its
// results' roots, exactly, on every build. They move with any change to the
// proxy's resolution (the tail it checks, the share at which a piece is
// split at once), to the eigenvalue solver's shifts, or to how candidates
// are confirmed, even where every root is still found: such a change must
// say why and record its figures anew.
TEST(FindAllRootsRecorded, EveryFigureAsRecorded) {
    struct recorded {
        const char* name;
        std::function<double(double)> f;
        double lo, hi;
        std::uint64_t min_samples;
        std::uint64_t evaluations;
        std::size_t results;
        double root_sum;
    };
    const recorded cases[] = {
        {"cos 3x - x/10", [](double x) { return std::cos(3 * x) - x / 10; }, 0, 10, 0, 85, 9, 0x1.524b5696cbe71p+5},
        {"sin 100x", [](double x) { return std::sin(100 * x); }, 0.001, 10, 0, 1663, 318, 0x1.8e5c9f15f7a74p+10},
        {"T_55", [](double x) { return std::cos(55 * std::acos(x)); }, -1, 1, 0, 191, 55, 0x1.ap-50},
        {"two triple roots", [](double x) { return std::pow(x - 0.3, 3) * std::pow(x - 0.31, 3); }, -1, 1, 0, 133, 2,
         0x1.3851eb8521c9ap-1},
        {"an exponential times three roots", [](double x) { return std::exp(3 * x) * (x + 4) * (x + 3.9) * (x - 1); },
         -5, 5, 0, 77, 3, -0x1.b999999999128p+2},
        {"a bump at 1,000 samples",
         [](double x) {
             const double u = (x - 0.3) / 1e-3;
             return 1 - 2 * std::exp(-u * u);
         },
         0, 1, 1000, 2395, 2, 0x1.3333333333323p-1},
        {"tan", [](double x) { return std::tan(x); }, 0.1, 10, 0, 4347, 6, 0x1.07e4cef4cc098p+5},
        {"a kink", [](double x) { return std::sqrt(std::fabs(x - 0.3)) - 0.1; }, 0, 1, 0, 2950, 2, 0x1.33333333332fp-1},
        {"Wilkinson's",
         [](double x) {
             double p = 1;
             for (int k = 1; k <= 20; ++k) {
                 p *= x - k;
             }
             return p;
         },
         0.5, 20.5, 0, 131, 20, 0x1.a3fffffffffdap+7},
        {"J0", [](double x) { return std::cyl_bessel_j(0.0, x); }, 0, 40, 0, 91, 12, 0x1.d783b79600d95p+7},
        {"x - 1 on the whole of the doubles", [](double x) { return x - 1; }, -std::numeric_limits<double>::max(),
         std::numeric_limits<double>::max(), 0, 29, 1, 0x1.fffffffffee68p-1},
        {"a damped oscillation", [](double x) { return std::exp(-40 * x) * std::sin(10 * x); }, 0.01, 3, 0, 149, 9,
         0x1.c463abeccb2cp+3},
    };
    for (const recorded& c : cases) {
        SCOPED_TRACE(c.name);
        all_roots_options options;
        options.min_samples = c.min_samples;
        const root_report report = find_all_roots(c.f, c.lo, c.hi, options);
        double sum = 0;
        for (const root_result& r : report.roots) {
            sum += r.root;
        }
        EXPECT_EQ(report.evaluations, c.evaluations);
        EXPECT_EQ(report.roots.size(), c.results);
        EXPECT_EQ(sum, c.root_sum);
    }
}

TEST(ChebyshevSeries, CoefficientsOfEachChebyshevPolynomial) {
    // T_m sampled at the points of degree n (by cos(m acos x), apart from the
    // transform) has the m-th unit vector for its coefficients: every degree
    // up to 40 (whole groups of coefficients and every remainder), and some
    // larger ones, by direct sums and by the FFT (factors 2 and 3), each
    // with its first, middle and last terms.
    std::vector<std::size_t> degrees;
    for (std::size_t n = 1; n <= 40; ++n) {
        degrees.push_back(n);
    }
    for (const std::size_t n : {63, 64, 96, 100, 127, 128, 144, 173, 192, 256, 309, 486, 576, 1024}) {
        degrees.push_back(n);
    }
    for (const std::size_t n : degrees) {
        const std::vector<double> points = rootscan::chebyshev_points(-1, 1, n);
        for (const std::size_t m : {std::size_t{0}, std::size_t{1}, n / 2, n - 1, n}) {
            std::vector<double> values(n + 1);
            for (std::size_t k = 0; k <= n; ++k) {
                values[k] = std::cos(static_cast<double>(m) * std::acos(points[k]));
            }
            const std::vector<double> c = rootscan::chebyshev_coefficients(values);
            ASSERT_EQ(c.size(), n + 1);
            for (std::size_t j = 0; j <= n; ++j) {
                EXPECT_NEAR(c[j], j == m ? 1.0 : 0.0, 1e-13) << "degree " << n << ", T_" << m << ", coefficient " << j;
            }
        }
    }
}

TEST(ChebyshevSeries, TablesSharedAcrossDegreesGiveEachDegreeItsOwn) {
    // One set of tables through every degree up to 200 and the FFT's up to
    // 576, ascending and then descending (as a search's pieces and
    // resamplings ask for them): the points and coefficients of each, bit for
    // bit, as with tables of its own.
    rootscan::transform_tables shared;
    std::vector<std::size_t> degrees;
    for (std::size_t n = 1; n <= 576; ++n) {
        if (n <= 200 || rootscan::fft_degree(n)) {
            degrees.push_back(n);
        }
    }
    degrees.insert(degrees.end(), degrees.rbegin(), degrees.rend());
    for (const std::size_t n : degrees) {
        const std::vector<double> points = rootscan::chebyshev_points(-1, 3, n, shared);
        EXPECT_EQ(points, rootscan::chebyshev_points(-1, 3, n)) << n;
        std::vector<double> values(n + 1);
        for (std::size_t k = 0; k <= n; ++k) {
            values[k] = std::exp(points[k]);
        }
        EXPECT_EQ(rootscan::chebyshev_coefficients(values, shared), rootscan::chebyshev_coefficients(values)) << n;
    }
}

TEST(ChebyshevSeries, ResampledAtTheLeastDegreeTheFftTakes) {
    // Below 128 a series is resampled at its own degree; from 128 on at the
    // least 2^a 3^b (a >= 1) not below it.
    const std::pair<std::size_t, std::size_t> cases[] = {{1, 1},     {40, 40},     {127, 127},  {128, 128},
                                                         {129, 144}, {145, 162},   {163, 192},  {243, 256},
                                                         {573, 576}, {1025, 1152}, {1153, 1296}};
    for (const auto& [degree, resampled] : cases) {
        EXPECT_EQ(rootscan::resampling_degree(degree), resampled) << degree;
        EXPECT_EQ(rootscan::fft_degree(resampled), resampled >= 128) << resampled;
    }
    EXPECT_FALSE(rootscan::fft_degree(243));  // 3^5: odd
    EXPECT_FALSE(rootscan::fft_degree(320));  // a factor 5
}

TEST(ChebyshevSeries, EvaluatedAtManyPointsAsAtEachAlone) {
    // Every count of points up to two whole groups and a remainder, on
    // series of one, two and many terms: the same bits as one at a time.
    for (const std::size_t terms : {1, 2, 7, 40}) {
        std::vector<double> c(terms);
        for (std::size_t j = 0; j < terms; ++j) {
            c[j] = std::ldexp(j % 3 == 0 ? -1.0 : 1.0, -static_cast<int>(j)) * static_cast<double>(j % 5 + 1);
        }
        for (std::size_t count = 0; count <= 40; ++count) {
            std::vector<double> at(count);
            for (std::size_t k = 0; k < count; ++k) {
                at[k] = std::cos(static_cast<double>(3 * k + 1));
            }
            const std::vector<double> values = rootscan::evaluate_series_at(c, at);
            ASSERT_EQ(values.size(), count);
            for (std::size_t k = 0; k < count; ++k) {
                EXPECT_EQ(values[k], rootscan::evaluate_series(c, at[k])) << terms << " terms, point " << k;
            }
        }
    }
}

// A series whose halves' Chebyshev points the doubles cannot hold is
// solved as it stands: the pole 2^-1074 / (x - p) just past a piece in the
// subnormals, where its points are whole multiples of 2^-1074: halved on
// that rounding, this degree-128 series took 834 parts (a search's piece of
// degree 103 took 2,294). The same function a factor 2^1074 up, where the
// points hold, is still halved.
TEST(ChebyshevSeries, HalvedOnlyWhereTheDoublesHoldTheHalvesPoints) {
    struct scaled_pole {
        const char* name;
        double unit;  // x and the pole in whole multiples of it
        bool halved;
    };
    const scaled_pole cases[] = {
        {"subnormal", std::numeric_limits<double>::denorm_min(), false},
        {"normal", 1.0, true},
    };
    for (const scaled_pole& c : cases) {
        const double lo = 0x168 * c.unit;
        const double hi = 0x86be85a0fa * c.unit;
        const double pole = 0xb5629300ba * c.unit;
        rootscan::transform_tables tables;
        const std::vector<double> xs = rootscan::chebyshev_points(lo, hi, 128, tables);
        std::vector<double> values;
        double scale = 0;
        for (const double x : xs) {
            values.push_back(c.unit / (x - pole));
            scale = std::fmax(scale, std::fabs(values.back()));
        }
        const std::vector<double> coefficients = rootscan::chebyshev_coefficients(values, tables);
        const rootscan::proxy_roots roots = rootscan::real_roots(coefficients, lo, hi, 0x1p-10, scale, 0x1p-43, tables);
        EXPECT_TRUE(roots.converged) << c.name;
        EXPECT_EQ(roots.parts > 1, c.halved) << c.name << ": " << roots.parts << " parts";
        EXPECT_LE(roots.parts, rootscan::most_proxy_parts(128)) << c.name;
    }
}

// ---- the eigenvalue solver ----

TEST(ColleagueEigenvalues, AreTheSeriesRoots) {
    // T_7's roots are cos((2k - 1) pi / 14).
    std::vector<double> t7(8, 0.0);
    // Coefficients run from T_0 upward, so index 7 of 8 is T_7 alone.
    t7[7] = 1;
    const rootscan::eigenvalues e = rootscan::colleague_eigenvalues(t7);
    ASSERT_TRUE(e.converged);
    std::vector<double> real = e.real;
    std::sort(real.begin(), real.end());
    for (int k = 1; k <= 7; ++k) {
        // k = 1 is the largest root, cos(pi / 14), and so the last of the seven after sorting. The
        // imaginary parts are not sorted along, but all must be zero.
        EXPECT_NEAR(real[7 - k], std::cos((2 * k - 1) * pi / 14), 1e-14);
        EXPECT_EQ(e.imag[k - 1], 0.0);
    }
    // 2 + T_2 = 2 x^2 + 1: roots +-i / sqrt(2).
    const rootscan::eigenvalues pair = rootscan::colleague_eigenvalues({2, 0, 1});
    ASSERT_EQ(pair.real.size(), 2u);
    EXPECT_NEAR(std::fabs(pair.imag[0]), 1 / std::sqrt(2.0), 1e-15);
    EXPECT_EQ(pair.imag[0], -pair.imag[1]);
    // Trailing zeros are dropped; a constant has no roots.
    EXPECT_EQ(rootscan::colleague_eigenvalues({1, -2, 0, 0}).real, std::vector<double>{0.5});
    EXPECT_TRUE(rootscan::colleague_eigenvalues({3}).real.empty());
}

TEST(HessenbergEigenvalues, ACyclicShiftNeedsTheExceptionalShifts) {
    // The cyclic shift of 4 is orthogonal: a Francis step leaves it as it
    // is, and only an exceptional shift breaks the cycle. Its eigenvalues
    // are the fourth roots of unity.
    std::vector<double> h = {0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    // h is row by row: ones below the diagonal and one in the top right corner.
    const rootscan::eigenvalues e = rootscan::hessenberg_eigenvalues(h, 4);
    ASSERT_TRUE(e.converged);
    std::vector<std::pair<double, double>> roots;
    for (std::size_t i = 0; i < 4; ++i) {
        // Rounding to 12 decimals allows the exact comparison below, and keeps the sort stable:
        // stray real parts of about 1e-17 could otherwise put i before -i.
        roots.emplace_back(std::round(e.real[i] * 1e12) / 1e12, std::round(e.imag[i] * 1e12) / 1e12);
    }
    std::sort(roots.begin(), roots.end());
    const std::vector<std::pair<double, double>> unity = {{-1, 0}, {0, -1}, {0, 1}, {1, 0}};
    EXPECT_EQ(roots, unity);
}

TEST(HessenbergEigenvalues, IgnoreTheEntriesBelowTheSubdiagonal) {
    // The colleague matrix of a series of degree 9, once with zeros below its
    // subdiagonal and once with large numbers and NaNs there: the same
    // eigenvalues, bit for bit.
    std::vector<double> c(10);
    for (std::size_t j = 0; j < c.size(); ++j) {
        c[j] = std::ldexp(j % 2 == 0 ? 1.0 : -0.75, -static_cast<int>(j % 4));
    }
    const std::size_t n = 9;
    std::vector<double> clean = rootscan::colleague_matrix(c, n);
    std::vector<double> junk = clean;
    for (std::size_t i = 2; i < n; ++i) {
        for (std::size_t j = 0; j + 1 < i; ++j) {
            junk[i * n + j] = (i + j) % 3 == 0 ? std::numeric_limits<double>::quiet_NaN() : 1e300;
        }
    }
    const rootscan::eigenvalues a = rootscan::hessenberg_eigenvalues(clean, n);
    const rootscan::eigenvalues b = rootscan::hessenberg_eigenvalues(junk, n);
    ASSERT_TRUE(a.converged);
    ASSERT_TRUE(b.converged);
    EXPECT_EQ(a.real, b.real);
    EXPECT_EQ(a.imag, b.imag);
}

TEST(HessenbergEigenvalues, EndOnInfiniteEntriesAndOnNormsThatOverflow) {
    // A leading coefficient of 1e-320 makes the colleague matrix's last
    // column infinite: no eigenvalues to give, and the solver says so.
    const rootscan::eigenvalues overflowed = rootscan::colleague_eigenvalues({1, 0.5, 0.25, 1e-320});
    EXPECT_FALSE(overflowed.converged);
    // Finite entries whose column norm overflows: the balancing must still
    // end (halving an infinite norm never brings it down).
    std::vector<double> h = {0, 0, 1e308, 1, 0, 1e308, 0, 0.5, 1e308};
    const rootscan::eigenvalues e = rootscan::hessenberg_eigenvalues(h, 3);
    EXPECT_EQ(e.real.size(), 3u);
}

TEST(ColleagueEigenvalues, GiveTheSameBitsOnEveryBuild) {
    // A series of degree 30 with mixed-sign coefficients of varied sizes:
    // its eigenvalues as this build computes them, compared bit for bit
    // with those recorded (the default and -O3 -march=native builds alike).
    std::vector<double> c(31);
    for (std::size_t j = 0; j < c.size(); ++j) {
        // Each coefficient is a small integer times a power of two, hence exact on any build: j =
        // 8 gives 2 / 8 = 0.25, and j = 30 gives -3.
        c[j] = std::ldexp((j % 3 == 0 ? -1.0 : 1.0) * static_cast<double>(j % 7 + 1), -static_cast<int>(j % 5));
    }
    const rootscan::eigenvalues e = rootscan::colleague_eigenvalues(c);
    ASSERT_TRUE(e.converged);
    double sum_real = 0;
    double sum_imag_magnitude = 0;
    for (std::size_t i = 0; i < e.real.size(); ++i) {
        sum_real += e.real[i];
        // Magnitudes, because the imaginary parts of conjugate pairs would cancel in a plain sum.
        sum_imag_magnitude += std::fabs(e.imag[i]);
    }
    // The roots' sum is -c[29] / (2 c[30]) = 0.125 / 6 = 1/48 in exact arithmetic. The recorded
    // value differs from that in its last bits, which carry this computation's rounding and order
    // of summation.
    EXPECT_EQ(sum_real, 0x1.5555555555fcp-6);
    EXPECT_EQ(sum_imag_magnitude, 0x1.47b81d9db6f1ap-1);
    EXPECT_EQ(e.real[0], -0x1.0056dbde5597ap+0);
}

}  // namespace
