#pragma once

// Prints, after the usual table, each benchmark's counter "ratio" (a time
// over the time of what it is compared with, measured in the same passes)
// against its limit: the default limit, or the one of the first listed
// prefix that its name starts with. A program that holds its limits exits
// with status 1 when one is over (see take_limit_mode).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

// The seconds of what a benchmark times and of what it is compared with,
// summed over its iterations.
struct turn_totals {
    double own = 0;
    double baseline = 0;
};

// Times `own` and `baseline` (each a callable that runs one pass and returns
// its seconds) in the same passes, taking turns at going first, so that a
// change of the machine's speed, the allocator's state and the caches falls
// on both alike. Each iteration's manual time is own's pass, which counts
// where the benchmark uses manual time.
template <class Own, class Baseline>
turn_totals take_turns(benchmark::State& state, Own&& own, Baseline&& baseline) {
    turn_totals totals;
    bool own_first = true;
    for (auto _ : state) {
        double pass = 0;
        if (own_first) {
            pass = own();
            totals.baseline += baseline();
        } else {
            totals.baseline += baseline();
            pass = own();
        }
        totals.own += pass;
        own_first = !own_first;
        state.SetIterationTime(pass);
    }
    return totals;
}

// `enforce`: a ratio over its limit fails the run (exit status 1).
// `report`: the same table, and the exit status left alone, for a machine
// too busy for its timings to be trusted.
enum class LimitMode { enforce, report };

// Takes --limits=enforce or --limits=report out of the arguments, before
// benchmark::Initialize reads them; enforce when neither is given. Any
// other value ends the program with status 2.
inline LimitMode take_limit_mode(int& argc, char** argv) {
    constexpr const char* flag = "--limits=";
    LimitMode mode = LimitMode::enforce;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], flag, std::strlen(flag)) != 0) {
            argv[kept++] = argv[i];
            continue;
        }
        const char* value = argv[i] + std::strlen(flag);
        if (std::strcmp(value, "enforce") == 0) {
            mode = LimitMode::enforce;
        } else if (std::strcmp(value, "report") == 0) {
            mode = LimitMode::report;
        } else {
            std::fprintf(stderr, "%s: --limits is enforce or report, not \"%s\"\n", argv[0], value);
            std::exit(2);
        }
    }
    argc = kept;
    argv[argc] = nullptr;
    return mode;
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Benchmarks whose names start with `prefix` are held to `limit`.
    struct Limit {
        std::string prefix;
        double limit;
    };

    // Colour only on a terminal: a file or a pipe gets plain text.
    RatioReporter(std::vector<Limit> limits, double default_limit)
        : ConsoleReporter(isatty(STDOUT_FILENO) != 0 ? OO_Defaults : OO_Tabular),
          limits_(std::move(limits)),
          default_limit_(default_limit) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // A single run stands for itself; repeated runs by their median.
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const auto ratio = run.counters.find("ratio");
            if ((single || median) && !run.error_occurred && ratio != run.counters.end()) {
                ratios_.emplace_back(run.run_name.function_name, ratio->second.value);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-44s %7s %7s\n", "ratio", "value", "limit");
        for (const auto& [name, ratio] : ratios_) {
            const double limit = limit_of(name);
            std::printf("%-44s %7.3f %7.2f%s\n", name.c_str(), ratio, limit, within(ratio, limit) ? "" : "  OVER");
        }
        std::fflush(stdout);
    }

    // The ratio of the benchmark named `name`, NaN where it did not run.
    [[nodiscard]] double ratio(const std::string& name) const {
        for (const auto& [run_name, value] : ratios_) {
            if (run_name == name) {
                return value;
            }
        }
        return std::numeric_limits<double>::quiet_NaN();
    }

    // How many ratios were over their limits (a ratio that is not a
    // number counts as over).
    [[nodiscard]] int over_limit() const {
        int over = 0;
        for (const auto& [name, ratio] : ratios_) {
            over += within(ratio, limit_of(name)) ? 0 : 1;
        }
        return over;
    }

    // The program's exit status under `mode`, with a line saying why when
    // it is not 0.
    [[nodiscard]] int exit_status(LimitMode mode) const {
        const int over = over_limit();
        if (over == 0) {
            return 0;
        }
        if (mode == LimitMode::report) {
            std::printf("%d ratio(s) over the limit (reported only: --limits=report)\n", over);
            return 0;
        }
        std::printf("%d ratio(s) over the limit\n", over);
        return 1;
    }

private:
    static bool within(double ratio, double limit) { return ratio <= limit; }

    [[nodiscard]] double limit_of(const std::string& name) const {
        for (const Limit& limit : limits_) {
            if (name.rfind(limit.prefix, 0) == 0) {
                return limit.limit;
            }
        }
        return default_limit_;
    }

    std::vector<Limit> limits_;
    double default_limit_;
    std::vector<std::pair<std::string, double>> ratios_;
};
