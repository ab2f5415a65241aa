// Contract checks stay on in every build type, NDEBUG or not.
#undef NDEBUG
#include <cassert>

#include "colleague_eigen.hpp"

#include <algorithm>
#include <cmath>

namespace rootscan {
namespace {

// Scales rows and columns by powers of 2 (exact) until each off-diagonal row
// and column have comparable norms: the QR's rounding is relative to the
// matrix's norm, and a colleague matrix's last column can dwarf the rest.
// Only the upper Hessenberg part is read and scaled: row i from column
// i - 1 on, column i down to row i + 1 (the zeros below add nothing).
void balance(std::vector<double>& h, std::size_t n) {
    const auto at = [&](std::size_t i, std::size_t j) -> double& { return h[i * n + j]; };
    bool changed = true;
    while (changed) {
        changed = false;
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t row_first = i == 0 ? 0 : i - 1;
            const std::size_t column_end = std::min(n, i + 2);
            double column = 0;
            double row = 0;
            for (std::size_t j = 0; j < column_end; ++j) {
                if (j != i) {
                    column += std::fabs(at(j, i));
                }
            }
            for (std::size_t j = row_first; j < n; ++j) {
                if (j != i) {
                    row += std::fabs(at(i, j));
                }
            }
            // No power of 2 brings an infinite or NaN norm to the other's
            // size: halving infinity never ends.
            if (column == 0 || row == 0 || !std::isfinite(column) || !std::isfinite(row)) {
                continue;
            }
            const double sum = column + row;
            double factor = 1;
            double bound = row / 2;
            while (column < bound) {
                factor *= 2;
                column *= 4;
            }
            bound = row * 2;
            while (column > bound) {
                factor /= 2;
                column /= 4;
            }
            // A scaling pays only where it cuts the two norms' sum by 5 %.
            if ((column + row) / factor < 0.95 * sum) {
                changed = true;
                for (std::size_t j = row_first; j < n; ++j) {
                    at(i, j) /= factor;
                }
                for (std::size_t j = 0; j < column_end; ++j) {
                    at(j, i) *= factor;
                }
            }
        }
    }
}

}  // namespace

namespace {

// A row-major n x n matrix's entries.
struct matrix_view {
    std::vector<double>& h;
    std::size_t n;
    double& operator()(std::size_t i, std::size_t j) const { return h[i * n + j]; }
};

// The start of the active block that ends at `last`: the lowest negligible
// subdiagonal entry above `last` splits the matrix (and is set to 0), and
// the block below it is iterated alone.
std::size_t block_start(const matrix_view& a, std::size_t last, double norm) {
    std::size_t low = last;
    while (low > 0) {
        double s = std::fabs(a(low - 1, low - 1)) + std::fabs(a(low, low));
        if (s == 0) {
            s = norm;
        }
        if (std::fabs(a(low, low - 1)) + s == s) {
            a(low, low - 1) = 0;
            break;
        }
        --low;
    }
    return low;
}

// The eigenvalues of a deflated 2 x 2 block ending at `last`, its diagonal
// x (lower) and y, w the product of its off-diagonal entries, the shifts
// applied so far added back: a real pair or a conjugate pair.
void store_pair(eigenvalues& result, std::size_t last, double x, double y, double w, double shift_total) {
    const double p = 0.5 * (y - x);
    const double q = p * p + w;
    const double z = std::sqrt(std::fabs(q));
    x += shift_total;
    if (q >= 0) {
        const double root = p + std::copysign(z, p);
        result.real[last - 1] = x + root;
        result.real[last] = root != 0 ? x - w / root : x + root;
    } else {
        result.real[last - 1] = x + p;
        result.real[last] = x + p;
        result.imag[last - 1] = z;
        result.imag[last] = -z;
    }
}

// The shifts of a double-shift step: x and y, the trailing 2 x 2 block's
// diagonal, and w the product of its off-diagonal entries.
struct shifts {
    double x, y, w;
};

// An exceptional shift, which breaks the cycle that ordinary shifts can fall
// into: x subtracted from the block's diagonal (and added to shift_total),
// and shifts from the size of the last subdiagonal entries.
shifts exceptional_shift(const matrix_view& a, std::size_t last, double x, double& shift_total) {
    shift_total += x;
    for (std::size_t i = 0; i <= last; ++i) {
        a(i, i) -= x;
    }
    const double s = std::fabs(a(last, last - 1)) + std::fabs(a(last - 1, last - 2));
    return {0.75 * s, 0.75 * s, -0.4375 * s * s};
}

// Where a double-shift step begins: row m, the lowest at which two
// consecutive small subdiagonal entries let it, and the first column of the
// shifted product there, scaled (p, q, r). The entries below the
// subdiagonal that the step will fill from m on are cleared.
struct step_start {
    std::size_t m;
    double p, q, r;
};

step_start first_column(const matrix_view& a, std::size_t low, std::size_t last, const shifts& sh) {
    step_start start{last - 2, 0, 0, 0};
    std::size_t& m = start.m;
    while (true) {
        const double z = a(m, m);
        const double rr = sh.x - z;
        const double ss = sh.y - z;
        start.p = (rr * ss - sh.w) / a(m + 1, m) + a(m, m + 1);
        start.q = a(m + 1, m + 1) - z - rr - ss;
        start.r = a(m + 2, m + 1);
        const double scale = std::fabs(start.p) + std::fabs(start.q) + std::fabs(start.r);
        start.p /= scale;
        start.q /= scale;
        start.r /= scale;
        if (m == low) {
            break;
        }
        const double u = std::fabs(a(m, m - 1)) * (std::fabs(start.q) + std::fabs(start.r));
        const double v = std::fabs(start.p) * (std::fabs(a(m - 1, m - 1)) + std::fabs(z) + std::fabs(a(m + 1, m + 1)));
        if (u + v == v) {
            break;
        }
        --m;
    }
    for (std::size_t i = m + 2; i <= last; ++i) {
        a(i, i - 2) = 0;
        if (i != m + 2) {
            a(i, i - 3) = 0;
        }
    }
    return start;
}

// One double-shift sweep: the bulge chased down the block [low, last] from
// start.m with 3 x 3 Householder reflections.
void chase_bulge(const matrix_view& a, std::size_t low, std::size_t last, const step_start& start) {
    const std::size_t m = start.m;
    double p = start.p;
    double q = start.q;
    double r = start.r;
    for (std::size_t k = m; k + 1 <= last; ++k) {
        double scale = 0;
        if (k != m) {
            p = a(k, k - 1);
            q = a(k + 1, k - 1);
            r = k + 1 != last ? a(k + 2, k - 1) : 0;
            scale = std::fabs(p) + std::fabs(q) + std::fabs(r);
            if (scale != 0) {
                p /= scale;
                q /= scale;
                r /= scale;
            }
        }
        const double s = std::copysign(std::sqrt(p * p + q * q + r * r), p);
        if (s == 0) {
            continue;
        }
        if (k == m) {
            if (low != m) {
                a(k, k - 1) = -a(k, k - 1);
            }
        } else {
            a(k, k - 1) = -s * scale;
        }
        p += s;
        const double vx = p / s;
        const double vy = q / s;
        const double vz = r / s;
        q /= p;
        r /= p;
        // The reflection from the left, on rows k .. k + 2.
        for (std::size_t j = k; j <= last; ++j) {
            double t = a(k, j) + q * a(k + 1, j);
            if (k + 1 != last) {
                t += r * a(k + 2, j);
                a(k + 2, j) -= t * vz;
            }
            a(k + 1, j) -= t * vy;
            a(k, j) -= t * vx;
        }
        // And from the right, on columns k .. k + 2.
        const std::size_t rows_end = std::min(last, k + 3);
        for (std::size_t i = low; i <= rows_end; ++i) {
            double t = vx * a(i, k) + vy * a(i, k + 1);
            if (k + 1 != last) {
                t += vz * a(i, k + 2);
                a(i, k + 2) -= t * r;
            }
            a(i, k + 1) -= t * q;
            a(i, k) -= t;
        }
    }
}

}  // namespace

eigenvalues hessenberg_eigenvalues(std::vector<double>& h, std::size_t n) {
    assert(h.size() == n * n);
    eigenvalues result{std::vector<double>(n, 0.0), std::vector<double>(n, 0.0), true};
    if (n == 0) {
        return result;
    }
    // An infinite or NaN entry (a leading coefficient so small that the
    // last column overflows) has no eigenvalues to give.
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = (i == 0 ? 0 : i - 1); j < n; ++j) {
            if (!std::isfinite(h[i * n + j])) {
                result.converged = false;
                return result;
            }
        }
    }
    balance(h, n);
    const matrix_view a{h, n};

    // The norm that decides when a subdiagonal entry is negligible.
    double norm = 0;
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = (i == 0 ? 0 : i - 1); j < n; ++j) {
            norm += std::fabs(a(i, j));
        }
    }
    const std::size_t iteration_limit = 30 * std::max<std::size_t>(10, n);
    std::size_t iterations = 0;
    double shift_total = 0;  // exceptional shifts applied to the diagonal so far
    // The active block is rows and columns [low, last]; `last` moves up as
    // eigenvalues deflate off the bottom.
    std::size_t last = n - 1;
    std::size_t steps_since_deflation = 0;
    while (true) {
        const std::size_t low = block_start(a, last, norm);
        if (low == last) {
            // A 1 x 1 block: one real eigenvalue.
            result.real[last] = a(last, last) + shift_total;
            steps_since_deflation = 0;
            if (last == 0) {
                break;
            }
            --last;
            continue;
        }
        shifts sh{a(last, last), a(last - 1, last - 1), a(last, last - 1) * a(last - 1, last)};
        if (low + 1 == last) {
            store_pair(result, last, sh.x, sh.y, sh.w, shift_total);
            steps_since_deflation = 0;
            if (last < 2) {
                break;
            }
            last -= 2;
            continue;
        }
        if (iterations == iteration_limit) {
            result.converged = false;
            return result;
        }
        // Ten and twenty steps without a deflation: an exceptional shift.
        if (steps_since_deflation == 10 || steps_since_deflation == 20) {
            sh = exceptional_shift(a, last, sh.x, shift_total);
        }
        ++iterations;
        ++steps_since_deflation;
        chase_bulge(a, low, last, first_column(a, low, last, sh));
    }
    return result;
}

eigenvalues colleague_eigenvalues(const std::vector<double>& c) {
    std::size_t degree = c.size();
    while (degree > 0 && c[degree - 1] == 0) {
        --degree;
    }
    if (degree < 2) {
        return {{}, {}, true};
    }
    const std::size_t n = degree - 1;
    const double leading = c[n];
    if (n == 1) {
        return {{-c[0] / leading}, {0.0}, true};
    }
    std::vector<double> h = colleague_matrix(c, n);
    return hessenberg_eigenvalues(h, n);
}

std::vector<double> colleague_matrix(const std::vector<double>& c, std::size_t n) {
    assert(n >= 2 && c.size() > n);
    // x T_0 = T_1, x T_k = (T_(k-1) + T_(k+1)) / 2, and T_n expressed by the
    // series: the transpose of that recurrence's matrix is upper Hessenberg,
    // its last column carrying the coefficients.
    const double leading = c[n];
    std::vector<double> h(n * n, 0.0);
    const auto at = [&](std::size_t i, std::size_t j) -> double& { return h[i * n + j]; };
    at(1, 0) = 1;
    for (std::size_t i = 1; i + 1 < n; ++i) {
        at(i - 1, i) = 0.5;
        at(i + 1, i) = 0.5;
    }
    at(n - 2, n - 1) = 0.5;
    for (std::size_t j = 0; j < n; ++j) {
        at(j, n - 1) -= c[j] / (2 * leading);
    }
    return h;
}

}  // namespace rootscan
