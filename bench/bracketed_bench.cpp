// Bracketed solvers on the standard test problems and on generated families,
// at seven tolerances tol = T max(1, |root|): evaluations of f in total per
// tolerance, the most on one solve, the solves that need more than
// bisection's count (the guarded method: more than that count plus its
// extra steps), and the answers farther than tol (and a unit in the root's
// last place, for rounding) both from the root and from the computed f's
// sign change, which rounding can put a few doubles from it, with no exact
// zero. The guarded quadratic method runs as
// fixed_point_quadratic_bisection_method and through solve_bracketed with 0,
// 1 and 2 extra steps; Brent's zeroin and Chandrupatla's method are written
// out in peers.hpp; Boost.Math's TOMS 748 and bisection and GSL's Brent solver are
// the libraries' own. Then the time of a solve, the guarded method's against
// zeroin's where both take the same evaluations, and a solve through a plain
// function against one through a capturing lambda. The program fails when
// the guarded method breaks a promise or its limits: over its count, a
// missed tolerance, solve_bracketed with no extra steps counting otherwise,
// or with no extra steps not below zeroin's total on the standard problems
// at T = 1e-12.
//
//   cmake --preset bench && cmake --build --preset bench && build/bench/bench/bracketed_bench
//   (--benchmark_filter=none: the counts alone)

#include <rootscan/roots.hpp>
#include <rootscan/solve.hpp>

#include <benchmark/benchmark.h>
#include <gsl/gsl_errno.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "bracket_rules.hpp"
#include "peers.hpp"
#include "problem_families.hpp"
#include "ratio_reporter.hpp"

namespace {

using rootscan::objective;

// A solver's answer to f on [a, b] at tol.
using solver = std::function<double(objective f, double a, double b, double tol)>;

// The guarded quadratic method with no extra steps, as callers reach it.
double quadratic_bisection(objective f, double a, double b, double tol) {
    return rootscan::fixed_point_quadratic_bisection_method(f, a, b, tol, 10000);
}

// The result layer over the same core, with `extra` steps past bisection's
// count: tol as its absolute part and no relative part, so that with no
// extra steps its counts can be held against quadratic_bisection's.
double through_solve_bracketed(objective f, double a, double b, double tol, std::uint64_t extra) {
    rootscan::solve_options options;
    options.tol = {tol, 0};
    options.extra_steps = extra;
    options.max_evaluations = 10000;
    return rootscan::solve_bracketed(f, a, b, options).root;
}

// The guarded secant bounds the residual, not the width: it is given tol as
// its residual bound and judged by the same distance to the root.
double secant_bisection(objective f, double a, double b, double tol) {
    return rootscan::fixed_point_secant_bisection_method(f, a, b, tol, 1000);
}

// ---- the table ----

constexpr double tolerances[] = {1e-4, 1e-6, 1e-8, 1e-10, 1e-12, 1e-14, 3e-16};
constexpr int tolerance_count = sizeof(tolerances) / sizeof(tolerances[0]);

double tol_for(const problem& p, double t) {
    return t * std::fmax(1.0, std::fabs(p.root));
}

// Bisection's evaluations to a width of 2 tol: the two ends, then one a
// halving of the solvers' own count.
std::uint64_t bisection_count(const problem& p, double tol) {
    return rootscan::bisection_count(p.a, p.b, tol) + 2;
}

// What the table does with a method's row beyond printing it: the guarded
// core's row is the one the result layer must match and the one held below
// zeroin's; the result layer with one extra step is compared with zeroin.
enum class role { guarded_core, result_layer_matching_the_core, compared_with_zeroin, zeroin, peer };

struct method {
    const char* name;
    solver solve;
    std::uint64_t extra;  // the evaluations past bisection's count it promises never to exceed, else none
    bool promises;
    role part;
};

// The tolerance at which the guarded core's total must stay below zeroin's.
constexpr double gate_tolerance = 1e-12;

constexpr int tolerance_index(double t) {
    for (int k = 0; k < tolerance_count; ++k) {
        if (tolerances[k] == t) {
            return k;
        }
    }
    return -1;
}
static_assert(tolerance_index(gate_tolerance) >= 0, "the gate's tolerance is one of the table's");

struct tally {
    std::uint64_t total[tolerance_count] = {};
    std::uint64_t sum = 0;
    std::uint64_t worst = 0;
    int over = 0;
    int missed = 0;
};

tally run(const method& m, const std::vector<problem>& problems) {
    tally t;
    for (int k = 0; k < tolerance_count; ++k) {
        for (const problem& p : problems) {
            const double tol = tol_for(p, tolerances[k]);
            std::uint64_t calls = 0;
            const auto counted = [&p, &calls](double x) {
                ++calls;
                return p.f(x);
            };  // a count alone: the table keeps no points
            const double x = m.solve(counted, p.a, p.b, tol);
            t.total[k] += calls;
            t.worst = std::max(t.worst, calls);
            t.over += calls > bisection_count(p, tol) + m.extra ? 1 : 0;
            // Rounding the answer and the listed root may add a unit in the root's last place.
            const double within = tol + (std::nextafter(std::fabs(p.root), INFINITY) - std::fabs(p.root));
            const bool near = std::fabs(x - p.root) <= within || std::fabs(x - p.sign_change) <= within;
            t.missed += near || p.f(x) == 0 ? 0 : 1;
        }
        t.sum += t.total[k];
    }
    return t;
}

void print_header(const char* title, const std::vector<problem>& problems) {
    std::uint64_t bisection[tolerance_count] = {};
    std::uint64_t sum = 0;
    for (int k = 0; k < tolerance_count; ++k) {
        for (const problem& p : problems) {
            bisection[k] += bisection_count(p, tol_for(p, tolerances[k]));
        }
        sum += bisection[k];
    }
    std::printf("\n%s: %zu problems, evaluations at tol = T max(1, |root|)\n", title, problems.size());
    std::printf("%-28s", "method      T =");
    for (const double t : tolerances) {
        std::printf(" %7.0e", t);
    }
    std::printf(" %8s %6s %7s %6s\n", "all", "worst", ">count", "missed");
    std::printf("%-28s", "bisection's count");
    for (const std::uint64_t b : bisection) {
        std::printf(" %7llu", static_cast<unsigned long long>(b));
    }
    std::printf(" %8llu\n", static_cast<unsigned long long>(sum));
}

void print_row(const method& m, const tally& t) {
    std::printf("%-28s", m.name);
    for (const std::uint64_t total : t.total) {
        std::printf(" %7llu", static_cast<unsigned long long>(total));
    }
    std::printf(" %8llu %6llu", static_cast<unsigned long long>(t.sum), static_cast<unsigned long long>(t.worst));
    if (m.promises) {
        std::printf(" %7d", t.over);
    } else {
        std::printf(" %7s", "-");
    }
    std::printf(" %6d\n", t.missed);
}

// ---- the time of a solve ----

// Only the solves where the guarded method and zeroin take the same
// evaluations are timed, so that the time compares the methods' own work.
// A case is an objective with its bracket and tol.
template <class Case>
bool equal_counts(const Case& c) {
    std::uint64_t guarded_calls = 0;
    std::uint64_t zeroin_calls = 0;
    const auto count_guarded = [&](double x) {
        ++guarded_calls;
        return c(x);
    };
    const auto count_zeroin = [&](double x) {
        ++zeroin_calls;
        return c(x);
    };
    (void)quadratic_bisection(count_guarded, c.a, c.b, c.tol);
    (void)zeroin(count_zeroin, c.a, c.b, c.tol);
    return guarded_calls == zeroin_calls;
}

// Cheap objectives, where the methods' own arithmetic shows: a cubic with
// one root in its bracket.
struct cheap_case {
    double r, p, q, a, b;
    double tol = 1e-12;
    double operator()(double x) const { return (x - r) * (x * x + p * x + q); }
};

std::vector<cheap_case> equal_count_cases() {
    draws draw;
    std::vector<cheap_case> out;
    while (out.size() < 200) {
        cheap_case c{draw.uniform(-3, 3), draw.uniform(-2, 2), 0, 0, 0};
        c.q = c.p * c.p / 4 + draw.log_uniform(0.01, 4);
        c.a = c.r - draw.log_uniform(1e-3, 2);
        c.b = c.r + draw.log_uniform(1e-3, 2);
        if (equal_counts(c)) {
            out.push_back(c);
        }
    }
    return out;
}

// The standard problems at the seven tolerances, whose objectives cost what
// exp, pow and sin cost.
struct standard_case {
    const problem* p;
    double a, b, tol;
    double operator()(double x) const { return p->f(x); }
};

std::vector<standard_case> equal_count_standard_cases(const std::vector<problem>& problems) {
    std::vector<standard_case> out;
    for (const double t : tolerances) {
        for (const problem& p : problems) {
            const standard_case c{&p, p.a, p.b, tol_for(p, t)};
            if (equal_counts(c)) {
                out.push_back(c);
            }
        }
    }
    return out;
}

template <class Case>
double seconds_over(const std::vector<Case>& cases, const solver& solve) {
    const auto start = std::chrono::steady_clock::now();
    for (const Case& c : cases) {
        const auto f = [&c](double x) { return c(x); };
        benchmark::DoNotOptimize(solve(f, c.a, c.b, c.tol));
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count();
}

// The guarded method's time over the cases, zeroin's timed in the same
// passes; the counter "ratio" is the first over the second.
template <class Case>
void time_against_zeroin(benchmark::State& state, const std::vector<Case>& cases) {
    const solver guarded_s0 = quadratic_bisection;
    const solver brent = zeroin;
    const turn_totals totals = take_turns(
        state, [&] { return seconds_over(cases, guarded_s0); }, [&] { return seconds_over(cases, brent); });
    state.counters["ratio"] = totals.own / totals.baseline;
    state.counters["solves"] = static_cast<double>(cases.size());
}

// The callable layer's cost: the same solves through a plain function and
// through a lambda that captures the same coefficients, timed in the same
// passes; the counter "ratio" is the slower over the faster.
double plain_cubic(double x) {
    return (x - 0.7) * (x * x + 0.3 * x + 1.1);
}

void time_plain_against_lambda(benchmark::State& state) {
    draws draw;
    constexpr int bracket_count = 200;
    std::vector<std::pair<double, double>> brackets;
    brackets.reserve(bracket_count);
    for (int i = 0; i < bracket_count; ++i) {
        brackets.emplace_back(0.7 - draw.log_uniform(1e-3, 2), 0.7 + draw.log_uniform(1e-3, 2));
    }
    const double r = 0.7;
    const double p = 0.3;
    const double q = 1.1;
    const auto captured_cubic = [r, p, q](double x) { return (x - r) * (x * x + p * x + q); };
    const auto seconds_through = [&brackets](objective f) {
        const auto start = std::chrono::steady_clock::now();
        for (const auto& [a, b] : brackets) {
            benchmark::DoNotOptimize(rootscan::solve_bracketed(f, a, b).root);
        }
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        return elapsed.count();
    };
    const turn_totals totals = take_turns(
        state, [&] { return seconds_through(plain_cubic); }, [&] { return seconds_through(captured_cubic); });
    state.counters["ratio"] = std::max(totals.own, totals.baseline) / std::min(totals.own, totals.baseline);
}

bool standard_first_half(const char* id) {
    return std::string(id) < "05";
}
bool standard_second_half(const char* id) {
    return !standard_first_half(id);
}
bool standard_all(const char* /*id*/) {
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    gsl_set_error_handler_off();
    const auto solve_bracketed_with = [](std::uint64_t extra) {
        return [extra](objective f, double a, double b, double tol) {
            return through_solve_bracketed(f, a, b, tol, extra);
        };
    };
    const method methods[] = {
        {"quadratic_bisection (s = 0)", quadratic_bisection, 0, true, role::guarded_core},
        {"solve_bracketed, extra 0", solve_bracketed_with(0), 0, true, role::result_layer_matching_the_core},
        {"solve_bracketed, extra 1", solve_bracketed_with(1), 1, true, role::compared_with_zeroin},
        {"solve_bracketed, extra 2", solve_bracketed_with(2), 2, true, role::peer},
        {"zeroin (Brent)", zeroin, 0, false, role::zeroin},
        {"Chandrupatla", chandrupatla, 0, false, role::peer},
        {"Boost toms748_solve", boost_toms748, 0, false, role::peer},
        {"Boost bisect", boost_bisect, 0, false, role::peer},
        {"GSL brent", gsl_brent, 0, false, role::peer},
        {"secant_bisection (residual)", secant_bisection, 0, false, role::peer},
    };
    // gated: the guarded core's total at gate_tolerance must be below
    // zeroin's on this set; timed: the set whose equal-count solves are timed.
    const struct {
        const char* title;
        std::vector<problem> problems;
        bool gated;
        bool timed;
    } sets[] = {
        {"standard problems 01-04b (the guarded method's constants were fitted on these)",
         standard_problems(standard_first_half), false, false},
        {"standard problems 05-08 (not fitted on)", standard_problems(standard_second_half), false, false},
        {"all 43 standard problems", standard_problems(standard_all), true, true},
        {"generated families (not fitted on)", generated_problems(), false, false},
    };
    bool within_limits = true;
    for (const auto& set : sets) {
        print_header(set.title, set.problems);
        tally quadratic;
        tally zeroin_tally;
        tally extra_1;
        for (const method& m : methods) {
            const tally t = run(m, set.problems);
            print_row(m, t);
            switch (m.part) {
                case role::guarded_core:
                    quadratic = t;
                    break;
                case role::result_layer_matching_the_core:
                    if (!std::equal(std::begin(t.total), std::end(t.total), std::begin(quadratic.total))) {
                        within_limits = false;
                        std::printf("  FAILED: solve_bracketed with no extra steps counts otherwise than the core\n");
                    }
                    break;
                case role::compared_with_zeroin:
                    extra_1 = t;
                    break;
                case role::zeroin:
                    zeroin_tally = t;
                    break;
                case role::peer:
                    break;
            }
            if (m.promises && (t.over != 0 || t.missed != 0)) {
                within_limits = false;
                std::printf("  FAILED: %s broke its count or missed tol\n", m.name);
            }
        }
        std::printf("%-28s", "extra 1 against zeroin");
        for (int k = 0; k < tolerance_count; ++k) {
            std::printf(
                " %+6.1f%%",
                100.0 * (static_cast<double>(extra_1.total[k]) / static_cast<double>(zeroin_tally.total[k]) - 1));
        }
        std::printf(" %+7.1f%%\n",
                    100.0 * (static_cast<double>(extra_1.sum) / static_cast<double>(zeroin_tally.sum) - 1));
        constexpr int gate = tolerance_index(gate_tolerance);
        if (set.gated && !(quadratic.total[gate] < zeroin_tally.total[gate])) {
            within_limits = false;
            std::printf("  FAILED: with no extra steps, %llu evaluations at T = %.0e, zeroin %llu\n",
                        static_cast<unsigned long long>(quadratic.total[gate]), gate_tolerance,
                        static_cast<unsigned long long>(zeroin_tally.total[gate]));
        }
    }
    std::printf("\n");

    const std::vector<cheap_case> cases = equal_count_cases();
    benchmark::RegisterBenchmark("guarded_s0_over_zeroin/equal_evaluations", time_against_zeroin<cheap_case>, cases)
        ->UseManualTime();
    const auto timed_set = std::find_if(std::begin(sets), std::end(sets), [](const auto& set) { return set.timed; });
    const std::vector<standard_case> standard_cases = equal_count_standard_cases(timed_set->problems);
    benchmark::RegisterBenchmark("guarded_s0_over_zeroin/equal_evaluations_standard_problems",
                                 time_against_zeroin<standard_case>, standard_cases)
        ->UseManualTime();
    benchmark::RegisterBenchmark("solve_bracketed/plain_function_vs_capturing_lambda", time_plain_against_lambda);
    RatioReporter reporter({{"solve_bracketed/plain_function_vs_capturing_lambda", 1.05}}, 1.2);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return within_limits ? 0 : 1;
}
