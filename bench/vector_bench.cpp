// Each vector operation next to a baseline of the same work written by hand,
// and the text form at three sizes; the ratios are printed at the end.
//
//   build/bench/bench/vector_bench

#include <rootscan/vector.hpp>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ratio_reporter.hpp"

namespace {

using rootscan::vector;

constexpr double ratio_limit = 1.15;

// A vector of n values spread over [-1, 1], the same in every run.
vector* sample(std::uint64_t n, unsigned seed) {
    std::mt19937_64 generator(seed);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::vector<double> values(n);
    for (double& v : values) {
        v = value(generator);
    }
    return rootscan::make_vector(values.data(), n);
}

struct Inputs {
    vector* a;
    vector* b;
    explicit Inputs(std::uint64_t n) : a(sample(n, 1)), b(sample(n, 2)) {}
    ~Inputs() {
        rootscan::free_vector(a);
        rootscan::free_vector(b);
    }
    Inputs(const Inputs&) = delete;
    Inputs& operator=(const Inputs&) = delete;
};

void keep(vector* result) {
    benchmark::DoNotOptimize(result->elements);
    benchmark::ClobberMemory();
    rootscan::free_vector(result);
}

void keep(double* result) {
    benchmark::DoNotOptimize(result);
    benchmark::ClobberMemory();
    delete[] result;
}

// Element-wise work: the operation, and a hand-written loop into a new array.
using Elementwise = std::function<vector*(const Inputs&)>;
using ElementwiseBaseline = std::function<double*(const Inputs&)>;

// Reductions: the operation, and the same strict index-order loop by hand.
using Reduction = std::function<double(const Inputs&)>;

std::vector<RatioReporter::Pair> pairs;

std::string name_of(const char* role, const std::string& operation, std::uint64_t n) {
    return std::string(role) + "/" + operation + "/" + std::to_string(n);
}

void register_pair(const std::string& operation, std::uint64_t n, std::function<void(benchmark::State&)> op,
                   std::function<void(benchmark::State&)> baseline) {
    const std::string op_name = name_of("op", operation, n);
    const std::string baseline_name = name_of("baseline", operation, n);
    for (const auto& [name, body] : {std::pair{op_name, op}, std::pair{baseline_name, baseline}}) {
        benchmark::RegisterBenchmark(name.c_str(), body)->MinTime(0.1)->Repetitions(7)->ReportAggregatesOnly(true);
    }
    pairs.push_back({op_name, baseline_name, ratio_limit});
}

void register_elementwise(const std::string& operation, Elementwise op, ElementwiseBaseline baseline) {
    for (std::uint64_t n : {1'000ull, 1'000'000ull}) {
        register_pair(
            operation, n,
            [=](benchmark::State& state) {
                const Inputs inputs(n);
                for (auto _ : state) {
                    keep(op(inputs));
                }
            },
            [=](benchmark::State& state) {
                const Inputs inputs(n);
                for (auto _ : state) {
                    keep(baseline(inputs));
                }
            });
    }
}

void register_reduction(const std::string& operation, Reduction op, Reduction baseline) {
    for (std::uint64_t n : {1'000ull, 1'000'000ull}) {
        auto run = [=](Reduction reduction) {
            return [=](benchmark::State& state) {
                const Inputs inputs(n);
                for (auto _ : state) {
                    benchmark::DoNotOptimize(reduction(inputs));
                }
            };
        };
        register_pair(operation, n, run(op), run(baseline));
    }
}

// The hand-written loops.

template <class ValueAt>
double* new_array(std::uint64_t n, ValueAt value_at) {
    double* out = new double[n];
    for (std::uint64_t i = 0; i < n; ++i) {
        out[i] = value_at(i);
    }
    return out;
}

template <class Term>
double strict_sum(std::uint64_t n, Term term) {
    double total = 0.0;
    for (std::uint64_t i = 0; i < n; ++i) {
        total = term(i) + total;
    }
    return total;
}

// A difference into a new array, then its norm: the work of a distance.
template <class Term>
double difference_norm(const Inputs& in, Term term) {
    const double* a = in.a->elements;
    const double* b = in.b->elements;
    double* difference = new_array(in.a->size, [=](std::uint64_t i) { return a[i] - b[i]; });
    const double total = strict_sum(in.a->size, [=](std::uint64_t i) { return term(difference[i]); });
    delete[] difference;
    return total;
}

double largest_magnitude(std::uint64_t n, const double* x) {
    double largest = std::fabs(x[0]);
    for (std::uint64_t i = 1; i < n; ++i) {
        const double magnitude = std::fabs(x[i]);
        if (magnitude > largest || std::isnan(magnitude)) {
            largest = magnitude;
        }
    }
    return largest;
}

void register_vector_operations() {
    register_elementwise(
        "add_v", [](const Inputs& in) { return rootscan::add_v(in.a, in.b); },
        [](const Inputs& in) {
            const double* a = in.a->elements;
            const double* b = in.b->elements;
            return new_array(in.a->size, [=](std::uint64_t i) { return b[i] + a[i]; });
        });
    register_elementwise(
        "minus_v", [](const Inputs& in) { return rootscan::minus_v(in.a, in.b); },
        [](const Inputs& in) {
            const double* a = in.a->elements;
            const double* b = in.b->elements;
            return new_array(in.a->size, [=](std::uint64_t i) { return a[i] - b[i]; });
        });
    register_elementwise(
        "scale_v", [](const Inputs& in) { return rootscan::scale_v(in.a, 1.5); },
        [](const Inputs& in) {
            const double* a = in.a->elements;
            return new_array(in.a->size, [=](std::uint64_t i) { return a[i] * 1.5; });
        });
    register_elementwise(
        "add_element", [](const Inputs& in) { return rootscan::add_element(in.a, 1.5); },
        [](const Inputs& in) {
            double* out = new double[in.a->size + 1];
            std::memcpy(out, in.a->elements, in.a->size * sizeof(double));
            out[in.a->size] = 1.5;
            return out;
        });
    register_elementwise(
        "slice_element", [](const Inputs& in) { return rootscan::slice_element(in.a, in.a->size / 2); },
        [](const Inputs& in) {
            const std::uint64_t half = in.a->size / 2;
            double* out = new double[in.a->size - 1];
            std::memcpy(out, in.a->elements, half * sizeof(double));
            std::memcpy(out + half, in.a->elements + half + 1, (in.a->size - 1 - half) * sizeof(double));
            return out;
        });

    register_reduction(
        "sum_v", [](const Inputs& in) { return rootscan::sum_v(in.a); },
        [](const Inputs& in) {
            const double* a = in.a->elements;
            return strict_sum(in.a->size, [=](std::uint64_t i) { return a[i]; });
        });
    register_reduction(
        "v_dot_v", [](const Inputs& in) { return rootscan::v_dot_v(in.a, in.b); },
        [](const Inputs& in) {
            const double* a = in.a->elements;
            const double* b = in.b->elements;
            return strict_sum(in.a->size, [=](std::uint64_t i) { return b[i] * a[i]; });
        });
    register_reduction(
        "l1_norm", [](const Inputs& in) { return rootscan::l1_norm(in.a); },
        [](const Inputs& in) {
            const double* a = in.a->elements;
            return strict_sum(in.a->size, [=](std::uint64_t i) { return std::fabs(a[i]); });
        });
    register_reduction(
        "l2_norm", [](const Inputs& in) { return rootscan::l2_norm(in.a); },
        [](const Inputs& in) {
            const double* a = in.a->elements;
            return std::sqrt(strict_sum(in.a->size, [=](std::uint64_t i) { return a[i] * a[i]; }));
        });
    register_reduction(
        "linf_norm", [](const Inputs& in) { return rootscan::linf_norm(in.a); },
        [](const Inputs& in) { return largest_magnitude(in.a->size, in.a->elements); });
    register_reduction(
        "vector_equal", [](const Inputs& in) { return static_cast<double>(rootscan::vector_equal(in.a, in.a)); },
        [](const Inputs& in) {
            const double* a = in.a->elements;
            for (std::uint64_t i = 0; i < in.a->size; ++i) {
                if (!(a[i] == a[i])) {
                    return 0.0;
                }
            }
            return 1.0;
        });
    register_reduction(
        "vector_distance", [](const Inputs& in) { return rootscan::vector_distance(in.a, in.b, rootscan::l1_norm); },
        [](const Inputs& in) { return difference_norm(in, [](double d) { return std::fabs(d); }); });
    register_reduction(
        "l1_distance", [](const Inputs& in) { return rootscan::l1_distance(in.a, in.b); },
        [](const Inputs& in) { return difference_norm(in, [](double d) { return std::fabs(d); }); });
    register_reduction(
        "l2_distance", [](const Inputs& in) { return rootscan::l2_distance(in.a, in.b); },
        [](const Inputs& in) { return std::sqrt(difference_norm(in, [](double d) { return d * d; })); });
    register_reduction(
        "linf_distance", [](const Inputs& in) { return rootscan::linf_distance(in.a, in.b); },
        [](const Inputs& in) {
            const double* a = in.a->elements;
            const double* b = in.b->elements;
            double* difference = new_array(in.a->size, [=](std::uint64_t i) { return a[i] - b[i]; });
            const double largest = largest_magnitude(in.a->size, difference);
            delete[] difference;
            return largest;
        });
}

}  // namespace

int main(int argc, char** argv) {
    // The allocator keeps what it is given back: no block of a million
    // doubles is mapped afresh, and no heap top returned to the system, in
    // the middle of a timing, for an operation or its baseline.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    register_vector_operations();
    // Repetitions run in random order, so that a drift of the machine's speed
    // during the run falls on an operation and its baseline alike.
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter(pairs);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
