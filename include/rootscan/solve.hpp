#pragma once

// Root finding that reports what happened: a record with the root, the final
// bracket, the evaluations spent and a status, for any callable, with
// absolute and relative tolerances; from a bracket, from a guess, or with a
// derivative; and every root that a grid shows.

#include <cstdint>
#include <iosfwd>
#include <limits>
#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

#include <rootscan/roots.hpp>

namespace rootscan {

// Stop once the bracket is at most 2 * (absolute + relative * m) wide, exactly,
// m being the least |x| over the bracket (0 while it holds 0, so that a purely
// relative tolerance takes hold once the bracket leaves 0). {0, 0} asks for as
// close as the doubles allow: ends that are adjacent doubles. The default's
// absolute part decides what a small root means: x - 1e-20 on [0, 1] is
// converged at 5e-13; {0, 1e-12} asks for its digits.
struct tolerance {
    double absolute = 2e-12;
    double relative = 4 * std::numeric_limits<double>::epsilon();
};

struct solve_options {
    tolerance tol{};
    std::uint64_t max_evaluations = 1000;  // the ends included
    std::uint64_t extra_steps = 1;         // evaluations allowed past bisection's count, up to count + 1;
                                           // 0: never more than bisection
};

// converged: the bracket is as narrow as asked. exact_zero: f is exactly 0 at
// root. budget_spent: max_evaluations ran out first. no_sign_change: the ends
// have the same sign. not_a_number: f gave NaN. invalid_input: a non-finite
// end, a negative or NaN tolerance part, or (for find_roots) no cells or
// lo >= hi; nothing was evaluated. multiple_root: a root of multiplicity >= 2
// (an even one shows no sign change). touches_zero: |f| has a local minimum
// close to 0 that does not reach it: not a root. discontinuity: f changes
// sign without shrinking toward 0, a pole or a jump (the rule is at
// solve_bracketed): not a root. unresolved:
// the piece could not be resolved, and roots there may be missing.
enum class root_status {
    converged,
    exact_zero,
    budget_spent,
    no_sign_change,
    not_a_number,
    invalid_input,
    multiple_root,
    touches_zero,
    discontinuity,
    unresolved
};

struct root_result {
    double root;                // the final bracket's midpoint, so within absolute + relative * m of a sign
                                // change, or an exact zero; for budget_spent the bracket's midpoint; NaN when
                                // no sign change is known
    double lo, hi;              // the final bracket (lo == hi == root for an exact zero); for multiple_root and
                                // touches_zero the bracket enclosing the cluster or the minimum
    std::uint64_t evaluations;  // calls of f made by this solve
    root_status status;
    std::uint32_t multiplicity = 1;  // for multiple_root: 2, 3, ...; 1 otherwise
    // converged, exact_zero or multiple_root: a root.
    explicit operator bool() const {
        return status == root_status::converged || status == root_status::exact_zero ||
               status == root_status::multiple_root;
    }
};

// A closed sub-interval [lo, hi] of a search.
struct interval {
    double lo, hi;
};

// Every root found in an interval, and whether the whole interval was seen.
struct root_report {
    std::vector<root_result> roots;      // ascending; touches and discontinuities included, each flagged
    root_status status;                  // converged: the whole interval resolved; unresolved: some piece was not
                                         // (roots there may be missing); budget_spent; not_a_number; invalid_input
    std::uint64_t evaluations;           // every call of f
    std::vector<interval> unresolved{};  // find_all_roots: the pieces not resolved, ascending and disjoint, for a
                                         // retry with a grid or a larger budget (a lone point where f gave NaN
                                         // as [x, x]); empty when converged
    explicit operator bool() const { return status == root_status::converged; }
};

struct all_roots_options {
    solve_options solve{};                   // each root's own refinement
    std::uint64_t max_evaluations = 100000;  // the whole search, refinements included
    std::uint64_t min_samples = 0;           // f sampled at no fewer points spread over [lo, hi] before any piece
                                             // counts as resolved; 0: as few as the series needs
};

// The status's name as written in the enumeration, such as "budget_spent".
std::string_view to_string(root_status status);

// Writes to_string(status) to out and returns out.
std::ostream& operator<<(std::ostream& out, root_status status);

// Refines the bracket [a, b] (ends in either order, f evaluated at the lower
// end first, -0 below +0) with the guarded quadratic method until hi - lo <=
// 2 (absolute + relative m) exactly, or the ends are adjacent doubles.
// The count: at most n + 2 + min(extra_steps, n + 1) evaluations, n >= 0 the
// least with hi - lo <= 2 tol 2^n for the starting bracket's tol = absolute
// + relative m (where that is 0, half the least spacing of the doubles in
// it, the spacing itself at 0), so never more than 2 (n + 2) whatever
// extra_steps is; one more only where n exact halvings of hi - lo leave less
// than 64 spacings of the doubles at the final bracket's magnitude inside
// 2 tol, as rounded midpoints may then miss the width in n.
// A pole or a jump is discontinuity, its bracket held to that same width:
// from the last bracket at least 2^7 tol wide on, |f| at neither end ever
// fell below 0.9 of the largest value that end held since (at a root, however
// steep, |f| falls with the bracket: cbrt(x - c), (x - c)^(1/9),
// tanh(1e6 (x - c)) are converged). Where the starting bracket is narrower
// than 2^7 tol, or the bracket followed from is narrower than 2^7 of the tol
// the bracket is later judged by (a relative part, once the bracket leaves
// 0), too few halvings are left to tell a steep root from a jump, and the
// change is converged; so is one whose final ends' smaller |f| is
// below 2^-36 of the largest |f| seen (f at its own rounding, as
// cos(n acos x) beside 0). The rule costs no evaluation.
// Never aborts on the caller's data: same signs at the ends, NaN from f, a
// non-finite end, a negative or NaN tolerance part are statuses: converged,
// exact_zero, discontinuity, budget_spent, no_sign_change, not_a_number,
// invalid_input. Requires "f != nullptr".
root_result solve_bracketed(objective f, double a, double b, const solve_options& options = {});

// Every root of f in [lo, hi] without a grid given. f is sampled at
// Chebyshev points of pieces of [lo, hi], each piece's degree doubled until
// its series' tail is below rounding (and checked against f off its points);
// the series' roots are confirmed on f, multiplicities measured on f, and
// every sign change between neighbouring samples refined as solve_bracketed
// would. converged promises that every piece resolved: each root of f that
// its samples show is found once, with its multiplicity, and none spurious,
// simple roots down to 1e-10 apart. No sampling sees everything: a feature
// narrower than the samples' spacing can pass unseen, so min_samples sets a
// least density (features wider than about (hi - lo) / min_samples show).
// Poles and jumps are discontinuity. A piece that does not resolve is split
// until narrower than 2^22 times the tolerance at it (8.4e-6 at the default
// near 0; a finer tolerance gives finer pieces, down to 2^22 spacings of the
// doubles), then given up: its samples' sign changes are still refined, and
// it is listed in unresolved. A piece where f gives NaN at some samples and
// numbers at others (the edge of f's domain) is split too, and the report is
// not_a_number with the parts where f gave NaN listed. The evaluations
// never pass options.max_evaluations; a spent budget gives
// budget_spent with the roots confirmed so far, the pieces not finished
// listed. Bad input (a non-finite end, lo >= hi, a bad tolerance) is
// invalid_input with no roots and no evaluation. The report's statuses:
// converged, unresolved, budget_spent, not_a_number, invalid_input; each
// root's: converged, exact_zero, multiple_root, touches_zero, discontinuity,
// budget_spent, not_a_number (f gave NaN inside a sign change: the root is
// the midpoint of the bracket it was met in, never NaN). Requires "f != nullptr".
[[nodiscard]] root_report find_all_roots(objective f, double lo, double hi, const all_roots_options& options = {});

// Every root that a grid of `cells` equal cells over [lo, hi] shows, in
// ascending order. f is evaluated at the cells + 1 grid points from lo to hi;
// a cell whose ends differ in sign is refined as solve_bracketed would, once
// its upper end is known (its end values are not evaluated again, and its
// result's evaluations count the refinement only); a cell whose |f| does not
// shrink toward 0 across its change is a discontinuity; a run of grid points
// where f is exactly zero is one exact_zero result at its lowest point; a
// cell touching a NaN is skipped. A grid cannot see an even number of roots
// inside one cell, nor a double root: find_all_roots can. The report's
// evaluations, grid and refinements together, never pass
// options.max_evaluations (options.solve.max_evaluations bounds each
// refinement, its two ends included): a report that runs out stops there,
// budget_spent with the roots found so far. Bad input (a non-finite end,
// lo >= hi, no cells, a bad tolerance) is the report's invalid_input, with
// no roots and no evaluation. The report's statuses: converged,
// budget_spent, not_a_number, invalid_input; each root's: converged,
// exact_zero, discontinuity, budget_spent, not_a_number. Requires
// "f != nullptr".
[[nodiscard]] root_report find_roots(objective f, double lo, double hi, std::uint64_t cells,
                                     const all_roots_options& options = {});

// f(x) and f'(x) from one call.
struct value_slope {
    double value;
    double slope;
};

// A plain function giving a value and a slope.
using value_slope_fn = value_slope (*)(double);

// A reference to any callable value_slope(double), with objective's
// constructors and lifetime rule: no solver keeps one past its call, and a
// null value_slope_fn makes a null reference, which solvers reject.
using differentiable_objective = basic_objective<value_slope(double)>;

// How f moves through its root, as a caller may know it: rising (negative
// below the root, positive above), falling, or unknown. A hint for the
// search from a guess, never a promise the search relies on.
enum class trend { unknown, rising, falling };

struct search_options {
    double step = 0;    // the first step away from the guess; 0 picks one from the guess's scale
    double growth = 2;  // each further step is at least this many times the last; must be > 1
    double lo = -std::numeric_limits<double>::max();  // the search never evaluates outside [lo, hi]
    double hi = std::numeric_limits<double>::max();
    std::uint64_t max_evaluations = 200;
    // With rising or falling and f(guess) != 0, the side the root lies on is
    // searched first and alone while |f| falls along it; a step where |f|
    // does not fall, or that side's limit or domain edge, and the search
    // goes on both ways as it does for unknown, so a wrong hint costs calls.
    rootscan::trend trend = rootscan::trend::unknown;
};

// A bracket found by a search, its end values already paid for. status:
// converged (f_lo, f_hi of opposite signs, lo < hi), exact_zero (f is 0 at
// lo == hi), budget_spent, no_sign_change (the limits were reached without
// one), not_a_number (NaN at the guess, or no change among f's other values
// once each side reached its limit or the edge of f's domain), invalid_input
// (a non-finite guess, step < 0 or NaN, growth <= 1 or NaN, lo > hi or NaN,
// the guess outside [lo, hi], a trend with no name). Short of a change,
// [lo, hi] is the span of finite values searched (the guess alone for
// invalid_input).
struct bracket {
    double lo, hi, f_lo, f_hi;
    std::uint64_t evaluations;  // calls of f made by the search
    root_status status;
    explicit operator bool() const { return status == root_status::converged || status == root_status::exact_zero; }
};

// Searches outward from guess, both ways, for a sign change: the first step
// up (toward the root's side where search.trend says which), then on the
// side where the values point to a root, each step at least
// growth times that side's last (a side's first step stops short of `step`
// where the secant through the guess puts a root nearer), the other side
// kept within a few steps. A step that would pass a limit goes halfway to
// it, or onto it once it is within that side's last step. A NaN is the edge
// of f's domain on its side: that side's later points lie between its last
// finite point and the nearest NaN (halfway where a step would reach it, or
// where 0 lies between the two, by scale toward 0: the point divided by 2,
// 4, 16, 256, ...), until no double lies between them, while the other side
// goes on. No point is evaluated twice; at most max_evaluations calls.
// Requires "f != nullptr".
bracket find_bracket(objective f, double guess, const search_options& search = {});

// Refines a known bracket as solve_bracketed(f, lo, hi) would, its ends not
// evaluated again (the promise's count less the two ends). A bracket whose
// status is neither converged nor exact_zero comes back as that status with
// 0 evaluations; a converged one without finite lo < hi of opposite signs is
// invalid_input. Otherwise the statuses of solve_bracketed(f, lo, hi) but
// no_sign_change. Requires "f != nullptr".
root_result solve_bracketed(objective f, const bracket& known, const solve_options& options = {});

// find_bracket, then solve_bracketed; evaluations count both, and
// options.max_evaluations bounds both together (the search's own budget
// bounds the search). A bad tolerance is invalid_input before any call.
// The statuses of solve_bracketed(f, a, b); no_sign_change and not_a_number
// are the search's. Requires "f != nullptr".
root_result solve_from(objective f, double guess, const solve_options& options = {}, const search_options& search = {});

// Newton steps guarded by [a, b], each call giving value and slope, with
// the statuses, tolerances and discontinuity rule of solve_bracketed.
// The count: at most n + 2 + min(extra_steps, n + 1) evaluations, n >= 0 the
// least with hi - lo <= 2 tol 2^n for the starting bracket's tol = absolute
// + relative m (where that is 0, half the least spacing of the doubles in
// it, the spacing itself at 0), so never more than 2 (n + 2) whatever
// extra_steps is; one more only where n exact halvings of hi - lo leave less
// than 64 spacings of the doubles at the final bracket's magnitude inside
// 2 tol, as rounded midpoints may then miss the width in n.
// A zero, infinite or NaN slope falls back to the bracket's own steps; a
// NaN value is not_a_number. Requires "f != nullptr".
root_result solve_newton(differentiable_objective f, double a, double b, const solve_options& options = {});

// The same from a guess in [a, b] (else invalid_input): the guess costs at
// most one call more than that promise, and an end of [a, b] is evaluated
// only once the guard needs it. Requires "f != nullptr".
root_result solve_newton(differentiable_objective f, double a, double b, double guess,
                         const solve_options& options = {});

}  // namespace rootscan
