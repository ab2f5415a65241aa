// Every solver on fuzzer-chosen objectives (cubics, jumps, poles, lines of
// tiny or huge slope, zero plateaus), ends, tolerances (0, subnormal, huge)
// and budgets, each called only where its contract holds, each checked
// against what it promises: the scan's bracket lies on the scan's grid with
// finite ordered ends that change sign; bisection's final interval still
// changes sign and mid is its midpoint; the quadratic method ends within tol
// of a sign change in no more evaluations than bisection would take.

#include <rootscan/roots.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "bracket_rules.hpp"
#include "exact_rules.hpp"
#include "fuzz_support.hpp"

namespace {

using fuzz::require;
using fuzz::same_value;
using rootscan::vector;

constexpr double infinity = std::numeric_limits<double>::infinity();

// The objective of one case: a family and its four parameters.
struct problem {
    enum class family { cubic, jump, pole, line, plateau };
    family kind;
    double p[4];

    [[nodiscard]] double operator()(double x) const {
        switch (kind) {
            case family::cubic:
                return ((p[3] * x + p[2]) * x + p[1]) * x + p[0];
            case family::jump:  // a step from p[1] to p[2] at p[0], no root
                return x < p[0] ? p[1] : p[2];
            case family::pole:  // a change of sign through infinity at p[0]
                return p[1] / (x - p[0]);
            case family::line:  // a slope tiny enough to underflow a product, or huge
                return p[1] * (x - p[0]);
            case family::plateau:  // p[1], then zeros from p[0] to p[3], then p[2]
                return x < p[0] ? p[1] : (x <= p[3] ? 0.0 : p[2]);
        }
        return 0.0;
    }

    // Whether f is a number at every finite x: with finite parameters no
    // cubic adds infinities of both signs, and a pole or line of nonzero
    // slope never forms 0 / 0 or 0 * infinity. Bisection stops on its own
    // check where f is not a number inside the bracket, so only these
    // objectives reach the solvers built on it.
    [[nodiscard]] bool always_a_number() const {
        for (double parameter : p) {
            if (!std::isfinite(parameter)) {
                return false;
            }
        }
        return !((kind == family::pole || kind == family::line) && p[1] == 0);
    }

    // The cubic's slope, for Newton's method; any value serves the others.
    [[nodiscard]] double slope(double x) const { return (3 * p[3] * x + 2 * p[2]) * x + p[1]; }

    // Where the cubic's slope is zero (NaN where there is no such point):
    // two roots closer than any sampling lie on both sides of one of them.
    [[nodiscard]] std::pair<double, double> turning_points() const {
        const double a = 3 * p[3];
        const double b = 2 * p[2];
        const double c = p[1];
        if (kind != family::cubic) {
            return {NAN, NAN};
        }
        if (a == 0) {
            return {b == 0 ? NAN : -c / b, NAN};
        }
        const double root_of_discriminant = std::sqrt(b * b - 4 * a * c);
        return {(-b - root_of_discriminant) / (2 * a), (-b + root_of_discriminant) / (2 * a)};
    }
};

using rootscan::bisection_count;
using rootscan::midpoint;
using rootscan::opposite_signs;

// Whether f changes sign in [lo, hi], as far as evenly spread points from lo
// through x to hi can tell: an exact zero, a value that is not a number
// (whose sign means nothing) or two neighbours of opposite signs.
bool changes_sign_near(const problem& f, double lo, double x, double hi) {
    // Two roots of a cubic between two samples hold a turning point between
    // them, where f has the other sign: against f(lo), which every sample
    // shares when no neighbours differ, it shows the change.
    const auto [first_turn, second_turn] = f.turning_points();
    for (const double turn : {first_turn, second_turn}) {
        if (lo < turn && turn < hi && (f(turn) == 0 || opposite_signs(f(lo), f(turn)))) {
            return true;
        }
    }
    constexpr int points_per_side = 128;
    double previous = f(lo);
    const auto shows_change = [&previous, &f](double point) {
        const double value = f(point);
        const bool change = value == 0 || std::isnan(value) || std::isnan(previous) || opposite_signs(previous, value);
        previous = value;
        return change;
    };
    if (shows_change(lo)) {
        return true;
    }
    for (const auto& [from, to] : {std::pair{lo, x}, std::pair{x, hi}}) {
        // Halves of the width, so that a wide side does not overflow.
        const double half_width = 0.5 * to - 0.5 * from;
        for (int k = 1; k <= points_per_side; ++k) {
            const double point =
                k == points_per_side ? to : std::fmin(to, from + half_width * (2.0 * k / points_per_side));
            if (shows_change(point)) {
                return true;
            }
        }
    }
    return false;
}

// x is an exact zero of f, or lies within reach of a sign change inside
// [a, b]; a few units in the last place of x are added to the reach, for a
// midpoint that rounds.
bool within_reach_of_sign_change(const problem& f, double x, double reach, double a, double b) {
    if (f(x) == 0) {
        return true;
    }
    const double ulp = std::nextafter(std::fabs(x), infinity) - std::fabs(x);
    const double widened = reach + 4 * ulp;
    return changes_sign_near(f, std::fmax(a, x - widened), x, std::fmin(b, x + widened));
}

// The grid of the scan, x0 and each point after it the last plus step; the
// bracket is a stride [g_k, g_k+1] or the two strides around g_k, its lower
// end either the grid's g_k-1 or g_k - step.
bool on_the_scan_grid(double lo, double hi, double x0, double step, std::uint64_t budget) {
    double before = x0 - step;
    double x = x0;
    for (std::uint64_t k = 0; k <= budget; ++k) {
        const double next = x + step;
        if (hi == next && (lo == x || lo == before || lo == x - step)) {
            return true;
        }
        before = x;
        x = next;
    }
    return false;
}

// Whether the scan's grid, from a stride before x0 to one past the budget,
// stays among the finite doubles.
bool grid_stays_finite(double x0, double step, std::uint64_t budget) {
    double x = x0;
    for (std::uint64_t k = 0; k <= budget + 1; ++k) {
        x = x + step;
    }
    return std::isfinite(x0 - step) && std::isfinite(x);
}

void check_scan(const problem& f, double x0, double step, std::uint64_t budget) {
    vector* bracket = rootscan::find_ivt_range(f, x0, step, budget);
    if (bracket == nullptr) {
        return;
    }
    require(bracket->size == 2, "a bracket has two ends");
    const double lo = bracket->elements[0];
    const double hi = bracket->elements[1];
    rootscan::free_vector(bracket);
    require(lo <= hi, "a bracket's ends are ordered");
    // A grid that overflows has an infinite point, which can end a bracket:
    // finite ends are asked of the scans whose grid is finite throughout.
    if (grid_stays_finite(x0, step, budget)) {
        require(std::isfinite(lo) && std::isfinite(hi), "a bracket's ends are finite");
    }
    require(on_the_scan_grid(lo, hi, x0, step, budget), "a bracket lies on the scan's grid");
    const double f_lo = f(lo);
    const double f_hi = f(hi);
    require(opposite_signs(f_lo, f_hi) || std::isnan(f_lo * f_hi), "a bracket's ends show a sign change");
}

void check_bisection(const problem& f, double a, double b, double tol, std::uint64_t budget) {
    vector* halved = rootscan::bisect_find_root(f, a, b, tol, budget);
    require(halved->size == 3, "bisection gives [a, b, mid]");
    const double lo = halved->elements[0];
    const double hi = halved->elements[1];
    const double mid = halved->elements[2];
    rootscan::free_vector(halved);
    require(a <= lo && lo <= mid && mid <= hi && hi <= b, "bisection's values are ordered inside the bracket");
    if (lo == hi && f(mid) == 0) {
        require(mid == lo, "an exact zero is [mid, mid, mid]");
        return;
    }
    require(opposite_signs(f(lo), f(hi)), "bisection's final interval changes sign");
    require(same_value(mid, midpoint(lo, hi)), "bisection's mid is the midpoint of its interval");
    // No interval of doubles needs more halvings than this to stop changing.
    if (budget >= 2100) {
        require(tol > hi - lo || mid == lo || mid == hi, "an ample budget ends below tol or at adjacent doubles");
    }
}

void check_quadratic(const problem& f, double a, double b, double tol, std::uint64_t budget) {
    std::uint64_t calls = 0;
    bool saw_nan = false;
    const auto counted = [&calls, &saw_nan, &f](double x) {
        ++calls;
        const double value = f(x);
        saw_nan |= std::isnan(value);
        return value;
    };
    const double x = rootscan::fixed_point_quadratic_bisection_method(counted, a, b, tol, budget);
    // A value of f that is not a number may end the search with one.
    require((a <= x && x <= b) || (std::isnan(x) && saw_nan), "the quadratic method stays inside its bracket");
    if (tol == 0) {
        require(calls <= budget + 2, "the quadratic method keeps to its budget");
        return;
    }
    const std::uint64_t halvings = exact::bisection_count(a, b, tol);
    // One more where rounding may cost a step, as the header states it: the
    // spacing at the final bracket's magnitude, which lies within 2 tol of
    // the answer and no further out than the largest double (NaN: none
    // known, the larger end's).
    const double near = std::isnan(x) ? std::fmax(std::fabs(a), std::fabs(b))
                                      : std::fmin(std::fabs(x) + 2 * tol, std::numeric_limits<double>::max());
    const bool rounding = exact::rounding_allowed(a, b, tol, near);
    const std::uint64_t allowed = halvings + (rounding ? 1 : 0);
    require(calls <= (budget < allowed ? budget : allowed) + 2,
            "the quadratic method takes no more evaluations than bisection");
    if (budget >= allowed && !std::isnan(x)) {
        // The final bracket is at most 2 tol wide exactly, its midpoint
        // rounded.
        const double reach = tol * (1 + 1e-12);
        require(within_reach_of_sign_change(f, x, reach, a, b),
                "the quadratic method ends within tol of a sign change");
    }
}

void check_error_bounded_bisection(const problem& f, double a, double b, double eps) {
    const double x = rootscan::bisect_find_root_with_error_assumption(f, a, b, eps);
    require(a <= x && x <= b, "the error-bounded bisection stays inside its bracket");
    require(within_reach_of_sign_change(f, x, eps, a, b), "the error-bounded bisection ends within eps of a change");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    problem f{static_cast<problem::family>(input.ConsumeIntegralInRange<int>(0, 4)), {}};
    for (double& parameter : f.p) {
        // A cubic's coefficients have 16 significant bits at a moderate
        // exponent: its sign changes are then its roots, which lie apart,
        // and the check of a point near one can see it. (With a coefficient
        // such as the largest double, overflow leaves a change only in a
        // sliver no sampling finds.) Its values still overflow at huge x.
        parameter = f.kind == problem::family::cubic ? fuzz::draw_scaled(input, -40, 40) : fuzz::draw_double(input);
    }
    double a = fuzz::draw_double(input);
    double b = fuzz::draw_double(input);
    if (a > b) {
        const double t = a;
        a = b;
        b = t;
    }
    const double tol = input.ConsumeBool() ? 0.0 : fuzz::draw_double(input);
    const double step = fuzz::draw_double(input);
    // Budgets reach past the 2100 halvings after which no interval changes.
    const auto budget = input.ConsumeIntegralInRange<std::uint64_t>(0, 2200);

    if (std::isfinite(a) && step > 0 && std::isfinite(step)) {
        check_scan(f, a, step, budget % 1000);
    }
    if (std::isfinite(a) && std::isfinite(b)) {
        const std::uint64_t open_budget = budget % 64;
        (void)rootscan::fixed_point_secant_method(f, a, b, tol, open_budget);
        (void)rootscan::fixed_point_iteration_method(
            f, [&f](double x) { return f(x) + x; }, a, tol, open_budget);
        (void)rootscan::fixed_point_newton_method(
            f, [&f](double x) { return f.slope(x); }, a, tol, open_budget);

        const double f_a = f(a);
        const double f_b = f(b);
        if (opposite_signs(f_a, f_b) && f.always_a_number()) {
            check_bisection(f, a, b, tol, budget);
            // The guarded secant stops at a residual of at most tol: with tol
            // below 0 an exact zero does not stop it, and its next halving
            // has no sign change left.
            if (tol >= 0) {
                const double x = rootscan::fixed_point_secant_bisection_method(f, a, b, tol, budget % 256);
                // A secant point that is not a number is accepted, as its header says.
                require((a <= x && x <= b) || std::isnan(x), "the guarded secant stays inside its bracket");
            }
            if (tol > 0) {
                check_error_bounded_bisection(f, a, b, tol);
            }
        }
        // The quadratic method also takes an end that is an exact zero.
        if (tol >= 0 &&
            (opposite_signs(f_a, f_b) || (f_a == 0 && !std::isnan(f_b)) || (f_b == 0 && !std::isnan(f_a)))) {
            check_quadratic(f, a, b, tol, budget);
        }
    }
    return 0;
}
