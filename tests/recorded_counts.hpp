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
#include <rootscan/solve.hpp>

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
    {"04b.8", {11, 11, 13, 13, 13, 14, 14}},
    {"04b.10", {11, 11, 15, 13, 13, 15, 17}},
    {"04b.12", {11, 12, 13, 13, 13, 16, 14}},
    {"05", {8, 9, 8, 10, 10, 9, 9}},
    {"06.1", {6, 9, 8, 8, 10, 9, 9}},
    {"06.2", {7, 10, 9, 9, 11, 10, 9}},
    {"06.3", {8, 11, 9, 9, 11, 10, 10}},
    {"06.4", {8, 12, 10, 10, 12, 10, 11}},
    {"06.5", {8, 11, 9, 10, 11, 10, 11}},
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

inline constexpr std::uint64_t recorded_generated_totals[recorded_tolerance_count] = {3529, 3882, 4067, 4130,
                                                                                      4321, 4424, 4554};

// The result layer's solvers that take their own paths past the guarded
// method's core: solve_newton (the problems' slopes, from the bracket and
// from its midpoint) and solve_from (from the midpoint, searching within
// the bracket), default options but tol {T max(1, |root|), 0}, on each
// standard problem. Their counts cover what the core's alone do not: the
// Newton steps and their hand-over to the bracket method (which may then
// have many extra steps, where the creep check acts), and the search.
struct recorded_method_counts {
    const char* id;
    std::uint64_t newton[recorded_tolerance_count];
    std::uint64_t newton_from_midpoint[recorded_tolerance_count];
    std::uint64_t from_midpoint[recorded_tolerance_count];
};

inline constexpr recorded_method_counts recorded_method_figures[] = {
    {"01", {6, 6, 6, 7, 7, 7, 7}, {6, 6, 6, 7, 7, 7, 7}, {7, 8, 8, 8, 9, 9, 9}},
    {"02.1", {9, 12, 11, 12, 12, 14, 14}, {5, 5, 6, 6, 6, 7, 7}, {7, 7, 8, 8, 9, 9, 9}},
    {"02.2", {12, 11, 11, 13, 16, 13, 14}, {3, 4, 4, 5, 5, 5, 5}, {6, 8, 8, 8, 9, 9, 9}},
    {"02.3", {9, 11, 24, 13, 12, 15, 14}, {5, 5, 6, 6, 6, 7, 7}, {7, 8, 8, 9, 9, 9, 9}},
    {"02.4", {10, 11, 12, 12, 15, 13, 13}, {4, 4, 5, 5, 5, 6, 6}, {7, 8, 8, 9, 9, 9, 10}},
    {"02.5", {12, 11, 11, 12, 12, 12, 13}, {4, 4, 4, 5, 5, 5, 5}, {7, 7, 8, 8, 9, 9, 9}},
    {"02.6", {10, 11, 12, 15, 13, 13, 13}, {4, 4, 4, 5, 5, 5, 5}, {9, 9, 10, 11, 10, 11, 12}},
    {"02.7", {11, 11, 17, 14, 15, 16, 17}, {3, 4, 4, 5, 5, 5, 6}, {8, 8, 9, 10, 11, 10, 11}},
    {"02.8", {10, 11, 12, 13, 16, 15, 15}, {3, 4, 4, 4, 5, 5, 5}, {6, 7, 8, 8, 8, 9, 9}},
    {"02.9", {9, 13, 11, 14, 13, 14, 14}, {3, 4, 4, 4, 5, 5, 5}, {6, 7, 8, 8, 8, 9, 9}},
    {"02.10", {11, 12, 15, 13, 12, 14, 14}, {3, 4, 4, 4, 5, 5, 5}, {6, 7, 7, 8, 8, 9, 9}},
    {"03.(-40,-1)", {12, 13, 14, 14, 14, 15, 15}, {12, 12, 13, 13, 14, 14, 14}, {18, 18, 20, 20, 19, 21, 21}},
    {"03.(-100,-2)", {14, 15, 15, 15, 16, 16, 16}, {14, 15, 16, 15, 16, 16, 17}, {18, 19, 20, 20, 20, 21, 21}},
    {"03.(-200,-3)", {14, 15, 15, 16, 16, 16, 16}, {14, 15, 16, 16, 17, 17, 17}, {19, 20, 20, 21, 21, 21, 21}},
    {"04.4", {11, 11, 14, 12, 12, 15, 16}, {9, 9, 10, 10, 10, 10, 11}, {11, 11, 12, 12, 13, 13, 13}},
    {"04.6", {13, 12, 15, 14, 13, 15, 16}, {11, 12, 13, 13, 13, 14, 14}, {10, 11, 12, 12, 12, 12, 13}},
    {"04.8", {14, 14, 14, 16, 14, 19, 19}, {11, 12, 12, 13, 13, 13, 14}, {12, 13, 13, 13, 14, 14, 14}},
    {"04.10", {14, 15, 20, 16, 15, 24, 21}, {12, 12, 13, 14, 14, 14, 14}, {11, 12, 13, 13, 14, 14, 14}},
    {"04.12", {16, 15, 18, 16, 16, 19, 20}, {12, 13, 14, 14, 14, 15, 15}, {13, 13, 14, 15, 15, 15, 15}},
    {"04b.4", {13, 12, 10, 11, 12, 13, 15}, {10, 11, 12, 12, 12, 13, 13}, {10, 11, 11, 12, 12, 12, 13}},
    {"04b.6", {14, 13, 17, 17, 14, 17, 18}, {10, 11, 12, 12, 13, 13, 13}, {10, 11, 11, 12, 12, 12, 12}},
    {"04b.8", {14, 16, 16, 14, 16, 18, 19}, {11, 12, 13, 13, 13, 14, 14}, {12, 12, 13, 13, 14, 14, 14}},
    {"04b.10", {14, 14, 15, 15, 18, 19, 19}, {12, 13, 13, 14, 14, 14, 14}, {12, 13, 14, 14, 14, 15, 15}},
    {"04b.12", {16, 15, 15, 16, 16, 20, 20}, {11, 12, 13, 13, 13, 14, 14}, {12, 13, 13, 14, 14, 14, 15}},
    {"05", {7, 7, 7, 8, 9, 8, 8}, {4, 5, 5, 5, 5, 6, 6}, {6, 7, 7, 8, 8, 8, 8}},
    {"06.1", {5, 5, 6, 6, 6, 6, 6}, {4, 4, 4, 4, 4, 4, 4}, {6, 6, 7, 7, 7, 7, 7}},
    {"06.2", {8, 7, 7, 9, 8, 14, 8}, {4, 5, 5, 5, 5, 6, 6}, {7, 7, 8, 8, 8, 9, 9}},
    {"06.3", {11, 13, 8, 12, 10, 8, 9}, {5, 6, 6, 6, 6, 6, 7}, {7, 8, 9, 9, 9, 10, 10}},
    {"06.4", {6, 8, 8, 7, 9, 10, 13}, {6, 6, 7, 7, 7, 7, 7}, {8, 9, 9, 10, 10, 10, 11}},
    {"06.5", {6, 9, 9, 7, 8, 14, 9}, {6, 7, 7, 7, 7, 7, 7}, {8, 9, 9, 10, 10, 10, 10}},
    {"06.20", {9, 11, 8, 8, 10, 8, 8}, {8, 9, 10, 10, 10, 10, 10}, {10, 12, 11, 12, 13, 12, 12}},
    {"06.40", {7, 10, 8, 8, 14, 9, 9}, {8, 9, 10, 10, 10, 10, 10}, {10, 13, 13, 12, 14, 14, 14}},
    {"06.60", {7, 11, 8, 8, 13, 9, 9}, {8, 10, 10, 11, 11, 11, 11}, {10, 13, 13, 12, 14, 14, 15}},
    {"06.80", {6, 12, 8, 8, 10, 9, 9}, {5, 6, 6, 6, 7, 7, 7}, {13, 14, 15, 15, 15, 16, 16}},
    {"06.100", {6, 14, 8, 8, 11, 9, 9}, {5, 6, 6, 6, 7, 7, 7}, {14, 15, 15, 16, 16, 17, 17}},
    {"07.5", {5, 6, 6, 7, 7, 7, 7}, {5, 5, 6, 6, 6, 6, 7}, {8, 9, 10, 10, 10, 11, 11}},
    {"07.10", {5, 6, 6, 6, 7, 7, 7}, {4, 5, 5, 6, 6, 6, 6}, {10, 11, 11, 11, 11, 11, 11}},
    {"07.20", {4, 6, 6, 6, 7, 7, 7}, {4, 5, 5, 6, 6, 6, 6}, {10, 10, 11, 11, 11, 12, 12}},
    {"08.2", {4, 4, 4, 4, 4, 4, 4}, {1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1}},
    {"08.5", {8, 9, 9, 10, 10, 10, 10}, {4, 5, 5, 5, 6, 6, 6}, {6, 7, 8, 8, 8, 9, 9}},
    {"08.10", {9, 9, 10, 10, 11, 11, 11}, {5, 6, 6, 7, 7, 7, 7}, {7, 8, 8, 9, 9, 9, 9}},
    {"08.15", {9, 10, 10, 11, 12, 11, 11}, {5, 6, 6, 6, 7, 7, 7}, {8, 9, 9, 10, 10, 10, 10}},
    {"08.20", {9, 13, 11, 10, 12, 11, 12}, {6, 6, 7, 7, 7, 10, 10}, {8, 9, 10, 10, 11, 11, 11}},
};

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

// The evaluations of solve_newton (without and with a guess) and of
// solve_from on standard problem i at tol.
inline void method_evaluations(std::size_t i, double tol, std::uint64_t (&out)[3]) {
    const bracketed_problem& p = bracketed_problems[i];
    rootscan::solve_options options;
    options.tol = {tol, 0};
    options.max_evaluations = 10000;
    const auto value_and_slope = [&p, slope = problem_slopes[i].slope](double x) {
        return rootscan::value_slope{p.f(x), slope(x)};
    };
    const double midpoint = 0.5 * p.a + 0.5 * p.b;
    out[0] = rootscan::solve_newton(value_and_slope, p.a, p.b, options).evaluations;
    out[1] = rootscan::solve_newton(value_and_slope, p.a, p.b, midpoint, options).evaluations;
    rootscan::search_options within;
    within.lo = p.a;
    within.hi = p.b;
    out[2] = rootscan::solve_from(p.f, midpoint, options, within).evaluations;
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
        for (std::size_t i = 0; i < std::size(bracketed_problems); ++i) {
            const bracketed_problem& p = bracketed_problems[i];
            const auto figure =
                std::find_if(std::begin(recorded_method_figures), std::end(recorded_method_figures),
                             [&p](const recorded_method_counts& r) { return std::string(p.id) == r.id; });
            if (figure == std::end(recorded_method_figures)) {
                over.push_back(std::string("standard problem ") + p.id + " has no recorded solve_newton figure");
                continue;
            }
            std::uint64_t counts[3] = {};
            method_evaluations(i, t * std::fmax(1.0, std::fabs(p.root)), counts);
            const std::string id = std::string(" on standard problem ") + p.id;
            check("solve_newton" + id, t, counts[0], figure->newton[k]);
            check("solve_newton from the midpoint" + id, t, counts[1], figure->newton_from_midpoint[k]);
            check("solve_from the midpoint" + id, t, counts[2], figure->from_midpoint[k]);
        }
    }
    return over;
}

}  // namespace
