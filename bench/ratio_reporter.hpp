#pragma once

// Prints, after the usual table, each benchmark's counter "ratio" (a time
// over the time of what it is compared with, measured in the same passes)
// against its limit: the default limit, or the one of the first listed
// prefix that its name starts with.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Benchmarks whose names start with `prefix` are held to `limit`.
    struct Limit {
        std::string prefix;
        double limit;
    };

    RatioReporter(std::vector<Limit> limits, double default_limit)
        : limits_(std::move(limits)), default_limit_(default_limit) {}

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
            std::printf("%-44s %7.3f %7.2f%s\n", name.c_str(), ratio, limit, ratio <= limit ? "" : "  OVER");
        }
    }

private:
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
