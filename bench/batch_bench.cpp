// The batch against a loop of solve_bracketed calls on the same problems, in
// the same passes, and the batch at T threads against itself at one.
//   per core: Kepler's equation for many orbits and Black-Scholes implied
//     volatilities, 10,000 problems of each, the objective a loop over the
//     round's points that the compiler may vectorise around its calls of
//     sin, exp and erfc; the counter "ratio" is the batch's time over the
//     loop's (below 1: the batch is faster); the same for the steps a
//     processor without AVX2 runs, one problem a record.
//   threads: 10^6 problems, half of each family, at 2, 4, 8 and all the
//     machine's threads (up to 15); "ratio" is the time at T over the time
//     at 1, and "speedup" its inverse.
// The problems of seed 1 set the lanes' capacity and block size (the only
// figures tuned here); seed 2's are the held-out problems timed below.
// Every record of the batch is checked against the loop's before timing:
// the program fails where one differs.

#include <rootscan/batch.hpp>
#include <rootscan/solve.hpp>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "batch_steps.hpp"
#include "ratio_reporter.hpp"
#include "workload_families.hpp"

namespace {

using workloads::draws;

// A family's problems as arrays of their parameters, so that the batch's
// objective reads them by index and a scalar solve captures one of each.
struct kepler_orbits {
    std::vector<double> e, m, lo, hi;

    // E - e sin E - M, on [M - e, M + e], e below 0.99 and M in [0, pi].
    explicit kepler_orbits(std::size_t count, std::uint64_t seed) {
        draws d(seed);
        for (std::size_t i = 0; i < count; ++i) {
            e.push_back(d.uniform(0.0, 0.99));
            m.push_back(d.uniform(0.0, std::numbers::pi));
            lo.push_back(m.back() - e.back());
            hi.push_back(m.back() + e.back());
        }
    }
    [[nodiscard]] double at(std::size_t i, double x) const { return x - e[i] * std::sin(x) - m[i]; }
};

// A European call's Black-Scholes price, spot 100.
double call_price(double strike, double years, double rate, double volatility) {
    return workloads::black_scholes_call(100, strike, years, rate, volatility);
}

struct option_book {
    std::vector<double> strike, years, rate, price, lo, hi;

    // The volatility of a call from its price, on the usual [0.001, 5]:
    // strikes within e^0.5 of the spot, 0.02 to 5 years, rates to 8 %.
    explicit option_book(std::size_t count, std::uint64_t seed) {
        draws d(seed);
        for (std::size_t i = 0; i < count; ++i) {
            strike.push_back(100 * std::exp(d.uniform(-0.5, 0.5)));
            years.push_back(d.log_uniform(0.02, 5));
            rate.push_back(d.uniform(0, 0.08));
            price.push_back(call_price(strike.back(), years.back(), rate.back(), d.uniform(0.05, 1.0)));
            lo.push_back(0.001);
            hi.push_back(5.0);
        }
    }
    [[nodiscard]] double at(std::size_t i, double v) const {
        return call_price(strike[i], years[i], rate[i], v) - price[i];
    }
};

// The batch's objective over a family: one loop over the round's points.
template <class Family>
struct batch_of {
    const Family* family;
    void operator()(std::span<const std::size_t> problems, std::span<const double> x, std::span<double> y) const {
        for (std::size_t i = 0; i < problems.size(); ++i) {
            y[i] = family->at(problems[i], x[i]);
        }
    }
};

rootscan::solve_options timed_options() {
    rootscan::solve_options options;
    options.tol = {1e-12, 4 * std::numeric_limits<double>::epsilon()};
    return options;
}

template <class Family>
std::vector<rootscan::root_result> loop_of_solves(const Family& family, const rootscan::solve_options& options) {
    std::vector<rootscan::root_result> out(family.lo.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = rootscan::solve_bracketed([&family, i](double x) { return family.at(i, x); }, family.lo[i],
                                           family.hi[i], options);
    }
    return out;
}

template <class Family>
std::vector<rootscan::root_result> batch_solve(const Family& family, const rootscan::solve_options& options,
                                               unsigned threads) {
    const batch_of<Family> f{&family};
    return rootscan::solve_bracketed_batch(f, family.lo, family.hi, {options, threads});
}

// The batch on the steps a processor without AVX2 runs: one problem a
// record.
template <class Family>
std::vector<rootscan::root_result> batch_solve_on_records(const Family& family,
                                                          const rootscan::solve_options& options) {
    const batch_of<Family> f{&family};
    std::vector<rootscan::root_result> out(family.lo.size());
    rootscan::solve_bracketed_batch_on(rootscan::batch_steps::records, f, family.lo, family.hi, out, {options, 1});
    return out;
}

bool same_bits(const rootscan::root_result& x, const rootscan::root_result& y) {
    return std::bit_cast<std::uint64_t>(x.root) == std::bit_cast<std::uint64_t>(y.root) &&
           std::bit_cast<std::uint64_t>(x.lo) == std::bit_cast<std::uint64_t>(y.lo) &&
           std::bit_cast<std::uint64_t>(x.hi) == std::bit_cast<std::uint64_t>(y.hi) && x.evaluations == y.evaluations &&
           x.status == y.status;
}

// How many of the batch's records differ from the loop's, at each thread
// count; the mean evaluations a solve, for the table.
template <class Family>
std::size_t differing(const char* name, const Family& family, const std::vector<unsigned>& thread_counts) {
    const rootscan::solve_options options = timed_options();
    const std::vector<rootscan::root_result> expected = loop_of_solves(family, options);
    std::size_t differ = 0;
    for (const unsigned threads : thread_counts) {
        const std::vector<rootscan::root_result> got = batch_solve(family, options, threads);
        for (std::size_t i = 0; i < got.size(); ++i) {
            differ += same_bits(got[i], expected[i]) ? 0 : 1;
        }
    }
    double evaluations = 0;
    for (const rootscan::root_result& r : expected) {
        evaluations += static_cast<double>(r.evaluations);
    }
    std::printf("%-20s %8zu problems, %.2f evaluations a solve, %zu records differ from solve_bracketed's\n", name,
                expected.size(), evaluations / static_cast<double>(expected.size()), differ);
    return differ;
}

template <class F>
double seconds_of(F&& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count();
}

template <class Family>
void time_batch_against_loop(benchmark::State& state, const Family* family) {
    const rootscan::solve_options options = timed_options();
    const turn_totals totals = take_turns(
        state, [&] { return seconds_of([&] { benchmark::DoNotOptimize(batch_solve(*family, options, 1)); }); },
        [&] { return seconds_of([&] { benchmark::DoNotOptimize(loop_of_solves(*family, options)); }); });
    state.counters["ratio"] = totals.own / totals.baseline;
    state.counters["solves"] = static_cast<double>(family->lo.size());
}

template <class Family>
void time_records_against_loop(benchmark::State& state, const Family* family) {
    const rootscan::solve_options options = timed_options();
    const turn_totals totals = take_turns(
        state, [&] { return seconds_of([&] { benchmark::DoNotOptimize(batch_solve_on_records(*family, options)); }); },
        [&] { return seconds_of([&] { benchmark::DoNotOptimize(loop_of_solves(*family, options)); }); });
    state.counters["ratio"] = totals.own / totals.baseline;
    state.counters["solves"] = static_cast<double>(family->lo.size());
}

// Both families at T threads against one thread, in the same passes.
struct both_families {
    kepler_orbits kepler;
    option_book options;
};

void time_threads(benchmark::State& state, const both_families* problems, unsigned threads) {
    const rootscan::solve_options options = timed_options();
    const auto run = [&](unsigned t) {
        return seconds_of([&] {
            benchmark::DoNotOptimize(batch_solve(problems->kepler, options, t));
            benchmark::DoNotOptimize(batch_solve(problems->options, options, t));
        });
    };
    const turn_totals totals = take_turns(
        state, [&] { return run(threads); }, [&] { return run(1); });
    state.counters["ratio"] = totals.own / totals.baseline;
    state.counters["speedup"] = totals.baseline / totals.own;
}

}  // namespace

int main(int argc, char** argv) {
    const LimitMode limits = take_limit_mode(argc, argv);
    const unsigned cores = std::max(1U, std::thread::hardware_concurrency());
    std::vector<unsigned> thread_counts{1, 2, 4, 8, 0};

    const kepler_orbits kepler(10000, 2);
    const option_book book(10000, 2);
    const both_families million{kepler_orbits(500000, 2), option_book(500000, 2)};
    std::printf("The batch's records against solve_bracketed's at 1, 2, 4, 8 and all threads:\n");
    const std::size_t differ =
        differing("kepler", kepler, thread_counts) + differing("implied volatility", book, thread_counts);
    std::printf("\n");

    benchmark::RegisterBenchmark("batch_over_loop/kepler", time_batch_against_loop<kepler_orbits>, &kepler)
        ->UseManualTime();
    benchmark::RegisterBenchmark("batch_over_loop/implied_volatility", time_batch_against_loop<option_book>, &book)
        ->UseManualTime();
    benchmark::RegisterBenchmark("batch_without_avx2_over_loop/kepler", time_records_against_loop<kepler_orbits>,
                                 &kepler)
        ->UseManualTime();
    benchmark::RegisterBenchmark("batch_without_avx2_over_loop/implied_volatility",
                                 time_records_against_loop<option_book>, &book)
        ->UseManualTime();
    // Per core at least 1.15 times the loop's throughput, and without AVX2
    // no less than the loop's; at T threads at least 0.75 T times one
    // thread's.
    std::vector<RatioReporter::Limit> limit_list{{"batch_over_loop/", 1 / 1.15},
                                                 {"batch_without_avx2_over_loop/", 1.0}};
    for (const unsigned t : {2U, 4U, 8U, std::min(cores, 15U)}) {
        if (t > cores || (t == std::min(cores, 15U) && t <= 8)) {
            continue;
        }
        const std::string name = "batch_threads/" + std::to_string(t) + "_over_1";
        benchmark::RegisterBenchmark(name.c_str(), time_threads, &million, t)->UseManualTime()->Iterations(4);
        limit_list.push_back({name, 1 / (0.75 * t)});
    }
    RatioReporter reporter(limit_list, 1.0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const int time_status = reporter.exit_status(limits);
    return differ == 0 && time_status == 0 ? 0 : 1;
}
