#pragma once

#include <cstdint>

#include "vector.hpp"

namespace rootscan {

// An objective, iteration map or derivative: a plain function of one double.
using real_fn = double (*)(double);

// Scans strides [x, x + step] from x0 on, each new x the last plus step, for a
// sign change of f, spending one unit of max_iter per stride past the first.
// Returns the bracket [x - step, x + step] around the stride where it was seen,
// or that stride alone when the wider interval shows none; null when no sign
// change was seen at all. step must be above zero ("step > 0").
[[nodiscard]] vector* find_ivt_range(real_fn f, double x0, double step, std::uint64_t max_iter);

// Halves [a, b], keeping a sign change of f, until tol is above the width or
// max_iter halvings are spent. Returns [a, b, mid] of the final interval, or
// [mid, mid, mid] at once when f(mid) is exactly zero. Requires "a <= b" and
// "f(a) * f(b) < 0", checked at every halving.
[[nodiscard]] vector* bisect_find_root(real_fn f, double a, double b, double tol, std::uint64_t max_iter);

// Secant steps from the older point x0 and the newer x1 until a new point's
// residual is at most tol. A spent budget returns the last point computed;
// a budget of 0 returns x1 and calls nothing.
double fixed_point_secant_method(real_fn f, double x0, double x1, double tol, std::uint64_t max_iter);

// Secant steps inside the bracket [a, b], one bisection halving whenever the
// secant point leaves it, until the residual of the last accepted point is at
// most tol or not a number. A spent budget of passes returns that point; a
// budget of 0 returns a.
double fixed_point_secant_bisection_method(real_fn f, double a, double b, double tol, std::uint64_t max_iter);

// Bisection of [a, b] until the width is at most eps, its halving count the
// least n with (b - a) / 2^n <= eps. Returns the final interval's midpoint.
// Requires "a <= b" and "eps > 0", then the sign change of bisect_find_root.
double bisect_find_root_with_error_assumption(real_fn f, double a, double b, double eps);

// Iterates x <- g(x) until a new point's residual |f| is at most tol.
// A spent budget returns the last point; a budget of 0 returns x and calls nothing.
double fixed_point_iteration_method(real_fn f, real_fn g, double x, double tol, std::uint64_t max_iter);

// Newton steps x <- x - f(x) / df(x) until a new point's residual |f| is at most
// tol; a zero derivative steps by IEEE rules. A spent budget returns the last
// point; a budget of 0 returns x and calls nothing.
double fixed_point_newton_method(real_fn f, real_fn df, double x, double tol, std::uint64_t max_iter);

// Inverse quadratic interpolation through the last three points, guarded so
// that it never takes more steps than bisection to the same width. Returns a
// point within tol of a sign change of f (or an exact zero found, an end
// included; where tol is finer than the doubles, a point beside the change);
// a spent budget of steps returns the bracket's midpoint. Requires "a <= b"
// and f(a), f(b) of opposite signs, compared by sign.
double fixed_point_quadratic_bisection_method(real_fn f, double a, double b, double tol, std::uint64_t max_iter);

}  // namespace rootscan
