// Contract checks stay on in every build type, NDEBUG or not.
#undef NDEBUG
#include <cassert>

#include "guarded_quadratic.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "bracket_rules.hpp"

namespace rootscan {
namespace {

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

refinement refine_guarded_quadratic(objective f, double a, double f_a, double b, double f_b, double absolute,
                                    double relative, std::uint64_t extra_steps, std::uint64_t max_steps) {
    // The guard's tol: the starting bracket's, or where that is 0, half the
    // least spacing of the doubles in the bracket (the spacing itself at 0,
    // where half of it is no double), so that the steps end with adjacent
    // ends and interpolation still has room meanwhile.
    const double tol0 = width_tol(absolute, relative, a, b);
    const bool to_adjacent = tol0 == 0;
    const double guard_tol = to_adjacent ? adjacent_guard_tol(a, b) : tol0;
    // Bisection's count and the extra steps, a sum that saturates: any
    // extra past the doubles' own reach is as good as unlimited.
    const std::uint64_t count = bisection_count(a, b, guard_tol);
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
