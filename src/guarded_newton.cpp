// Contract checks stay on in every build type, NDEBUG or not.
#undef NDEBUG
#include <cassert>

#include "guarded_newton.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "bracket_rules.hpp"
#include "guarded_quadratic.hpp"

namespace rootscan {
namespace {

// The guarded Newton method. Each point is the root estimate from the
// newest point (Newton's, or the inverse Hermite cubic through the two
// newest points where it agrees with Newton's) moved a little past itself,
// so that the points fall on both sides of the root and both ends of the
// bracket close in; once the estimate is within tol of the newest point the
// next point goes just past it, so that one call ends the solve with the
// root inside a bracket within 2 tol. A point that leaves the guard's
// radius, or a step that does not at least halve the last, gives way to one
// step of the bracket method. Its constants were fitted on the tuning half
// of the start benchmark's families (orbits, implied volatilities, inverse
// distribution functions) and checked on the held-out half.

// The move past an estimate, as a share of its error scale (the gap
// between the Hermite and Newton estimates): the Hermite estimate is far
// better than that gap, so a small share crosses the root and keeps the
// new point close to it.
constexpr double push_share = 0.0625;

// A Newton point beyond the guard's radius is followed to this share of it,
// as the bracket method follows its estimates.
constexpr double radius_share = 0.95;

// Where there is no error scale (Newton's estimate alone), the move past it
// is this share of Newton's step: enough to cross the root after a first
// step from a guess, whose error is a few percent of the step.
constexpr double blind_push_share = 0.125;

// The closing point lies at most this many tol from the newest point: the
// bracket it closes is then within 2 tol with room for rounding.
constexpr double closing_reach = 1.75;

// The closing point lies at least this many tol from the newest point:
// within tol of the estimate still, which then stays the answer.
constexpr double closing_floor = 0.5;

// A move past an estimate whose error scale puts it within cap_zone tol of
// the root is at most push_cap tol: the point then lands within tol of the
// root and the closing bracket keeps the estimate as the answer. A larger
// move is left alone: far from the root it is what crosses the root, and a
// sign change found early keeps the guard's room.
constexpr double push_cap = 0.5;
constexpr double cap_zone = 16;

// A Newton step is kept only while it is at most this share of the last
// one: slower than that, the iteration is not converging as Newton does
// (a multiple root, a slope that lies) and the bracket method does better.
constexpr double least_contraction = 0.5;

// From a guess, a first Newton point (no error scale yet) goes past its
// estimate only where, should it not cross the root, the guard would stop
// Newton within this many steps: the blind move costs accuracy, and crossing
// early pays only where the guard's room is short.
constexpr std::uint64_t lookahead = 1;

// From a guess, a Newton point the guard would not allow (the end it points
// to too far, should the change lie beyond it) moves to this share of the
// way from that end to the hull of the points: a bisection-like step.
constexpr double far_share = 0.5;

// From a guess, an end this many of Newton's last steps away is a flat
// tail's far side, worth a point between before the end (far_reach).
constexpr double far_end = 0x1p20;

// In a known bracket, Newton from the end with the smaller value stepping
// past this many of its widths says that end lies on a flat tail, and
// Newton from the other end stepping less than far_tail of the width says
// the root is far nearer that end (far_tail_point). These, far_end and
// far_reach's scale were fitted on the tuning half of Student-t quantiles
// on brackets 1e2 to 1e11 wide (checked on the held-out half), held to no
// rise on the standard problems (2^10 for flat_end cost 06.20 a call from
// its midpoint) and on the start benchmark's families.
constexpr double flat_end = 0x1p12;
constexpr double far_tail = 0x1p3;

// The least share of the guard's room a point from Newton near 0 leaves
// for the rounding of the halvings that may follow it (reserve_share).
constexpr double rounding_reserve = 0x1p-40;

struct point {
    double x = NAN;
    double value = NAN;
    double slope = NAN;
};

// A slope Newton can divide by: finite and not 0 (NaN is neither).
[[gnu::always_inline]] inline bool usable(double slope) {
    const double size = std::fabs(slope);
    return size > 0 && size <= std::numeric_limits<double>::max();
}

// The root estimate from the newest point and the error scale that the
// move past it is taken from (NaN when there is none).
struct estimate {
    double x, error;
};

// The inverse Hermite cubic through two points' values and slopes, at 0:
// where the inverse function is monotone between them (both slopes of the
// secant's sign), the estimate of order 1 + sqrt(3); else NaN.
[[gnu::always_inline]] inline double hermite_root(const point& older, const point& newest) {
    const double h = newest.value - older.value;
    const double secant = (newest.x - older.x) / h;
    const double s1 = 1 / older.slope;
    const double s2 = 1 / newest.slope;
    if (!(secant * s1 > 0 && secant * s2 > 0)) {
        return NAN;
    }
    const double t = -older.value / h;
    const double t2 = t * t;
    const double t3 = t2 * t;
    const double h00 = 2 * t3 - 3 * t2 + 1;
    const double h10 = t3 - 2 * t2 + t;
    const double h11 = t3 - t2;
    return newest.x + h00 * (older.x - newest.x) + h * (h10 * s1 + h11 * s2);
}

[[gnu::always_inline]] inline estimate root_estimate(const point& newest, const point* older) {
    const double newton = newest.x - newest.value / newest.slope;
    if (older != nullptr && usable(older->slope) && older->value != newest.value) {
        const double hermite = hermite_root(*older, newest);
        const double gap = std::fabs(hermite - newton);
        if (gap <= 0.5 * std::fabs(newton - newest.x)) {
            return {hermite, gap};
        }
    }
    return {newton, NAN};
}

// x 2^k (infinity past the doubles), by products with powers of two built
// from their bits: ldexp's call costs as much as a step's arithmetic.
[[gnu::always_inline]] inline double times_power_of_two(double x, std::uint64_t k) {
    return scaled_up(x, k < max_halvings ? k : max_halvings);
}

// fmin(x, y) and fmax(x, y) for a y that is no NaN, by one comparison:
// where they are not inlined each is a call, as dear as a step's arithmetic.
// A NaN x gives y, as they do.
[[gnu::always_inline]] inline double lesser(double x, double y) {
    return x < y ? x : y;
}
[[gnu::always_inline]] inline double greater(double x, double y) {
    return x > y ? x : y;
}

// The point to evaluate next from the newest point: the estimate moved past
// itself, away from the newest point, or the closing point just past it.
[[gnu::always_inline]] inline double next_newton_point(const estimate& e, double from, double tol, bool pushed = true) {
    const double distance = std::fabs(e.x - from);
    const double direction = e.x > from ? 1.0 : -1.0;
    const double least = spacing_at(e.x);
    const double share = !pushed ? 0 : std::isnan(e.error) ? blind_push_share * distance : push_share * e.error;
    const double push = share > least ? share : least;
    if (distance <= tol) {
        // Twice the distance puts the estimate at the closing bracket's
        // midpoint; never less than one push past it, nor than a share of
        // tol, so that rounding in the values near the root cannot leave
        // the closing point on the newest point's side.
        const double reach = std::max({2 * distance, distance + push, closing_floor * tol});
        return from + direction * std::min(closing_reach * tol, reach);
    }
    // Past the estimate by no more than a share of tol: a point that
    // lands that near the root closes the bracket with the estimate inside
    // tol of both ends, which keeps the estimate as the answer.
    const double capped = push <= cap_zone * tol ? lesser(push, push_cap * tol) : push;
    return e.x + direction * greater(capped, least);
}

// The state of a solve: the bracket once its ends' signs are known (at the
// solve's end, its final ends, with their values where it took them), the
// newest points, and the calls made.
struct newton_state {
    point lo, hi;
    point newest, older;
    bool has_older = false;
    std::uint64_t calls = 0;
    shrink_watch watch{};  // the discontinuity rule's kept values
    // The slack the bracket method's guard took its reserve from at its
    // last start, and the tol it was taken for; NaN once a Newton point
    // has been taken since.
    double core_slack = NAN;
    double core_tol = NAN;
};

// The estimate from an end of the bracket, with the Hermite cubic through
// it and the point evaluated just before or after it.
[[gnu::always_inline]] inline estimate estimate_from(const newton_state& s, const point& source) {
    const point* partner = source.x != s.newest.x ? &s.newest : s.has_older ? &s.older : nullptr;
    return root_estimate(source, partner);
}

// Whether both brackets that a point x inside the bracket can leave are at
// most `reach` wide, exactly: a point within the guard's radius of the
// rounded midpoint is so only to within rounding, which a subnormal end, or
// a width at the room's bound, can pass by a hair that no later halving
// makes up.
[[gnu::always_inline]] inline bool leaves_within(const newton_state& s, double x, double reach) {
    return width_at_most(s.lo.x, x, 0.5 * reach) && width_at_most(x, s.hi.x, 0.5 * reach);
}

// From a guess, how far past the hull's edge (at magnitude `edge`) a point
// goes toward an end `distance` away, Newton's last step there being
// `step`: the geometric mean of the step and the distance, which crosses a
// root anywhere between at far less than the end's cost in steps, but no
// farther than the step and twice the edge's magnitude, where quantiles
// and other roots that grow with their scale lie.
double far_reach(double step, double distance, double edge) {
    const double mean = std::sqrt(step * distance);
    const double scale = 2 * edge + step;
    return mean < scale ? mean : scale;
}

// In a known bracket with a flat far end, its slope no use or Newton from
// it leaving the bracket by many widths: where Newton from the other end,
// `inner`, steps toward the far end by less than `share` of the width, the
// point at the geometric mean of that step and the width from `inner`,
// which crosses a root in between at far less than the bracket method's
// cost on a flat tail, where both brackets it can leave are at most `room`
// wide; else the point within `radius` of the midpoint nearest `inner`,
// where the guard allows it; else NaN.
double far_tail_point(const newton_state& s, const point& inner, double share, double room, double radius) {
    const estimate e = estimate_from(s, inner);
    const double step = std::fabs(e.x - inner.x);
    const double width = s.hi.x - s.lo.x;
    const bool inward = (e.x > inner.x) == (inner.x == s.lo.x);
    if (!(inward && step > 0 && width > share * step)) {
        return NAN;
    }
    // Inside the bracket: where step * width overflows, so do the reach and
    // the point.
    const double reach = std::sqrt(step * width);
    const double x = inner.x == s.lo.x ? inner.x + reach : inner.x - reach;
    if (s.lo.x < x && x < s.hi.x && leaves_within(s, x, room)) {
        return x;
    }
    // The guard keeps the point near the midpoint: as near the inner end as
    // it allows, where the change most likely lies (a flat end is far from
    // it), so that finding it there wins back the guard's room; the bracket
    // method's interpolation would go toward the flat end and keep the pace
    // of bisection all the way.
    const double mid = midpoint(s.lo.x, s.hi.x);
    const double guarded = mid + std::copysign(radius_share * radius, inner.x - mid);
    return s.lo.x < guarded && guarded < s.hi.x && leaves_within(s, guarded, room) ? guarded : NAN;
}

// Keeps the part of the bracket where the sign changes, p its new end.
[[gnu::always_inline]] inline void take(newton_state& s, const point& p) {
    (std::signbit(p.value) == std::signbit(s.lo.value) ? s.lo : s.hi) = p;
}

[[gnu::always_inline]] inline void record(newton_state& s, const point& p) {
    s.older = s.newest;
    s.has_older = s.calls > 0;
    s.newest = p;
    ++s.calls;
}

root_result result(double root, double lo, double hi, const newton_state& s, root_status status) {
    return {root, lo, hi, s.calls, status};
}

// A bracket as narrow as asked: converged, or discontinuity where |f| did
// not shrink with it.
root_status narrow_status(const newton_state& s) {
    return looks_discontinuous(s.watch) ? root_status::discontinuity : root_status::converged;
}

// What a solve is asked for and the guard's count, which both phases share.
struct newton_guard {
    double absolute, relative;
    std::uint64_t max_evaluations;
    bool to_adjacent;         // absolute = relative = 0 at [a, b]: adjacent ends are asked for
    double guard_tol0;        // the tol the count is taken from
    std::uint64_t steps;      // the guard's steps: bisection's count and the extra steps that count
    std::uint64_t j = 0;      // the guarded steps taken; the ends and a guess are not steps
    double slack_share0 = 0;  // the share of 2 guard_tol0 that bisection's count leaves from [a, b]
};

// x + y, or the largest count where that wraps.
std::uint64_t saturated_sum(std::uint64_t x, std::uint64_t y) {
    return y > std::numeric_limits<std::uint64_t>::max() - x ? std::numeric_limits<std::uint64_t>::max() : x + y;
}

// The guard's count, as the bracket method's: bisection's from [a, b] to
// the starting tol (or to adjacent doubles), and the extra steps, of which
// at most count + 1 count: more would let a creeping iteration take twice
// bisection's count and more.
newton_guard guard_for(double a, double b, double absolute, double relative, std::uint64_t extra_steps,
                       std::uint64_t max_evaluations) {
    const double tol0 = width_tol(absolute, relative, a, b);
    const bool to_adjacent = tol0 == 0;
    const double guard_tol0 = to_adjacent ? adjacent_guard_tol(a, b) : tol0;
    const std::uint64_t count = bisection_count(a, b, guard_tol0);
    const double halved = (0.5 * b - 0.5 * a) / times_power_of_two(guard_tol0, count);
    return {absolute, relative,  max_evaluations, to_adjacent, guard_tol0, count + std::min(extra_steps, count + 1),
            0,        1 - halved};
}

// The width the bracket may have with g.steps - j of the steps to go.
[[gnu::always_inline]] inline double room(const newton_guard& g, double guard_tol, std::uint64_t j) {
    return times_power_of_two(guard_tol, g.steps - std::min(j, g.steps));
}

// f at x, recorded as the newest point.
[[gnu::always_inline]] inline point evaluate(differentiable_objective f, newton_state& s, double x) {
    const value_slope v = f(x);
    const point p{x, v.value, v.slope};
    record(s, p);
    return p;
}

// How the search for the starting signs ended: a result, or a known bracket
// in s.lo and s.hi.
struct start {
    bool ended;
    root_result result;
};

start ended_with(root_result r) {
    return {true, r};
}

// Without a guess: both ends, the lower first.
start evaluate_ends(differentiable_objective f, double a, double b, const newton_guard& g, newton_state& s) {
    for (const double end : {a, b}) {
        if (s.calls == g.max_evaluations) {
            return ended_with(result(NAN, a, b, s, root_status::budget_spent));
        }
        const point p = evaluate(f, s, end);
        if (p.value == 0) {
            return ended_with(result(end, end, end, s, root_status::exact_zero));
        }
        if (std::isnan(p.value)) {
            return ended_with(result(NAN, a, b, s, root_status::not_a_number));
        }
        (end == a ? s.lo : s.hi) = p;
    }
    if (!opposite_signs(s.lo.value, s.hi.value)) {
        return ended_with(result(NAN, a, b, s, root_status::no_sign_change));
    }
    return {false, {}};
}

// The search from a guess between its calls: the hull of the points
// evaluated, which ends are known (by a call of their own or as the
// guess), and Newton's last step.
struct guess_search {
    double a, b;
    point hull_lo, hull_hi;
    bool lo_known, hi_known;
    bool lo_evaluated = false;  // by a call of its own, not as the guess
    bool hi_evaluated = false;
    double last_step = std::numeric_limits<double>::infinity();
};

// The room with `more` steps than the guard's count (the calls of ends not
// evaluated: 0, 1 or 2), after step j: a product by 2^more of the room with
// none, exact as the room itself is.
[[gnu::always_inline]] inline double room_with(const newton_guard& g, int more, std::uint64_t j) {
    const double none = times_power_of_two(g.guard_tol0, g.steps - std::min(j, g.steps));
    return more == 0 ? none : more == 1 ? 2 * none : 4 * none;
}

// hi - lo for lo <= hi, rounded up where the difference rounds down: a gap
// compared with the room stands for a bracket, and a bracket a hair wider
// than its rounded width (1 + 2^-257 rounds to 1) costs a halving more.
[[gnu::always_inline]] inline double gap(double lo, double hi) {
    const double width = hi - lo;
    if (!(width < std::numeric_limits<double>::infinity())) {
        return width;
    }
    return difference_error(lo, hi, width) > 0 ? width + spacing_at(width) : width;
}

// Whether the brackets a point could leave fit the guard after step jj,
// each against the room of the steps it leaves: the calls of the ends not
// yet evaluated when that bracket is known are steps too. A change found
// between points leaves both ends' calls; one beyond the hull's upper end,
// the lower end's if the upper is evaluated first; the other, none.
[[gnu::always_inline]] inline bool fits(const guess_search& q, const newton_guard& g, bool up_first, double lo_gap,
                                        double hi_gap, double cross_gap, std::uint64_t jj) {
    const int used = (q.lo_evaluated ? 1 : 0) + (q.hi_evaluated ? 1 : 0);
    const int lo_cost = q.lo_known ? 0 : 1;
    const int hi_cost = q.hi_known ? 0 : 1;
    const int hi_side_ends = used + hi_cost + (up_first ? 0 : lo_cost);
    const int lo_side_ends = used + lo_cost + (up_first ? hi_cost : 0);
    return cross_gap <= room_with(g, 2 - used, jj) && (q.hi_known || hi_gap <= room_with(g, 2 - hi_side_ends, jj)) &&
           (q.lo_known || lo_gap <= room_with(g, 2 - lo_side_ends, jj));
}

// Whether a point y outside the hull fits the guard as this step: a step
// is one of the guard's whatever the ends then cost.
[[gnu::always_inline]] inline bool guarded_at(const guess_search& q, const newton_guard& g, double y, bool up) {
    const double cross_gap = y < q.hull_lo.x ? gap(y, q.hull_lo.x) : gap(q.hull_hi.x, y);
    const double lo_gap = q.lo_known ? 0 : gap(q.a, lesser(y, q.hull_lo.x));
    const double hi_gap = q.hi_known ? 0 : gap(greater(y, q.hull_hi.x), q.b);
    return g.j < g.steps && fits(q, g, up, lo_gap, hi_gap, cross_gap, g.j);
}

// Newton's point from the newest, or NaN where the guard does not keep it:
// Newton's own estimate where the guard would still allow the step after
// it should this one not cross the root; moved past itself where crossing
// early keeps the guard's room; toward the end it points to where it is too
// far from that end for the guard. Sets the direction Newton points and its
// step's length.
[[gnu::always_inline]] inline double newton_from_guess(guess_search& q, const newton_guard& g, const newton_state& s,
                                                       double tol_ab, double& toward, double& newton_step) {
    const point& newest = s.newest;
    const estimate e = root_estimate(newest, s.has_older ? &s.older : nullptr);
    newton_step = std::fabs(e.x - newest.x);
    toward = e.x < newest.x ? -1.0 : 1.0;
    const bool up = toward > 0;
    double x = next_newton_point(e, newest.x, tol_ab, !std::isnan(e.error));
    const double lo_gap = q.lo_known ? 0 : gap(q.a, lesser(x, q.hull_lo.x));
    const double hi_gap = q.hi_known ? 0 : gap(greater(x, q.hull_hi.x), q.b);
    if (!(g.j + lookahead < g.steps && fits(q, g, up, lo_gap, hi_gap, 0, g.j + lookahead))) {
        x = next_newton_point(e, newest.x, tol_ab);
    }
    const bool outside = x < q.hull_lo.x || x > q.hull_hi.x;
    const bool inside = q.a < x && x < q.b;
    const bool converging = newton_step <= least_contraction * q.last_step;
    const bool candidate = outside && inside && converging;
    bool allowed = candidate && guarded_at(q, g, x, up);
    bool moved = false;
    if (candidate && !allowed) {
        // Too far from the end it points to for the guard, should the change
        // lie beyond it: a point that far toward that end keeps the guard
        // and costs no call of the end's own.
        x = up ? greater(x, q.b - far_share * (q.b - q.hull_hi.x)) : lesser(x, q.a + far_share * (q.hull_lo.x - q.a));
        moved = true;
        allowed = guarded_at(q, g, x, up);
    }
    if (!allowed) {
        return NAN;
    }
    // A moved point is no Newton step: the next starts afresh.
    q.last_step = moved ? std::numeric_limits<double>::infinity() : newton_step;
    return x;
}

// Where Newton gives no point: an end, the one Newton points to first where
// the guard allows that order, unless one is known; or, where that end lies
// far beyond the scale of Newton's last step (a flat tail's far side), a
// point toward it first (far_reach), where the guard allows it.
double end_from_guess(guess_search& q, const newton_guard& g, double toward, double newton_step) {
    const double lo_gap = gap(q.a, q.hull_lo.x);
    const double hi_gap = gap(q.hull_hi.x, q.b);
    const bool up_allowed = g.j == 0 || fits(q, g, true, lo_gap, hi_gap, 0, g.j - 1);
    const bool down_allowed = g.j == 0 || fits(q, g, false, lo_gap, hi_gap, 0, g.j - 1);
    const bool up = q.hi_known   ? false
                    : q.lo_known ? true
                    : toward > 0 ? up_allowed || !down_allowed
                                 : !down_allowed && up_allowed;
    const double to_end = up ? q.b - q.hull_hi.x : q.hull_lo.x - q.a;
    if (newton_step > 0 && to_end > far_end * newton_step) {
        const double edge = std::fabs(up ? q.hull_hi.x : q.hull_lo.x);
        const double reach = far_reach(newton_step, to_end, edge);
        const double y = up ? q.hull_hi.x + reach : q.hull_lo.x - reach;
        const double cross_gap = up ? gap(q.hull_hi.x, y) : gap(y, q.hull_lo.x);
        const double y_lo_gap = q.lo_known ? 0 : gap(q.a, lesser(y, q.hull_lo.x));
        const double y_hi_gap = q.hi_known ? 0 : gap(greater(y, q.hull_hi.x), q.b);
        // Strictly past the hull's edge: a reach below the spacing there
        // rounds back onto it.
        const bool beyond = up ? y > q.hull_hi.x : y < q.hull_lo.x;
        if (beyond && q.a < y && y < q.b && g.j < g.steps && fits(q, g, up, y_lo_gap, y_hi_gap, cross_gap, g.j)) {
            q.last_step = std::numeric_limits<double>::infinity();
            return y;
        }
    }
    return up ? q.b : q.a;
}

// An end at x of the search's bracket, with its value where the hull
// reaches it.
point end_of(const guess_search& q, double x) {
    return q.hull_lo.x == x ? q.hull_lo : q.hull_hi.x == x ? q.hull_hi : point{x, NAN, NAN};
}

// The search's end within [a, b], which are then the final ends, with the
// values of those the hull reaches.
start search_ended_with(root_status status, const guess_search& q, newton_state& s) {
    s.lo = end_of(q, q.a);
    s.hi = end_of(q, q.b);
    return ended_with(result(NAN, q.a, q.b, s, status));
}

// The search from a guess: Newton points while no sign change is known,
// each one kept where both brackets it could leave, [a, least point] and
// [greatest point, b], are narrow enough for the guard; once a point would
// not be, the end Newton points to, then the other if the first does not
// change sign. An end not evaluated leaves its call to the steps: the
// promise counts both ends, and the guard has that much more room.
start search_from_guess(differentiable_objective f, double a, double b, double guess, newton_guard& g,
                        newton_state& s) {
    if (g.max_evaluations == 0) {
        return ended_with(result(NAN, a, b, s, root_status::budget_spent));
    }
    const point first = evaluate(f, s, guess);
    if (first.value == 0) {
        return ended_with(result(guess, guess, guess, s, root_status::exact_zero));
    }
    if (std::isnan(first.value)) {
        return ended_with(result(NAN, a, b, s, root_status::not_a_number));
    }
    guess_search q{a, b, first, first, guess == a, guess == b};
    const double tol_ab = width_tol(g.absolute, g.relative, a, b);
    while (!q.lo_known || !q.hi_known) {
        if (s.calls == g.max_evaluations) {
            return search_ended_with(root_status::budget_spent, q, s);
        }
        double x = NAN;
        double toward = 1;
        double newton_step = NAN;
        if (usable(s.newest.slope)) {
            x = newton_from_guess(q, g, s, tol_ab, toward, newton_step);
        }
        if (std::isnan(x)) {
            x = end_from_guess(q, g, toward, newton_step);
        }
        const point p = evaluate(f, s, x);
        if (p.value == 0) {
            return ended_with(result(x, x, x, s, root_status::exact_zero));
        }
        if (std::isnan(p.value)) {
            return search_ended_with(root_status::not_a_number, q, s);
        }
        if (x == a || x == b) {
            (x == a ? q.lo_known : q.hi_known) = true;
            (x == a ? q.lo_evaluated : q.hi_evaluated) = true;
        } else {
            ++g.j;
        }
        if (opposite_signs(p.value, q.hull_lo.value)) {
            // The change lies between p and the nearest point of the hull.
            s.lo = x < q.hull_lo.x ? p : q.hull_hi;
            s.hi = x < q.hull_lo.x ? q.hull_lo : p;
            if (s.hi.x < s.lo.x) {
                std::swap(s.lo, s.hi);
            }
            break;
        }
        (x < q.hull_lo.x ? q.hull_lo : q.hull_hi) = p;
        if (q.lo_known && q.hi_known) {
            return search_ended_with(root_status::no_sign_change, q, s);
        }
    }
    const std::uint64_t ends = (guess != a && q.lo_evaluated ? 1 : 0) + (guess != b && q.hi_evaluated ? 1 : 0);
    g.steps = saturated_sum(g.steps, 2 - ends);
    return {false, {}};
}

// Where Newton gives no point: one step of the bracket method, with its
// guard set to this one's (the steps left less bisection's count from
// here), or the rest of the solve once Newton has failed twice in a row
// (bracket_steps > 0), so that its interpolation keeps what it has learnt.
// Returns true with the solve's result in `ended` where the bracket method
// ended the solve; else the bracket, the points and the steps taken are
// brought up to date and `made` is the calls it made (0 where rounding has
// left it no step).
bool bracket_method_step(differentiable_objective f, newton_guard& g, newton_state& s, std::uint64_t left,
                         std::uint64_t needed, std::uint64_t bracket_steps, root_result& ended, std::uint64_t& made) {
    // The rest of the solve is held to the guard's steps left: the bracket
    // method may round its way a step past its own count where tol is near
    // the spacing of the doubles, and this solve's promise counts every
    // step.
    const std::uint64_t remaining = g.max_evaluations - s.calls;
    const std::uint64_t budget = bracket_steps > 0 ? std::min(remaining, left) : 1;
    // The bracket method's own loop, its steps driven here so that each
    // call's slope is kept with its point.
    quadratic_refinement q;
    refinement r;
    point last{NAN, NAN, NAN};
    if (!start_refinement(q, s.lo.x, s.lo.value, s.hi.x, s.hi.value, g.absolute, g.relative, left - needed, budget, r,
                          s.watch)) {
        // Where only the bracket method's own steps came since its last
        // start, it goes on with the slack it kept its reserve from there,
        // as one run of it would: taken afresh from the bracket its single
        // step left, the slack is what that step's reserve kept, a 64th of
        // it is kept back from then on, and the halvings near the end were
        // left short of room for their rounding (a pole at 1.56 in
        // [-2, 1130] at 4e-14 took 60 calls where 59 are allowed).
        if (q.guard_tol == s.core_tol && q.slack < s.core_slack) {
            q.slack = s.core_slack;
        }
        s.core_slack = q.slack;
        s.core_tol = q.guard_tol;
        double x = 0;
        while (propose_point(q, x, r)) {
            const value_slope v = f(x);
            last = {x, v.value, v.slope};
            if (accept_value(q, x, v.value, r)) {
                break;
            }
        }
    }
    s.calls += r.evaluations;
    s.watch = r.watch;
    made = r.evaluations;
    const bool steps_spent = r.end == refinement_end::budget_spent && r.evaluations == left && left < remaining;
    if (r.end != refinement_end::budget_spent || (r.evaluations > 1 && !steps_spent)) {
        s.lo = {r.lo, r.f_lo, NAN};
        s.hi = {r.hi, r.f_hi, NAN};
        ended = result_of(r, s.calls - r.evaluations);
        return true;
    }
    // Newton's last step stays the measure: a slope that lies makes steps
    // that do not shrink, and two such in a row hand over. Where the steps
    // are spent and rounding has left the bracket a hair wide, halvings go
    // on from its ends until it is narrow.
    if (r.evaluations > 0) {
        --s.calls;
        record(s, last);
        if (r.evaluations > 1) {
            s.lo = {r.lo, r.f_lo, NAN};
            s.hi = {r.hi, r.f_hi, NAN};
        } else {
            take(s, last);
        }
    }
    g.j += r.evaluations;
    return false;
}

// The share of the room a point near 0 keeps back for rounding: the
// halvings after Newton's points round by up to a spacing at the larger
// end, so at least that share of guard_tol, but no more than a 32nd of the
// slack exact halvings of [a, b] leave, which the bracket method restarted
// after them needs for its own reserve; never less than rounding_reserve.
// Comparisons, not fmin and fmax, which are calls here: the ends are
// finite and the shares are numbers.
[[gnu::always_inline]] inline double reserve_share(const newton_state& s, const newton_guard& g, double guard_tol) {
    const double lo = std::fabs(s.lo.x);
    const double hi = std::fabs(s.hi.x);
    const double share = spacing_at(lo > hi ? lo : hi) / guard_tol;
    const double cap = g.slack_share0 / 32;
    const double capped = cap < share ? cap : share;
    return capped > rounding_reserve ? capped : rounding_reserve;
}

// The next point on a known bracket from Newton's estimate e (from the
// lower end where from_lo): Newton's point where the guard keeps it, else
// followed as far as the guard allows, else a far-tail point, else NaN (the
// bracket method's step). Newton's last step is kept in last_step.
[[gnu::always_inline]] inline double guarded_point(const newton_state& s, const newton_guard& g, const estimate& e,
                                                   bool from_lo, bool lo_usable, bool hi_usable, double mid, double tol,
                                                   double guard_tol, double& last_step) {
    const point& source = from_lo ? s.lo : s.hi;
    // The guard: after this step the bracket must be at most
    // 2 guard_tol 2^(steps - j - 1) wide, so the point stays within
    // guard_tol 2^(steps - j) - (hi - lo) / 2 of the midpoint.
    const double half = 0.5 * s.hi.x - 0.5 * s.lo.x;
    const double reach = room(g, guard_tol, g.j);
    const double radius = reach - half > 0 ? reach - half : 0;
    // Where the bracket holds 0 or lies within its width of 0, the room
    // less a reserve for rounding: the halvings that may follow round their
    // midpoints by up to half a spacing of the doubles at the larger end,
    // and toward an end near 0 the ends' magnitude stays at the width's
    // scale, a share of the width up to eps each, so that Newton's points
    // spending the room to the last bit leave the halvings a step short:
    // they keep reserve_share of it back. (Farther from 0 a
    // midpoint's rounding is a share of the width only where tol nears the
    // spacing, which the promise allows for.)
    const bool near_zero = least_magnitude(s.lo.x, s.hi.x) < s.hi.x - s.lo.x;
    const double kept = near_zero ? reach - reserve_share(s, g, guard_tol) * reach : reach;
    double x = next_newton_point(e, source.x, g.to_adjacent ? guard_tol : tol);
    const double step = std::fabs(e.x - source.x);
    if (s.lo.x < x && x < s.hi.x && step <= least_contraction * last_step) {
        last_step = step;
        if (std::fabs(x - mid) > radius || !leaves_within(s, x, kept)) {
            // Followed as far as the guard allows: the far end comes in,
            // and the next step starts afresh.
            x = mid + std::copysign(radius_share * radius, x - mid);
            last_step = std::numeric_limits<double>::infinity();
            x = leaves_within(s, x, kept) ? x : NAN;
        }
    } else {
        x = NAN;
    }
    if (std::isnan(x)) {
        // A flat far end: Newton from it leaving the bracket by many widths,
        // or its slope no use (0 where it underflowed, or where f is flat at
        // a near end, as x^n at 0: then only where the other end's step is a
        // far_end share of the width).
        const double width = s.hi.x - s.lo.x;
        const bool leaves = lo_usable && hi_usable && !(std::fabs(e.x - source.x) <= flat_end * width);
        if (leaves || lo_usable != hi_usable) {
            // Newton's last step stays the measure: on a flat tail Newton's
            // steps from the inner end grow as they walk out, and a fresh
            // start after each far-tail point let every other call be a
            // Newton step that does not reach the root.
            x = far_tail_point(s, leaves == from_lo ? s.hi : s.lo, leaves ? far_tail : far_end, kept, radius);
        }
    }
    return x;
}

// The guarded steps on a known bracket, until it is narrow enough or the
// guard's steps are spent, which leave it so.
root_result guarded_steps(differentiable_objective f, newton_guard& g, newton_state& s) {
    double last_step = std::numeric_limits<double>::infinity();
    std::uint64_t bracket_steps = 0;  // the bracket method's steps in a row
    for (;;) {
        const double tol = width_tol(g.absolute, g.relative, s.lo.x, s.hi.x);
        const double mid = midpoint(s.lo.x, s.hi.x);
        const double guard_tol = g.to_adjacent ? adjacent_guard_tol(s.lo.x, s.hi.x) : tol;
        watch_ends(s.watch, s.lo.x, s.lo.value, s.hi.x, s.hi.value, watch_width(guard_tol));
        const bool narrow = !g.to_adjacent && width_at_most(s.lo.x, s.hi.x, tol);
        // Newton from the end with the smaller value whose slope can be
        // used, with the Hermite cubic through it and the point evaluated
        // just before or after it.
        const bool lo_usable = usable(s.lo.slope);
        const bool hi_usable = usable(s.hi.slope);
        const bool from_lo = lo_usable && (!hi_usable || std::fabs(s.lo.value) <= std::fabs(s.hi.value));
        const bool usable_newest = lo_usable || hi_usable;
        const estimate e = usable_newest ? estimate_from(s, from_lo ? s.lo : s.hi) : estimate{NAN, NAN};
        if (narrow || !(s.lo.x < mid && mid < s.hi.x)) {
            // The estimate where it is within tol of every point of the
            // bracket, and so of the sign change; else the midpoint.
            const bool within = s.hi.x - tol <= e.x && e.x <= s.lo.x + tol && s.lo.x <= e.x && e.x <= s.hi.x;
            return result(within ? e.x : mid, s.lo.x, s.hi.x, s, narrow_status(s));
        }
        if (s.calls == g.max_evaluations) {
            return result(mid, s.lo.x, s.hi.x, s, root_status::budget_spent);
        }

        double x =
            usable_newest ? guarded_point(s, g, e, from_lo, lo_usable, hi_usable, mid, tol, guard_tol, last_step) : NAN;
        if (std::isnan(x)) {
            const std::uint64_t left = g.steps - std::min(g.j, g.steps);
            const std::uint64_t needed = bisection_count(s.lo.x, s.hi.x, guard_tol);
            if (needed <= left) {
                root_result ended{};
                std::uint64_t made = 0;
                if (bracket_method_step(f, g, s, left, needed, bracket_steps, ended, made)) {
                    return ended;
                }
                ++bracket_steps;
                if (made > 0) {
                    continue;
                }
            }
            // Rounding has left the bracket a hair wider than the guard
            // allows: a halving keeps pace.
            x = mid;
        } else {
            bracket_steps = 0;
            s.core_slack = NAN;
        }

        const point p = evaluate(f, s, x);
        if (std::isnan(p.value)) {
            return result(NAN, s.lo.x, s.hi.x, s, root_status::not_a_number);
        }
        if (p.value == 0) {
            return result(x, x, x, s, root_status::exact_zero);
        }
        take(s, p);
        ++g.j;
    }
}

// f at an end x of the result from the state's point p at that end: 0 at
// an exact zero, NaN where the solve took no value there.
double value_at(const point& p, double x, root_status status) {
    return status == root_status::exact_zero ? 0 : p.x == x ? p.value : NAN;
}

}  // namespace

newton_refinement refine_guarded_newton(differentiable_objective f, double a, double b, double guess, double absolute,
                                        double relative, std::uint64_t extra_steps, std::uint64_t max_evaluations) {
    assert(a < b);
    newton_guard g = guard_for(a, b, absolute, relative, extra_steps, max_evaluations);
    newton_state s{};
    const start found = std::isnan(guess) ? evaluate_ends(f, a, b, g, s) : search_from_guess(f, a, b, guess, g, s);
    const root_result r = found.ended ? found.result : guarded_steps(f, g, s);
    return {r, value_at(s.lo, r.lo, r.status), value_at(s.hi, r.hi, r.status)};
}

}  // namespace rootscan
