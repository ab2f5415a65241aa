// Contract checks stay on in every build type, NDEBUG or not.
#undef NDEBUG
#include <cassert>

#include "roots.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "guarded_quadratic.hpp"

namespace rootscan {
namespace {

// A value reduced to its sign: -1 or +1 for a finite non-zero value; zeros,
// infinities and NaN as they are. A product of two signs is negative, zero,
// positive or not a number exactly when the values' own product would be if
// it never underflowed, and a product of signs never does.
double sign_of(double x) {
    return std::isfinite(x) && x != 0 ? std::copysign(1.0, x) : x;
}

// The product of two values' signs: the sign of their product, had it
// neither underflowed nor overflowed.
double sign_of_product(double x, double y) {
    return sign_of(x) * sign_of(y);
}

// Two values show a sign change when their product is negative; a product
// that is not a number is taken as a change too, so a scan stops on it.
bool shows_sign_change(double f_x, double f_y) {
    const double product = sign_of_product(f_x, f_y);
    return product < 0 || std::isnan(product);
}

// The midpoint of [a, b]: 0.5 * (a + b), or the sum of the halves where
// a + b overflows, which the halves' sum cannot.
double midpoint(double a, double b) {
    const double sum = a + b;
    return std::isfinite(sum) ? 0.5 * sum : 0.5 * a + 0.5 * b;
}

// ln 2, the double nearest to it.
constexpr double ln2 = 0.6931471805599453;

// A halving of a double interval stops changing it once its ends are
// adjacent doubles: from the widest finite interval down to the smallest
// spacing takes fewer than 2100 halvings. The count stops here whatever the
// logarithms give, so its conversion to an integer is always defined.
constexpr std::uint64_t max_halvings = 2100;

// The least n with width / 2^n <= eps, from the difference of logarithms
// divided by -ln 2; 0 when the width is already eps or less.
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

// The guarded quadratic method. Each point it evaluates is an estimate of
// the root moved past itself toward the midpoint, so that a good estimate
// leaves the root in the smaller part, then kept within the guard: after j
// of its N steps the bracket must be narrow enough for bisection to finish
// in the steps left. Its constants were fitted on part of the standard
// problems and on generated families, and checked on the rest.

// The move past an estimate, as a share of its error scale: more closes the
// bracket from both sides sooner while the estimates are poor (and lands
// needlessly far past good ones), less keeps the last brackets tight once
// they are good but lets the far end stay put.
constexpr double error_share = 0.875;

// An estimate beyond the guard's radius is followed to this share of the
// radius. At the full radius a wrong side would spend the guard's room for
// every later step; less gains less when the side is right.
constexpr double radius_share = 0.95;

// The first step, with no estimate but the secant through the ends, leans
// this share of the way from the midpoint toward false position: more gains
// on nearly linear functions, less on curved ones, where false position
// lands on the root's far side from the other end.
constexpr double first_lean = 0.25;

// That step beyond the guard's radius goes to this share of it: false
// position's side is less sure than an interpolation's, so it risks less
// of the room than radius_share does.
constexpr double first_radius_share = 0.75;

// The least |x| over [lo, hi], 0 when the bracket holds 0: the magnitude a
// relative tolerance is taken of.
double least_magnitude(double lo, double hi) {
    if (lo <= 0 && hi >= 0) {
        return 0;
    }
    return std::fabs(lo) < std::fabs(hi) ? std::fabs(lo) : std::fabs(hi);
}

// The half-width a bracket must reach: absolute + relative m, m its least
// magnitude. Where m is 0 the relative part adds nothing, whatever its size.
double width_tol(double absolute, double relative, double lo, double hi) {
    const double least = least_magnitude(lo, hi);
    return least == 0 ? absolute : absolute + relative * least;
}

// One or two spacings of the doubles at x, the least step that moves it.
double spacing_at(double x) {
    const double spacing = std::numeric_limits<double>::epsilon() * std::fabs(x);
    return spacing > std::numeric_limits<double>::denorm_min() ? spacing : std::numeric_limits<double>::denorm_min();
}

// x kept within [lo, hi]; NaN stays NaN. Comparisons, not fmin and fmax,
// which are calls.
double clamp_to(double x, double lo, double hi) {
    if (x < lo) {
        return lo;
    }
    return x > hi ? hi : x;
}

// The guard's step count to a width of 2 tol, n = ceil(log2((b - a) / (2 tol))),
// 0 when the bracket is already that narrow and capped like a halving count.
// A width b - a that overflows is measured by its halves.
std::uint64_t guarded_step_count(double a, double b, double tol) {
    const double width = b - a;
    const double measured = std::isinf(width) ? 0.5 * b - 0.5 * a : width;
    const double target = std::isinf(width) ? tol : 2 * tol;
    const double ratio = measured / target;
    double count = std::ceil(std::log2(ratio));
    if (std::isinf(ratio)) {
        // A tol so small that the quotient overflows: the same formula on the
        // two mantissas, with the exponents' difference added back, instead
        // of a count taken as the cap.
        int measured_exponent = 0;
        int target_exponent = 0;
        const double measured_mantissa = std::frexp(measured, &measured_exponent);
        const double target_mantissa = std::frexp(target, &target_exponent);
        count = std::ceil(std::log2(measured_mantissa / target_mantissa)) + (measured_exponent - target_exponent);
    }
    if (!(count > 0)) {
        return 0;
    }
    if (!(count < static_cast<double>(max_halvings))) {
        return max_halvings;
    }
    return static_cast<std::uint64_t>(count);
}

// The bracket and the points behind it: `replaced` is the end that the last
// step replaced, `earlier` the one replaced before it.
struct quadratic_state {
    double lo, f_lo, hi, f_hi;
    bool lo_is_newest;
    int known;  // how many of replaced and earlier hold points
    double replaced, f_replaced;
    double earlier, f_earlier;
};

// Keeps the part of the bracket where the sign changes, x its new end.
void take_point(quadratic_state& s, double x, double f_x) {
    s.earlier = s.replaced;
    s.f_earlier = s.f_replaced;
    const bool lo_side = std::signbit(f_x) == std::signbit(s.f_lo);
    s.replaced = lo_side ? s.lo : s.hi;
    s.f_replaced = lo_side ? s.f_lo : s.f_hi;
    (lo_side ? s.lo : s.hi) = x;
    (lo_side ? s.f_lo : s.f_hi) = f_x;
    s.lo_is_newest = lo_side;
    s.known = s.known < 2 ? s.known + 1 : 2;
}

struct root_estimate {
    double x;      // NaN when there is none to trust
    double error;  // the scale of its error
};

// The best estimate the points support. Inverse quadratic interpolation
// through the newest end x1, the other end x2 and the replaced point x3 is
// trusted where those points make the inverse quadratic monotone over the
// bracket (phi^2 < xi and (1 - phi)^2 < 1 - xi, xi and phi the newest end's
// place between x2 and x3 in x and in f); rounding can put it just past an
// end, so it is kept in the bracket. With the earlier point too, the
// inverse cubic refines it and their gap is its error scale; else the gap
// to false position is. Where the quadratic is not trusted, the secant
// through the newest end and the replaced point, if it falls inside.
// False position through the ends, written in a ratio of values.
double false_position(const quadratic_state& s) {
    return s.lo + (s.hi - s.lo) * (s.f_lo / (s.f_lo - s.f_hi));
}

root_estimate estimate_root(const quadratic_state& s) {
    const double x1 = s.lo_is_newest ? s.lo : s.hi;
    const double f1 = s.lo_is_newest ? s.f_lo : s.f_hi;
    const double x2 = s.lo_is_newest ? s.hi : s.lo;
    const double f2 = s.lo_is_newest ? s.f_hi : s.f_lo;
    const double x3 = s.replaced;
    const double f3 = s.f_replaced;
    const auto inside = [&s](double x) { return s.lo < x && x < s.hi; };
    // The reciprocals of the values' differences, each shared by the terms
    // that divide by it: divisions are the bulk of a step's own work.
    const double r12 = 1 / (f2 - f1);
    const double r13 = 1 / (f3 - f1);
    const double r23 = 1 / (f3 - f2);
    // xi = (x1 - x2) / (x3 - x2) lies in (0, 1), x3 being beyond x1 from
    // x2: the test is written multiplied out by |x3 - x2|.
    const double phi = (f1 - f2) * r23;
    const double span = std::fabs(x3 - x2);
    if (phi * phi * span < std::fabs(x1 - x2) && (1 - phi) * (1 - phi) * span < std::fabs(x3 - x1)) {
        // t = f1 / (f2 - f1) * f3 / (f2 - f3) + (x3 - x1) / (x2 - x1) * f1 / (f3 - f1) * f2 / (f3 - f2)
        const double t = -(f1 * r12) * (f3 * r23) + (x3 - x1) / (x2 - x1) * (f1 * r13) * (f2 * r23);
        const double quadratic = clamp_to(x1 + t * (x2 - x1), s.lo, s.hi);
        if (!std::isnan(quadratic)) {
            const double x4 = s.earlier;
            const double f4 = s.f_earlier;
            if (s.known == 2 && f4 != f1 && f4 != f2 && f4 != f3) {
                // Lagrange's form in f: the weight of x_i is the product over
                // j != i of f_j / (f_j - f_i).
                const double r14 = 1 / (f4 - f1);
                const double r24 = 1 / (f4 - f2);
                const double r34 = 1 / (f4 - f3);
                const double cubic =
                    x1 * (f2 * r12) * (f3 * r13) * (f4 * r14) - x2 * (f1 * r12) * (f3 * r23) * (f4 * r24) +
                    x3 * (f1 * r13) * (f2 * r23) * (f4 * r34) - x4 * (f1 * r14) * (f2 * r24) * (f3 * r34);
                if (inside(cubic)) {
                    return {cubic, std::fabs(cubic - quadratic)};
                }
            }
            return {quadratic, std::fabs(false_position(s) - quadratic)};
        }
    }
    const double secant = x1 + f1 * (x1 - x3) * r13;
    if (inside(secant)) {
        return {secant, std::fabs(false_position(s) - secant)};
    }
    return {NAN, NAN};
}

// The point to evaluate: an estimate moved past itself toward the midpoint
// by a share of its error scale (a double at least); on the first step a
// lean from the midpoint toward false position; else the midpoint. Then at
// least tol / 2 from each end, and within `radius` of the midpoint.
double next_point(const quadratic_state& s, double tol, double radius) {
    const double mid = 0.5 * s.lo + 0.5 * s.hi;
    const root_estimate estimate = s.known > 0 ? estimate_root(s) : root_estimate{NAN, NAN};
    const bool estimated = !std::isnan(estimate.x);
    double x = mid;
    if (estimated) {
        const double share = error_share * estimate.error;
        const double least = spacing_at(estimate.x);
        const double move = share > least ? share : least;
        x = move < std::fabs(mid - estimate.x) ? estimate.x + std::copysign(move, mid - estimate.x) : mid;
    } else if (s.known == 0) {
        const double linear = false_position(s);
        if (s.lo < linear && linear < s.hi) {
            x = mid + first_lean * (linear - mid);
        }
    }
    x = clamp_to(x, s.lo + 0.5 * tol, s.hi - 0.5 * tol);
    if (std::fabs(x - mid) > radius) {
        x = mid + std::copysign((estimated ? radius_share : first_radius_share) * radius, x - mid);
    }
    return x;
}

}  // namespace

bool opposite_signs(double x, double y) {
    return sign_of_product(x, y) < 0;
}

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
    for (;;) {
        // Test the last accepted point; a budget of passes spent ends here.
        const double residual = std::fabs(f(x));
        if (residual <= tol || std::isnan(residual) || max_iter == 0) {
            return x;
        }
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

refinement refine_guarded_quadratic(objective f, double a, double f_a, double b, double f_b, double absolute,
                                    double relative, std::uint64_t extra_steps, std::uint64_t max_steps) {
    // The guard's tol: the starting bracket's, or where that is 0, half the
    // least spacing of the doubles in the bracket (the spacing itself at 0,
    // where half of it is no double), so that the steps end with adjacent
    // ends and interpolation still has room meanwhile.
    const double tol0 = width_tol(absolute, relative, a, b);
    const bool to_adjacent = tol0 == 0;
    double guard_tol = tol0;
    if (to_adjacent) {
        const double least = least_magnitude(a, b);
        guard_tol = least == 0 ? std::numeric_limits<double>::denorm_min()
                               : 0.5 * (std::nextafter(least, std::numeric_limits<double>::infinity()) - least);
    }
    // Bisection's count and the extra steps, a sum that saturates: any
    // extra past the doubles' own reach is as good as unlimited.
    const std::uint64_t count = guarded_step_count(a, b, guard_tol);
    const std::uint64_t steps = extra_steps > std::numeric_limits<std::uint64_t>::max() - count
                                    ? std::numeric_limits<std::uint64_t>::max()
                                    : count + extra_steps;

    // guard_tol 2^(steps - j): halved at each step, which is exact, but
    // worked out again while it overflows, its exponent held where ldexp
    // gives infinity anyway.
    const auto room_at = [guard_tol, steps](std::uint64_t j) {
        return std::ldexp(guard_tol, static_cast<int>(std::min<std::uint64_t>(steps - j, 4096)));
    };
    double room = room_at(0);
    quadratic_state s{a, f_a, b, f_b, false, 0, 0, 0, 0, 0};
    for (std::uint64_t j = 0;; ++j, room = std::isinf(room) ? room_at(j) : 0.5 * room) {
        // Done once the bracket is narrow enough, no double lies strictly
        // between its ends, or the steps are spent.
        const double tol = width_tol(absolute, relative, s.lo, s.hi);
        const double mid = 0.5 * s.lo + 0.5 * s.hi;
        // A width that overflows is compared by its halves.
        const double width = s.hi - s.lo;
        const bool narrow = !to_adjacent && (std::isinf(width) ? 0.5 * s.hi - 0.5 * s.lo <= tol : width <= 2 * tol);
        if (narrow || !(s.lo < mid && mid < s.hi) || j == steps) {
            return {mid, s.lo, s.hi, j, refinement_end::converged};
        }
        if (j == max_steps) {
            return {mid, s.lo, s.hi, j, refinement_end::budget_spent};
        }

        // The guard: the bracket after this step must be at most
        // 2 guard_tol 2^(steps - j - 1) wide, so the point stays within
        // guard_tol 2^(steps - j) - (hi - lo) / 2 of the midpoint.
        const double half = 0.5 * s.hi - 0.5 * s.lo;
        const double radius = room - half > 0 ? room - half : 0;
        double x = next_point(s, to_adjacent ? guard_tol : tol, radius);
        if (!(s.lo < x && x < s.hi)) {
            x = mid;
        }

        // One evaluation; keep the part where the sign changes.
        const double f_x = f(x);
        if (std::isnan(f_x)) {
            return {NAN, s.lo, s.hi, j + 1, refinement_end::not_a_number};
        }
        if (f_x == 0) {
            return {x, x, x, j + 1, refinement_end::exact_zero};
        }
        take_point(s, x, f_x);
    }
}

}  // namespace rootscan
