#pragma once

// The guarded quadratic method's one core, shared by
// fixed_point_quadratic_bisection_method and the result layer's
// solve_bracketed. Private to the library: not installed.

#include <rootscan/roots.hpp>
#include <rootscan/solve.hpp>

#include <cstdint>
#include <limits>

#include "bracket_rules.hpp"

namespace rootscan {

// A point evaluated before the refinement began, outside its bracket beyond
// the end whose sign its value shares (a search's last point but one): the
// first step interpolates through it, as through a point a step replaced.
// NaN where there is none.
struct past_point {
    double x = std::numeric_limits<double>::quiet_NaN();
    double f = std::numeric_limits<double>::quiet_NaN();
};

// How a guarded quadratic refinement ended.
// discontinuity: converged, but |f| did not shrink with the bracket
// (looks_discontinuous).
enum class refinement_end { converged, exact_zero, budget_spent, not_a_number, discontinuity };

struct refinement {
    double root;        // the exact zero, or the midpoint of [lo, hi]; NaN for not_a_number
    double lo, hi;      // the final bracket (f of opposite signs at its ends); lo == hi == root for an exact zero;
                        // for not_a_number the bracket as it was before the evaluation that gave NaN
    double f_lo, f_hi;  // f at lo and at hi (0 for an exact zero)
    std::uint64_t evaluations;  // calls of f made by the refinement (the two end values were given, not counted)
    refinement_end end;
    shrink_watch watch;  // the discontinuity rule's kept values, for a caller that goes on with the bracket
};

// The result layer's status for how a refinement ended.
inline root_status status_of(refinement_end end) {
    switch (end) {
        case refinement_end::converged:
            return root_status::converged;
        case refinement_end::exact_zero:
            return root_status::exact_zero;
        case refinement_end::budget_spent:
            return root_status::budget_spent;
        case refinement_end::discontinuity:
            return root_status::discontinuity;
        case refinement_end::not_a_number:
            break;
    }
    return root_status::not_a_number;
}

// A refinement's end as the result layer reports it, `before` the calls
// made ahead of it (its bracket's ends, a search, Newton's steps).
inline root_result result_of(const refinement& r, std::uint64_t before) {
    return {r.root, r.lo, r.hi, before + r.evaluations, status_of(r.end)};
}

// The state below is written once for any lanes: one problem's plain
// doubles, bools and counts, or a pack of problems side by side in vector
// registers (the batch's), so that both run the same steps.

// The half-width a bracket must reach, width_tol's absolute + relative m
// with m its least magnitude (where m is 0 the relative part adds nothing,
// whatever its size), and a double at most that exactly: the rounded sum less a few of
// its units (and two of the least subnormal, for a product that underflowed),
// so that a width held to it is held to the exact tolerance. Without a
// relative part both are absolute itself.
template <class Real>
struct basic_half_width {
    Real tol, exact_below;
};
using half_width = basic_half_width<double>;

// The bracket and the points behind it: `replaced` is the end that the last
// step replaced, `earlier` the one replaced before it. Naming the newest
// end x1, the other x2, `replaced` x3 and `earlier` x4, r_ij is
// 1 / (f_j - f_i): r12, r13 and r23 as the last estimate worked them out,
// and r23, r24 and r34 of the points now, which are those three of the
// points then, so that a step divides only by differences with its new
// value.
template <class Real, class Mask, class Count, class Watch>
struct alignas(sizeof(Real)) basic_quadratic_state {
    Real lo, f_lo, hi, f_hi;
    Mask lo_is_newest;
    Count known;  // how many of replaced and earlier hold points
    Count kept;   // steps in a row that kept the same end
    Real replaced, f_replaced;
    Real earlier, f_earlier;
    Real last_r12, last_r13, last_r23;
    Real r23, r24, r34;
    Watch watch;  // the discontinuity rule's, updated as each bracket is seen
};

// A refinement between its evaluations: the bracket and its points, the
// guard's room and the tolerance, as the loop of refine_guarded_quadratic
// carries them from one call of f to the next. solve_bracketed's loop and
// the batch's rounds both advance it with the same steps, so a problem
// takes the same path whichever of them drives it.
template <class Real, class Mask, class Count, class Watch>
struct alignas(sizeof(Real)) basic_quadratic_refinement {
    basic_quadratic_state<Real, Mask, Count, Watch> s;
    Real absolute, relative;
    Real guard_tol, reciprocal_tol;
    Real slack;  // what bisection's exact halvings leave of 2 guard_tol after its count
    Real room;   // guard_tol 2^(steps - j)
    Count steps, max_steps;
    Count j;  // the evaluations made so far
    Real reference_width;
    Count reference_step;
    basic_half_width<Real> tol;
    Real bound, point_tol;
    Real wide;  // the width past which the discontinuity rule keeps a bracket's ends (watch_width)
};

// Every field of two refinements, in one list: visit(x, y) for each pair of
// corresponding fields, for moving a problem between its own record and a
// lane of a pack.
template <class A, class B, class Visit>
void for_each_field(A& a, B& b, Visit visit) {
    visit(a.s.lo, b.s.lo);
    visit(a.s.f_lo, b.s.f_lo);
    visit(a.s.hi, b.s.hi);
    visit(a.s.f_hi, b.s.f_hi);
    visit(a.s.watch, b.s.watch);
    visit(a.s.lo_is_newest, b.s.lo_is_newest);
    visit(a.s.known, b.s.known);
    visit(a.s.kept, b.s.kept);
    visit(a.s.replaced, b.s.replaced);
    visit(a.s.f_replaced, b.s.f_replaced);
    visit(a.s.earlier, b.s.earlier);
    visit(a.s.f_earlier, b.s.f_earlier);
    visit(a.s.last_r12, b.s.last_r12);
    visit(a.s.last_r13, b.s.last_r13);
    visit(a.s.last_r23, b.s.last_r23);
    visit(a.s.r23, b.s.r23);
    visit(a.s.r24, b.s.r24);
    visit(a.s.r34, b.s.r34);
    visit(a.absolute, b.absolute);
    visit(a.relative, b.relative);
    visit(a.guard_tol, b.guard_tol);
    visit(a.reciprocal_tol, b.reciprocal_tol);
    visit(a.slack, b.slack);
    visit(a.room, b.room);
    visit(a.steps, b.steps);
    visit(a.max_steps, b.max_steps);
    visit(a.j, b.j);
    visit(a.reference_width, b.reference_width);
    visit(a.reference_step, b.reference_step);
    visit(a.tol.tol, b.tol.tol);
    visit(a.tol.exact_below, b.tol.exact_below);
    visit(a.bound, b.bound);
    visit(a.point_tol, b.point_tol);
    visit(a.wide, b.wide);
}

using quadratic_state = basic_quadratic_state<double, bool, std::uint64_t, shrink_watch>;
using quadratic_refinement = basic_quadratic_refinement<double, bool, std::uint64_t, shrink_watch>;

// The batch's pack: pack_lanes problems' refinements, each field a vector
// of their values (GCC's vector extensions, which clang shares), a lane's
// mask all ones for true. Aligned to their size in every file: without
// AVX a compiler would align them to 16 bytes only, and the AVX2 steps
// load them whole.
constexpr unsigned pack_lanes = 4;
using pack_real = double __attribute__((vector_size(8 * pack_lanes)));
using pack_mask = std::int64_t __attribute__((vector_size(8 * pack_lanes)));
using pack_count = std::uint64_t __attribute__((vector_size(8 * pack_lanes)));
using refinement_pack = basic_quadratic_refinement<pack_real, pack_mask, pack_count, shrink_watch[pack_lanes]>;
static_assert(alignof(refinement_pack) == sizeof(pack_real) && sizeof(refinement_pack) % sizeof(pack_real) == 0);

// Narrows [a, b] around a sign change of f until the bracket is as narrow as
// asked, hi - lo <= 2 (absolute + relative m) exactly (no rounding), m the
// least |x| over the current bracket (0 while it holds 0), or its ends are
// adjacent doubles; absolute = relative = 0 asks for adjacent ends. It
// spends at most n + min(extra_steps, n + 1) evaluations and at most
// max_steps, n = bisection_count(a, b, tol0) for the starting tolerance
// tol0 = absolute + relative m0, or where tol0 is 0, for half the least
// spacing of the doubles in [a, b] (the spacing itself at 0). Where rounding
// keeps even bisection's midpoints from that width in n halvings (their
// exact halvings leave less than 64 spacings of the doubles inside
// 2 tol0), the width wins: one evaluation more is allowed there and nowhere
// else. Any extra_steps thus stays within 2 (n + 2) evaluations, the ends
// included. A converged bracket across which |f| did not shrink is
// discontinuity (looks_discontinuous), judged from `seen` (what a caller
// kept of the brackets before [a, b]) and the brackets on the way. Requires
// finite a < b, f_a = f(a) and f_b = f(b) non-zero of opposite signs,
// absolute >= 0, relative >= 0.
refinement refine_guarded_quadratic(objective f, double a, double f_a, double b, double f_b, double absolute,
                                    double relative, std::uint64_t extra_steps, std::uint64_t max_steps,
                                    shrink_watch seen = {}, past_point past = {});

// refine_guarded_quadratic in its phases, for a driver that evaluates many
// problems' points at once. start_refinement sets r up and returns false,
// or returns true with the refinement already ended in `ended` (a bracket
// as narrow as asked from the start). propose_point gives the next point
// to evaluate in x and returns true, or returns false with the end in
// `ended`; accept_value takes f(x) for that point and returns true where
// it ended the refinement. Each requires what refine_guarded_quadratic
// does, and the calls in that order.
bool start_refinement(quadratic_refinement& r, double a, double f_a, double b, double f_b, double absolute,
                      double relative, std::uint64_t extra_steps, std::uint64_t max_steps, refinement& ended,
                      shrink_watch seen = {});
bool propose_point(quadratic_refinement& r, double& x, refinement& ended);
bool accept_value(quadratic_refinement& r, double x, double f_x, refinement& ended);
// accept_value and then, where the refinement goes on, propose_point, in
// one call: returns true with the next point in `next`, or false with the
// end in `ended`. A driver that takes each value and asks for the next
// point in one pass over its problems calls the steps once a round, not
// twice.
bool accept_and_propose(quadratic_refinement& r, double x, double f_x, double& next, refinement& ended);

// A problem's refinement into lane k of a pack, and out of it.
void put_lane(refinement_pack& pack, unsigned k, const quadratic_refinement& r);
quadratic_refinement lane_of(const refinement_pack& pack, unsigned k);
// Lane k_from of `from` into lane k_to of `to`.
void move_lane(refinement_pack& to, unsigned k_to, const refinement_pack& from, unsigned k_from);

// Whether this processor has AVX2 and this build the steps for it, which
// the pack's steps below require.
bool has_avx2_steps();

// propose_point and accept_value for the lanes of a pack at once, bit k of
// a mask standing for lane k, four lanes in one AVX2 register: propose_pack
// returns the lanes of `live` that ask for a point, each point in x[k],
// and the end of each other live lane in ended[k]; accept_pack takes
// f_x[k] for each lane of `asking` and returns the lanes it ended, each end
// in ended[k]. Each lane's steps are the ones its problem would take
// alone, bit for bit. Require has_avx2_steps().
unsigned propose_pack(refinement_pack& pack, unsigned live, double* x, refinement* ended);
unsigned accept_pack(refinement_pack& pack, unsigned asking, const double* x, const double* f_x, refinement* ended);

}  // namespace rootscan
