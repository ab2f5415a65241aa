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
// with no extra steps not below zeroin's total on the standard problems at
// T = 1e-12, or a count above its figure in tests/recorded_counts.hpp; and
// when a timing ratio is over its limit, unless --limits=report.
//
//   cmake --preset bench && cmake --build --preset bench && build/bench/bench/bracketed_bench
//   (--benchmark_filter=none: the counts alone; --limits=report: timings reported, not held)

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
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bracket_rules.hpp"
#include "peers.hpp"
#include "problem_families.hpp"
#include "ratio_reporter.hpp"
#include "recorded_counts.hpp"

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

// The tolerances, and tol_for, of the recorded figures.
constexpr const auto& tolerances = recorded_tolerances;
constexpr int tolerance_count = recorded_tolerance_count;

// Bisection's evaluations to a width of 2 tol: the two ends, then one a
// halving of the solvers' own count.
std::uint64_t bisection_count(const problem& p, double tol) {
    return rootscan::bisection_count(p.a, p.b, tol) + 2;
}

// What the table does with a method's row beyond printing it: the guarded
// core's row is the one the result layer must match and the one held below
// zeroin's; the result layer with one extra step is compared with zeroin.
// The result layer with as many extra steps as a count holds is held to
// twice bisection's count; Chandrupatla's method is the peer the default
// solve is compared with on the standard problems.
enum class role {
    guarded_core,
    result_layer_matching_the_core,
    compared_with_zeroin,
    any_extra_steps,
    zeroin,
    chandrupatla,
    peer
};

struct method {
    const char* name;
    solver solve;
    std::uint64_t extra;  // the evaluations past bisection's count it promises never to exceed, else none
    bool promises;
    role part;
    bool held_against;  // one of the peers the guarded method is measured against, family by family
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
    double most_of_twice_count = 0;  // the largest evaluations / (2 (bisection's count + 2)) of one solve
    std::map<std::string, std::uint64_t> by_family;  // all tolerances' evaluations, by problem id
};

// The evaluations a method promises: bisection's count, its extra steps (at
// most the halvings + 1 of them), and one more where rounding may keep
// even bisection from the width in its count (near the answer x).
std::uint64_t promised(const method& m, const problem& p, double tol, double x) {
    const std::uint64_t halvings = rootscan::bisection_count(p.a, p.b, tol);
    const std::uint64_t extra = std::min(m.extra, halvings + 1);
    const bool rounding = rootscan::rounding_may_cost_a_step(p.a, p.b, tol, 2 * std::fabs(x));
    return halvings + 2 + extra + (rounding ? 1 : 0);
}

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
            t.by_family[p.id] += calls;
            t.over += calls > promised(m, p, tol, x) ? 1 : 0;
            t.most_of_twice_count = std::max(
                t.most_of_twice_count, static_cast<double>(calls) / static_cast<double>(2 * bisection_count(p, tol)));
            // Rounding the answer and the listed root may add a unit in the root's last place.
            const double within = tol + (std::nextafter(std::fabs(p.root), INFINITY) - std::fabs(p.root));
            const bool near = std::fabs(x - p.root) <= within || std::fabs(x - p.sign_change) <= within;
            // Where rounding gives the computed f more than one sign change
            // (a flat tail, a price with no vega left, a quartic's rounding
            // near its root), any of them will do: a sign change between
            // the doubles x - within, x + within and x itself, or at 16
            // points between them.
            bool by_another = false;
            for (int i = 0; i < 16 && !by_another; ++i) {
                const double left = x - within + 2 * within * i / 16;
                const double right = x - within + 2 * within * (i + 1) / 16;
                by_another = std::signbit(p.f(left)) != std::signbit(p.f(right)) || p.f(right) == 0;
            }
            t.missed += near || by_another || p.f(x) == 0 ? 0 : 1;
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

// ---- the targets ----

// Where a set's figures go in the table of targets.
enum class set_kind { other, published, workloads_tuning, workloads_held_out, adversaries };

struct set_figures {
    set_kind kind;
    const std::vector<tally>* tallies;  // one a method, in the methods' order
};

// As many extra steps as a count holds: the promise is then twice
// bisection's count.
constexpr std::uint64_t any_extra = std::numeric_limits<std::uint64_t>::max();

// Instances of each workload family in each half.
constexpr std::size_t workloads_per_family = 100;

template <std::size_t N>
std::size_t index_of(const method (&methods)[N], role part) {
    for (std::size_t i = 0; i < N; ++i) {
        if (methods[i].part == part) {
            return i;
        }
    }
    return N;
}

double ratio_of(std::uint64_t own, std::uint64_t other) {
    return static_cast<double>(own) / static_cast<double>(other);
}

// One line of the table: a measured figure against the target,
// which is reported, not enforced (the limits above and below are).
void print_target(const char* measure, double value, double target) {
    if (std::isnan(value)) {
        std::printf("  %-66s not run\n", measure);
        return;
    }
    const bool met = value <= target;
    std::printf("  %-66s %8.4f  target <= %-6.3g %s", measure, value, target, met ? "met" : "missed");
    if (!met) {
        std::printf(" by %.3f", value - target);
    }
    std::printf("\n");
}

// The default solve family by family against each family's best peer: the
// ratio over all families to the best single peer, the worst family, the
// geometric mean and the families it leads; then the strict method against
// zeroin.
template <std::size_t N>
void print_workload_targets(const method (&methods)[N], const std::vector<tally>& tallies, const char* half) {
    const tally& default_solve = tallies[index_of(methods, role::compared_with_zeroin)];
    std::uint64_t best_single = std::numeric_limits<std::uint64_t>::max();
    for (std::size_t i = 0; i < N; ++i) {
        if (methods[i].held_against) {
            best_single = std::min(best_single, tallies[i].sum);
        }
    }
    double worst = 0;
    std::string worst_family;
    double log_sum = 0;
    int families = 0;
    int ahead = 0;
    std::printf("  %s, by family: default solve, best peer, ratio\n", half);
    for (const auto& [family, own] : default_solve.by_family) {
        std::uint64_t best = std::numeric_limits<std::uint64_t>::max();
        const char* best_name = "";
        for (std::size_t i = 0; i < N; ++i) {
            if (methods[i].held_against && tallies[i].by_family.at(family) < best) {
                best = tallies[i].by_family.at(family);
                best_name = methods[i].name;
            }
        }
        const double ratio = ratio_of(own, best);
        std::printf("    %-30s %7llu  %-20s %7llu  %6.3f\n", family.c_str(), static_cast<unsigned long long>(own),
                    best_name, static_cast<unsigned long long>(best), ratio);
        log_sum += std::log(ratio);
        ++families;
        ahead += ratio < 1 ? 1 : 0;
        if (ratio > worst) {
            worst = ratio;
            worst_family = family;
        }
    }
    std::printf("  %s: ahead in %d of %d families, geometric mean against each family's best peer %.4f\n", half, ahead,
                families, std::exp(log_sum / families));
    std::string measure = std::string("default solve against the best single peer, ") + half;
    print_target(measure.c_str(), ratio_of(default_solve.sum, best_single), 0.93);
    measure = std::string("default solve, worst family against its best peer (") + worst_family + ")";
    print_target(measure.c_str(), worst, 1.02);
    measure = std::string("strict method against zeroin, ") + half;
    print_target(
        measure.c_str(),
        ratio_of(tallies[index_of(methods, role::guarded_core)].sum, tallies[index_of(methods, role::zeroin)].sum),
        1.00);
}

template <std::size_t N>
void print_count_targets(const method (&methods)[N], const std::vector<set_figures>& sets) {
    std::printf("\ntargets (evaluations summed over the tolerances; the workloads' roots are all simple)\n");
    int over = 0;
    double most_of_twice_count = 0;
    for (const set_figures& set : sets) {
        const std::vector<tally>& t = *set.tallies;
        over += t[index_of(methods, role::guarded_core)].over;
        most_of_twice_count =
            std::max(most_of_twice_count, t[index_of(methods, role::any_extra_steps)].most_of_twice_count);
        switch (set.kind) {
            case set_kind::workloads_tuning:
                print_workload_targets(methods, t, "workloads, tuning half");
                break;
            case set_kind::workloads_held_out:
                print_workload_targets(methods, t, "workloads, held-out half");
                break;
            case set_kind::published:
                print_target(
                    "strict method against zeroin, published problems (all simple roots)",
                    ratio_of(t[index_of(methods, role::guarded_core)].sum, t[index_of(methods, role::zeroin)].sum),
                    0.97);
                print_target("default solve against Chandrupatla, published problems",
                             ratio_of(t[index_of(methods, role::compared_with_zeroin)].sum,
                                      t[index_of(methods, role::chandrupatla)].sum),
                             0.96);
                break;
            case set_kind::adversaries:
            case set_kind::other:
                break;
        }
    }
    print_target("strict method's solves over its count and rounding allowance, all sets", over, 0);
    print_target("any extra_steps: most evaluations of a solve over 2 (count + 2), all sets", most_of_twice_count, 1);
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

// A cubic (x - r)(x^2 + p x + q) with no other real root, on a bracket
// around r of random width either side.
cheap_case draw_cheap_case(draws& draw) {
    cheap_case c{draw.uniform(-3, 3), draw.uniform(-2, 2), 0, 0, 0};
    c.q = c.p * c.p / 4 + draw.log_uniform(0.01, 4);
    c.a = c.r - draw.log_uniform(1e-3, 2);
    c.b = c.r + draw.log_uniform(1e-3, 2);
    return c;
}

std::vector<cheap_case> equal_count_cases() {
    draws draw;
    std::vector<cheap_case> out;
    while (out.size() < 200) {
        const cheap_case c = draw_cheap_case(draw);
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

// The default solve (solve_bracketed, one extra step, tol as its absolute
// part) against zeroin on the same cases, each side's time divided by its
// own evaluations when `per_evaluation`: the counter "ratio" is the default
// solve's time (per evaluation or per solve) over zeroin's.
template <class Case>
std::uint64_t evaluations_over(const std::vector<Case>& cases, const solver& solve) {
    std::uint64_t calls = 0;
    for (const Case& c : cases) {
        const auto counted = [&c, &calls](double x) {
            ++calls;
            return c(x);
        };
        (void)solve(counted, c.a, c.b, c.tol);
    }
    return calls;
}

double default_solve(objective f, double a, double b, double tol) {
    return through_solve_bracketed(f, a, b, tol, 1);
}

template <class Case>
void time_default_against_zeroin(benchmark::State& state, const std::vector<Case>& cases, bool per_evaluation) {
    const solver own = default_solve;
    const solver brent = zeroin;
    const turn_totals totals = take_turns(
        state, [&] { return seconds_over(cases, own); }, [&] { return seconds_over(cases, brent); });
    const double own_evaluations = per_evaluation ? static_cast<double>(evaluations_over(cases, own)) : 1.0;
    const double zeroin_evaluations = per_evaluation ? static_cast<double>(evaluations_over(cases, brent)) : 1.0;
    state.counters["ratio"] = (totals.own / own_evaluations) / (totals.baseline / zeroin_evaluations);
    state.counters["solves"] = static_cast<double>(cases.size());
}

// Cheap cubics, each with one root in its bracket, whatever the counts.
std::vector<cheap_case> cheap_cases() {
    draws draw;
    std::vector<cheap_case> out;
    while (out.size() < 200) {
        const cheap_case c = draw_cheap_case(draw);
        out.push_back(c);
    }
    return out;
}

// Problems at the given tolerances (T max(1, |root|)).
std::vector<standard_case> cases_at(const std::vector<problem>& problems, const std::vector<double>& ts) {
    std::vector<standard_case> out;
    for (const double t : ts) {
        for (const problem& p : problems) {
            out.push_back({&p, p.a, p.b, tol_for(p, t)});
        }
    }
    return out;
}

// A bracket already narrower than 2 tol: the solve evaluates the ends and
// takes no step, so the time is the fixed cost of a solve around two calls
// of a cheap objective.
std::vector<cheap_case> no_step_cases() {
    draws draw;
    std::vector<cheap_case> out;
    while (out.size() < 200) {
        cheap_case c{draw.uniform(-3, 3), 0.5, 1, 0, 0};
        c.a = c.r - 0.5e-12 * draw.uniform(0.1, 1);
        c.b = c.r + 0.5e-12 * draw.uniform(0.1, 1);
        out.push_back(c);
    }
    return out;
}

// ---- the real families at matched stopping rules ----

// The seven real families the time per solve is judged on, each instance
// from both halves of the workloads.
constexpr const char* timed_families[] = {"kepler.elliptic",    "option.implied_volatility", "quantile.gamma",
                                          "yield.bond",         "friction.colebrook",        "special.lambert_w",
                                          "eos.peng_robinson_z"};

// The tolerances of the per-family times: tol = T, absolute.
constexpr double family_tolerances[] = {1e-6, 1e-10, 1e-14};

// One family's solves at one tolerance.
struct family_cases {
    const char* family;
    std::vector<standard_case> cases;
};

// Matched stopping rules: solve_bracketed stops once hi - lo <= 2 (tol +
// 4 eps m), zeroin once |c - b| <= 4 eps |b| + its tol, so zeroin is given
// 2 tol: both stop at a width of 2 tol and a few units of the doubles at
// the root.
double solve_matched(objective f, double a, double b, double tol, std::uint64_t extra) {
    rootscan::solve_options options;
    options.tol = {tol, 4 * std::numeric_limits<double>::epsilon()};
    options.extra_steps = extra;
    options.max_evaluations = 10000;
    return rootscan::solve_bracketed(f, a, b, options).root;
}

double zeroin_matched(objective f, double a, double b, double tol) {
    return zeroin(f, a, b, 2 * tol);
}

std::vector<family_cases> cases_by_family(const std::vector<problem>& workloads, double t) {
    std::vector<family_cases> out;
    for (const char* family : timed_families) {
        family_cases& set = out.emplace_back(family_cases{family, {}});
        for (const problem& p : workloads) {
            if (p.id == family) {
                set.cases.push_back({&p, p.a, p.b, t});
            }
        }
    }
    return out;
}

// The default solve (or with no extra steps) against zeroin family by
// family at one tolerance, the two taking turns in the same passes: the
// counter "ratio" is the geometric mean over the families of the time per
// solve over zeroin's, "worst" the largest family's.
void time_families_against_zeroin(benchmark::State& state, const std::vector<family_cases>& families,
                                  std::uint64_t extra) {
    const solver own = [extra](objective f, double a, double b, double tol) {
        return solve_matched(f, a, b, tol, extra);
    };
    const solver brent = zeroin_matched;
    std::vector<turn_totals> totals(families.size());
    bool own_first = true;
    for (auto _ : state) {
        double pass = 0;
        for (std::size_t k = 0; k < families.size(); ++k) {
            const std::vector<standard_case>& cases = families[k].cases;
            double own_time = 0;
            if (own_first) {
                own_time = seconds_over(cases, own);
                totals[k].baseline += seconds_over(cases, brent);
            } else {
                totals[k].baseline += seconds_over(cases, brent);
                own_time = seconds_over(cases, own);
            }
            totals[k].own += own_time;
            pass += own_time;
        }
        own_first = !own_first;
        state.SetIterationTime(pass);
    }
    double log_sum = 0;
    double worst = 0;
    for (const turn_totals& family : totals) {
        const double ratio = family.own / family.baseline;
        log_sum += std::log(ratio);
        worst = std::max(worst, ratio);
    }
    state.counters["ratio"] = std::exp(log_sum / static_cast<double>(families.size()));
    state.counters["worst"] = worst;
}

// The name of the per-family benchmark at tolerance t.
std::string family_benchmark(const char* variant, double t) {
    char name[96];
    std::snprintf(name, sizeof name, "%s_over_zeroin/families_T%.0e", variant, t);
    return name;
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

// The time ratios' limits: the present figures and a margin for a busy
// machine.
constexpr struct {
    double cheap_equal = 2.9;
    double standard_equal = 1.9;
    double per_evaluation = 2.9;
    double standard_solve = 1.7;
    double workload_solve = 1.5;
    double fixed_cost = 4.0;
    double family_solve = 1.6;
    double family_solve_extra0 = 1.8;
} time_limits;

// The mean calls of f per solve over the families' cases.
double evaluations_per_solve(const std::vector<family_cases>& families, const solver& solve) {
    std::uint64_t calls = 0;
    std::size_t solves = 0;
    for (const family_cases& family : families) {
        calls += evaluations_over(family.cases, solve);
        solves += family.cases.size();
    }
    return static_cast<double>(calls) / static_cast<double>(solves);
}

// The time per solve over zeroin's on the real families, each tolerance's
// geometric mean against its target, with the evaluations per solve of
// both beside it.
void print_family_targets(const RatioReporter& reporter, const std::vector<std::vector<family_cases>>& by_tolerance) {
    const struct {
        const char* variant;
        const char* name;
        std::uint64_t extra;
        double target;
    } variants[] = {{"default", "default solve", 1, 1.25}, {"extra0", "extra_steps = 0", 0, 1.40}};
    for (const auto& v : variants) {
        const std::uint64_t extra = v.extra;
        const solver own = [extra](objective f, double a, double b, double tol) {
            return solve_matched(f, a, b, tol, extra);
        };
        for (std::size_t i = 0; i < std::size(family_tolerances); ++i) {
            char measure[160];
            std::snprintf(measure, sizeof measure, "time per solve, 7 real families (geo. mean), %s, T = %.0e", v.name,
                          family_tolerances[i]);
            print_target(measure, reporter.ratio(family_benchmark(v.variant, family_tolerances[i])), v.target);
            std::printf("  %-66s %8.2f  zeroin %.2f\n", "    evaluations per solve",
                        evaluations_per_solve(by_tolerance[i], own),
                        evaluations_per_solve(by_tolerance[i], zeroin_matched));
        }
    }
}

// The time targets beside the ratios measured.
void print_time_targets(const RatioReporter& reporter, const std::vector<std::vector<family_cases>>& by_tolerance) {
    std::printf("\ntime targets (ratios to zeroin measured in the same passes)\n");
    print_family_targets(reporter, by_tolerance);
    print_target("time per evaluation, cheap cubics, default solve",
                 reporter.ratio("default_over_zeroin/time_per_evaluation_cheap_cubics"), 2.0);
    print_target("time per evaluation, cheap cubics, strict method at equal counts",
                 reporter.ratio("guarded_s0_over_zeroin/equal_evaluations"), 1.25);
    print_target("time per solve, standard problems, default solve",
                 reporter.ratio("default_over_zeroin/time_per_solve_standard_problems"), 0.95);
    print_target("time per solve, real workloads, default solve",
                 reporter.ratio("default_over_zeroin/time_per_solve_workloads"), 1.0);
    print_target("fixed cost of a solve that takes no step",
                 reporter.ratio("default_over_zeroin/fixed_cost_of_a_solve_without_steps"), 2.5);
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
    // The timings' limits may be reported only; the counts are exact, the
    // same on every machine, and always held.
    const LimitMode limits = take_limit_mode(argc, argv);
    const auto solve_bracketed_with = [](std::uint64_t extra) {
        return [extra](objective f, double a, double b, double tol) {
            return through_solve_bracketed(f, a, b, tol, extra);
        };
    };
    const method methods[] = {
        {"quadratic_bisection (s = 0)", quadratic_bisection, 0, true, role::guarded_core, false},
        {"solve_bracketed, extra 0", solve_bracketed_with(0), 0, true, role::result_layer_matching_the_core, false},
        {"solve_bracketed, extra 1", solve_bracketed_with(1), 1, true, role::compared_with_zeroin, false},
        {"solve_bracketed, extra 2", solve_bracketed_with(2), 2, true, role::peer, false},
        {"solve_bracketed, extra 2^64-1", solve_bracketed_with(any_extra), any_extra, true, role::any_extra_steps,
         false},
        {"zeroin (Brent)", zeroin, 0, false, role::zeroin, true},
        {"Chandrupatla", chandrupatla, 0, false, role::chandrupatla, true},
        {"Boost toms748_solve", boost_toms748, 0, false, role::peer, true},
        {"Boost bisect", boost_bisect, 0, false, role::peer, false},
        {"GSL brent", gsl_brent, 0, false, role::peer, true},
        {"secant_bisection (residual)", secant_bisection, 0, false, role::peer, false},
    };
    // gated: the guarded core's total at gate_tolerance must be below
    // zeroin's on this set; timed: the set whose equal-count solves are
    // timed; kind: where the set's figures go in the table of targets.
    const struct {
        const char* title;
        std::vector<problem> problems;
        bool gated;
        bool timed;
        set_kind kind;
    } sets[] = {
        {"standard problems 01-04b (fitted on in an earlier round)", standard_problems(standard_first_half), false,
         false, set_kind::other},
        {"standard problems 05-08 (never fitted on)", standard_problems(standard_second_half), false, false,
         set_kind::other},
        {"all 43 standard problems (published; the new constants were checked, not fitted, on them)",
         standard_problems(standard_all), true, true, set_kind::published},
        {"generated families (not fitted on)", generated_problems(), false, false, set_kind::other},
        {"workloads, tuning half (even seeds: the new constants were fitted on these)",
         workload_problems(true, workloads_per_family), false, false, set_kind::workloads_tuning},
        {"workloads, held-out half (odd seeds: not fitted on)", workload_problems(false, workloads_per_family), false,
         false, set_kind::workloads_held_out},
        {"adversaries", adversary_problems(), false, false, set_kind::adversaries},
    };
    bool within_limits = true;
    std::vector<std::vector<tally>> results;
    for (const auto& set : sets) {
        print_header(set.title, set.problems);
        tally quadratic;
        tally zeroin_tally;
        tally extra_1;
        std::vector<tally>& row = results.emplace_back();
        for (const method& m : methods) {
            const tally& t = row.emplace_back(run(m, set.problems));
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
                case role::any_extra_steps:
                case role::chandrupatla:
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
    std::vector<set_figures> figures;
    for (std::size_t i = 0; i < std::size(sets); ++i) {
        figures.push_back({sets[i].kind, &results[i]});
    }
    print_count_targets(methods, figures);
    for (const std::string& line : counts_over_their_figures()) {
        within_limits = false;
        std::printf("  FAILED: %s\n", line.c_str());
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
    const std::vector<cheap_case> cubics = cheap_cases();
    benchmark::RegisterBenchmark("default_over_zeroin/time_per_evaluation_cheap_cubics",
                                 time_default_against_zeroin<cheap_case>, cubics, true)
        ->UseManualTime();
    const std::vector<standard_case> standard_solves =
        cases_at(timed_set->problems, {std::begin(tolerances), std::end(tolerances)});
    benchmark::RegisterBenchmark("default_over_zeroin/time_per_solve_standard_problems",
                                 time_default_against_zeroin<standard_case>, standard_solves, false)
        ->UseManualTime();
    const auto workload_set = [&sets](set_kind kind) {
        return std::find_if(std::begin(sets), std::end(sets), [kind](const auto& set) { return set.kind == kind; });
    };
    std::vector<standard_case> workload_solves =
        cases_at(workload_set(set_kind::workloads_tuning)->problems, {1e-6, 1e-12});
    const std::vector<standard_case> held_out_solves =
        cases_at(workload_set(set_kind::workloads_held_out)->problems, {1e-6, 1e-12});
    workload_solves.insert(workload_solves.end(), held_out_solves.begin(), held_out_solves.end());
    benchmark::RegisterBenchmark("default_over_zeroin/time_per_solve_workloads",
                                 time_default_against_zeroin<standard_case>, workload_solves, false)
        ->UseManualTime();
    std::vector<problem> family_problems = workload_set(set_kind::workloads_tuning)->problems;
    const std::vector<problem>& held_out_problems = workload_set(set_kind::workloads_held_out)->problems;
    family_problems.insert(family_problems.end(), held_out_problems.begin(), held_out_problems.end());
    std::vector<std::vector<family_cases>> family_sets;
    for (const double t : family_tolerances) {
        family_sets.push_back(cases_by_family(family_problems, t));
    }
    for (const auto& [variant, extra] :
         {std::pair{"default", std::uint64_t{1}}, std::pair{"extra0", std::uint64_t{0}}}) {
        for (std::size_t i = 0; i < std::size(family_tolerances); ++i) {
            benchmark::RegisterBenchmark(family_benchmark(variant, family_tolerances[i]).c_str(),
                                         time_families_against_zeroin, family_sets[i], extra)
                ->UseManualTime();
        }
    }
    const std::vector<cheap_case> narrow = no_step_cases();
    benchmark::RegisterBenchmark("default_over_zeroin/fixed_cost_of_a_solve_without_steps",
                                 time_default_against_zeroin<cheap_case>, narrow, false)
        ->UseManualTime();
    // The guarded method's own work per step is heavier than zeroin's: the
    // limits hold it near what it measures on an AMD EPYC, so that a slower
    // step fails, not a machine's jitter (the targets are printed
    // beside them below, not enforced).
    RatioReporter reporter({{"solve_bracketed/plain_function_vs_capturing_lambda", 1.05},
                            {"guarded_s0_over_zeroin/equal_evaluations_standard_problems", time_limits.standard_equal},
                            {"guarded_s0_over_zeroin/equal_evaluations", time_limits.cheap_equal},
                            {"default_over_zeroin/time_per_evaluation_cheap_cubics", time_limits.per_evaluation},
                            {"default_over_zeroin/time_per_solve_standard_problems", time_limits.standard_solve},
                            {"default_over_zeroin/time_per_solve_workloads", time_limits.workload_solve},
                            {"default_over_zeroin/fixed_cost_of_a_solve_without_steps", time_limits.fixed_cost},
                            {"default_over_zeroin/families", time_limits.family_solve},
                            {"extra0_over_zeroin/families", time_limits.family_solve_extra0}},
                           1.05);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    print_time_targets(reporter, family_sets);
    const int time_status = reporter.exit_status(limits);
    return within_limits && time_status == 0 ? 0 : 1;
}
