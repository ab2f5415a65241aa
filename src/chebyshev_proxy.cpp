// Contract checks stay on in every build type, NDEBUG or not.
#undef NDEBUG
#include <cassert>

#include "chebyshev_proxy.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "colleague_eigen.hpp"

namespace rootscan {

std::vector<double> chebyshev_points(double lo, double hi, std::size_t n) {
    assert(n >= 1);
    std::vector<double> points(n + 1);
    for (std::size_t k = 0; k <= n; ++k) {
        // sin of a symmetric angle: exactly -1, 0 and 1 where they belong, and
        // the point's position in [0, 1] by lerp, exact at both ends.
        const double angle =
            std::numbers::pi * (static_cast<double>(2 * k) - static_cast<double>(n)) / static_cast<double>(2 * n);
        const double s = std::sin(angle);
        points[k] = std::lerp(lo, hi, 0.5 + 0.5 * s);
    }
    points[0] = lo;
    points[n] = hi;
    return points;
}

namespace {

// The sums S_j = (v_0 + (-1)^j v_n) / 2 + sum_(0 < k < n) v_k cos(pi j k / n),
// j = 0 .. n, each directly: O(n^2), for any n.
std::vector<double> direct_sums(const std::vector<double>& values) {
    const std::size_t n = values.size() - 1;
    // cos(pi m / n) for m = 0 .. 2n - 1, the table of every angle the sum
    // needs.
    std::vector<double> cosines(2 * n);
    for (std::size_t m = 0; m < 2 * n; ++m) {
        cosines[m] = std::cos(std::numbers::pi * static_cast<double>(m) / static_cast<double>(n));
    }
    std::vector<double> sums(n + 1);
    // Eight coefficients at a time, each its own sum over k in order (the
    // same bits as one at a time): eight chains of dependent additions run
    // side by side, where one would wait on each addition's latency. The
    // last lanes past n are computed and dropped.
    constexpr std::size_t lanes = 8;
    for (std::size_t j0 = 0; j0 <= n; j0 += lanes) {
        double sum[lanes];
        std::size_t angle[lanes];  // j k mod 2n, stepped by j (less than 2n)
        std::size_t step[lanes];
        for (std::size_t l = 0; l < lanes; ++l) {
            const std::size_t j = std::min(j0 + l, n);
            sum[l] = 0.5 * (values[0] + (j % 2 == 0 ? values[n] : -values[n]));
            angle[l] = 0;
            step[l] = j;
        }
        for (std::size_t k = 1; k < n; ++k) {
            for (std::size_t l = 0; l < lanes; ++l) {
                angle[l] += step[l];
                if (angle[l] >= 2 * n) {
                    angle[l] -= 2 * n;
                }
                sum[l] += values[k] * cosines[angle[l]];
            }
        }
        for (std::size_t l = 0; l < lanes && j0 + l <= n; ++l) {
            sums[j0 + l] = sum[l];
        }
    }
    return sums;
}

// The same sums by a radix-2 FFT of the values' even extension (y_k = v_k,
// y_(2n - k) = v_k, 2n points, n a power of 2), whose transform at j is
// 2 S_j: O(n log n). Plain arithmetic in a fixed order, its twiddles the
// cosines of exact multiples of pi / n, so the same bits at every
// optimisation level.
std::vector<double> fft_sums(const std::vector<double>& values) {
    const std::size_t n = values.size() - 1;
    const std::size_t size = 2 * n;
    // cos(pi m / n) for m = 0 .. n: e^(-i pi m / n) is (cos_m, -cos_(n/2 - m))
    // for m <= n / 2 and (-cos_(n - m), -cos_(m - n/2)) beyond.
    std::vector<double> cosines(n + 1);
    for (std::size_t m = 0; m <= n / 2; ++m) {
        cosines[m] = std::cos(std::numbers::pi * static_cast<double>(m) / static_cast<double>(n));
        cosines[n - m] = -cosines[m];
    }
    std::vector<double> re(size);
    std::vector<double> im(size, 0.0);
    // The extension in bit-reversed order, ready for the butterflies.
    for (std::size_t k = 0, reversed = 0; k < size; ++k) {
        re[reversed] = values[k <= n ? k : size - k];
        std::size_t bit = size >> 1;
        while (bit != 0 && (reversed & bit) != 0) {
            reversed ^= bit;
            bit >>= 1;
        }
        reversed |= bit;
    }
    for (std::size_t half = 1; half < size; half *= 2) {
        const std::size_t stride = n / half;
        for (std::size_t k = 0; k < half; ++k) {
            const std::size_t m = k * stride;  // the twiddle e^(-i pi m / n), m < n
            const double wr = cosines[m];
            const double wi = m <= n / 2 ? -cosines[n / 2 - m] : -cosines[m - n / 2];
            for (std::size_t top = k; top < size; top += 2 * half) {
                const std::size_t bottom = top + half;
                const double tr = wr * re[bottom] - wi * im[bottom];
                const double ti = wr * im[bottom] + wi * re[bottom];
                re[bottom] = re[top] - tr;
                im[bottom] = im[top] - ti;
                re[top] += tr;
                im[top] += ti;
            }
        }
    }
    std::vector<double> sums(n + 1);
    for (std::size_t j = 0; j <= n; ++j) {
        sums[j] = 0.5 * re[j];
    }
    return sums;
}

// From this degree on the sums are taken by the FFT, below it directly.
constexpr std::size_t fft_least_degree = 128;

}  // namespace

std::vector<double> chebyshev_coefficients(const std::vector<double>& values) {
    assert(values.size() >= 2);
    const std::size_t n = values.size() - 1;
    const std::vector<double> sums =
        n >= fft_least_degree && (n & (n - 1)) == 0 ? fft_sums(values) : direct_sums(values);
    // The points run from -1 up, so point k is -cos(pi k / n), and
    // T_j(-y) = (-1)^j T_j(y) flips the odd coefficients' signs.
    std::vector<double> c(n + 1);
    for (std::size_t j = 0; j <= n; ++j) {
        double coefficient = sums[j] * 2 / static_cast<double>(n);
        if (j == 0 || j == n) {
            coefficient *= 0.5;
        }
        c[j] = j % 2 == 0 ? coefficient : -coefficient;
    }
    return c;
}

std::size_t resolved_degree(const std::vector<double>& coefficients, double scale, double relative) {
    const std::size_t count = coefficients.size();
    const std::size_t tail = std::max<std::size_t>(3, count / 16);
    if (!(scale > 0) || !std::isfinite(scale) || count <= tail) {
        return not_resolved;
    }
    const double threshold = relative * scale;
    for (std::size_t j = count - tail; j < count; ++j) {
        if (!(std::fabs(coefficients[j]) <= threshold)) {
            return not_resolved;
        }
    }
    std::size_t degree = count - tail;
    while (degree > 0 && std::fabs(coefficients[degree]) <= threshold) {
        --degree;
    }
    return degree;
}

double evaluate_series(const std::vector<double>& c, double s) {
    double b1 = 0;
    double b2 = 0;
    for (std::size_t j = c.size(); j-- > 1;) {
        const double b0 = 2 * s * b1 - b2 + c[j];
        b2 = b1;
        b1 = b0;
    }
    return s * b1 - b2 + c[0];
}

namespace {

// Two doubles in one register: each lane's sums and products are the same
// IEEE operations as on one double alone (the same bits).
using double2 = double __attribute__((vector_size(16)));

}  // namespace

std::vector<double> evaluate_series_at(const std::vector<double>& c, const std::vector<double>& at) {
    std::vector<double> values(at.size());
    if (at.empty()) {
        return values;
    }
    // Sixteen points at a time, each its own recurrence in evaluate_series'
    // order (the same bits): sixteen chains of dependent sums side by side,
    // two to a register, enough to hide each sum's latency. The last block
    // repeats the last point in the lanes past the end, and drops them.
    constexpr std::size_t pairs = 8;
    for (std::size_t k = 0; k < at.size(); k += 2 * pairs) {
        double2 s[pairs];
        double2 b1[pairs];
        double2 b2[pairs];
        for (std::size_t l = 0; l < pairs; ++l) {
            const double lower = at[std::min(k + 2 * l, at.size() - 1)];
            const double upper = at[std::min(k + 2 * l + 1, at.size() - 1)];
            s[l] = double2{lower, upper};
            b1[l] = double2{0, 0};
            b2[l] = double2{0, 0};
        }
        for (std::size_t j = c.size(); j-- > 1;) {
            const double2 cj = double2{c[j], c[j]};
            for (std::size_t l = 0; l < pairs; ++l) {
                const double2 b0 = 2 * s[l] * b1[l] - b2[l] + cj;
                b2[l] = b1[l];
                b1[l] = b0;
            }
        }
        const double2 c0 = double2{c[0], c[0]};
        for (std::size_t l = 0; l < pairs; ++l) {
            const double2 v = s[l] * b1[l] - b2[l] + c0;
            for (std::size_t half = 0; half < 2; ++half) {
                if (k + 2 * l + half < at.size()) {
                    values[k + 2 * l + half] = v[half];
                }
            }
        }
    }
    return values;
}

double tail_share(const std::vector<double>& coefficients) {
    double largest = 0;
    double tail = 0;
    const std::size_t tail_start = coefficients.size() - coefficients.size() / 4;
    for (std::size_t j = 0; j < coefficients.size(); ++j) {
        largest = std::fmax(largest, std::fabs(coefficients[j]));
        if (j >= tail_start) {
            tail = std::fmax(tail, std::fabs(coefficients[j]));
        }
    }
    return largest > 0 ? tail / largest : 0;
}

namespace {

// A series of high degree is not handed to the eigenvalue solver whole (its
// cost grows as the cube): its two halves, each the series resampled on it,
// have about half its degree each.
constexpr std::size_t direct_degree = 32;

struct sub_series {
    std::vector<double> c;
    double lo, hi;
    bool direct;  // resampling did not lower its degree: solved as it stands
};

}  // namespace

proxy_roots real_roots(const std::vector<double>& coefficients, double lo, double hi, double imag_limit, double scale,
                       double chop_relative) {
    proxy_roots roots{{}, true};
    std::vector<sub_series> pending{{coefficients, lo, hi, false}};
    while (!pending.empty()) {
        const sub_series part = std::move(pending.back());
        pending.pop_back();
        const std::size_t degree = part.c.empty() ? 0 : part.c.size() - 1;
        if (degree > direct_degree && !part.direct) {
            const double middle = std::lerp(part.lo, part.hi, 0.5);
            for (const auto& [a, b] : {std::pair{middle, part.hi}, std::pair{part.lo, middle}}) {
                const std::vector<double> points = chebyshev_points(a, b, degree);
                std::vector<double> at(points.size());
                for (std::size_t k = 0; k < points.size(); ++k) {
                    at[k] = std::clamp(2 * (points[k] - part.lo) / (part.hi - part.lo) - 1, -1.0, 1.0);
                }
                const std::vector<double> values = evaluate_series_at(part.c, at);
                std::vector<double> c = chebyshev_coefficients(values);
                std::size_t kept = c.size();
                while (kept > 1 && std::fabs(c[kept - 1]) <= chop_relative * scale) {
                    --kept;
                }
                c.resize(kept);
                const bool lowered = kept < part.c.size();
                pending.push_back({std::move(c), a, b, !lowered});
            }
            continue;
        }
        const eigenvalues e = colleague_eigenvalues(part.c);
        if (!e.converged) {
            roots.converged = false;
            return roots;
        }
        for (std::size_t i = 0; i < e.real.size(); ++i) {
            const double re = e.real[i];
            const double im = e.imag[i];
            if (std::fabs(im) <= imag_limit && std::fabs(re) <= 1 + imag_limit) {
                const double t = std::clamp(0.5 + 0.5 * re, 0.0, 1.0);
                roots.candidates.push_back({std::lerp(part.lo, part.hi, t), im});
            }
        }
    }
    std::sort(roots.candidates.begin(), roots.candidates.end(),
              [](const proxy_candidate& a, const proxy_candidate& b) { return a.x < b.x; });
    return roots;
}

}  // namespace rootscan
