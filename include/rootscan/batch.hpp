#pragma once

// Many bracketed problems at once: one call of f per round for every open
// problem's point, on as many threads as asked, each problem's record the
// one solve_bracketed gives. C++20 (std::span), unlike the C++17 headers.

#include <cstddef>
#include <span>
#include <vector>

#include <rootscan/solve.hpp>

namespace rootscan {

// A plain function evaluating many problems' objectives at once.
using batch_fn = void (*)(std::span<const std::size_t> problems, std::span<const double> x, std::span<double> y);

// A non-owning reference to any callable
//   void(std::span<const std::size_t> problems, std::span<const double> x, std::span<double> y)
// that sets y[i] = f_problems[i](x[i]); problems ascending, each at most once
// per call, the three spans of one size. The lifetime rule of objective: it
// must not outlive what it refers to. A null batch_fn makes a null one,
// which the batch rejects.
using batch_objective =
    basic_objective<void(std::span<const std::size_t> problems, std::span<const double> x, std::span<double> y)>;

struct batch_options {
    solve_options solve{};
    unsigned threads = 1;  // 0: one per hardware thread; f may then be called from that many threads at once
    // Problems a thread holds open at once, so the most points a call of f is given (0 counts as 1): enough
    // that a call amortises its own cost, few enough that the open problems stay in the processor's cache.
    // An f whose every call costs much (an interpreter's) asks for more. The results do not depend on it.
    std::size_t lanes = 1024;
};

// Problem i refined as solve_bracketed(f_i, lo[i], hi[i], options.solve) would: out[i] holds the same
// root, lo, hi, evaluations and status, bit for bit, whatever the thread count, given the same values
// of f (an f built on a vector math library may give other values than its scalar form, and so other
// results). Bad input is a status per problem; an exception from f reaches the caller, out's records
// then unspecified. Requires equal sizes and "f != nullptr".
void solve_bracketed_batch(batch_objective f, std::span<const double> lo, std::span<const double> hi,
                           std::span<root_result> out, const batch_options& options = {});

// The same, into a new vector of lo.size() records.
[[nodiscard]] std::vector<root_result> solve_bracketed_batch(batch_objective f, std::span<const double> lo,
                                                             std::span<const double> hi,
                                                             const batch_options& options = {});

}  // namespace rootscan
