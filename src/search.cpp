// Contract checks stay on in every build type, NDEBUG or not.
#undef NDEBUG
#include <cassert>

#include <rootscan/solve.hpp>

#include <cmath>
#include <cstdint>
#include <limits>

#include "bracket_rules.hpp"
#include "search.hpp"

namespace rootscan {
namespace {

// The search's constants were fitted on the tuning half of the start
// benchmark's families (lines far from the guess, implied volatilities,
// orbits, inverse distribution functions) and checked on the held-out half.

// With no step given, the first step is this share of the guess's magnitude
// (of 1 at a guess of 0): small enough that its secant says where the root
// lies, large enough that the secant is not rounding.
constexpr double first_step_share = 0.125;

// A step that follows the secant goes this share past the root the secant
// predicts, so that a good prediction lands on the root's far side.
constexpr double secant_overshoot = 0.25;

// A side's first step, where the secant through the guess and the other
// side's frontier predicts a root nearer than that step, goes this share
// past the prediction instead: the first step would jump well past a root
// the secant placed close by, and the refinement would start from a wide
// bracket. It overshoots more than secant_overshoot, as that secant spans
// the guess: on a side that curves away from the root (x^n from above) it
// falls short of the root, and a short step there costs a call. (0.25 and
// 0.4 cost the standard problems' searches from their midpoints more.)
constexpr double first_secant_overshoot = 0.35;

// A side's short first step after which |f| stayed above this share of its
// value at the guess met a side that curves away from the root: the secant
// was far off, and the side grows on from the step it stopped short of, so
// that the short step costs it one call and not its whole growth (exp(50 x)
// from 0, the root far below, would creep down by the secant's steps).
constexpr double barely_fell = 0.9;

// A step that follows the secant is at most this many times the side's
// growth step: a flat stretch predicts a root far away, and a jump that far
// could step over roots nearer the guess.
constexpr double secant_jump_cap = 1024;

// The side the values point away from is stepped once the other has taken
// this many steps more, so that a root on that side is still found.
constexpr std::uint64_t side_patience = 3;

struct side {
    double x, f_x;                // the farthest point evaluated on this side (the guess at first)
    double inner, f_inner;        // the point evaluated before it, nearer the guess (NaN before the first)
    double last_step;             // the distance from inner to x, 0 before the first step
    double limit;                 // lo or hi, as a finite double; once f gave NaN on this side, the nearest such point
    double direction;             // -1 down, +1 up
    std::uint64_t steps;          // the finite points evaluated on this side
    std::uint64_t tries;          // every point evaluated on this side, NaN included: what patience counts
    bool nan_edge = false;        // limit is a point where f gave NaN: the edge of f's domain lies before it
    std::uint64_t zero_ward = 0;  // the steps taken toward 0 by scale while closing in on an edge past it
    // A limit of the search is reached by stepping onto it; a domain's edge
    // is closed in on until no double lies between the side and the NaN.
    [[nodiscard]] bool done() const {
        if (!nan_edge) {
            return x == limit;
        }
        const double halfway = midpoint(x, limit);
        return halfway == x || halfway == limit;
    }
};

// Where the secant through a side's two outermost points (the other side's
// frontier standing in before the side has moved) puts the root, as a
// distance beyond the side's frontier: positive when the values point that
// way, NaN when they do not say.
double secant_distance(const side& s, const side& other) {
    const double x0 = s.steps > 0 ? s.inner : other.x;
    const double f0 = s.steps > 0 ? s.f_inner : other.f_x;
    if (x0 == s.x) {
        return NAN;
    }
    const double root = s.x - s.f_x * ((s.x - x0) / (s.f_x - f0));
    const double distance = (root - s.x) * s.direction;
    return std::isfinite(distance) && distance > 0 ? distance : NAN;
}

bracket found(double a, double f_a, double b, double f_b, std::uint64_t evaluations) {
    return a < b ? bracket{a, b, f_a, f_b, evaluations, root_status::converged}
                 : bracket{b, a, f_b, f_a, evaluations, root_status::converged};
}

bool valid(double guess, const search_options& search) {
    const bool named_trend =
        search.trend == trend::unknown || search.trend == trend::rising || search.trend == trend::falling;
    return std::isfinite(guess) && search.step >= 0 && search.growth > 1 && search.lo <= search.hi &&
           search.lo <= guess && guess <= search.hi && named_trend;
}

}  // namespace

bracket find_bracket(objective f, double guess, const search_options& search) {
    assert(f != nullptr);
    past_point past;
    return search_bracket(f, guess, search, past);
}

bracket search_bracket(objective f, double guess, const search_options& search, past_point& past) {
    if (!valid(guess, search)) {
        return {guess, guess, NAN, NAN, 0, root_status::invalid_input};
    }
    if (search.max_evaluations == 0) {
        return {guess, guess, NAN, NAN, 0, root_status::budget_spent};
    }

    // The guess first: a zero or a NaN there is the answer.
    const double f_guess = f(guess);
    std::uint64_t evaluations = 1;
    if (f_guess == 0) {
        return {guess, guess, 0, 0, evaluations, root_status::exact_zero};
    }
    if (std::isnan(f_guess)) {
        return {guess, guess, f_guess, f_guess, evaluations, root_status::not_a_number};
    }

    // Infinite limits stand for the largest doubles: no step goes past them.
    constexpr double largest = std::numeric_limits<double>::max();
    side down{guess, f_guess, NAN, NAN, 0, search.lo < -largest ? -largest : search.lo, -1, 0, 0};
    side up{guess, f_guess, NAN, NAN, 0, search.hi > largest ? largest : search.hi, +1, 0, 0};
    const double first_step = search.step > 0 ? search.step : first_step_share * (guess != 0 ? std::fabs(guess) : 1);
    const auto span = [&](root_status status) { return bracket{down.x, up.x, down.f_x, up.f_x, evaluations, status}; };

    // A trend and the sign at the guess say on which side the root lies:
    // that side is searched alone while |f| falls along it. A step where it
    // does not shows f is not monotone there (or the trend is wrong), and
    // the search goes on as it would have without the hint, as it does once
    // that side reaches its limit or the edge of f's domain: a wrong hint
    // costs calls, never a root, even where the limit is the largest double.
    const side* hinted = nullptr;
    if (search.trend != trend::unknown) {
        hinted = (search.trend == trend::rising) == (f_guess < 0) ? &up : &down;
    }

    while (evaluations < search.max_evaluations) {
        if (down.done() && up.done()) {
            return span(down.nan_edge || up.nan_edge ? root_status::not_a_number : root_status::no_sign_change);
        }

        // The side to step: up first; then the one the secants point to (the
        // nearer prediction where both do, the smaller value where neither
        // does), unless the other has fallen side_patience steps behind.
        const double down_distance = secant_distance(down, up);
        const double up_distance = secant_distance(up, down);
        bool step_up = true;
        if (up.tries + down.tries > 0) {
            if (!std::isnan(down_distance) || !std::isnan(up_distance)) {
                step_up = std::isnan(down_distance) || up_distance <= down_distance;
            } else {
                step_up = std::fabs(up.f_x) <= std::fabs(down.f_x);
            }
            if (step_up && up.tries >= down.tries + side_patience) {
                step_up = false;
            } else if (!step_up && down.tries >= up.tries + side_patience) {
                step_up = true;
            }
        }
        if (hinted != nullptr && !hinted->done()) {
            step_up = hinted == &up;
        }
        if (up.done() || down.done()) {
            step_up = !up.done();
        }
        side& s = step_up ? up : down;
        const double predicted = step_up ? up_distance : down_distance;

        // The step: growth times the side's last, or further where the
        // secant predicts a root beyond that, up to a cap; a side's first
        // step goes only as far as the secant says, where it says less.
        const double growth_step = s.steps > 0 ? search.growth * s.last_step : first_step;
        double step = growth_step;
        const bool short_first = s.tries == 0 && predicted * (1 + first_secant_overshoot) < growth_step;
        if (short_first) {
            step = predicted * (1 + first_secant_overshoot);
        } else if (predicted * (1 + secant_overshoot) > growth_step) {
            const double cap = secant_jump_cap * growth_step;
            step = predicted * (1 + secant_overshoot) < cap ? predicted * (1 + secant_overshoot) : cap;
        }

        // The point, kept inside the limit: a step past it goes halfway
        // there, or onto it once it is no farther than the side's last step
        // (never onto a NaN's point, which is known); a step too small to
        // move the double moves it by one.
        double x = s.x + s.direction * step;
        if (!(x * s.direction < s.limit * s.direction)) {
            const double halfway = midpoint(s.x, s.limit);
            const bool near = std::fabs(s.limit - s.x) <= s.last_step;
            x = !s.nan_edge && (near || halfway == s.x || halfway == s.limit) ? s.limit : halfway;
        } else if (x == s.x) {
            x = std::nextafter(s.x, s.limit);
        }
        if (s.nan_edge && s.x * s.direction < 0 && s.limit * s.direction >= 0) {
            // The domain ends between the side's last point and 0 or past
            // it, as log's and sqrt's do at 0, where a root may sit at any
            // scale: the side closes in on 0 by scale, its point divided by
            // 2, 4, 16, 256, ..., so that 1e-300 is reached in a dozen
            // tries where halving would take a thousand. A NaN on the way
            // puts the edge between two points of one sign, where halving
            // resumes.
            const double scaled = scaled_down(s.x, s.zero_ward < 11 ? std::uint64_t{1} << s.zero_ward : max_halvings);
            if (scaled * s.direction < s.limit * s.direction) {
                x = scaled;
                ++s.zero_ward;
            }
        }

        const double f_x = f(x);
        ++evaluations;
        if (f_x == 0) {
            return {x, x, 0, 0, evaluations, root_status::exact_zero};
        }
        ++s.tries;
        if (std::isnan(f_x)) {
            // The edge of f's domain lies between the side's last finite
            // point and x: the side closes in on it from there.
            s.limit = x;
            s.nan_edge = true;
            continue;
        }
        if (opposite_signs(f_x, s.f_x)) {
            // The point behind the bracket: the side's last but one, or
            // the other side's frontier while this side had not moved.
            const side& other = step_up ? down : up;
            if (s.steps > 0) {
                past = {s.inner, s.f_inner};
            } else if (other.x != s.x) {
                past = {other.x, other.f_x};
            }
            return found(s.x, s.f_x, x, f_x, evaluations);
        }
        if (hinted == &s && !(std::fabs(f_x) < std::fabs(s.f_x))) {
            hinted = nullptr;
        }
        s.inner = s.x;
        s.f_inner = s.f_x;
        const bool far_off = short_first && std::fabs(f_x) > barely_fell * std::fabs(s.f_x);
        s.last_step = far_off ? growth_step : std::fabs(x - s.x);
        s.x = x;
        s.f_x = f_x;
        ++s.steps;
    }
    return span(root_status::budget_spent);
}

}  // namespace rootscan
