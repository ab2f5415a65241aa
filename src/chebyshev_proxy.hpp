#pragma once

// A Chebyshev interpolant of f on one piece of an interval: the samples at
// Chebyshev points, the series' coefficients, whether the series is resolved
// (its tail below rounding), and the real roots the series has on the piece.
// Private to the library: not installed.

#include <cstddef>
#include <map>
#include <vector>

namespace rootscan {

// The sines and cosines the points and the transforms take, each degree's
// worked out once and kept: series of one degree on many pieces share them.
// The values are those each call would work out alone (the same bits).
struct transform_tables {
    std::map<std::size_t, std::vector<double>> point_sines;  // n: sin(pi (2k - n) / 2n), k = 0 .. n
    std::map<std::size_t, std::vector<double>> cosines;      // n: cos(pi m / n), m = 0 .. 2n - 1
    // size: cos(2 pi m / size) for m up to size / 4, from m = size / 8 on as
    // sin(2 pi (size / 4 - m) / size).
    std::map<std::size_t, std::vector<double>> quadrants;
};

// The n + 1 Chebyshev points of the second kind on [lo, hi], ascending: lo
// and hi exactly, and those of n among those of 2 n, bit for bit.
std::vector<double> chebyshev_points(double lo, double hi, std::size_t n);
std::vector<double> chebyshev_points(double lo, double hi, std::size_t n, transform_tables& tables);

// The coefficients c[0 .. n] of the series of degree n that takes values[k]
// at chebyshev_points(lo, hi, n)[k], k = 0 .. n: by an FFT where
// fft_degree(n), by direct sums otherwise.
std::vector<double> chebyshev_coefficients(const std::vector<double>& values);
std::vector<double> chebyshev_coefficients(const std::vector<double>& values, transform_tables& tables);

// Whether the coefficients of degree n are taken by the FFT: n from
// fft_least_degree on, of the form 2^a 3^b with a >= 1. Below it the direct
// sums take little time.
constexpr std::size_t fft_least_degree = 128;
bool fft_degree(std::size_t n);

// The degree at which a series of this degree is resampled: the least
// fft_degree not below it, where the FFT applies; the degree itself below.
std::size_t resampling_degree(std::size_t degree);

// The degree to keep when the series is resolved: its last coefficients, a
// sixteenth of them and at least three, all within `relative` of `scale`,
// which is the values' largest magnitude. None (npos) while the tail is larger.
constexpr std::size_t not_resolved = static_cast<std::size_t>(-1);
std::size_t resolved_degree(const std::vector<double>& coefficients, double scale, double relative);

// The series' value at s in [-1, 1], by Clenshaw's recurrence.
double evaluate_series(const std::vector<double>& c, double s);

// evaluate_series at each of the points, bit for bit, a few at a time.
std::vector<double> evaluate_series_at(const std::vector<double>& c, const std::vector<double>& at);

// The largest coefficient of the series' last quarter over its largest
// coefficient: near 1 where the degree is far from enough.
double tail_share(const std::vector<double>& coefficients);

struct proxy_candidate {
    double x;     // the real part, mapped onto [lo, hi]
    double imag;  // the imaginary part, on the scale of [-1, 1]
};

// The eigenvalues of the series' colleague matrix within `imag_limit` of
// [-1, 1] (both on the scale of [-1, 1]), mapped onto [lo, hi] and clamped
// to it, ascending. A series of high degree is resampled on halves first,
// each chopped where its tail is within chop_relative of scale (the piece's
// largest |f|). converged is false when the eigenvalue iteration did not
// converge: the piece's candidates are then unknown. The tables are the
// search's own, kept for its later pieces. parts: the sub-series whose
// eigenvalues were solved, at most most_proxy_parts(degree).
struct proxy_roots {
    std::vector<proxy_candidate> candidates;
    bool converged;
    std::size_t parts = 0;
};
std::size_t most_proxy_parts(std::size_t degree);
proxy_roots real_roots(const std::vector<double>& coefficients, double lo, double hi, double imag_limit, double scale,
                       double chop_relative, transform_tables& tables);

}  // namespace rootscan
