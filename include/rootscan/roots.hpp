#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

#include <rootscan/vector.hpp>

// Marks a parameter that the constructed object goes on referring to, so that
// clang's -Wdangling (on by default) warns where the object outlives it; empty
// for compilers without the attribute, or where the including code defines it.
#if !defined(ROOTSCAN_LIFETIMEBOUND) && defined(__has_cpp_attribute)
#if __has_cpp_attribute(clang::lifetimebound)
#define ROOTSCAN_LIFETIMEBOUND [[clang::lifetimebound]]
#endif
#endif
#ifndef ROOTSCAN_LIFETIMEBOUND
#define ROOTSCAN_LIFETIMEBOUND
#endif

namespace rootscan {

// A plain function of one double: an objective, iteration map or derivative.
using real_fn = double (*)(double);

// A non-owning reference to any callable of the signature R(Args...): a
// lambda with or without captures, a functor, a plain function. Like
// std::string_view, it must not outlive what it refers to; every solver
// takes one and keeps none past its call. Pass a lambda straight to the
// solver: a reference variable made from a temporary lambda dangles (clang
// warns). A null plain function makes a null reference, which solvers
// reject. Used as objective (double(double)), differentiable_objective
// (value_slope(double)) and the batch's batch_objective.
template <class Signature>
class basic_objective;

template <class R, class... Args>
class basic_objective<R(Args...)> {
public:
    using plain_function = R (*)(Args...);

    basic_objective(plain_function function) noexcept  // implicit: a plain function is an objective
        : call_(function != nullptr ? call_function : nullptr) {
        target_.function = function;
    }

    // Any other callable, referred to by address. Functions and function
    // pointers take the constructor above, so a captureless lambda is one
    // case, not an ambiguity.
    template <class F, class Callee = std::remove_reference_t<F>,
              class = std::enable_if_t<!std::is_same_v<std::remove_cv_t<Callee>, basic_objective> &&
                                       !std::is_function_v<Callee> && !std::is_pointer_v<Callee> &&
                                       std::is_invocable_r_v<R, Callee&, Args...>>>
    basic_objective(F&& callable ROOTSCAN_LIFETIMEBOUND) noexcept  // NOLINT(bugprone-forwarding-reference-overload)
        : call_(call_object<Callee>) {
        target_.object = const_cast<void*>(static_cast<const void*>(std::addressof(callable)));
    }

    R operator()(Args... args) const { return call_(target_, args...); }

    friend bool operator==(const basic_objective& f, std::nullptr_t) noexcept { return f.call_ == nullptr; }
    friend bool operator!=(const basic_objective& f, std::nullptr_t) noexcept { return f.call_ != nullptr; }

private:
    union target {
        void* object;
        plain_function function;
    };

    static R call_function(target t, Args... args) { return t.function(args...); }

    template <class Callee>
    static R call_object(target t, Args... args) {
        return (*static_cast<Callee*>(t.object))(args...);
    }

    target target_{};
    R (*call_)(target, Args...);
};

// The objective every solver takes: a reference to a callable double(double).
using objective = basic_objective<double(double)>;

// Scans strides [x, x + step] from x0 on, each new x the last plus step, for a
// sign change of f (a product of values that is not a number counts as one),
// max_iter counting the strides past the first. From the last stride scanned
// it returns [x - step, x + step] when those ends change sign, else the stride
// when it showed a change, else null; every end handed out is finite, and a
// stride that would end beyond the doubles ends the scan with null. Two calls
// per stride, and the wider ends' two only where the strides' values cannot
// tell. Requires a non-null f, finite x0 and step, and "step > 0".
[[nodiscard]] vector* find_ivt_range(objective f, double x0, double step, std::uint64_t max_iter);

// Halves [a, b], keeping a sign change of f, until tol is above the width,
// max_iter halvings are spent or the ends are adjacent doubles, which no
// halving changes. Returns [a, b, mid] of the final interval, or
// [mid, mid, mid] at once when f(mid) is exactly zero. Requires a non-null f,
// finite ends, "a <= b" and "f(a) * f(b) < 0" (signs compared, so no product
// underflows), the last two checked at every halving.
[[nodiscard]] vector* bisect_find_root(objective f, double a, double b, double tol, std::uint64_t max_iter);

// Secant steps from the older point x0 and the newer x1 until a new point's
// residual is at most tol. A spent budget returns the last point computed;
// a budget of 0 returns x1 and calls nothing. Requires a non-null f.
double fixed_point_secant_method(objective f, double x0, double x1, double tol, std::uint64_t max_iter);

// Secant steps inside the bracket [a, b], one bisection halving whenever the
// secant point leaves it, until the residual of the last accepted point is at
// most tol or not a number, or the bracket can no longer change (its ends
// adjacent doubles, or a pass that moved neither), so tol 0 ends too. That,
// or a spent budget of passes, returns that point; a budget of 0 returns a.
// Requires a non-null f and finite ends; a bracket without a sign change is
// caught once a bisection pass checks it.
double fixed_point_secant_bisection_method(objective f, double a, double b, double tol, std::uint64_t max_iter);

// Bisection of [a, b] until the width is at most eps, its halving count the
// least n with (b - a) / 2^n <= eps. Returns the final interval's midpoint.
// Requires a non-null f, finite ends, "a <= b" and "eps > 0", then the sign
// change of bisect_find_root.
double bisect_find_root_with_error_assumption(objective f, double a, double b, double eps);

// Iterates x <- g(x) until a new point's residual |f| is at most tol.
// A spent budget returns the last point; a budget of 0 returns x and calls
// nothing. Requires a non-null f and g.
double fixed_point_iteration_method(objective f, objective g, double x, double tol, std::uint64_t max_iter);

// Newton steps x <- x - f(x) / df(x) until a new point's residual |f| is at most
// tol; a zero derivative steps by IEEE rules. A spent budget returns the last
// point; a budget of 0 returns x and calls nothing. Requires a non-null f and df.
double fixed_point_newton_method(objective f, objective df, double x, double tol, std::uint64_t max_iter);

// Inverse quadratic interpolation guarded by bisection's count: at most
// ceil(log2((b - a) / (2 tol))) + 2 evaluations, the ends included, the
// logarithm taken exactly; one more only where tol is so near the spacing of
// the doubles that rounded midpoints cannot reach the width in that count.
// Returns the midpoint of a final bracket at most 2 tol wide exactly (or of
// adjacent doubles), or an exact zero found, an end included; a spent budget
// of max_iter steps returns the bracket's midpoint, and NaN from f returns
// NaN. Requires f, finite "a <= b" and "tol >= 0", and f(a), f(b) of
// opposite signs, compared by sign; tol 0 asks for adjacent ends.
double fixed_point_quadratic_bisection_method(objective f, double a, double b, double tol, std::uint64_t max_iter);

}  // namespace rootscan
