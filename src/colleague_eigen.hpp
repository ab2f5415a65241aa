#pragma once

// The roots of a Chebyshev series as the eigenvalues of its colleague matrix,
// by a balanced Francis double-shift QR written here: plain IEEE arithmetic
// in a fixed order, so the same bits at every optimisation level. Private to
// the library: not installed.

#include <cstddef>
#include <vector>

namespace rootscan {

struct eigenvalues {
    std::vector<double> real, imag;  // conjugate pairs adjacent, in the order the iteration deflated them
    bool converged;                  // false: the iteration limit was reached, or the matrix held an infinite or
                                     // NaN entry, and the values are incomplete
};

// The eigenvalues of the n x n upper Hessenberg matrix h (row-major, entries
// below the subdiagonal ignored), balanced first by powers of 2. h is
// overwritten. At most 30 * max(10, n) double-shift steps, with exceptional
// shifts after 10 and 20 steps without a deflation. Requires
// "h.size() == n * n".
eigenvalues hessenberg_eigenvalues(std::vector<double>& h, std::size_t n);

// The roots, over the complex plane, of sum_k c[k] T_k(x), trailing zero
// coefficients dropped: the eigenvalues of the colleague matrix (transposed,
// so upper Hessenberg). No roots for a constant or all-zero series.
eigenvalues colleague_eigenvalues(const std::vector<double>& c);

// The n x n colleague matrix of sum_{k <= n} c[k] T_k(x), transposed so that
// it is upper Hessenberg (row-major), its last column carrying the
// coefficients over 2 c[n]. Requires "n >= 2 && c.size() > n", c[n] != 0.
[[nodiscard]] std::vector<double> colleague_matrix(const std::vector<double>& c, std::size_t n);

}  // namespace rootscan
