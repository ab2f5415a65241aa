// Contract checks stay on in every build type, NDEBUG or not.
#undef NDEBUG
#include <cassert>

#include <rootscan/roots.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

#include "bracket_rules.hpp"
#include "guarded_quadratic.hpp"

namespace rootscan {
namespace {

// ln 2, the double nearest to it.
constexpr double ln2 = 0.6931471805599453;

// Two values show a sign change when their product is negative; a product
// that is not a number is taken as a change too, so a scan stops on it.
bool shows_sign_change(double f_x, double f_y) {
    const double product = sign_of_product(f_x, f_y);
    return product < 0 || std::isnan(product);
}

// The error-bounded bisection's halving count, by its published formula:
// the difference of the natural logarithms divided by -ln 2, rounded up; 0
// when the width is already eps or less. Callers rely on this formula's
// figure, which can exceed bisection_count's exact one by a halving where
// the logarithms round up past an integer.
std::uint64_t halving_count(double a, double b, double eps) {
    double log_width = std::log(b - a);
    if (std::isinf(log_width) && log_width > 0) {
        // b - a overflows: measure the width by its halves.
        log_width = std::log(0.5 * b - 0.5 * a) + ln2;
    }
    const double count = std::ceil((std::log(eps) - log_width) / -ln2);
    if (!(count > 0)) {
        return 0;
    }
    if (!(count < static_cast<double>(max_halvings))) {
        return max_halvings;
    }
    return static_cast<std::uint64_t>(count);
}

}  // namespace

vector* find_ivt_range(objective f, double x0, double step, std::uint64_t max_iter) {
    assert(f != nullptr);
    assert(std::isfinite(x0) && std::isfinite(step));
    assert(step > 0);
    // Walk the strides [x, x + step], x accumulated by repeated addition.
    // The stride before is kept by its start (not a number until there is
    // one) and whether f kept one sign across it, with no zero.
    double x = x0;
    double before = std::numeric_limits<double>::quiet_NaN();
    bool before_kept_sign = false;
    double f_x = 0;
    double f_next = 0;
    bool seen = false;
    for (;;) {
        // A stride whose end overflows has left the doubles: no bracket with
        // finite ends lies beyond.
        if (!std::isfinite(x + step)) {
            return nullptr;
        }
        // Two evaluations per stride; stop on a sign change, or when the
        // budget is spent.
        f_x = f(x);
        f_next = f(x + step);
        seen = shows_sign_change(f_next, f_x);
        if (seen || max_iter == 0) {
            break;
        }
        --max_iter;
        before = x;
        before_kept_sign = sign_of_product(f_x, f_next) > 0;
        x = x + step;
    }
    // The bracket is centred on x, two strides wide.
    const double hi = x + step;
    const double lo = x - step;
    // The scan's own values show that it changes sign when the stride before
    // began at lo and kept f(x)'s sign, and the last stride changed it by a
    // negative product: f(lo) and f(hi) then differ as f(x) and f(hi) do.
    if (max_iter != 0 && lo == before && before_kept_sign && sign_of_product(f_x, f_next) < 0) {
        return make_vector({lo, hi});
    }
    // Everywhere else the ends are tested: where the values cannot tell (a
    // change in the first stride, so f(lo) never evaluated; a zero or a
    // product that is not a number; an x - step that rounds off the grid),
    // and whenever the budget is spent, whose result is the tested bracket
    // or none. A lower end that overflows, below a first stride at the
    // lowest doubles, is no end at all and is not tested.
    if (std::isfinite(lo)) {
        const double f_lo = f(lo);
        const double f_hi = f(hi);
        if (shows_sign_change(f_hi, f_lo)) {
            return make_vector({lo, hi});
        }
    }
    // A change seen only within the last stride: that stride is the bracket.
    if (seen) {
        return make_vector({x, x + step});
    }
    return nullptr;
}

vector* bisect_find_root(objective f, double a, double b, double tol, std::uint64_t max_iter) {
    assert(f != nullptr);
    assert(std::isfinite(a) && std::isfinite(b));
    const objective value_of = f;
    {
        // Bisection needs only the signs of f, and a product of two tiny
        // values underflows to zero: within this scope f gives each value's
        // sign, so every product keeps its meaning and the check its text.
        const auto f = [value_of](double x) { return sign_of(value_of(x)); };
        for (;;) {
            // Both preconditions hold at every halving. The product's two
            // calls run f(a) first: g++ and clang++ evaluate them left to
            // right, and the call-order test pins it.
            assert(a <= b);
            assert(f(a) * f(b) < 0);
            const double mid = midpoint(a, b);
            // Narrower than tol, out of budget, or with ends so close that
            // the midpoint is one of them: no halving could change [a, b].
            if (tol > (b - a) || max_iter == 0 || mid == a || mid == b) {
                return make_vector({a, b, mid});
            }
            // Keep the half that changes sign.
            const double f_a = f(a);
            const double f_mid = f(mid);
            if (f_a * f_mid < 0) {
                b = mid;
            } else if (f_mid == 0) {
                // An exact root: neither half would keep a strict sign change.
                return make_vector({mid, mid, mid});
            } else {
                a = mid;
            }
            --max_iter;
        }
    }
}

double fixed_point_secant_method(objective f, double x0, double x1, double tol, std::uint64_t max_iter) {
    assert(f != nullptr);
    // Each pass is one step of the budget.
    for (; max_iter != 0; --max_iter) {
        // f(x1) is evaluated twice, then f(x0); no value is kept from the
        // pass before.
        const double f1 = f(x1);
        const double dx = x1 - x0;
        const double f1_again = f(x1);
        const double f0 = f(x0);
        // Quotient first, then the product, then the difference: the order
        // that fixes the bits.
        const double x2 = x1 - f1 * (dx / (f1_again - f0));
        // A residual that is not a number never passes.
        if (tol >= std::fabs(f(x2))) {
            return x2;
        }
        // The newer point becomes the older.
        x0 = x1;
        x1 = x2;
    }
    return x1;
}

double fixed_point_secant_bisection_method(objective f, double a, double b, double tol, std::uint64_t max_iter) {
    assert(f != nullptr);
    // An infinite end makes every secant point not a number, which would be
    // accepted and returned; other bad brackets are left to the checks of
    // the bisection passes.
    assert(std::isfinite(a) && std::isfinite(b));
    // The bracket starts as given, and its lower end is the first point.
    double lo = a;
    double hi = b;
    double x = a;
    bool bracket_moved = true;
    for (;;) {
        // Test the last accepted point; a budget of passes spent ends here.
        // So does a bracket that no pass can change: ends so close that the
        // midpoint is one of them, as in bisection, or a pass that left both
        // ends where they were (false position that lands on its own end),
        // after which every pass would repeat it. At tol 0 the residual may
        // never reach the bound, and the passes would spin through the budget.
        const double residual = std::fabs(f(x));
        const double mid = midpoint(lo, hi);
        if (residual <= tol || std::isnan(residual) || max_iter == 0 || mid == lo || mid == hi || !bracket_moved) {
            return x;
        }
        const double lo_before = lo;
        const double hi_before = hi;
        --max_iter;
        // One secant point through the bracket's ends, lo the older.
        const double s = fixed_point_secant_method(f, lo, hi, tol, 1);
        if (lo > s || s > hi) {
            // Outside: one halving, and its midpoint is the new point.
            vector* halved = bisect_find_root(f, lo, hi, tol, 1);
            lo = halved->elements[0];
            hi = halved->elements[1];
            x = halved->elements[2];
            free_vector(halved);
        } else {
            // Inside (or not a number): accept it and keep the sign change.
            x = s;
            const double f_s = f(s);
            const double f_lo = f(lo);
            if (sign_of_product(f_s, f_lo) < 0) {
                hi = s;
            } else {
                lo = s;
            }
        }
        bracket_moved = lo != lo_before || hi != hi_before;
    }
}

double bisect_find_root_with_error_assumption(objective f, double a, double b, double eps) {
    // The objective, the interval, then the wanted width.
    assert(f != nullptr);
    assert(std::isfinite(a) && std::isfinite(b));
    assert(a <= b);
    assert(eps > 0);
    // eps is both the width test and, through the count, the budget.
    const std::uint64_t halvings = halving_count(a, b, eps);
    // The answer is the final interval's midpoint; the interval is released.
    vector* result = bisect_find_root(f, a, b, eps, halvings);
    const double mid = result->elements[2];
    free_vector(result);
    return mid;
}

double fixed_point_iteration_method(objective f, objective g, double x, double tol, std::uint64_t max_iter) {
    assert(f != nullptr);
    assert(g != nullptr);
    // Each pass is one step of the budget: map, then test the new point.
    for (; max_iter != 0; --max_iter) {
        const double y = g(x);
        // A residual that is not a number never passes.
        if (tol >= std::fabs(f(y))) {
            return y;
        }
        x = y;
    }
    return x;
}

double fixed_point_newton_method(objective f, objective df, double x, double tol, std::uint64_t max_iter) {
    assert(f != nullptr);
    assert(df != nullptr);
    // Each pass is one step of the budget: step, then test the new point.
    for (; max_iter != 0; --max_iter) {
        // f(x), then df(x).
        const double f_x = f(x);
        const double df_x = df(x);
        const double y = x - f_x / df_x;
        // A residual that is not a number never passes.
        if (tol >= std::fabs(f(y))) {
            return y;
        }
        x = y;
    }
    return x;
}

double fixed_point_quadratic_bisection_method(objective f, double a, double b, double tol, std::uint64_t max_iter) {
    // The contract, then the ends: an exact zero is the answer, else they
    // must differ in sign.
    assert(f != nullptr);
    assert(std::isfinite(a) && std::isfinite(b));
    assert(a <= b);
    assert(tol >= 0);
    const double f_a = f(a);
    if (f_a == 0) {
        return a;
    }
    const double f_b = f(b);
    if (f_b == 0) {
        return b;
    }
    assert(opposite_signs(f_a, f_b));
    // The refinement, never past bisection's count: its root is the exact
    // zero, the final bracket's midpoint, or NaN when f gave one.
    return refine_guarded_quadratic(f, a, f_a, b, f_b, tol, 0, 0, max_iter).root;
}

}  // namespace rootscan
