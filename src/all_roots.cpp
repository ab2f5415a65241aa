// Contract checks stay on in every build type, NDEBUG or not.
#undef NDEBUG
#include <cassert>

#include <rootscan/solve.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "bracket_rules.hpp"
#include "chebyshev_proxy.hpp"
#include "sign_change.hpp"

namespace rootscan {
namespace {

// A piece is sampled at 17 Chebyshev points first and the count doubled
// until its series is resolved (the points of each degree are among the
// next one's, so a degree costs only its new points). The whole interval
// may go up to 1025 points, a smooth f of many oscillations resolving in
// one piece; a piece that has not resolved by then is split in two, and its
// parts in turn at 129 points: a pole or a jump never resolves at any
// degree, and each split there costs that much.
constexpr std::size_t first_degree = 16;
constexpr std::size_t whole_interval_degree = 1024;
constexpr std::size_t piece_degree = 128;
// A series is resolved when its tail is this far below the piece's values:
// a few hundred roundings, above the noise of a sum of 129 terms. A piece
// narrow beside its distance from 0 has its points rounded by a larger share
// of its width, and f's values with them: its chop is that much looser.
constexpr double chop_relative = 0x1p-43;

double piece_chop(double lo, double hi) {
    return chop_relative * std::fmax(1.0, std::fmax(std::fabs(lo), std::fabs(hi)) / (hi - lo));
}
// Eigenvalues this close to [-1, 1] are candidates: a double root's pair
// leaves the axis by about the square root of the rounding, a triple
// root's by its cube root.
constexpr double candidate_imag_limit = 0x1p-10;
// Each candidate is bracketed this far each side (relative to the piece's
// width): more than the proxy's error, little for the refinement to remove.
constexpr double candidate_offset = 0x1p-30;
// The first bracket of a candidate is this fraction of the solve's
// tolerance each side: converged as it stands where the proxy's root is
// within it, and a little narrower than the tolerance for the rounding of
// its ends.
constexpr double tight_fraction = 0.9375;
// Candidates closer than this (relative to the piece's width) are one
// cluster: a multiple root, or close simple roots, told apart on f.
constexpr double cluster_radius = 0x1p-12;
// A part of the interval whose series at some degree still has this share
// of its largest coefficient in its last quarter is split at once: a pole
// or a jump shows so from the first degree on, and doubling toward 129
// points there is spent for nothing.
constexpr double hopeless_tail_share = 0x1p-6;
// A resolved series is checked against f at two points that are no
// Chebyshev points of any degree: a series sampled too sparsely can alias
// a higher degree into a low one that looks resolved (T_40 at 17 points is
// T_8). It must agree there within this share of the piece's largest |f|.
constexpr double check_points[2] = {-0.6180339887498949, 0.4142135623730950};
constexpr double check_relative = 0x1p-36;
// A piece narrower than this many tolerances is not split again.
constexpr double least_piece_tolerances = 0x1p22;
// The split falls just off the middle, so that a pole or root at a piece's
// dyadic middle is not on the new ends of both halves.
constexpr double split_fraction = 0.5 - 0x1p-7;
// A minimum of |f| is zero when within this of the piece's largest |f|, a
// touch when within touch_relative, and nothing above it.
constexpr double zero_relative = 0x1p-40;
constexpr double touch_relative = 0x1p-10;
// Parabolic steps toward a minimum of |f| before it is classified.
constexpr int minimum_steps = 16;

struct sample {
    double x;
    double f;
};

// Every call of f in the search goes through here: the budget is checked
// before each one, and the total is the report's evaluations.
struct counted_objective {
    objective f;
    std::uint64_t limit;
    std::uint64_t used = 0;
    bool spent = false;

    [[nodiscard]] std::uint64_t left() const { return limit - used; }
    // f(x) into value, or false (and spent set) when no evaluation is left.
    bool evaluate(double x, double& value) {
        if (used == limit) {
            spent = true;
            return false;
        }
        ++used;
        value = f(x);
        return true;
    }
};

struct search_state {
    counted_objective counter;
    const solve_options& solve;
    // The points per unit width a piece must be sampled at before it counts
    // as resolved: options.min_samples spread over the whole interval.
    double least_density;
    std::vector<root_result> roots;
    std::vector<interval> unresolved;  // the pieces given up, in the order met
    bool not_a_number = false;
    // The last piece's upper end and whether f was zero there: a run of
    // zeros across two pieces is one result.
    double previous_hi = std::numeric_limits<double>::quiet_NaN();
    bool previous_ended_zero = false;
};

struct piece {
    double lo, hi;
    double f_lo, f_hi;
    std::size_t last_degree;
};

// A piece not resolved: the report lists it, and is not converged.
void give_up(search_state& state, double lo, double hi) {
    state.unresolved.push_back({lo, hi});
}

// The pieces given up, ascending, those that touch or overlap made one.
std::vector<interval> merged(std::vector<interval> pieces) {
    std::sort(pieces.begin(), pieces.end(), [](const interval& a, const interval& b) { return a.lo < b.lo; });
    std::vector<interval> out;
    for (const interval& i : pieces) {
        if (!out.empty() && i.lo <= out.back().hi) {
            out.back().hi = std::fmax(out.back().hi, i.hi);
        } else {
            out.push_back(i);
        }
    }
    return out;
}

bool valid(const tolerance& tol) {
    return tol.absolute >= 0 && tol.relative >= 0;
}

double tolerance_at(const tolerance& tol, double lo, double hi) {
    const double least = lo <= 0 && 0 <= hi ? 0.0 : std::fmin(std::fabs(lo), std::fabs(hi));
    return tol.absolute + tol.relative * least;
}

double largest_finite_magnitude(const std::vector<sample>& points) {
    double largest = 0;
    for (const sample& s : points) {
        if (std::isfinite(s.f)) {
            largest = std::fmax(largest, std::fabs(s.f));
        }
    }
    return largest;
}

void sort_unique(std::vector<sample>& points) {
    std::sort(points.begin(), points.end(), [](const sample& a, const sample& b) { return a.x < b.x; });
    points.erase(std::unique(points.begin(), points.end(), [](const sample& a, const sample& b) { return a.x == b.x; }),
                 points.end());
}

// How many zeros and sign changes the sorted points show within [a, b].
std::size_t changes_within(const std::vector<sample>& points, double a, double b) {
    std::size_t changes = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (points[i].x < a || points[i].x > b) {
            continue;
        }
        const bool change_to_next =
            i + 1 < points.size() && points[i + 1].x <= b && opposite_signs(points[i].f, points[i + 1].f);
        if (points[i].f == 0 || change_to_next) {
            ++changes;
        }
    }
    return changes;
}

// How |f| grows away from x: over h and 2h each side, |f(x + 2h) / f(x + h)|
// is 2^m at a root of multiplicity m. The measure counts only where both
// sides agree within a quarter and the signs each side follow m's parity.
// Returns 0 when it could not be measured.
std::uint32_t measure_multiplicity(search_state& state, double x, double h, double lo, double hi,
                                   std::uint64_t& evaluations, std::vector<sample>* seen = nullptr) {
    for (int attempt = 0; attempt < 2; ++attempt, h *= 8) {
        if (x - 2 * h < lo || x + 2 * h > hi || state.counter.left() < 4) {
            return 0;
        }
        double values[4] = {};
        const double at[4] = {x - 2 * h, x - h, x + h, x + 2 * h};
        for (int i = 0; i < 4; ++i) {
            if (!state.counter.evaluate(at[i], values[i])) {
                return 0;
            }
            ++evaluations;
            if (seen != nullptr) {
                seen->push_back({at[i], values[i]});
            }
        }
        const double left = std::log2(std::fabs(values[0] / values[1]));
        const double right = std::log2(std::fabs(values[3] / values[2]));
        const double m = std::round(0.5 * (left + right));
        if (!(m >= 1) || !(std::fabs(left - m) <= 0.25) || !(std::fabs(right - m) <= 0.25) || m > 64) {
            continue;
        }
        const bool odd = std::fmod(m, 2) == 1;
        if (opposite_signs(values[1], values[2]) == odd && opposite_signs(values[0], values[3]) == odd) {
            return static_cast<std::uint32_t>(m);
        }
    }
    return 0;
}

// A cluster of candidates: [first, last) of the piece's candidates, and the
// points around them where f was evaluated.
struct cluster {
    std::size_t first, last;
    double lo, hi;            // the hull of its candidates' brackets
    std::size_t eigenvalues;  // the proxy's roots in it, conjugate pairs counted twice
    double spread;            // how far its eigenvalues lie from its centre, imaginary parts included
};

// Steps toward the least |f| near a cluster that showed no sign change,
// each step the vertex of the parabola through the three lowest points so
// far; adds every point to `points`. Stops at a sign change or a zero (a
// close pair of roots, or an even root met exactly), or when the steps stop
// moving. Returns the lowest point seen.
sample approach_minimum(search_state& state, double center, double h, double lo, double hi,
                        std::vector<sample>& points) {
    std::vector<sample> near;
    for (const double x : {center - h, center, center + h}) {
        const double clamped = std::clamp(x, lo, hi);
        double value = 0;
        if (!state.counter.evaluate(clamped, value)) {
            break;
        }
        near.push_back({clamped, value});
        points.push_back({clamped, value});
    }
    const auto lowest_first = [](const sample& a, const sample& b) { return std::fabs(a.f) < std::fabs(b.f); };
    for (int step = 0; step < minimum_steps && near.size() >= 3; ++step) {
        std::sort(near.begin(), near.end(), lowest_first);
        if (near[0].f == 0 || opposite_signs(near[0].f, near[1].f) || opposite_signs(near[0].f, near[2].f)) {
            break;
        }
        const double sign = sign_of(near[0].f);
        // Copies: the points are added to below, which may move them.
        const sample a = near[0];
        const sample b = near[1];
        const sample c = near[2];
        // The vertex of the parabola through the three, in the form that
        // is exact for a parabola centred on one of them.
        const double ga = sign * a.f;
        const double gb = sign * b.f;
        const double gc = sign * c.f;
        const double numerator = (b.x - a.x) * (b.x - a.x) * (gb - gc) - (b.x - c.x) * (b.x - c.x) * (gb - ga);
        const double denominator = (b.x - a.x) * (gb - gc) - (b.x - c.x) * (gb - ga);
        if (!(denominator != 0) || !std::isfinite(numerator / denominator)) {
            break;
        }
        const double vertex = std::clamp(b.x - 0.5 * numerator / denominator, lo, hi);
        if (vertex == a.x || vertex == b.x || vertex == c.x) {
            break;
        }
        double value = 0;
        if (!state.counter.evaluate(vertex, value)) {
            break;
        }
        points.push_back({vertex, value});
        near.push_back({vertex, value});
        if (std::fabs(vertex - a.x) <= tolerance_at(state.solve.tol, vertex, vertex)) {
            break;
        }
    }
    std::sort(near.begin(), near.end(), lowest_first);
    return near.empty() ? sample{center, std::numeric_limits<double>::quiet_NaN()} : near[0];
}

// Refines every sign change between neighbouring points and reports each run
// of zeros once.
void solve_changes(search_state& state, const std::vector<sample>& points, bool skip_leading_zero) {
    bool in_zero_run = skip_leading_zero;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (points[i].f == 0) {
            if (!in_zero_run) {
                state.roots.push_back({points[i].x, points[i].x, points[i].x, 0, root_status::exact_zero});
            }
            in_zero_run = true;
            continue;
        }
        in_zero_run = false;
        if (std::isnan(points[i].f)) {
            state.not_a_number = true;
            continue;
        }
        if (i + 1 == points.size() || !opposite_signs(points[i].f, points[i + 1].f)) {
            continue;
        }
        if (state.counter.left() == 0) {
            state.counter.spent = true;
            return;
        }
        counted_objective& counter = state.counter;
        const auto counted = [&counter](double x) {
            ++counter.used;
            return counter.f(x);
        };
        const root_result r = refine_sign_change(counted, points[i].x, points[i].f, points[i + 1].x, points[i + 1].f,
                                                 state.solve, counter.left());
        if (r.status == root_status::budget_spent) {
            counter.spent = counter.spent || counter.left() == 0;
        }
        if (r.status == root_status::not_a_number) {
            state.not_a_number = true;
        }
        state.roots.push_back(r);
    }
}

// A resolved piece: its candidates bracketed on f, clusters without a sign
// change followed to their minimum, every sign change among all the points
// refined, and odd clusters' multiplicities measured.
void confirm_piece(search_state& state, const piece& p, std::vector<sample> points,
                   const std::vector<double>& coefficients, bool skip_leading_zero) {
    const double width = p.hi - p.lo;
    const double scale = largest_finite_magnitude(points);
    const proxy_roots proxy = real_roots(coefficients, p.lo, p.hi, candidate_imag_limit, scale, piece_chop(p.lo, p.hi));
    if (!proxy.converged) {
        give_up(state, p.lo, p.hi);
    }
    // The candidates' distinct positions, each with its count of
    // eigenvalues there (a conjugate pair is one position, two eigenvalues).
    std::vector<double> candidates;
    std::vector<std::size_t> counts;
    std::vector<double> imag_extent;
    // Where f is below the chop at both samples around a candidate, the
    // proxy is rounding there and its candidate is noise; any sign change of
    // f there is still among the samples' own.
    const double noise = piece_chop(p.lo, p.hi) * scale;
    const auto in_noise = [&](double x) {
        const auto above =
            std::lower_bound(points.begin(), points.end(), x, [](const sample& s, double v) { return s.x < v; });
        if (above == points.begin() || above == points.end()) {
            return false;
        }
        return std::fabs(above->f) <= noise && std::fabs((above - 1)->f) <= noise;
    };
    for (const proxy_candidate& c : proxy.candidates) {
        if (in_noise(c.x)) {
            continue;
        }
        if (candidates.empty() || candidates.back() != c.x) {
            candidates.push_back(c.x);
            counts.push_back(0);
            imag_extent.push_back(0);
        }
        ++counts.back();
        imag_extent.back() = std::fmax(imag_extent.back(), std::fabs(c.imag) * 0.5 * width);
    }
    // Clusters, and each candidate's bracket: the offset kept below a third
    // of the gap to its neighbours, so close roots get brackets of their own.
    std::vector<cluster> clusters;
    std::vector<double> offsets(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        double gap = std::numeric_limits<double>::infinity();
        if (i > 0) {
            gap = std::fmin(gap, candidates[i] - candidates[i - 1]);
        }
        if (i + 1 < candidates.size()) {
            gap = std::fmin(gap, candidates[i + 1] - candidates[i]);
        }
        offsets[i] = std::fmin(candidate_offset * width, gap / 3);
        if (clusters.empty() || candidates[i] - candidates[i - 1] > cluster_radius * width) {
            clusters.push_back({i, i + 1, candidates[i], candidates[i], 0, 0});
        } else {
            clusters.back().last = i + 1;
        }
        clusters.back().eigenvalues += counts[i];
        clusters.back().spread = std::fmax(clusters.back().spread, imag_extent[i]);
    }
    // Each candidate's bracket: first one within the solve's tolerance, which
    // ends the search where the proxy is that accurate (two evaluations), then
    // the offset's, which holds where it is not.
    const auto add_point = [&](double x) {
        const double clamped = std::clamp(x, p.lo, p.hi);
        double value = 0;
        if (!state.counter.evaluate(clamped, value)) {
            return sample{clamped, std::numeric_limits<double>::quiet_NaN()};
        }
        points.push_back({clamped, value});
        return points.back();
    };
    for (std::size_t i = 0; i < candidates.size() && !state.counter.spent; ++i) {
        const double x = candidates[i];
        const double tight = std::fmin(tight_fraction * tolerance_at(state.solve.tol, x, x), offsets[i]);
        if (x - tight < x && x < x + tight) {
            const sample below = add_point(x - tight);
            const sample above = add_point(x + tight);
            if (below.f == 0 || above.f == 0 || opposite_signs(below.f, above.f)) {
                continue;
            }
        }
        add_point(x - offsets[i]);
        add_point(x + offsets[i]);
    }
    for (cluster& c : clusters) {
        c.lo = std::fmax(p.lo, candidates[c.first] - offsets[c.first]);
        c.hi = std::fmin(p.hi, candidates[c.last - 1] + offsets[c.last - 1]);
        c.spread = std::fmax(c.spread, 0.5 * (c.hi - c.lo));
    }
    sort_unique(points);

    std::vector<std::uint32_t> even_multiplicity(clusters.size(), 0);
    std::vector<std::uint64_t> spent_on(clusters.size(), 0);
    std::vector<sample> minimum(clusters.size(), sample{0, std::numeric_limits<double>::quiet_NaN()});
    for (std::size_t k = 0; k < clusters.size() && !state.counter.spent; ++k) {
        cluster& c = clusters[k];
        if (changes_within(points, c.lo, c.hi) > 0) {
            continue;
        }
        // No sign change at the candidates' brackets: how |f| grows around
        // the cluster tells a simple root the proxy placed too coarsely (the
        // growth's points then show its sign change), an even root or a
        // touch (even growth), or the proxy's noise (no growth: nothing).
        const double center = 0.5 * (candidates[c.first] + candidates[c.last - 1]);
        const double h = std::fmax(4 * c.spread, candidate_offset * width);
        const std::uint64_t before = state.counter.used;
        std::uint64_t spent = 0;
        std::vector<sample> added;
        const std::uint32_t m = measure_multiplicity(state, center, h, p.lo, p.hi, spent, &added);
        points.insert(points.end(), added.begin(), added.end());
        sort_unique(points);
        double reach = 0;
        for (const sample& a : added) {
            reach = std::fmax(reach, std::fabs(a.x - center));
        }
        if (m < 2 || m % 2 != 0 || changes_within(points, center - reach, center + reach) > 0) {
            continue;
        }
        // An even growth: the minimum of |f| decides between an even root,
        // a touch, and two roots too close for the proxy to part.
        added.clear();
        const sample low =
            approach_minimum(state, center, h, std::fmax(p.lo, center - h), std::fmin(p.hi, center + h), added);
        points.insert(points.end(), added.begin(), added.end());
        sort_unique(points);
        if (changes_within(points, center - h, center + h) > 0 || std::isnan(low.f)) {
            continue;
        }
        c.lo = std::fmin(c.lo, center - h);
        c.hi = std::fmax(c.hi, center + h);
        minimum[k] = low;
        even_multiplicity[k] = m;
        spent_on[k] = state.counter.used - before;
    }

    const std::size_t first_root = state.roots.size();
    solve_changes(state, points, skip_leading_zero);

    // Clusters that ended at a minimum: an even root where |f| reaches the
    // rounding, a touch where it stays above it.
    for (std::size_t k = 0; k < clusters.size(); ++k) {
        const sample low = minimum[k];
        if (std::isnan(low.f)) {
            continue;
        }
        const cluster& c = clusters[k];
        const double magnitude = std::fabs(low.f);
        if (magnitude > touch_relative * scale) {
            continue;
        }
        root_result r{low.x, std::fmin(c.lo, low.x), std::fmax(c.hi, low.x), spent_on[k], root_status::touches_zero};
        if (magnitude <= zero_relative * scale) {
            r.status = root_status::multiple_root;
            r.multiplicity = even_multiplicity[k];
        }
        state.roots.push_back(r);
    }
    // A cluster of two or more eigenvalues that gave one result, an exact
    // zero or (from three eigenvalues on) a sign change, is a multiple root
    // or a simple one with spurious neighbours: the growth of |f| decides.
    for (std::size_t k = 0; k < clusters.size(); ++k) {
        const cluster& c = clusters[k];
        if (c.eigenvalues < 2 || even_multiplicity[k] != 0) {
            continue;
        }
        root_result* only = nullptr;
        std::size_t inside = 0;
        for (std::size_t i = first_root; i < state.roots.size(); ++i) {
            root_result& r = state.roots[i];
            if (r.hi >= c.lo && r.lo <= c.hi) {
                only = &r;
                ++inside;
            }
        }
        const bool measurable = only != nullptr && (only->status == root_status::exact_zero ||
                                                    (only->status == root_status::converged && c.eigenvalues >= 3));
        if (inside != 1 || !measurable) {
            continue;
        }
        std::uint64_t evaluations = 0;
        const double h = std::fmax(4 * c.spread, candidate_offset * width);
        const std::uint32_t m = measure_multiplicity(state, only->root, h, p.lo, p.hi, evaluations);
        only->evaluations += evaluations;
        if (m >= 2) {
            only->status = root_status::multiple_root;
            only->multiplicity = m;
            only->lo = std::fmin(only->lo, c.lo);
            only->hi = std::fmax(only->hi, c.hi);
        }
    }
}

// Where piece p is split, or NaN where it is too narrow to split again.
double split_point(const search_state& state, const piece& p) {
    const double split = std::lerp(p.lo, p.hi, split_fraction);
    const bool too_narrow = p.hi - p.lo <= least_piece_tolerances * tolerance_at(state.solve.tol, p.lo, p.hi) ||
                            !(p.lo < split && split < p.hi);
    return too_narrow ? std::numeric_limits<double>::quiet_NaN() : split;
}

// Splits p in two at `split`, pushed for the caller's loop; false (nothing
// pushed) when the budget is spent.
bool split_piece(search_state& state, const piece& p, double split, std::vector<piece>& pending) {
    double f_split = 0;
    if (!state.counter.evaluate(split, f_split)) {
        return false;
    }
    // The lower half is examined first, so the pieces go left to right.
    pending.push_back({split, p.hi, f_split, p.f_hi, piece_degree});
    pending.push_back({p.lo, split, p.f_lo, f_split, piece_degree});
    return true;
}

// Samples piece p at Chebyshev points of a growing degree until its series
// is resolved, then confirms it; a piece that does not resolve is split in
// two (pushed for the caller's loop), or, once too narrow to split, has the
// sign changes of its samples solved and is unresolved.
void examine_piece(search_state& state, const piece& p, std::vector<piece>& pending) {
    const bool skip_leading_zero = state.previous_ended_zero && state.previous_hi == p.lo;
    const double before_hi = state.previous_hi;
    const bool before_ended_zero = state.previous_ended_zero;
    // A piece that must be sampled more densely than its degrees allow is
    // split before any sample: its halves are examined in its place, after
    // its predecessor.
    const double split = split_point(state, p);
    const double needed = state.least_density * (p.hi - p.lo);
    if (needed > static_cast<double>(p.last_degree + 1) && !std::isnan(split)) {
        split_piece(state, p, split, pending);
        return;
    }
    // Below the least piece, the samples its degrees allow are all it gets.
    const auto dense_enough = [&](std::size_t degree) {
        return std::isnan(split) || static_cast<double>(degree + 1) >= needed;
    };
    state.previous_hi = p.hi;
    state.previous_ended_zero = p.f_hi == 0;

    // A piece within the tolerance needs no proxy: any root in it is within
    // the tolerance of what its ends show.
    if (p.hi - p.lo <= 2 * tolerance_at(state.solve.tol, p.lo, p.hi)) {
        solve_changes(state, {{p.lo, p.f_lo}, {p.hi, p.f_hi}}, skip_leading_zero);
        return;
    }
    std::size_t n = first_degree;
    std::vector<double> xs = chebyshev_points(p.lo, p.hi, n);
    std::vector<double> values(n + 1);
    values[0] = p.f_lo;
    values[n] = p.f_hi;
    for (std::size_t k = 1; k < n; ++k) {
        if (!state.counter.evaluate(xs[k], values[k])) {
            return;
        }
    }
    const auto as_points = [&]() {
        std::vector<sample> points(xs.size());
        for (std::size_t k = 0; k < xs.size(); ++k) {
            points[k] = {xs[k], values[k]};
        }
        return points;
    };
    while (true) {
        bool finite = true;
        bool has_nan = false;
        for (const double v : values) {
            finite = finite && std::isfinite(v);
            has_nan = has_nan || std::isnan(v);
        }
        if (has_nan) {
            // No series through a NaN: the changes between numbers are
            // still solved, and the piece is not resolved.
            state.not_a_number = true;
            give_up(state, p.lo, p.hi);
            solve_changes(state, as_points(), skip_leading_zero);
            return;
        }
        const double scale = largest_finite_magnitude(as_points());
        if (finite && scale == 0) {
            // f is zero at every sample: one run of zeros.
            solve_changes(state, as_points(), skip_leading_zero);
            return;
        }
        if (finite) {
            std::vector<double> coefficients = chebyshev_coefficients(values);
            const double chop = piece_chop(p.lo, p.hi);
            const std::size_t degree = dense_enough(n) ? resolved_degree(coefficients, scale, chop) : not_resolved;
            if (degree != not_resolved) {
                coefficients.resize(degree + 1);
                std::vector<sample> points = as_points();
                bool agrees = true;
                for (const double s : check_points) {
                    const double x = std::lerp(p.lo, p.hi, 0.5 + 0.5 * s);
                    double value = 0;
                    if (!state.counter.evaluate(x, value)) {
                        return;
                    }
                    points.push_back({x, value});
                    agrees = agrees && std::fabs(value - evaluate_series(coefficients, s)) <=
                                           check_relative / chop_relative * chop * scale;
                }
                if (agrees) {
                    sort_unique(points);
                    confirm_piece(state, p, points, coefficients, skip_leading_zero);
                    return;
                }
            } else if (p.last_degree == piece_degree && tail_share(coefficients) > hopeless_tail_share) {
                break;
            }
        }
        if (n >= p.last_degree) {
            break;
        }
        // Double the degree: the old points are the new even ones.
        const std::vector<double> finer = chebyshev_points(p.lo, p.hi, 2 * n);
        std::vector<double> finer_values(2 * n + 1);
        for (std::size_t k = 0; k <= 2 * n; ++k) {
            if (k % 2 == 0) {
                finer_values[k] = values[k / 2];
            } else if (!state.counter.evaluate(finer[k], finer_values[k])) {
                return;
            }
        }
        xs = finer;
        values = std::move(finer_values);
        n *= 2;
    }

    if (std::isnan(split)) {
        give_up(state, p.lo, p.hi);
        solve_changes(state, as_points(), skip_leading_zero);
        return;
    }
    // The halves' predecessor is this piece's.
    state.previous_hi = before_hi;
    state.previous_ended_zero = before_ended_zero;
    split_piece(state, p, split, pending);
}

}  // namespace

root_report find_all_roots(objective f, double lo, double hi, const all_roots_options& options) {
    assert(f != nullptr);
    if (!std::isfinite(lo) || !std::isfinite(hi) || !(lo < hi) || !valid(options.solve.tol)) {
        return {{}, root_status::invalid_input, 0};
    }
    search_state state{
        {f, options.max_evaluations}, options.solve, static_cast<double>(options.min_samples) / (hi - lo), {}, {}};
    double f_lo = 0;
    double f_hi = 0;
    if (state.counter.evaluate(lo, f_lo) && state.counter.evaluate(hi, f_hi)) {
        // Pieces waiting, the next to examine last: a loop, not a recursion.
        std::vector<piece> pending{{lo, hi, f_lo, f_hi, whole_interval_degree}};
        while (!pending.empty() && !state.counter.spent) {
            const piece p = pending.back();
            pending.pop_back();
            examine_piece(state, p, pending);
            if (state.counter.spent) {
                // The piece the budget ran out in, and every one after it.
                give_up(state, p.lo, p.hi);
                for (const piece& waiting : pending) {
                    give_up(state, waiting.lo, waiting.hi);
                }
            }
        }
    } else {
        give_up(state, lo, hi);
    }
    std::stable_sort(state.roots.begin(), state.roots.end(),
                     [](const root_result& a, const root_result& b) { return a.root < b.root; });
    root_report report{std::move(state.roots), root_status::converged, state.counter.used,
                       merged(std::move(state.unresolved))};
    if (state.counter.spent) {
        report.status = root_status::budget_spent;
    } else if (state.not_a_number) {
        report.status = root_status::not_a_number;
    } else if (!report.unresolved.empty()) {
        report.status = root_status::unresolved;
    }
    return report;
}

}  // namespace rootscan
