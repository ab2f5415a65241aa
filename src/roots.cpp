// Contract checks stay on in every build type, NDEBUG or not.
#undef NDEBUG
#include <cassert>

#include "roots.hpp"

#include <cmath>
#include <limits>

#include "guarded_quadratic.hpp"

namespace rootscan {
namespace {

// A product of two values shows a sign change when it is negative; one that is
// not a number is taken as a change too, so a scan stops on it.
bool shows_sign_change(double product) {
    return product < 0 || std::isnan(product);
}

// ln 2, the double nearest to it.
constexpr double ln2 = 0.6931471805599453;

// A halving of a double interval stops changing it once its ends are
// adjacent doubles: from the widest finite interval down to the smallest
// spacing takes fewer than 2100 halvings. An interval with an infinite end
// never narrows, so its count stops here instead of running on.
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

// Signs compared as signs: a product of two tiny values underflows to zero
// and one of two huge values overflows.
bool opposite_signs(double x, double y) {
    return (x < 0 && y > 0) || (x > 0 && y < 0);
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
    const double ratio = std::isinf(width) ? (0.5 * b - 0.5 * a) / tol : width / (2 * tol);
    const double count = std::ceil(std::log2(ratio));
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

vector* find_ivt_range(objective f, double x0, double step, std::uint64_t max_iter) {
    assert(step > 0);
    // 1. Walk the strides, x accumulated by repeated addition.
    double x = x0;
    bool seen = false;
    for (;;) {
        // 2. Two evaluations per stride; stop on a sign change.
        const double f_x = f(x);
        const double f_next = f(x + step);
        seen = shows_sign_change(f_next * f_x);
        // 3. Or stop when the budget is spent.
        if (seen || max_iter == 0) {
            break;
        }
        // 4. Next stride.
        --max_iter;
        x = x + step;
    }
    // 5. The bracket is centred on x, two strides wide.
    const double hi = x + step;
    const double lo = x - step;
    // 6. Its ends are tested before it is handed out.
    const double f_lo = f(lo);
    const double f_hi = f(hi);
    if (shows_sign_change(f_hi * f_lo)) {
        return make_vector({lo, hi});
    }
    // A change inside the first stride can have equal signs at both wider
    // ends; the stride where it was seen is then the bracket.
    if (seen) {
        return make_vector({x, x + step});
    }
    return nullptr;
}

vector* bisect_find_root(objective f, double a, double b, double tol, std::uint64_t max_iter) {
    for (;;) {
        // 1-2. Both preconditions hold at every halving. The product's two
        // calls run f(a) first: g++ and clang++ evaluate them left to right,
        // and the call-order test pins it.
        assert(a <= b);
        assert(f(a) * f(b) < 0);
        // 3.
        const double mid = 0.5 * (a + b);
        // 4. Narrower than tol, or out of budget.
        if (tol > (b - a) || max_iter == 0) {
            return make_vector({a, b, mid});
        }
        // 5. Keep the half that changes sign.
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

double fixed_point_secant_method(objective f, double x0, double x1, double tol, std::uint64_t max_iter) {
    // 1. Each pass is one step of the budget.
    for (; max_iter != 0; --max_iter) {
        // 2. f(x1) is evaluated twice, then f(x0).
        const double f1 = f(x1);
        const double dx = x1 - x0;
        const double f1_again = f(x1);
        const double f0 = f(x0);
        // 3. Quotient first, then the product, then the difference.
        const double x2 = x1 - f1 * (dx / (f1_again - f0));
        // 4. A residual that is not a number never passes.
        if (tol >= std::fabs(f(x2))) {
            return x2;
        }
        // 5.
        x0 = x1;
        x1 = x2;
    }
    return x1;
}

double fixed_point_secant_bisection_method(objective f, double a, double b, double tol, std::uint64_t max_iter) {
    // 1.
    double lo = a;
    double hi = b;
    double x = a;
    for (;;) {
        // 2. Test the last accepted point.
        const double residual = std::fabs(f(x));
        if (residual <= tol || std::isnan(residual) || max_iter == 0) {
            return x;
        }
        // 3.
        --max_iter;
        // 4. One secant point through the bracket's ends, lo the older.
        const double s = fixed_point_secant_method(f, lo, hi, tol, 1);
        if (lo > s || s > hi) {
            // 5. Outside: one halving, and its midpoint is the new point.
            vector* halved = bisect_find_root(f, lo, hi, tol, 1);
            lo = halved->elements[0];
            hi = halved->elements[1];
            x = halved->elements[2];
            free_vector(halved);
        } else {
            // 6. Inside (or not a number): accept it and keep the sign change.
            x = s;
            const double f_s = f(s);
            const double f_lo = f(lo);
            if (f_s * f_lo < 0) {
                hi = s;
            } else {
                lo = s;
            }
        }
    }
}

double bisect_find_root_with_error_assumption(objective f, double a, double b, double eps) {
    // 1. The interval, then the wanted width.
    assert(a <= b);
    assert(eps > 0);
    // 2. eps is both the width test and, through the count, the budget.
    const std::uint64_t halvings = halving_count(a, b, eps);
    // 3-4.
    vector* result = bisect_find_root(f, a, b, eps, halvings);
    const double mid = result->elements[2];
    free_vector(result);
    return mid;
}

double fixed_point_iteration_method(objective f, objective g, double x, double tol, std::uint64_t max_iter) {
    // 1. Each pass is one step of the budget.
    for (; max_iter != 0; --max_iter) {
        // 2.
        const double y = g(x);
        // 3. A residual that is not a number never passes.
        if (tol >= std::fabs(f(y))) {
            return y;
        }
        // 4.
        x = y;
    }
    return x;
}

double fixed_point_newton_method(objective f, objective df, double x, double tol, std::uint64_t max_iter) {
    // 1. Each pass is one step of the budget.
    for (; max_iter != 0; --max_iter) {
        // 2. f(x), then df(x).
        const double f_x = f(x);
        const double df_x = df(x);
        const double y = x - f_x / df_x;
        // 3. A residual that is not a number never passes.
        if (tol >= std::fabs(f(y))) {
            return y;
        }
        // 4.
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
    const double least = least_magnitude(a, b);
    const double tol0 = absolute + relative * least;
    const bool to_adjacent = tol0 == 0;
    double guard_tol = tol0;
    if (to_adjacent) {
        guard_tol = least == 0 ? std::numeric_limits<double>::denorm_min()
                               : 0.5 * (std::nextafter(least, std::numeric_limits<double>::infinity()) - least);
    }
    const std::uint64_t steps = guarded_step_count(a, b, guard_tol) + extra_steps;

    // guard_tol 2^(steps - j): halved at each step, which is exact, but
    // worked out again while it overflows.
    double room = std::ldexp(guard_tol, static_cast<int>(steps));
    quadratic_state s{a, f_a, b, f_b, false, 0, 0, 0, 0, 0};
    for (std::uint64_t j = 0;;
         ++j, room = std::isinf(room) ? std::ldexp(guard_tol, static_cast<int>(steps - j)) : 0.5 * room) {
        // Done once the bracket is narrow enough, no double lies strictly
        // between its ends, or the steps are spent.
        const double tol = absolute + relative * least_magnitude(s.lo, s.hi);
        const double mid = 0.5 * s.lo + 0.5 * s.hi;
        const bool narrow = !to_adjacent && s.hi - s.lo <= 2 * tol;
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
