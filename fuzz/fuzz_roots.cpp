// Every solver on fuzzer-chosen cubics, brackets, tolerances and budgets,
// through each solver whose preconditions hold, with the checks that always
// hold. Coefficients and ends are small multiples of powers of two, so that
// no value of the cubic overflows; budgets are bounded, so nothing hangs.

#include <rootscan/roots.hpp>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz_input.hpp"

namespace {

using rootscan::vector;

// The cubic of the current case: real_fn carries no context.
double coefficients[4];

double cubic(double x) {
    return ((coefficients[3] * x + coefficients[2]) * x + coefficients[1]) * x + coefficients[0];
}

double cubic_slope(double x) {
    return (3 * coefficients[3] * x + 2 * coefficients[2]) * x + coefficients[1];
}

double cubic_plus_x(double x) {
    return cubic(x) + x;
}

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

bool shows_sign_change(double lo, double hi) {
    const double product = cubic(lo) * cubic(hi);
    return product < 0 || std::isnan(product);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    for (double& c : coefficients) {
        c = input.take<std::int8_t>() / 16.0;
    }
    double a = input.take<std::int16_t>() / 64.0;
    double b = input.take<std::int16_t>() / 64.0;
    if (a > b) {
        const double t = a;
        a = b;
        b = t;
    }
    const double tol = std::ldexp(1.0, -(input.take<std::uint8_t>() % 60));
    const std::uint64_t budget = input.take<std::uint8_t>();
    const double step = (1 + input.take<std::uint8_t>()) / 32.0;

    vector* bracket = rootscan::find_ivt_range(cubic, a, step, budget);
    if (bracket != nullptr) {
        require(bracket->size == 2 && bracket->elements[0] <= bracket->elements[1], "a bracket is ordered");
        require(shows_sign_change(bracket->elements[0], bracket->elements[1]), "a bracket shows a sign change");
        rootscan::free_vector(bracket);
    }

    (void)rootscan::fixed_point_secant_method(cubic, a, b, tol, budget);
    (void)rootscan::fixed_point_iteration_method(cubic, cubic_plus_x, a, tol, budget);
    (void)rootscan::fixed_point_newton_method(cubic, cubic_slope, a, tol, budget);

    if (cubic(a) * cubic(b) < 0) {
        vector* halved = rootscan::bisect_find_root(cubic, a, b, tol, budget);
        const double lo = halved->elements[0], hi = halved->elements[1], mid = halved->elements[2];
        require(halved->size == 3 && a <= lo && lo <= mid && mid <= hi && hi <= b,
                "bisection's values are ordered inside the bracket");
        rootscan::free_vector(halved);

        const double x = rootscan::fixed_point_secant_bisection_method(cubic, a, b, tol, budget);
        require(a <= x && x <= b, "the guarded secant stays inside its bracket");

        const double estimate = rootscan::bisect_find_root_with_error_assumption(cubic, a, b, tol);
        require(a <= estimate && estimate <= b, "the error-bounded bisection stays inside its bracket");
    }

    const double f_a = cubic(a);
    const double f_b = cubic(b);
    if ((f_a < 0 && f_b > 0) || (f_a > 0 && f_b < 0)) {
        const double x = rootscan::fixed_point_quadratic_bisection_method(cubic, a, b, tol, budget);
        require(a <= x && x <= b, "the quadratic method stays inside its bracket");
    }
    return 0;
}
