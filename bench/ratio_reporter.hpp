#pragma once

// Prints, after the usual table, the ratio of each benchmark to its partner
// in the same run: "op/..." against "baseline/..." of the same name, and
// the largest size of each family against its middle one.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Pairs whose ratio is printed: {numerator, denominator, limit}.
    struct Pair {
        std::string numerator;
        std::string denominator;
        double limit;
    };

    explicit RatioReporter(std::vector<Pair> pairs) : pairs_(std::move(pairs)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // A single run stands for itself; repeated runs by their median.
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if ((single || median) && !run.error_occurred) {
                times_[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-44s %-32s %7s %7s\n", "benchmark", "against", "ratio", "limit");
        for (const Pair& pair : pairs_) {
            const double numerator = time_of(pair.numerator);
            const double denominator = time_of(pair.denominator);
            if (numerator <= 0 || denominator <= 0) {
                continue;  // filtered out of this run
            }
            const double ratio = numerator / denominator;
            std::printf("%-44s %-32s %7.3f %7.2f%s\n", pair.numerator.c_str(), pair.denominator.c_str(), ratio,
                        pair.limit, ratio <= pair.limit ? "" : "  OVER");
        }
    }

private:
    double time_of(const std::string& name) const {
        const auto found = times_.find(name);
        return found == times_.end() ? 0 : found->second;
    }

    std::vector<Pair> pairs_;
    std::map<std::string, double> times_;
};
