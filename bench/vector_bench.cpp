// Each vector operation next to a baseline of the same work written by hand,
// and the text form at three sizes; the ratios are printed at the end, and
// the exit status is 1 when one is over its limit.
//
//   cmake --preset bench && cmake --build --preset bench && build/bench/bench/vector_bench
//
// --limits=report prints the same and leaves the exit status 0. The
// program's own minimum time and repetitions give way to
// --benchmark_min_time and --benchmark_repetitions: a short pass is
//
//   build/bench/bench/vector_bench --benchmark_min_time=0.01 --benchmark_repetitions=1

#include <rootscan/vector.hpp>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ratio_reporter.hpp"

namespace {

using rootscan::vector;

constexpr double ratio_limit = 1.15;

// Where an output array lies against its inputs, modulo the 4 KiB page, can
// change the time of an element-wise loop twofold (loads that alias recent
// stores). Each timed pass therefore reads its inputs at each of
// `placements` offsets spread over a page. The inputs at successive offsets
// overlap: one buffer serves all.
constexpr std::uint64_t placements = 16;
constexpr std::uint64_t placement_stride = 4096 / sizeof(double) / placements;

// A page-aligned buffer of values spread over [-1, 1], the same in every run.
double* sample_buffer(std::uint64_t size, unsigned seed) {
    auto* buffer = static_cast<double*>(std::aligned_alloc(4096, (size * sizeof(double) + 4095) / 4096 * 4096));
    std::mt19937_64 generator(seed);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    for (std::uint64_t i = 0; i < size; ++i) {
        buffer[i] = value(generator);
    }
    return buffer;
}

// Two vectors of n different values, and a copy of the first for equality
// (which reads every element only of equal vectors), at each placement.
// The records point into the buffers; they are read, never released.
struct Inputs {
    std::uint64_t size;
    double* buffer_a;
    double* buffer_b;
    double* buffer_copy;
    std::vector<vector> a, b, a_copy;

    explicit Inputs(std::uint64_t n)
        : size(n + placements * placement_stride),
          buffer_a(sample_buffer(size, 1)),
          buffer_b(sample_buffer(size, 2)),
          buffer_copy(sample_buffer(size, 1)) {
        for (std::uint64_t k = 0; k < placements; ++k) {
            a.push_back({buffer_a + k * placement_stride, n});
            b.push_back({buffer_b + k * placement_stride, n});
            a_copy.push_back({buffer_copy + k * placement_stride, n});
        }
    }
    ~Inputs() {
        std::free(buffer_a);
        std::free(buffer_b);
        std::free(buffer_copy);
    }
    Inputs(const Inputs&) = delete;
    Inputs& operator=(const Inputs&) = delete;
};

// The operands of one pass.
struct Operands {
    const vector* a;
    const vector* b;
    const vector* a_copy;
};

// One operand set per placement, and a step over all of them.
using Step = std::function<void(const Operands&)>;

double seconds_over_placements(const Inputs& inputs, const Step& step) {
    const auto start = std::chrono::steady_clock::now();
    for (std::uint64_t k = 0; k < placements; ++k) {
        step(Operands{&inputs.a[k], &inputs.b[k], &inputs.a_copy[k]});
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count();
}

// Times an operation and its baseline in the same passes (take_turns). The
// reported time is the operation's over all placements; the counter "ratio"
// is its total over the baseline's.
void time_pair(benchmark::State& state, std::uint64_t n, const Step& op, const Step& baseline) {
    const Inputs inputs(n);
    const turn_totals totals = take_turns(
        state, [&] { return seconds_over_placements(inputs, op); },
        [&] { return seconds_over_placements(inputs, baseline); });
    state.counters["ratio"] = totals.own / totals.baseline;
}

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
using Elementwise = vector* (*)(const Operands&);
using ElementwiseBaseline = double* (*)(const Operands&);

// Reductions: the operation, and the same strict index-order loop by hand.
using Reduction = double (*)(const Operands&);

// How long each benchmark runs: the program's own choice, unless the
// command line gives one for every benchmark.
struct RunLength {
    bool min_time_given;
    bool repetitions_given;

    static RunLength from_command_line(int argc, char** argv) {
        const auto given = [=](const char* flag) {
            for (int i = 1; i < argc; ++i) {
                if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0) {
                    return true;
                }
            }
            return false;
        };
        return {given("--benchmark_min_time"), given("--benchmark_repetitions")};
    }

    void apply(benchmark::internal::Benchmark* benchmark, double min_time, int repetitions) const {
        if (!min_time_given) {
            benchmark->MinTime(min_time);
        }
        if (!repetitions_given) {
            benchmark->Repetitions(repetitions);
        }
        benchmark->ReportAggregatesOnly(true);
    }
};

void register_pair(const RunLength& run, const std::string& operation, std::uint64_t n, const Step& op,
                   const Step& baseline) {
    const std::string name = operation + "/" + std::to_string(n);
    run.apply(
        benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) { time_pair(state, n, op, baseline); })
            ->UseManualTime(),
        0.05, 5);
}

void register_elementwise(const RunLength& run, const std::string& operation, Elementwise op,
                          ElementwiseBaseline baseline) {
    for (std::uint64_t n : {1'000ull, 1'000'000ull}) {
        register_pair(
            run, operation, n, [=](const Operands& in) { keep(op(in)); },
            [=](const Operands& in) { keep(baseline(in)); });
    }
}

void register_reduction(const RunLength& run, const std::string& operation, Reduction op, Reduction baseline) {
    for (std::uint64_t n : {1'000ull, 1'000'000ull}) {
        register_pair(
            run, operation, n, [=](const Operands& in) { benchmark::DoNotOptimize(op(in)); },
            [=](const Operands& in) { benchmark::DoNotOptimize(baseline(in)); });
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
double difference_norm(const Operands& in, Term term) {
    const double* a = in.a->elements;
    const double* b = in.b->elements;
    double* difference = new_array(in.a->size, [=](std::uint64_t i) { return a[i] - b[i]; });
    const double total = strict_sum(in.a->size, [=](std::uint64_t i) { return term(difference[i]); });
    delete[] difference;
    return total;
}

// The plain loop a caller would write: the largest magnitude so far,
// replaced whenever one is larger.
double largest_magnitude(std::uint64_t n, const double* x) {
    double largest = std::fabs(x[0]);
    for (std::uint64_t i = 1; i < n; ++i) {
        const double magnitude = std::fabs(x[i]);
        if (magnitude > largest) {
            largest = magnitude;
        }
    }
    return largest;
}

void register_vector_operations(const RunLength& run) {
    register_elementwise(
        run, "add_v", [](const Operands& in) { return rootscan::add_v(in.a, in.b); },
        [](const Operands& in) {
            const double* a = in.a->elements;
            const double* b = in.b->elements;
            return new_array(in.a->size, [=](std::uint64_t i) { return b[i] + a[i]; });
        });
    register_elementwise(
        run, "minus_v", [](const Operands& in) { return rootscan::minus_v(in.a, in.b); },
        [](const Operands& in) {
            const double* a = in.a->elements;
            const double* b = in.b->elements;
            return new_array(in.a->size, [=](std::uint64_t i) { return a[i] - b[i]; });
        });
    register_elementwise(
        run, "scale_v", [](const Operands& in) { return rootscan::scale_v(in.a, 1.5); },
        [](const Operands& in) {
            const double* a = in.a->elements;
            return new_array(in.a->size, [=](std::uint64_t i) { return a[i] * 1.5; });
        });
    register_elementwise(
        run, "add_element", [](const Operands& in) { return rootscan::add_element(in.a, 1.5); },
        [](const Operands& in) {
            double* out = new double[in.a->size + 1];
            std::memcpy(out, in.a->elements, in.a->size * sizeof(double));
            out[in.a->size] = 1.5;
            return out;
        });
    register_elementwise(
        run, "slice_element", [](const Operands& in) { return rootscan::slice_element(in.a, in.a->size / 2); },
        [](const Operands& in) {
            const std::uint64_t half = in.a->size / 2;
            double* out = new double[in.a->size - 1];
            std::memcpy(out, in.a->elements, half * sizeof(double));
            std::memcpy(out + half, in.a->elements + half + 1, (in.a->size - 1 - half) * sizeof(double));
            return out;
        });

    register_reduction(
        run, "sum_v", [](const Operands& in) { return rootscan::sum_v(in.a); },
        [](const Operands& in) {
            const double* a = in.a->elements;
            return strict_sum(in.a->size, [=](std::uint64_t i) { return a[i]; });
        });
    register_reduction(
        run, "v_dot_v", [](const Operands& in) { return rootscan::v_dot_v(in.a, in.b); },
        [](const Operands& in) {
            const double* a = in.a->elements;
            const double* b = in.b->elements;
            return strict_sum(in.a->size, [=](std::uint64_t i) { return b[i] * a[i]; });
        });
    register_reduction(
        run, "l1_norm", [](const Operands& in) { return rootscan::l1_norm(in.a); },
        [](const Operands& in) {
            const double* a = in.a->elements;
            return strict_sum(in.a->size, [=](std::uint64_t i) { return std::fabs(a[i]); });
        });
    register_reduction(
        run, "l2_norm", [](const Operands& in) { return rootscan::l2_norm(in.a); },
        [](const Operands& in) {
            const double* a = in.a->elements;
            return std::sqrt(strict_sum(in.a->size, [=](std::uint64_t i) { return a[i] * a[i]; }));
        });
    register_reduction(
        run, "linf_norm", [](const Operands& in) { return rootscan::linf_norm(in.a); },
        [](const Operands& in) { return largest_magnitude(in.a->size, in.a->elements); });
    register_reduction(
        run, "vector_equal",
        [](const Operands& in) { return static_cast<double>(rootscan::vector_equal(in.a, in.a_copy)); },
        [](const Operands& in) {
            const double* a = in.a->elements;
            const double* b = in.a_copy->elements;
            for (std::uint64_t i = 0; i < in.a->size; ++i) {
                if (!(a[i] == b[i])) {
                    return 0.0;
                }
            }
            return 1.0;
        });
    register_reduction(
        run, "vector_distance",
        [](const Operands& in) { return rootscan::vector_distance(in.a, in.b, rootscan::l1_norm); },
        [](const Operands& in) { return difference_norm(in, [](double d) { return std::fabs(d); }); });
    register_reduction(
        run, "l1_distance", [](const Operands& in) { return rootscan::l1_distance(in.a, in.b); },
        [](const Operands& in) { return difference_norm(in, [](double d) { return std::fabs(d); }); });
    register_reduction(
        run, "l2_distance", [](const Operands& in) { return rootscan::l2_distance(in.a, in.b); },
        [](const Operands& in) { return std::sqrt(difference_norm(in, [](double d) { return d * d; })); });
    register_reduction(
        run, "linf_distance", [](const Operands& in) { return rootscan::linf_distance(in.a, in.b); },
        [](const Operands& in) {
            const double* a = in.a->elements;
            const double* b = in.b->elements;
            double* difference = new_array(in.a->size, [=](std::uint64_t i) { return a[i] - b[i]; });
            const double largest = largest_magnitude(in.a->size, difference);
            delete[] difference;
            return largest;
        });
}

// The text form at three sizes, each timed alone, and the largest against
// the middle one in the same passes: the time per element stays flat when
// ten times the elements cost at most 12 times as long.
constexpr double text_growth_limit = 12.0;

// The string form of 100,000 values against what a caller would write
// without it, a loop of snprintf("%f,") appending to a string, in the same
// passes; held to 0.35 of that loop.
constexpr double text_over_snprintf_limit = 0.35;

// Room for every value's widest text in these samples, "-0.dddddd,".
constexpr std::size_t room_per_value = 16;

using TextForm = void (*)(const vector*);

void format_into_room(const vector* v) {
    // Made once for the largest size; each pass starts from empty text.
    static std::vector<char> room(100'000 * room_per_value + 8);
    room[0] = '\0';
    rootscan::format_vector_into(v, room.data());
    benchmark::DoNotOptimize(room.data());
}

void format_into_string(const vector* v) {
    std::string text;
    rootscan::format_vector_into(v, text);
    benchmark::DoNotOptimize(text.data());
}

double seconds_of(TextForm form, const vector* v) {
    const auto start = std::chrono::steady_clock::now();
    form(v);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count();
}

void register_text_form(const RunLength& run) {
    const struct {
        const char* name;
        TextForm form;
    } forms[] = {{"char*", format_into_room}, {"std::string", format_into_string}};
    for (const auto& entry : forms) {
        const TextForm form = entry.form;
        const std::string base = std::string("format_vector_into(") + entry.name + ")/";
        for (std::uint64_t n : {1'000ull, 10'000ull, 100'000ull}) {
            benchmark::RegisterBenchmark((base + std::to_string(n)).c_str(), [=](benchmark::State& state) {
                const Inputs inputs(n);
                for (auto _ : state) {
                    form(&inputs.a[0]);
                }
                state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
            });
        }
        // Ten of the middle size against one of the largest, taking turns.
        auto* growth = benchmark::RegisterBenchmark((base + "100000:10000").c_str(), [form](benchmark::State& state) {
            const Inputs large(100'000);
            const Inputs middle(10'000);
            double large_seconds = 0;
            double middle_seconds = 0;
            for (auto _ : state) {
                large_seconds += seconds_of(form, &large.a[0]);
                for (int i = 0; i < 10; ++i) {
                    middle_seconds += seconds_of(form, &middle.a[0]);
                }
            }
            state.counters["ratio"] = 10 * large_seconds / middle_seconds;
        });
        run.apply(growth, 0.5, 5);
    }
}

void snprintf_into_string(const vector* v) {
    std::string text;
    char piece[rootscan::vector_value_text_bound + 1];
    for (std::uint64_t i = 0; i < v->size; ++i) {
        const int length = std::snprintf(piece, sizeof piece, "%f,", v->elements[i]);
        text.append(piece, static_cast<std::size_t>(length));
    }
    text += '\n';
    benchmark::DoNotOptimize(text.data());
}

void register_text_against_snprintf(const RunLength& run) {
    auto* against_snprintf =
        benchmark::RegisterBenchmark("format_vector_into(std::string)/100000:snprintf", [](benchmark::State& state) {
            const Inputs inputs(100'000);
            const turn_totals totals = take_turns(
                state, [&] { return seconds_of(format_into_string, &inputs.a[0]); },
                [&] { return seconds_of(snprintf_into_string, &inputs.a[0]); });
            state.counters["ratio"] = totals.own / totals.baseline;
        });
    run.apply(against_snprintf, 0.5, 5);
}

}  // namespace

int main(int argc, char** argv) {
    // The allocator keeps what it is given back: no block of a million
    // doubles is mapped afresh, and no heap top returned to the system, in
    // the middle of a timing, for an operation or its baseline.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    const LimitMode limits = take_limit_mode(argc, argv);
    const RunLength run = RunLength::from_command_line(argc, argv);
    register_vector_operations(run);
    register_text_form(run);
    register_text_against_snprintf(run);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 2;
    }
    RatioReporter reporter({{"format_vector_into(std::string)/100000:snprintf", text_over_snprintf_limit},
                            {"format_vector_into", text_growth_limit}},
                           ratio_limit);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.exit_status(limits);
}
