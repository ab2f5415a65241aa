// Contract checks stay on in every build type, NDEBUG or not.
#undef NDEBUG
#include <cassert>

#include "chebyshev_proxy.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "bracket_rules.hpp"
#include "colleague_eigen.hpp"

namespace rootscan {

namespace {

// The tables of n, each worked out where it is first asked for.
const std::vector<double>& sine_table(transform_tables& tables, std::size_t n) {
    auto [at, added] = tables.point_sines.try_emplace(n);
    if (added) {
        at->second.resize(n + 1);
        for (std::size_t k = 0; k <= n; ++k) {
            // sin of a symmetric angle: exactly -1, 0 and 1 where they belong.
            const double angle =
                std::numbers::pi * (static_cast<double>(2 * k) - static_cast<double>(n)) / static_cast<double>(2 * n);
            at->second[k] = std::sin(angle);
        }
    }
    return at->second;
}

const std::vector<double>& cosine_table(transform_tables& tables, std::size_t n) {
    auto [at, added] = tables.cosines.try_emplace(n);
    if (added) {
        at->second.resize(2 * n);
        for (std::size_t m = 0; m < 2 * n; ++m) {
            at->second[m] = std::cos(std::numbers::pi * static_cast<double>(m) / static_cast<double>(n));
        }
    }
    return at->second;
}

const std::vector<double>& quadrant_table(transform_tables& tables, std::size_t size) {
    auto [at, added] = tables.quadrants.try_emplace(size);
    if (added) {
        // The upper half of the quadrant as sines of the angle to pi / 2,
        // more accurate there than cosines of a rounded angle near pi / 2
        // (and 0 at it).
        const std::size_t q = size / 4;
        const auto angle = [&](std::size_t m) {
            return 2 * std::numbers::pi * static_cast<double>(m) / static_cast<double>(size);
        };
        at->second.resize(q + 1);
        for (std::size_t m = 0; m <= q; ++m) {
            at->second[m] = 2 * m <= q ? std::cos(angle(m)) : std::sin(angle(q - m));
        }
    }
    return at->second;
}

}  // namespace

std::vector<double> chebyshev_points(double lo, double hi, std::size_t n, transform_tables& tables) {
    assert(n >= 1);
    const std::vector<double>& sines = sine_table(tables, n);
    std::vector<double> points(n + 1);
    for (std::size_t k = 0; k <= n; ++k) {
        // The point's position in [0, 1] by lerp, exact at both ends.
        points[k] = std::lerp(lo, hi, 0.5 + 0.5 * sines[k]);
    }
    points[0] = lo;
    points[n] = hi;
    return points;
}

std::vector<double> chebyshev_points(double lo, double hi, std::size_t n) {
    transform_tables tables;
    return chebyshev_points(lo, hi, n, tables);
}

namespace {

// The sums S_j = (v_0 + (-1)^j v_n) / 2 + sum_(0 < k < n) v_k cos(pi j k / n),
// j = 0 .. n, each directly: O(n^2), for any n.
std::vector<double> direct_sums(const std::vector<double>& values, transform_tables& tables) {
    const std::size_t n = values.size() - 1;
    // cos(pi m / n) for m = 0 .. 2n - 1, the table of every angle the sum
    // needs.
    const std::vector<double>& cosines = cosine_table(tables, n);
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

// e^(-2 pi i m / size) for m < size, size a multiple of 4, from the cosines
// of the first quadrant alone (the others by exact symmetries).
struct twiddles {
    std::size_t size;
    const std::vector<double>& quadrant;  // cos(2 pi m / size), m = 0 .. size / 4

    // The real part and the imaginary part of e^(-2 pi i m / size).
    [[nodiscard]] std::pair<double, double> at(std::size_t m) const {
        const std::size_t q = size / 4;
        if (m <= q) {
            return {quadrant[m], -quadrant[q - m]};
        }
        if (m <= 2 * q) {
            return {-quadrant[2 * q - m], -quadrant[m - q]};
        }
        if (m <= 3 * q) {
            return {-quadrant[m - 2 * q], quadrant[3 * q - m]};
        }
        return {quadrant[4 * q - m], quadrant[m - 3 * q]};
    }
};

// A complex sequence, its real and imaginary parts apart.
struct complex_sequence {
    std::vector<double> re, im;
};

// The DFT of the count entries of `in` from `first` at steps of `stride`,
// into out[at .. at + count): decimation in time, the factor 2 taken while
// the count is even, then 3 (count is 2^a 3^b). A fixed order of plain
// arithmetic: the same bits on every build.
void transform(const complex_sequence& in, std::size_t first, std::size_t stride, std::size_t count, const twiddles& w,
               complex_sequence& out, std::size_t at) {
    if (count == 1) {
        out.re[at] = in.re[first];
        out.im[at] = in.im[first];
        return;
    }
    const std::size_t radix = count % 2 == 0 ? 2 : 3;
    const std::size_t part = count / radix;
    for (std::size_t r = 0; r < radix; ++r) {
        transform(in, first + r * stride, stride * radix, part, w, out, at + r * part);
    }
    // The parts' k-th terms, turned by e^(-2 pi i r k / count), combined.
    const std::size_t step = w.size / count;
    for (std::size_t k = 0; k < part; ++k) {
        const auto turned = [&](std::size_t r) {
            const auto [wr, wi] = w.at(r * k * step);
            const double xr = out.re[at + r * part + k];
            const double xi = out.im[at + r * part + k];
            return std::pair{wr * xr - wi * xi, wr * xi + wi * xr};
        };
        const std::size_t top = at + k;
        if (radix == 2) {
            const auto [tr, ti] = turned(1);
            out.re[top + part] = out.re[top] - tr;
            out.im[top + part] = out.im[top] - ti;
            out.re[top] += tr;
            out.im[top] += ti;
            continue;
        }
        // a + b w^j + c w^(2j), w = e^(-2 pi i / 3): a - (b + c) / 2 and
        // -+ i sqrt(3) / 2 (b - c).
        constexpr double half_root3 = 0x1.bb67ae8584caap-1;
        const double ar = out.re[top];
        const double ai = out.im[top];
        const auto [br, bi] = turned(1);
        const auto [cr, ci] = turned(2);
        const double mr = ar - 0.5 * (br + cr);
        const double mi = ai - 0.5 * (bi + ci);
        const double dr = half_root3 * (br - cr);
        const double di = half_root3 * (bi - ci);
        out.re[top] = ar + (br + cr);
        out.im[top] = ai + (bi + ci);
        out.re[top + part] = mr + di;
        out.im[top + part] = mi - dr;
        out.re[top + 2 * part] = mr - di;
        out.im[top + 2 * part] = mi + dr;
    }
}

// The same sums by an FFT of the values' even extension (y_k = v_k,
// y_(2n - k) = v_k, 2n points, n = 2^a 3^b), whose transform at j is 2 S_j:
// O(n log n).
std::vector<double> fft_sums(const std::vector<double>& values, transform_tables& tables) {
    const std::size_t n = values.size() - 1;
    const std::size_t size = 2 * n;
    complex_sequence extension{std::vector<double>(size), std::vector<double>(size, 0.0)};
    for (std::size_t k = 0; k < size; ++k) {
        extension.re[k] = values[k <= n ? k : size - k];
    }
    complex_sequence spectrum{std::vector<double>(size), std::vector<double>(size)};
    transform(extension, 0, 1, size, twiddles{size, quadrant_table(tables, size)}, spectrum, 0);
    std::vector<double> sums(n + 1);
    for (std::size_t j = 0; j <= n; ++j) {
        sums[j] = 0.5 * spectrum.re[j];
    }
    return sums;
}

}  // namespace

bool fft_degree(std::size_t n) {
    if (n < fft_least_degree || n % 2 != 0) {
        return false;
    }
    while (n % 2 == 0) {
        n /= 2;
    }
    while (n % 3 == 0) {
        n /= 3;
    }
    return n == 1;
}

std::size_t resampling_degree(std::size_t degree) {
    if (degree < fft_least_degree) {
        return degree;
    }
    std::size_t n = degree;
    while (!fft_degree(n)) {
        ++n;
    }
    return n;
}

std::vector<double> chebyshev_coefficients(const std::vector<double>& values) {
    transform_tables tables;
    return chebyshev_coefficients(values, tables);
}

std::vector<double> chebyshev_coefficients(const std::vector<double>& values, transform_tables& tables) {
    assert(values.size() >= 2);
    const std::size_t n = values.size() - 1;
    const std::vector<double> sums = fft_degree(n) ? fft_sums(values, tables) : direct_sums(values, tables);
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
// A part's halves of a series kept well have about half its degree each, so
// a series is solved in a few parts per direct_degree of its degree (at most
// five on every benchmark family). Where the halving keeps lowering the
// degree by a few terms only, as on a series whose tail is noise at the
// chop, the parts would double at each level: past this many the parts
// left are solved as they stand, the same series' roots at more cost per
// part.
constexpr std::size_t parts_per_direct_degree = 16;

// Whether the doubles hold a part's halves' Chebyshev points to within the
// chop: where they round them by more (a part a few million spacings wide,
// as in the subnormals), each half's values are taken at points off its own
// by more than the tail that decides its degree. Its series is that rounding,
// its degree falls by chance, and the halving repeats on noise, a part at a
// time, with nothing learnt: such a part is solved as it stands.
bool halves_resolvable(double lo, double hi, double chop_relative) {
    return spacing_at(std::fmax(std::fabs(lo), std::fabs(hi))) <= chop_relative * (0.5 * (hi - lo));
}

struct sub_series {
    std::vector<double> c;
    double lo, hi;
    bool direct;  // resampling did not lower its degree: solved as it stands
};

}  // namespace

std::size_t most_proxy_parts(std::size_t degree) {
    return parts_per_direct_degree * (degree / direct_degree + 1);
}

proxy_roots real_roots(const std::vector<double>& coefficients, double lo, double hi, double imag_limit, double scale,
                       double chop_relative, transform_tables& tables) {
    proxy_roots roots{{}, true};
    const std::size_t most_parts = most_proxy_parts(coefficients.empty() ? 0 : coefficients.size() - 1);
    std::vector<sub_series> pending{{coefficients, lo, hi, false}};
    while (!pending.empty()) {
        const sub_series part = std::move(pending.back());
        pending.pop_back();
        const std::size_t degree = part.c.empty() ? 0 : part.c.size() - 1;
        // The parts solved, waiting and this one's halves, within the most.
        const bool room = roots.parts + pending.size() + 2 <= most_parts;
        if (degree > direct_degree && !part.direct && room && halves_resolvable(part.lo, part.hi, chop_relative)) {
            const double middle = std::lerp(part.lo, part.hi, 0.5);
            for (const auto& [a, b] : {std::pair{middle, part.hi}, std::pair{part.lo, middle}}) {
                const std::vector<double> points = chebyshev_points(a, b, resampling_degree(degree), tables);
                std::vector<double> at(points.size());
                for (std::size_t k = 0; k < points.size(); ++k) {
                    at[k] = std::clamp(2 * (points[k] - part.lo) / (part.hi - part.lo) - 1, -1.0, 1.0);
                }
                const std::vector<double> values = evaluate_series_at(part.c, at);
                std::vector<double> c = chebyshev_coefficients(values, tables);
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
        ++roots.parts;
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
