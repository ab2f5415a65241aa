#include <rootscan/batch.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "batch_steps.hpp"
#include "contract.hpp"
#include "guarded_quadratic.hpp"
#include "problem_families.hpp"

namespace {

using rootscan::batch_options;
using rootscan::root_result;
using rootscan::root_status;
using rootscan::solve_bracketed;
using rootscan::solve_bracketed_batch;
using rootscan::solve_options;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double tiny = std::numeric_limits<double>::denorm_min();

// Whether two records are the same bytes: each field's bits, so that -0
// and +0 or two NaNs of other payloads differ.
bool same_bits(const root_result& x, const root_result& y) {
    return std::bit_cast<std::uint64_t>(x.root) == std::bit_cast<std::uint64_t>(y.root) &&
           std::bit_cast<std::uint64_t>(x.lo) == std::bit_cast<std::uint64_t>(y.lo) &&
           std::bit_cast<std::uint64_t>(x.hi) == std::bit_cast<std::uint64_t>(y.hi) && x.evaluations == y.evaluations &&
           x.status == y.status && x.multiplicity == y.multiplicity;
}

std::string shown(const root_result& r) {
    char text[160];
    std::snprintf(text, sizeof text, "{%a, [%a, %a], %llu, %s}", r.root, r.lo, r.hi,
                  static_cast<unsigned long long>(r.evaluations), std::string(rootscan::to_string(r.status)).c_str());
    return text;
}

struct batch_problem {
    std::string id;
    std::function<double(double)> f;
    double a, b;
};

// Cases that reach every status and every edge of the ends: NaN at an end
// and inside, a jump and a pole, zeros exactly at the ends and inside, the
// ends in either order, -0 against +0 for an f that reads the sign of zero,
// subnormal and huge ends, no sign change and ends that are not finite.
std::vector<batch_problem> edge_problems() {
    const auto line = [](double c) { return [c](double x) { return x - c; }; };
    const auto sign_of_zero = [](double x) { return std::signbit(x) ? -1.0 : 1.0; };
    return {
        {"NaN below 0.3", [](double x) { return x < 0.3 ? nan : x - 0.5; }, 0, 1},
        {"NaN above 0.6", [](double x) { return x > 0.6 ? nan : x - 0.5; }, 0, 1},
        {"NaN beside the root", [](double x) { return std::fabs(x - 0.5) < 0.05 ? nan : x - 0.5; }, 0, 1},
        {"a jump", [](double x) { return x < 0.3 ? -1.0 : 1.0; }, 0, 1},
        {"a pole", [](double x) { return 1 / x; }, -1, 2},
        {"zero at the lower end", line(0), 0, 1},
        {"zero at the upper end", line(1), 0, 1},
        {"zero at the midpoint", line(0), -1, 1},
        {"ends swapped", line(0.25), 1, 0},
        {"-0 and +0", sign_of_zero, -0.0, 0.0},
        {"+0 and -0", sign_of_zero, 0.0, -0.0},
        {"+0 and +0", sign_of_zero, 0.0, 0.0},
        {"subnormal ends", line(3 * tiny), tiny, 1e-300},
        {"around the least subnormal", line(0), -tiny, tiny},
        {"huge ends", line(1), -std::numeric_limits<double>::max(), std::numeric_limits<double>::max()},
        {"ends whose sum overflows", line(0.8 * std::numeric_limits<double>::max()),
         0.5 * std::numeric_limits<double>::max(), std::numeric_limits<double>::max()},
        {"no sign change", [](double x) { return x * x + 1; }, -1, 1},
        {"an infinite end", line(0), -inf, 1},
        {"a NaN end", line(0), 0, nan},
        {"a flat tail", [](double x) { return 1 - std::exp(-x / 1e-4) - 0.5; }, 0, 10},
        {"a steep cube root", [](double x) { return std::cbrt(x - 1.0 / 3); }, -5, 7},
    };
}

// Mixed families in one batch: the generated families, the standard
// problems, both halves of the workloads, the adversaries and the edges.
std::vector<batch_problem> mixed_problems() {
    std::vector<batch_problem> out;
    const auto add = [&out](const std::vector<problem>& from) {
        for (const problem& p : from) {
            out.push_back({p.id, p.f, p.a, p.b});
        }
    };
    add(generated_problems());
    add(standard_problems([](const char*) { return true; }));
    add(workload_problems(true, 50));
    add(workload_problems(false, 50));
    add(adversary_problems());
    for (batch_problem& p : edge_problems()) {
        out.push_back(std::move(p));
    }
    return out;
}

// The option sets: tolerances absolute, relative, both, {0, 0} and powers
// of two (where the guard's room is exact and its rounding allowance
// decides), bad ones, each with extra steps from none to many; and the
// budgets from none to a few.
std::vector<solve_options> option_sets() {
    const rootscan::tolerance tolerances[] = {
        {},          {0, 0},  {1e-6, 0}, {0x1p-20, 0}, {0x1p-52, 0}, {0, 0x1p-40}, {0, 1e-15}, {0x1p-30, 0x1p-50},
        {1e-300, 0}, {-1, 0}, {nan, 0},  {0, -1},
    };
    std::vector<solve_options> out;
    for (const rootscan::tolerance& tol : tolerances) {
        for (const std::uint64_t extra : {0, 1, 3, 1000}) {
            solve_options options;
            options.tol = tol;
            options.extra_steps = extra;
            out.push_back(options);
        }
    }
    for (const std::uint64_t budget : {0, 1, 2, 3, 5, 9}) {
        solve_options options;
        options.max_evaluations = budget;
        out.push_back(options);
    }
    return out;
}

// y[i] = f_problems[i](x[i]) over a table of problems.
struct table_objective {
    const std::vector<batch_problem>* problems;
    void operator()(std::span<const std::size_t> which, std::span<const double> x, std::span<double> y) const {
        for (std::size_t i = 0; i < which.size(); ++i) {
            y[i] = (*problems)[which[i]].f(x[i]);
        }
    }
};

TEST(SolveBracketedBatch, EveryRecordIsSolveBracketedsBitForBitAtEveryThreadCount) {
    const std::vector<batch_problem> problems = mixed_problems();
    std::vector<double> lo;
    std::vector<double> hi;
    for (const batch_problem& p : problems) {
        lo.push_back(p.a);
        hi.push_back(p.b);
    }
    const table_objective f{&problems};
    std::vector<root_status> reached;
    for (const solve_options& options : option_sets()) {
        std::vector<root_result> expected;
        for (const batch_problem& p : problems) {
            expected.push_back(solve_bracketed(p.f, p.a, p.b, options));
            reached.push_back(expected.back().status);
        }
        // Thread counts, and lanes of other widths: a window of one problem,
        // odd ones that refill mid-block, 0 (as 1), and room for every problem.
        const std::vector<std::pair<unsigned, std::size_t>> runs{
            {1, 1024}, {2, 1024}, {4, 1024}, {8, 1024}, {0, 1024}, {1, 1}, {1, 3}, {3, 7}, {1, 0}, {1, 1 << 20}};
        for (const auto& [threads, lanes] : runs) {
            const std::vector<root_result> got = solve_bracketed_batch(f, lo, hi, {options, threads, lanes});
            // Where the batch picks AVX2's packs, its steps one problem a
            // record (what a processor without AVX2 runs) on the same problems.
            std::vector<root_result> records = got;
            if (rootscan::has_avx2_steps()) {
                rootscan::solve_bracketed_batch_on(rootscan::batch_steps::records, f, lo, hi, records,
                                                   {options, threads, lanes});
            }
            ASSERT_EQ(got.size(), problems.size());
            for (std::size_t i = 0; i < problems.size(); ++i) {
                ASSERT_TRUE(same_bits(got[i], expected[i]))
                    << problems[i].id << " on [" << problems[i].a << ", " << problems[i].b << "], tol {"
                    << options.tol.absolute << ", " << options.tol.relative << "}, extra " << options.extra_steps
                    << ", budget " << options.max_evaluations << ", " << threads << " threads, " << lanes
                    << " lanes: " << shown(got[i]) << " against " << shown(expected[i]);
                ASSERT_TRUE(same_bits(records[i], expected[i]))
                    << problems[i].id << ", one problem a record: " << shown(records[i]) << " against "
                    << shown(expected[i]);
            }
        }
    }
    // The set reaches every status a bracketed solve can return.
    for (const root_status status :
         {root_status::converged, root_status::exact_zero, root_status::budget_spent, root_status::no_sign_change,
          root_status::not_a_number, root_status::invalid_input, root_status::discontinuity}) {
        EXPECT_NE(std::find(reached.begin(), reached.end(), status), reached.end()) << status;
    }
}

// The edge problems, then mixed ones up to `count`, each with what
// solve_bracketed gives and the points it evaluates, in its order.
struct traced_problems {
    std::vector<batch_problem> problems = edge_problems();
    std::vector<double> lo, hi;
    std::vector<std::vector<double>> points;
    std::vector<root_result> expected;

    explicit traced_problems(std::size_t count) {
        for (batch_problem& p : mixed_problems()) {
            if (problems.size() < count) {
                problems.push_back(std::move(p));
            }
        }
        for (const batch_problem& p : problems) {
            lo.push_back(p.a);
            hi.push_back(p.b);
            std::vector<double> called;
            expected.push_back(solve_bracketed(
                [&](double x) {
                    called.push_back(x);
                    return p.f(x);
                },
                p.a, p.b));
            points.push_back(std::move(called));
        }
    }
};

// Each round calls f once, on the open problems alone, ascending and each
// once: problem i is in the first evaluations_i calls (while its lanes fit
// in one worker's, every open problem asks in every round), and each call's
// points are the ones solve_bracketed evaluates, in its order.
TEST(SolveBracketedBatch, EachRoundCallsFOnceOnTheOpenProblemsInOrder) {
    const traced_problems traced(600);
    const std::vector<batch_problem>& problems = traced.problems;
    const std::vector<double>& lo = traced.lo;
    const std::vector<double>& hi = traced.hi;
    const std::vector<std::vector<double>>& scalar_points = traced.points;
    const std::vector<root_result>& expected = traced.expected;
    std::vector<std::vector<std::size_t>> calls;
    std::vector<std::vector<double>> batch_points(problems.size());
    const auto f = [&](std::span<const std::size_t> which, std::span<const double> x, std::span<double> y) {
        ASSERT_EQ(which.size(), x.size());
        ASSERT_EQ(which.size(), y.size());
        ASSERT_FALSE(which.empty());
        ASSERT_TRUE(std::is_sorted(which.begin(), which.end(), std::less_equal<>()));
        calls.emplace_back(which.begin(), which.end());
        for (std::size_t i = 0; i < which.size(); ++i) {
            batch_points[which[i]].push_back(x[i]);
            y[i] = problems[which[i]].f(x[i]);
        }
    };
    const std::vector<root_result> got = solve_bracketed_batch(f, lo, hi);
    std::uint64_t most = 0;
    for (std::size_t i = 0; i < problems.size(); ++i) {
        SCOPED_TRACE(problems[i].id);
        EXPECT_TRUE(same_bits(got[i], expected[i]));
        EXPECT_EQ(batch_points[i], scalar_points[i]);
        most = std::max(most, got[i].evaluations);
    }
    ASSERT_EQ(calls.size(), most);
    for (std::size_t round = 0; round < calls.size(); ++round) {
        std::vector<std::size_t> open;
        for (std::size_t i = 0; i < problems.size(); ++i) {
            if (got[i].evaluations > round) {
                open.push_back(i);
            }
        }
        EXPECT_EQ(calls[round], open) << "round " << round;
    }
}

// A call of f is given at most `lanes` points; fewer lanes, more calls.
TEST(SolveBracketedBatch, ACallOfFIsGivenAtMostTheLanesPoints) {
    const std::vector<double> lo(40, 0.0);
    std::vector<double> hi;
    for (std::size_t i = 0; i < lo.size(); ++i) {
        hi.push_back(1 + static_cast<double>(i) / 8);
    }
    for (const std::size_t lanes : {1, 5, 64}) {
        std::size_t widest = 0;
        const auto line = [&](std::span<const std::size_t> which, std::span<const double> x, std::span<double> y) {
            widest = std::max(widest, which.size());
            for (std::size_t i = 0; i < x.size(); ++i) {
                y[i] = x[i] - 0.5;
            }
        };
        (void)solve_bracketed_batch(line, lo, hi, {{}, 1, lanes});
        EXPECT_EQ(widest, std::min(lanes, lo.size())) << lanes << " lanes";
    }
}

// The pack's steps on AVX2 take each lane's problem where
// refine_guarded_quadratic takes it alone: four problems a pack, ending at
// different rounds, each refinement compared field by field, the ends'
// values included.
TEST(PackSteps, EachLaneTakesTheStepsOfItsProblemAlone) {
    using rootscan::refinement;
    if (!rootscan::has_avx2_steps()) {
        GTEST_SKIP() << "no AVX2 here: the batch runs one problem a record";
    }
    // The problems whose ends change sign, as the refinement requires.
    std::vector<batch_problem> problems;
    for (batch_problem& p : mixed_problems()) {
        const double lo = std::fmin(p.a, p.b);
        const double hi = std::fmax(p.a, p.b);
        if (std::isfinite(lo) && std::isfinite(hi) && lo < hi && rootscan::opposite_signs(p.f(lo), p.f(hi))) {
            problems.push_back({p.id, p.f, lo, hi});
        }
    }
    const auto same_refinement = [](const refinement& x, const refinement& y) {
        return std::bit_cast<std::uint64_t>(x.root) == std::bit_cast<std::uint64_t>(y.root) &&
               std::bit_cast<std::uint64_t>(x.lo) == std::bit_cast<std::uint64_t>(y.lo) &&
               std::bit_cast<std::uint64_t>(x.hi) == std::bit_cast<std::uint64_t>(y.hi) &&
               std::bit_cast<std::uint64_t>(x.f_lo) == std::bit_cast<std::uint64_t>(y.f_lo) &&
               std::bit_cast<std::uint64_t>(x.f_hi) == std::bit_cast<std::uint64_t>(y.f_hi) &&
               x.evaluations == y.evaluations && x.end == y.end;
    };
    for (const solve_options& options : option_sets()) {
        if (!(options.tol.absolute >= 0 && options.tol.relative >= 0)) {
            continue;
        }
        const std::uint64_t budget = options.max_evaluations < 2 ? 0 : options.max_evaluations - 2;
        for (std::size_t first = 0; first < problems.size(); first += rootscan::pack_lanes) {
            rootscan::refinement_pack pack;
            refinement got[rootscan::pack_lanes];
            unsigned live = 0;
            const unsigned lanes =
                static_cast<unsigned>(std::min<std::size_t>(rootscan::pack_lanes, problems.size() - first));
            for (unsigned k = 0; k < lanes; ++k) {
                const batch_problem& p = problems[first + k];
                rootscan::quadratic_refinement r;
                if (!rootscan::start_refinement(r, p.a, p.f(p.a), p.b, p.f(p.b), options.tol.absolute,
                                                options.tol.relative, options.extra_steps, budget, got[k])) {
                    rootscan::put_lane(pack, k, r);
                    live |= 1U << k;
                }
            }
            // No solve takes more rounds than its budget: a pack that does has
            // lost track of its lanes.
            for (std::uint64_t round = 0; live != 0; ++round) {
                ASSERT_LE(round, options.max_evaluations) << "lanes " << live << " never end";
                double x[rootscan::pack_lanes] = {};
                double f_x[rootscan::pack_lanes] = {};
                const unsigned asking = rootscan::propose_pack(pack, live, x, got);
                for (unsigned k = 0; k < lanes; ++k) {
                    if (((asking >> k) & 1U) != 0) {
                        f_x[k] = problems[first + k].f(x[k]);
                    }
                }
                live = asking & ~rootscan::accept_pack(pack, asking, x, f_x, got);
            }
            for (unsigned k = 0; k < lanes; ++k) {
                const batch_problem& p = problems[first + k];
                const refinement expected =
                    rootscan::refine_guarded_quadratic(p.f, p.a, p.f(p.a), p.b, p.f(p.b), options.tol.absolute,
                                                       options.tol.relative, options.extra_steps, budget);
                ASSERT_TRUE(same_refinement(got[k], expected))
                    << p.id << " on [" << p.a << ", " << p.b << "], tol {" << options.tol.absolute << ", "
                    << options.tol.relative << "}, extra " << options.extra_steps << ", budget "
                    << options.max_evaluations << ": " << got[k].evaluations << " against " << expected.evaluations;
            }
        }
    }
}

// One problem a record (what a processor without AVX2 runs) over more
// problems than its lanes: every record written, whatever out held before,
// each call ascending, and each problem's points solve_bracketed's in its
// order, as the records' places are freed and taken by later problems.
TEST(SolveBracketedBatch, OneProblemARecordAnswersEveryProblemAsItsRecordsAreReused) {
    const traced_problems traced(300);
    const std::vector<batch_problem>& problems = traced.problems;
    const std::vector<double>& lo = traced.lo;
    const std::vector<double>& hi = traced.hi;
    const std::vector<std::vector<double>>& scalar_points = traced.points;
    const std::vector<root_result>& expected = traced.expected;
    for (const std::size_t lanes : {1, 7, 64}) {
        SCOPED_TRACE(lanes);
        std::vector<std::vector<double>> batch_points(problems.size());
        const auto f = [&](std::span<const std::size_t> which, std::span<const double> x, std::span<double> y) {
            ASSERT_LE(which.size(), lanes);
            ASSERT_TRUE(std::is_sorted(which.begin(), which.end(), std::less_equal<>()));
            for (std::size_t i = 0; i < which.size(); ++i) {
                batch_points[which[i]].push_back(x[i]);
                y[i] = problems[which[i]].f(x[i]);
            }
        };
        std::vector<root_result> got(problems.size(), root_result{1, 2, 3, 4, root_status::converged});
        rootscan::solve_bracketed_batch_on(rootscan::batch_steps::records, f, lo, hi, got, {{}, 1, lanes});
        for (std::size_t i = 0; i < problems.size(); ++i) {
            ASSERT_TRUE(same_bits(got[i], expected[i]))
                << problems[i].id << ": " << shown(got[i]) << " against " << shown(expected[i]);
            ASSERT_EQ(batch_points[i], scalar_points[i]) << problems[i].id;
        }
    }
}

// Nothing to solve calls nothing; problems with nothing to evaluate are
// answered without a call of f.
TEST(SolveBracketedBatch, ProblemsWithNothingToEvaluateCallNothing) {
    int calls = 0;
    const auto f = [&calls](std::span<const std::size_t>, std::span<const double>, std::span<double>) { ++calls; };
    EXPECT_TRUE(solve_bracketed_batch(f, {}, {}).empty());
    const std::vector<double> lo{-inf, 0, 0};
    const std::vector<double> hi{1, nan, 1};
    batch_options options;
    options.solve.max_evaluations = 0;
    options.threads = 4;
    const std::vector<root_result> got = solve_bracketed_batch(f, lo, hi, options);
    EXPECT_EQ(calls, 0);
    const root_status statuses[] = {root_status::invalid_input, root_status::invalid_input, root_status::budget_spent};
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].status, statuses[i]) << i;
        EXPECT_EQ(got[i].evaluations, 0U) << i;
    }
}

// An exception from f reaches the caller whatever the thread count, and the
// next batch runs as usual (asan's leak check watches what the first left).
TEST(SolveBracketedBatch, AnExceptionFromFReachesTheCaller) {
    const std::size_t count = 5000;
    const std::vector<double> lo(count, 0.0);
    std::vector<double> hi;
    for (std::size_t i = 0; i < count; ++i) {
        hi.push_back(1 + static_cast<double>(i) / count);
    }
    for (const unsigned threads : {1U, 3U, 0U}) {
        SCOPED_TRACE(threads);
        const auto throwing = [](std::span<const std::size_t> which, std::span<const double> x, std::span<double> y) {
            for (std::size_t i = 0; i < which.size(); ++i) {
                if (which[i] == 4321 && x[i] != 0 && x[i] != 1 + 4321.0 / 5000) {
                    throw std::runtime_error("f failed");
                }
                y[i] = x[i] - 0.5;
            }
        };
        EXPECT_THROW((void)solve_bracketed_batch(throwing, lo, hi, {{}, threads}), std::runtime_error);
        const auto line = [](std::span<const std::size_t>, std::span<const double> x, std::span<double> y) {
            for (std::size_t i = 0; i < x.size(); ++i) {
                y[i] = x[i] - 0.5;
            }
        };
        const std::vector<root_result> got = solve_bracketed_batch(line, lo, hi, {{}, threads});
        EXPECT_TRUE(std::all_of(got.begin(), got.end(), [](const root_result& r) { return bool(r); }));
    }
}

// A plain function is a batch objective too, and a null one is rejected,
// as are spans of other sizes.
void halves(std::span<const std::size_t>, std::span<const double> x, std::span<double> y) {
    for (std::size_t i = 0; i < x.size(); ++i) {
        y[i] = x[i] - 0.5;
    }
}

TEST(SolveBracketedBatch, APlainFunctionIsABatchObjective) {
    const std::vector<double> lo{0, 0.25};
    const std::vector<double> hi{1, 2};
    const std::vector<root_result> got = solve_bracketed_batch(halves, lo, hi);
    for (std::size_t i = 0; i < lo.size(); ++i) {
        EXPECT_TRUE(same_bits(got[i], solve_bracketed([](double x) { return x - 0.5; }, lo[i], hi[i])));
    }
}

TEST(SolveBracketedBatchDeathTest, ANullObjectiveOrSpansOfOtherSizesAreProgrammingErrors) {
    const std::vector<double> two{0, 1};
    const std::vector<double> one{1};
    std::vector<root_result> out(2);
    EXPECT_DEATH(solve_bracketed_batch(rootscan::batch_fn{nullptr}, two, two, out),
                 contract_violation("solve_bracketed_batch", "f != nullptr"));
    EXPECT_DEATH(solve_bracketed_batch(halves, two, one, out),
                 contract_violation("solve_bracketed_batch", "lo.size() == hi.size() && lo.size() == out.size()"));
    EXPECT_DEATH(solve_bracketed_batch(halves, two, two, std::span<root_result>(out).first(1)),
                 contract_violation("solve_bracketed_batch", "lo.size() == hi.size() && lo.size() == out.size()"));
}

}  // namespace
