#pragma once

// What the tests share: an objective that records its calls, a vector's
// values, bisection's exact count as the solvers themselves compute it, and
// the result layer's options for a budget or a tolerance.

#include <rootscan/solve.hpp>
#include <rootscan/vector.hpp>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "bracket_rules.hpp"
#include "exact_rules.hpp"

namespace {

// Every call that one or more counted functions received, in order: the
// points, and which function each went to (f, the map g, the derivative d).
struct call_log {
    std::vector<double> points;
    std::string names;

    [[nodiscard]] std::size_t calls() const { return points.size(); }
};

// Wraps any callable of one double, logging each call under its name.
// Several counted functions may share a log, which then shows how their
// calls interleave; a counted function without a log of its own keeps one.
template <class F>
class counted {
public:
    explicit counted(F f, char name = 'f') : f_(std::move(f)), log_(&own_log_), name_(name) {}
    counted(F f, call_log& log, char name = 'f') : f_(std::move(f)), log_(&log), name_(name) {}
    counted(const counted&) = delete;
    counted& operator=(const counted&) = delete;

    // Whatever f returns: a value, or a value and a slope.
    decltype(auto) operator()(double x) {
        log_->points.push_back(x);
        log_->names += name_;
        return f_(x);
    }

    [[nodiscard]] const call_log& log() const { return *log_; }
    [[nodiscard]] std::size_t calls() const { return log_->calls(); }
    [[nodiscard]] const std::vector<double>& points() const { return log_->points; }

private:
    F f_;
    call_log own_log_;
    call_log* log_;
    char name_;
};

// The values of a vector, for comparison; EXPECT_EQ on std::vector<double>
// compares with ==, so -0.0 and 0.0 compare equal there.
[[maybe_unused]] std::vector<double> values_of(const rootscan::vector* v) {
    return {v->elements, v->elements + v->size};
}

[[maybe_unused]] std::vector<double> values_of(const rootscan::vector_ptr& v) {
    return values_of(v.get());
}

// Bisection's evaluations to a width of 2 tol: the two ends, then a midpoint
// per halving of the count as the headers state it.
[[maybe_unused]] std::uint64_t bisection_evaluations(double a, double b, double tol) {
    return exact::bisection_count(a, b, tol) + 2;
}

// A table's expected evaluations where the method's path decides them.
constexpr std::uint64_t any_count = std::numeric_limits<std::uint64_t>::max();

inline rootscan::solve_options with_budget(std::uint64_t max_evaluations) {
    rootscan::solve_options options;
    options.max_evaluations = max_evaluations;
    return options;
}

inline rootscan::solve_options with_tolerance(double absolute, double relative) {
    rootscan::solve_options options;
    options.tol = {absolute, relative};
    return options;
}

}  // namespace
