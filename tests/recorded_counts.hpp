#pragma once

// The guarded method's recorded evaluations (fixed_point_quadratic_bisection_method,
// no extra steps) at seven tolerances tol = T max(1, |root|): on each standard
// problem, and in total over the generated families. Counts are exact, the
// same on every machine and build; a count above its figure fails both the
// test suite and the bracketed benchmark. That catches a change that costs
// evaluations while staying within every bound (an interpolation step lost,
// a narrow test that stops later, points allowed next to an end). A change
// that lowers counts lowers these figures with it.

#include <rootscan/roots.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "problem_families.hpp"

namespace {

inline constexpr double recorded_tolerances[] = {1e-4, 1e-6, 1e-8, 1e-10, 1e-12, 1e-14, 3e-16};
inline constexpr int recorded_tolerance_count = std::size(recorded_tolerances);

// A problem's tol at T: relative to the root's magnitude, absolute below 1.
inline double tol_for(const problem& p, double t) {
    return t * std::fmax(1.0, std::fabs(p.root));
}

struct recorded_count {
    const char* id;
    std::uint64_t at[recorded_tolerance_count];
};

inline constexpr recorded_count recorded_standard_counts[] = {
    {"01", {7, 8, 8, 10, 10, 9, 9}},
    {"02.1", {8, 11, 10, 10, 11, 11, 11}},
    {"02.2", {9, 11, 9, 10, 12, 10, 10}},
    {"02.3", {8, 9, 23, 10, 10, 14, 13}},
    {"02.4", {13, 11, 9, 12, 13, 9, 10}},
    {"02.5", {9, 8, 13, 11, 10, 15, 15}},
    {"02.6", {8, 8, 10, 9, 9, 11, 11}},
    {"02.7", {7, 13, 9, 9, 14, 10, 10}},
    {"02.8", {7, 9, 9, 9, 10, 10, 10}},
    {"02.9", {13, 9, 9, 13, 10, 10, 10}},
    {"02.10", {9, 8, 8, 10, 9, 10, 10}},
    {"03.(-40,-1)", {12, 13, 14, 13, 13, 14, 15}},
    {"03.(-100,-2)", {12, 13, 16, 14, 14, 17, 17}},
    {"03.(-200,-3)", {13, 14, 18, 14, 16, 17, 19}},
    {"04.4", {10, 11, 13, 12, 12, 14, 18}},
    {"04.6", {11, 11, 13, 13, 12, 15, 14}},
    {"04.8", {13, 12, 13, 14, 14, 13, 15}},
    {"04.10", {14, 13, 13, 15, 14, 14, 14}},
    {"04.12", {16, 13, 14, 15, 14, 15, 15}},
    {"04b.4", {11, 11, 13, 13, 12, 13, 14}},
    {"04b.6", {11, 11, 13, 13, 12, 14, 14}},
    {"04b.8", {11, 11, 14, 13, 13, 14, 15}},
    {"04b.10", {11, 11, 15, 13, 13, 15, 17}},
    {"04b.12", {11, 12, 13, 13, 13, 16, 14}},
    {"05", {8, 9, 8, 10, 10, 9, 9}},
    {"06.1", {6, 9, 8, 8, 10, 9, 9}},
    {"06.2", {7, 10, 9, 9, 11, 10, 9}},
    {"06.3", {8, 11, 9, 9, 11, 10, 10}},
    {"06.4", {8, 12, 10, 10, 12, 10, 11}},
    {"06.5", {12, 12, 11, 12, 12, 11, 12}},
    {"06.20", {11, 12, 10, 13, 12, 12, 11}},
    {"06.40", {12, 13, 13, 13, 14, 13, 14}},
    {"06.60", {12, 12, 14, 14, 14, 15, 16}},
    {"06.80", {13, 13, 14, 14, 13, 14, 15}},
    {"06.100", {12, 15, 15, 13, 15, 15, 16}},
    {"07.5", {8, 11, 10, 10, 12, 11, 11}},
    {"07.10", {8, 11, 9, 10, 11, 10, 11}},
    {"07.20", {8, 10, 9, 9, 11, 10, 10}},
    {"08.2", {3, 3, 3, 3, 3, 3, 3}},
    {"08.5", {10, 10, 8, 11, 10, 9, 9}},
    {"08.10", {9, 15, 14, 11, 15, 14, 15}},
    {"08.15", {10, 15, 13, 11, 16, 13, 14}},
    {"08.20", {10, 15, 15, 12, 15, 14, 15}},
};

inline constexpr std::uint64_t recorded_generated_totals[recorded_tolerance_count] = {3536, 3885, 4075, 4136,
                                                                                      4325, 4430, 4561};

// The guarded method's evaluations on p at tol, the ends included.
inline std::uint64_t guarded_evaluations(const problem& p, double tol) {
    std::uint64_t calls = 0;
    const auto counted = [&p, &calls](double x) {
        ++calls;
        return p.f(x);
    };
    (void)rootscan::fixed_point_quadratic_bisection_method(counted, p.a, p.b, tol, 10000);
    return calls;
}

// Every count above its recorded figure, one line each ("standard problem
// 02.3 at T = 1e-08: 12 evaluations, recorded 11"); none when all hold.
inline std::vector<std::string> counts_over_their_figures() {
    std::vector<std::string> over;
    const auto check = [&over](const std::string& what, double t, std::uint64_t count, std::uint64_t figure) {
        if (count > figure) {
            char line[160];
            std::snprintf(line, sizeof line, "%s at T = %.0e: %llu evaluations, recorded %llu", what.c_str(), t,
                          static_cast<unsigned long long>(count), static_cast<unsigned long long>(figure));
            over.emplace_back(line);
        }
    };
    const std::vector<problem> standard = standard_problems([](const char*) { return true; });
    const std::vector<problem> generated = generated_problems();
    for (int k = 0; k < recorded_tolerance_count; ++k) {
        const double t = recorded_tolerances[k];
        for (const problem& p : standard) {
            const auto figure = std::find_if(std::begin(recorded_standard_counts), std::end(recorded_standard_counts),
                                             [&p](const recorded_count& r) { return p.id == r.id; });
            if (figure == std::end(recorded_standard_counts)) {
                over.push_back("standard problem " + p.id + " has no recorded figure");
                continue;
            }
            check("standard problem " + p.id, t, guarded_evaluations(p, tol_for(p, t)), figure->at[k]);
        }
        std::uint64_t total = 0;
        for (const problem& p : generated) {
            total += guarded_evaluations(p, tol_for(p, t));
        }
        check("the generated families in total", t, total, recorded_generated_totals[k]);
    }
    return over;
}

}  // namespace
