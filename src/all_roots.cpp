// Contract checks stay on in every build type, NDEBUG or not.
#undef NDEBUG
#include <cassert>

#include <rootscan/solve.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>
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
// A piece narrower than this many tolerances (or spacings of the doubles,
// where the tolerance is finer) is not split again.
constexpr double least_piece_tolerances = 0x1p22;
// The split falls just off the middle, so that a pole or root at a piece's
// dyadic middle is not on the new ends of both halves.
constexpr double split_fraction = 0.5 - 0x1p-7;
// A minimum of |f| is zero when within this of the piece's largest |f|
// (both over the series' weight), a touch when within touch_relative, and
// nothing above it.
constexpr double zero_relative = 0x1p-40;
constexpr double touch_relative = 0x1p-10;
// A root's multiplicity is measured against the eigenvalues within this
// (relative to the piece's width) that lie nearer to it than to any other
// root, at steps of this share of the farthest one's distance or the next
// root's: well inside the eigenvalues' spread, so that a root beside it is
// not counted in.
constexpr double multiplicity_radius = 0x1p-8;
constexpr double multiplicity_step_share = 0x1p-4;
// Parabolic steps toward a minimum of |f| before it is classified.
constexpr int minimum_steps = 16;
// A resolved series is as accurate as its dropped tail (and the rounding,
// a few units of the piece's largest |f|), wherever it is: where f's own
// size near a sample is less than this many times that, the series cannot
// show f's structure there (a close pair, a double root), and the piece is
// levelled or split so that each part is judged on its own size.
constexpr double least_local_margin = 0x1p20;
constexpr double rounding_floor = 0x1p-50;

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
    std::vector<interval> unresolved;    // the pieces given up, in the order met
    std::uint64_t not_a_number = 0;      // NaNs met, among samples and refinements
    std::vector<double> split_at_nan{};  // samples where f gave NaN in pieces split for them
    // The last piece's upper end and whether f was zero there: a run of
    // zeros across two pieces is one result.
    double previous_hi = std::numeric_limits<double>::quiet_NaN();
    bool previous_ended_zero = false;
    // The points' and transforms' tables, shared by the pieces (most have
    // one of a few degrees).
    transform_tables tables{};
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

// A positive weight 2^(offset + slope s) over a piece, s its position on
// [-1, 1]. f over the weight has f's roots with their multiplicities; where
// |f| grows or decays exponentially across the piece (a damped oscillation,
// an exponential times a polynomial) the quotient keeps one size, and its
// series shows f's structure where f itself is far below its largest value.
// The level tilt, {0, 0}, is f itself.
struct tilt {
    double lo, hi;
    double offset = 0;
    double slope = 0;
};

// f(x) over the tilt's weight at x.
double untilted(const tilt& t, double x, double f) {
    if (t.offset == 0 && t.slope == 0) {
        return f;
    }
    const double s = std::clamp(2 * ((x - t.lo) / (t.hi - t.lo)) - 1, -1.0, 1.0);
    const double e = std::clamp(t.offset + t.slope * s, -4096.0, 4096.0);
    const double whole = std::round(e);
    // The whole power of 2 by ldexp, exact and free of overflow in between.
    return std::ldexp(f * std::exp2(whole - e), -static_cast<int>(whole));
}

// The tilt that levels the samples: a least-squares line through log2 of
// f's size near each sample (the largest |f| there and at its neighbours,
// so that the dips at roots do not pull the line down).
tilt levelling_tilt(double lo, double hi, const std::vector<double>& xs, const std::vector<double>& values) {
    std::vector<double> ss;
    std::vector<double> logs;
    for (std::size_t k = 0; k < values.size(); ++k) {
        double local = std::fabs(values[k]);
        if (k > 0) {
            local = std::fmax(local, std::fabs(values[k - 1]));
        }
        if (k + 1 < values.size()) {
            local = std::fmax(local, std::fabs(values[k + 1]));
        }
        if (local > 0 && std::isfinite(local)) {
            ss.push_back(2 * ((xs[k] - lo) / (hi - lo)) - 1);
            logs.push_back(std::log2(local));
        }
    }
    tilt t{lo, hi};
    if (ss.size() < 2) {
        return t;
    }
    double mean_s = 0;
    double mean_log = 0;
    for (std::size_t k = 0; k < ss.size(); ++k) {
        mean_s += ss[k];
        mean_log += logs[k];
    }
    mean_s /= static_cast<double>(ss.size());
    mean_log /= static_cast<double>(ss.size());
    double moment = 0;
    double spread = 0;
    for (std::size_t k = 0; k < ss.size(); ++k) {
        moment += (ss[k] - mean_s) * (logs[k] - mean_log);
        spread += (ss[k] - mean_s) * (ss[k] - mean_s);
    }
    if (!(spread > 0)) {
        return t;
    }
    t.slope = moment / spread;
    t.offset = mean_log - t.slope * mean_s;
    return t;
}

// A piece's samples as a series: f over a tilt, scaled by a power of 2 so
// that the sums of values near the top of the doubles do not overflow (an
// exact scaling wherever no value falls below the normal doubles: the same
// bits as the unscaled series).
struct piece_series {
    tilt weight;
    std::vector<double> levelled;      // f over the weight at the samples
    double scale;                      // their largest magnitude
    int exponent;                      // the coefficients are of levelled times 2^-exponent
    std::vector<double> coefficients;  // all of them
};

// The largest coefficient past `degree`, on the scale of the levelled values.
double tail_noise(const piece_series& series, std::size_t degree) {
    double tail = 0;
    for (std::size_t j = degree + 1; j < series.coefficients.size(); ++j) {
        tail = std::fmax(tail, std::fabs(series.coefficients[j]));
    }
    return std::ldexp(tail, series.exponent);
}

piece_series series_of(const tilt& weight, const std::vector<double>& xs, const std::vector<double>& values,
                       transform_tables& tables) {
    piece_series series{weight, std::vector<double>(values.size()), 0, 0, {}};
    for (std::size_t k = 0; k < values.size(); ++k) {
        series.levelled[k] = untilted(weight, xs[k], values[k]);
        series.scale = std::fmax(series.scale, std::fabs(series.levelled[k]));
    }
    series.exponent = series.scale > 0 && std::isfinite(series.scale) ? std::ilogb(series.scale) : 0;
    std::vector<double> scaled(values.size());
    for (std::size_t k = 0; k < values.size(); ++k) {
        scaled[k] = std::ldexp(series.levelled[k], -series.exponent);
    }
    series.coefficients = chebyshev_coefficients(scaled, tables);
    return series;
}

double tolerance_at(const tolerance& tol, double lo, double hi) {
    return width_tol(tol.absolute, tol.relative, lo, hi);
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
    const auto first =
        std::lower_bound(points.begin(), points.end(), a, [](const sample& s, double v) { return s.x < v; });
    for (auto i = static_cast<std::size_t>(first - points.begin()); i < points.size() && points[i].x <= b; ++i) {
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
    // A root near an end of the piece is measured as close in as it needs.
    h = std::fmin(h, 0.5 * std::fmin(x - lo, hi - x));
    for (int attempt = 0; attempt < 2; ++attempt, h *= 8) {
        if (!(x - h < x && x < x + h) || x - 2 * h < lo || x + 2 * h > hi || state.counter.left() < 4) {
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
// of zeros once; f's rounding is judged against the piece's largest value.
void solve_changes(search_state& state, const std::vector<sample>& points, bool skip_leading_zero) {
    const double scale = largest_finite_magnitude(points);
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
            ++state.not_a_number;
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
        root_result r = refine_sign_change(counted, points[i].x, points[i].f, points[i + 1].x, points[i + 1].f,
                                           state.solve, counter.left(), scale);
        if (r.status == root_status::budget_spent) {
            counter.spent = counter.spent || counter.left() == 0;
        }
        if (r.status == root_status::not_a_number) {
            // The refinement names no root where f gave NaN, but the change
            // is known to lie in its bracket: the bracket's midpoint keeps
            // the report's roots ordered (NaN has no place in the sort) and
            // each inside its bracket, as a spent budget's result is.
            r.root = midpoint(r.lo, r.hi);
            ++state.not_a_number;
        }
        state.roots.push_back(r);
    }
}

// Refines the sign changes and zeros among the points within [lo, hi] that
// no result since first_root holds already.
void solve_new_changes(search_state& state, const std::vector<sample>& points, double lo, double hi,
                       std::size_t first_root) {
    const auto known = [&](double a, double b) {
        for (std::size_t i = first_root; i < state.roots.size(); ++i) {
            if (a <= state.roots[i].root && state.roots[i].root <= b) {
                return true;
            }
        }
        return false;
    };
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (points[i].x < lo || points[i].x > hi) {
            continue;
        }
        if (points[i].f == 0 && !known(points[i].x, points[i].x)) {
            solve_changes(state, {points[i]}, false);
        }
        if (i + 1 < points.size() && points[i + 1].x <= hi && opposite_signs(points[i].f, points[i + 1].f) &&
            !known(points[i].x, points[i + 1].x)) {
            solve_changes(state, {points[i], points[i + 1]}, false);
        }
    }
}

// What following |f| toward its least value near a centre found: an even
// growth ending at a minimum (multiplicity 2, 4, ...), or nothing (0) where
// the growth was odd or unmeasured, or its points showed a sign change or a
// zero (then among the points, for solve_changes). [lo, hi] is the span its
// points covered.
struct even_minimum {
    sample low;
    std::uint32_t multiplicity;
    double lo, hi;
    std::uint64_t evaluations;
};

even_minimum follow_minimum(search_state& state, const piece& p, std::vector<sample>& points, double center, double h) {
    const std::uint64_t before = state.counter.used;
    even_minimum found{{center, std::numeric_limits<double>::quiet_NaN()}, 0, center, center, 0};
    std::uint64_t spent = 0;
    std::vector<sample> added;
    std::uint32_t m = measure_multiplicity(state, center, h, p.lo, p.hi, spent, &added);
    if (m == 0 && std::fmin(center - p.lo, p.hi - center) < 2 * h) {
        // Beside an end the proxy's candidates are clamped to it, and their
        // centre is off the root: the least |f| is found first, and the
        // growth measured about it, as close in as the end allows.
        const sample low =
            approach_minimum(state, center, h, std::fmax(p.lo, center - h), std::fmin(p.hi, center + h), added);
        if (!std::isnan(low.f) && low.f != 0) {
            center = low.x;
            m = measure_multiplicity(state, center, h, p.lo, p.hi, spent, &added);
        }
    }
    points.insert(points.end(), added.begin(), added.end());
    sort_unique(points);
    for (const sample& a : added) {
        found.lo = std::fmin(found.lo, a.x);
        found.hi = std::fmax(found.hi, a.x);
    }
    if (m < 2 || m % 2 != 0 || changes_within(points, found.lo, found.hi) > 0) {
        return found;
    }
    // An even growth: the minimum of |f| decides between an even root, a
    // touch, and two roots too close for the proxy to part.
    added.clear();
    const double lo = std::fmax(p.lo, center - h);
    const double hi = std::fmin(p.hi, center + h);
    const sample low = approach_minimum(state, center, h, lo, hi, added);
    points.insert(points.end(), added.begin(), added.end());
    sort_unique(points);
    found.lo = std::fmin(found.lo, lo);
    found.hi = std::fmax(found.hi, hi);
    if (changes_within(points, lo, hi) > 0 || std::isnan(low.f)) {
        return found;
    }
    found.low = low;
    found.multiplicity = m;
    found.evaluations = state.counter.used - before;
    return found;
}

// A minimum of |f| after an even growth: an even root where |f| (over the
// series' weight) reaches the rounding, a touch where it stays near it, and
// nothing above that.
template <class Size>
void classify_minimum(search_state& state, const even_minimum& m, double scale, const Size& size) {
    const double magnitude = size(m.low);
    if (magnitude > touch_relative * scale) {
        return;
    }
    root_result r{m.low.x, std::fmin(m.lo, m.low.x), std::fmax(m.hi, m.low.x), m.evaluations,
                  root_status::touches_zero};
    if (magnitude <= zero_relative * scale) {
        r.status = root_status::multiple_root;
        r.multiplicity = m.multiplicity;
    }
    state.roots.push_back(r);
}

// The proxy's eigenvalues, as the candidates they were merged into: each
// candidate's position, its count of eigenvalues, and the largest imaginary
// part among them (on the piece's scale).
struct eigen_positions {
    std::vector<double> x;
    std::vector<std::size_t> counts;
    std::vector<double> imag_extent;
};

// Measures the multiplicity of each root in [from, to) of state.roots that
// has several eigenvalues about it (two for an exact zero, three for a sign
// change, whose multiplicity is odd), on a scale well inside the nearest
// other root and the eigenvalues' own spread, so that a simple root beside
// a double one is not taken for a triple one. Each root accounts for as
// many of its nearest eigenvalues as its multiplicity (all of them where it
// could not be measured): `unexplained` loses those.
void measure_roots(search_state& state, const piece& p, const eigen_positions& eigen, std::size_t first_root,
                   std::size_t from, std::size_t to, std::vector<std::size_t>& unexplained) {
    const double width = p.hi - p.lo;
    const double radius = multiplicity_radius * width;
    // The piece's roots in order, for each root's nearest neighbours.
    std::vector<double> sorted;
    for (std::size_t j = first_root; j < state.roots.size(); ++j) {
        sorted.push_back(state.roots[j].root);
    }
    std::sort(sorted.begin(), sorted.end());
    // The distance from y to the nearest root other than the one at x (a
    // root at x is passed over once): outward from y each way, until the
    // roots lie farther than the nearest so far.
    const auto nearest_other = [&](double y, double x) {
        double nearest = std::numeric_limits<double>::infinity();
        bool skipped = false;
        const auto consider = [&](double r) {
            if (r == x && !skipped) {
                skipped = true;
            } else {
                nearest = std::fmin(nearest, std::fabs(r - y));
            }
        };
        const auto at = std::lower_bound(sorted.begin(), sorted.end(), y);
        for (auto it = at; it != sorted.end() && *it - y <= nearest; ++it) {
            consider(*it);
        }
        for (auto it = at; it != sorted.begin() && y - *(it - 1) <= nearest; --it) {
            consider(*(it - 1));
        }
        return nearest;
    };
    for (std::size_t i = from; i < to && !state.counter.spent; ++i) {
        const double x = state.roots[i].root;
        const bool exact = state.roots[i].status == root_status::exact_zero;
        if (!exact && state.roots[i].status != root_status::converged) {
            continue;
        }
        const double gap = nearest_other(x, x);
        // An eigenvalue is this root's where it is nearer to it than to any
        // other root found: a multiple root's eigenvalues may spread further
        // than halfway to a simple neighbour. Only those within the radius
        // along the axis can lie within it.
        std::vector<std::pair<double, std::size_t>> near;  // distance, candidate
        std::size_t eigenvalues = 0;
        double farthest = 0;
        const auto first = std::lower_bound(eigen.x.begin(), eigen.x.end(), x - radius);
        for (auto it = first; it != eigen.x.end() && *it <= x + radius; ++it) {
            const auto k = static_cast<std::size_t>(it - eigen.x.begin());
            const double distance = std::hypot(eigen.x[k] - x, eigen.imag_extent[k]);
            if (distance <= radius && !(nearest_other(eigen.x[k], x) < std::fabs(eigen.x[k] - x))) {
                near.emplace_back(distance, k);
                eigenvalues += eigen.counts[k];
                farthest = std::fmax(farthest, distance);
            }
        }
        std::size_t accounted = 1;
        if (eigenvalues >= 2) {
            std::uint64_t evaluations = 0;
            const double h = std::fmin(std::fmax(farthest * multiplicity_step_share, candidate_offset * width),
                                       gap * multiplicity_step_share);
            const std::uint32_t m = measure_multiplicity(state, x, h, p.lo, p.hi, evaluations);
            root_result& r = state.roots[i];
            r.evaluations += evaluations;
            if (m >= 2) {
                r.status = root_status::multiple_root;
                r.multiplicity = m;
                // The bracket holds its eigenvalues, and stops short of
                // halfway to the next root.
                const double reach = std::fmin(farthest, 0.5 * gap);
                r.lo = std::fmax(p.lo, std::fmin(r.lo, x - reach));
                r.hi = std::fmin(p.hi, std::fmax(r.hi, x + reach));
            }
            accounted = m >= 1 ? m : eigenvalues;
        }
        std::sort(near.begin(), near.end());
        for (const auto& [distance, k] : near) {
            const std::size_t taken = std::min(unexplained[k], accounted);
            unexplained[k] -= taken;
            accounted -= taken;
        }
    }
}

// Matches the piece's roots with the proxy's eigenvalues (measure_roots),
// then follows two or more eigenvalues that no root accounts for in a
// cluster to their minimum: an even root or a touch beside a root (a double
// root 1e-4 from a simple one). What that search finds is measured too.
template <class Size>
void settle_multiplicities(search_state& state, const piece& p, std::vector<sample>& points,
                           const eigen_positions& eigen, const std::vector<cluster>& clusters,
                           std::vector<std::size_t>& unexplained, std::size_t first_root, double scale,
                           const Size& size) {
    const double width = p.hi - p.lo;
    measure_roots(state, p, eigen, first_root, first_root, state.roots.size(), unexplained);
    for (const cluster& c : clusters) {
        std::size_t left = 0;
        std::size_t all = 0;
        double center = 0;
        for (std::size_t k = c.first; k < c.last; ++k) {
            left += unexplained[k];
            all += eigen.counts[k];
            center += static_cast<double>(unexplained[k]) * eigen.x[k];
        }
        // Only beside a root: a cluster that no root took from was followed
        // already, and its eigenvalues were noise.
        if (left < 2 || left == all || state.counter.spent) {
            continue;
        }
        center /= static_cast<double>(left);
        double spread = 0;
        for (std::size_t k = c.first; k < c.last; ++k) {
            if (unexplained[k] > 0) {
                spread = std::fmax(spread, std::fmax(std::fabs(eigen.x[k] - center), eigen.imag_extent[k]));
            }
        }
        // The steps stay well inside the way to the nearest root, whose
        // own growth would mask the even one.
        double gap = std::numeric_limits<double>::infinity();
        for (std::size_t i = first_root; i < state.roots.size(); ++i) {
            gap = std::fmin(gap, std::fabs(state.roots[i].root - center));
        }
        const std::size_t before = state.roots.size();
        const even_minimum found =
            follow_minimum(state, p, points, center,
                           std::fmin(std::fmax(4 * spread, candidate_offset * width), gap * multiplicity_step_share));
        if (found.multiplicity != 0) {
            classify_minimum(state, found, scale, size);
        } else {
            solve_new_changes(state, points, found.lo, found.hi, first_root);
            measure_roots(state, p, eigen, first_root, before, state.roots.size(), unexplained);
        }
    }
}

// The proxy's real roots on piece p, as candidates: eigenvalues where f is
// below the series' noise at both samples around them dropped (the proxy is
// rounding there, and any sign change of f is still among the samples'
// own), those at one position merged (a conjugate pair is one position, two
// eigenvalues).
template <class Size>
eigen_positions candidates_of(search_state& state, const piece& p, const std::vector<sample>& points,
                              const piece_series& series, double scale, const Size& size) {
    const double width = p.hi - p.lo;
    const proxy_roots proxy = real_roots(series.coefficients, p.lo, p.hi, candidate_imag_limit,
                                         std::ldexp(scale, -series.exponent), piece_chop(p.lo, p.hi), state.tables);
    if (!proxy.converged) {
        give_up(state, p.lo, p.hi);
    }
    const double noise = piece_chop(p.lo, p.hi) * scale;
    const auto in_noise = [&](double x) {
        const auto above =
            std::lower_bound(points.begin(), points.end(), x, [](const sample& s, double v) { return s.x < v; });
        if (above == points.begin() || above == points.end()) {
            return false;
        }
        return size(*above) <= noise && size(*(above - 1)) <= noise;
    };
    eigen_positions eigen;
    for (const proxy_candidate& c : proxy.candidates) {
        if (in_noise(c.x)) {
            continue;
        }
        if (eigen.x.empty() || eigen.x.back() != c.x) {
            eigen.x.push_back(c.x);
            eigen.counts.push_back(0);
            eigen.imag_extent.push_back(0);
        }
        ++eigen.counts.back();
        eigen.imag_extent.back() = std::fmax(eigen.imag_extent.back(), std::fabs(c.imag) * 0.5 * width);
    }
    return eigen;
}

// The candidates in clusters, and each candidate's bracket offset: below a
// third of the gap to its neighbours, so close roots get brackets of their
// own.
std::vector<cluster> clusters_of(const eigen_positions& eigen, double width, std::vector<double>& offsets) {
    const std::vector<double>& candidates = eigen.x;
    std::vector<cluster> clusters;
    offsets.assign(candidates.size(), 0);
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
        clusters.back().eigenvalues += eigen.counts[i];
        clusters.back().spread = std::fmax(clusters.back().spread, eigen.imag_extent[i]);
    }
    return clusters;
}

// Each candidate's bracket on f, added to the points: first one within the
// solve's tolerance, which ends the search where the proxy is that accurate
// (two evaluations), then the offset's, which holds where it is not. The
// clusters' hulls are their candidates' brackets.
void bracket_candidates(search_state& state, const piece& p, std::vector<sample>& points,
                        const std::vector<double>& candidates, const std::vector<double>& offsets,
                        std::vector<cluster>& clusters) {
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
}

// Clusters without a sign change at their brackets: how |f| grows around
// each tells a simple root the proxy placed too coarsely (the growth's
// points then show its sign change), an even root or a touch (even growth,
// then a minimum), or the proxy's noise (no growth). Returns the minima; a
// cluster that ended at one has its eigenvalues accounted for.
std::vector<even_minimum> follow_clusters(search_state& state, const piece& p, std::vector<sample>& points,
                                          const std::vector<double>& candidates, std::vector<cluster>& clusters,
                                          std::vector<std::size_t>& unexplained) {
    const double width = p.hi - p.lo;
    std::vector<even_minimum> minima;
    for (cluster& c : clusters) {
        if (state.counter.spent || changes_within(points, c.lo, c.hi) > 0) {
            continue;
        }
        const double center = 0.5 * (candidates[c.first] + candidates[c.last - 1]);
        const even_minimum found =
            follow_minimum(state, p, points, center, std::fmax(4 * c.spread, candidate_offset * width));
        // The cluster now covers what its search saw, so that a root found
        // there is matched with its eigenvalues.
        c.lo = std::fmin(c.lo, found.lo);
        c.hi = std::fmax(c.hi, found.hi);
        if (found.multiplicity != 0) {
            std::fill(unexplained.begin() + static_cast<std::ptrdiff_t>(c.first),
                      unexplained.begin() + static_cast<std::ptrdiff_t>(c.last), 0);
            minima.push_back(found);
        }
    }
    return minima;
}

// A resolved piece, in its phases: the proxy's candidates, their clusters
// and brackets on f, clusters without a sign change followed to their
// minimum, every sign change among all the points refined, the minima
// classified, and the roots' multiplicities settled against the
// eigenvalues.
void confirm_piece(search_state& state, const piece& p, std::vector<sample> points, const piece_series& series,
                   bool skip_leading_zero) {
    // Sizes are judged on f over the series' weight, as the series saw it.
    const auto size = [&](const sample& s) { return std::fabs(untilted(series.weight, s.x, s.f)); };
    double scale = 0;
    for (const sample& s : points) {
        scale = std::fmax(scale, size(s));
    }
    const eigen_positions eigen = candidates_of(state, p, points, series, scale, size);
    std::vector<double> offsets;
    std::vector<cluster> clusters = clusters_of(eigen, p.hi - p.lo, offsets);
    bracket_candidates(state, p, points, eigen.x, offsets, clusters);
    std::vector<std::size_t> unexplained = eigen.counts;
    const std::vector<even_minimum> minima = follow_clusters(state, p, points, eigen.x, clusters, unexplained);

    const std::size_t first_root = state.roots.size();
    solve_changes(state, points, skip_leading_zero);
    for (const even_minimum& m : minima) {
        classify_minimum(state, m, scale, size);
    }
    settle_multiplicities(state, p, points, eigen, clusters, unexplained, first_root, scale, size);
}

// Whether f's size near some sample (the largest |f| there and at its
// neighbours) is below least_local_margin times the series' noise (on the
// scale of the values): a run of exact zeros is no such place, splitting
// cannot show more there.
bool spans_many_orders(const std::vector<double>& values, double scale, double noise) {
    const double least = least_local_margin * std::fmax(noise, rounding_floor * scale);
    for (std::size_t k = 1; k + 1 < values.size(); ++k) {
        const double local =
            std::fmax(std::fabs(values[k - 1]), std::fmax(std::fabs(values[k]), std::fabs(values[k + 1])));
        if (local > 0 && local < least) {
            return true;
        }
    }
    return false;
}

// Where piece p is split, or NaN where it is too narrow to split again.
double split_point(const search_state& state, const piece& p) {
    const double split = std::lerp(p.lo, p.hi, split_fraction);
    // Never narrower than as many spacings of the doubles: at {0, 0} a pole
    // is given up there, not split down to adjacent doubles.
    const double least =
        std::fmax(tolerance_at(state.solve.tol, p.lo, p.hi), spacing_at(std::fmax(std::fabs(p.lo), std::fabs(p.hi))));
    const bool too_narrow = p.hi - p.lo <= least_piece_tolerances * least || !(p.lo < split && split < p.hi);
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

// The series a piece's finite samples give, and the degree it resolves at
// (not_resolved while it does not, or while the samples are not yet dense
// enough). Where f resolves but its series cannot show f where f is far
// below its largest value, f is levelled; where the levelled series does not
// resolve or still spans many orders, the piece is not resolved, to be
// sampled more densely or split (a piece too narrow to split keeps the best
// series it has). hopeless: a tail so large the piece is split at once.
struct chosen_series {
    piece_series series;
    std::size_t degree;
    bool hopeless;
};

chosen_series choose_series(const piece& p, const std::vector<double>& xs, const std::vector<double>& values,
                            double scale, bool dense_enough, bool splittable, transform_tables& tables) {
    const double chop = piece_chop(p.lo, p.hi);
    const auto degree_of = [&](const piece_series& series) {
        return dense_enough ? resolved_degree(series.coefficients, std::ldexp(series.scale, -series.exponent), chop)
                            : not_resolved;
    };
    chosen_series chosen{series_of(tilt{p.lo, p.hi}, xs, values, tables), not_resolved, false};
    chosen.degree = degree_of(chosen.series);
    chosen.hopeless = chosen.degree == not_resolved && p.last_degree == piece_degree &&
                      tail_share(chosen.series.coefficients) > hopeless_tail_share;
    if (chosen.degree == not_resolved || !spans_many_orders(values, scale, tail_noise(chosen.series, chosen.degree))) {
        return chosen;
    }
    piece_series level = series_of(levelling_tilt(p.lo, p.hi, xs, values), xs, values, tables);
    const std::size_t level_degree = degree_of(level);
    if (level_degree != not_resolved) {
        chosen.series = std::move(level);
        chosen.degree = level_degree;
    }
    if ((level_degree == not_resolved ||
         spans_many_orders(chosen.series.levelled, chosen.series.scale, tail_noise(chosen.series, chosen.degree))) &&
        splittable) {
        chosen.degree = not_resolved;
    }
    return chosen;
}

// A resolved series checked against f at check_points, the values added to
// the points.
enum class check_outcome { agrees, disagrees, spent };

check_outcome check_off_the_points(search_state& state, const piece& p, const piece_series& series,
                                   std::vector<sample>& points) {
    const double chop = piece_chop(p.lo, p.hi);
    bool agrees = true;
    for (const double s : check_points) {
        const double x = std::lerp(p.lo, p.hi, 0.5 + 0.5 * s);
        double value = 0;
        if (!state.counter.evaluate(x, value)) {
            return check_outcome::spent;
        }
        points.push_back({x, value});
        const double levelled = std::ldexp(untilted(series.weight, x, value), -series.exponent);
        agrees = agrees && std::fabs(levelled - evaluate_series(series.coefficients, s)) <=
                               check_relative / chop_relative * chop * std::ldexp(series.scale, -series.exponent);
    }
    return agrees ? check_outcome::agrees : check_outcome::disagrees;
}

// Samples piece p at Chebyshev points of a growing degree (at least as
// densely as min_samples asks) until its series is resolved, then confirms
// it; a piece that does not resolve, or whose samples mix NaNs and numbers,
// is split in two (pushed for the caller's loop), or, once too narrow to
// split, has the sign changes of its samples solved and is unresolved.
void examine_piece(search_state& state, const piece& p, std::vector<piece>& pending) {
    const bool skip_leading_zero = state.previous_ended_zero && state.previous_hi == p.lo;
    const double before_hi = state.previous_hi;
    const bool before_ended_zero = state.previous_ended_zero;
    // A piece that must be sampled more densely than its degrees allow is
    // split before any sample: its halves are examined in its place, after
    // its predecessor.
    const double split = split_point(state, p);
    // (No least density asks for no points, whatever the width: an interval
    // as wide as the doubles allow is infinitely wide to their arithmetic.)
    const double needed = state.least_density > 0 ? state.least_density * (p.hi - p.lo) : 0.0;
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
    std::vector<double> xs = chebyshev_points(p.lo, p.hi, n, state.tables);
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
            const bool some_number = std::any_of(values.begin(), values.end(), [](double v) { return !std::isnan(v); });
            if (some_number && !std::isnan(split)) {
                // f gives NaN on part of the piece (the edge of its domain,
                // a hole): the piece is split, so that the part where f is a
                // number resolves on its own; the halves name what they
                // cannot resolve, and the NaNs seen here are kept.
                for (std::size_t k = 0; k < values.size(); ++k) {
                    if (std::isnan(values[k])) {
                        state.split_at_nan.push_back(xs[k]);
                    }
                }
                break;
            }
            // No series through a NaN: the changes between numbers are
            // still solved, and the piece is not resolved.
            ++state.not_a_number;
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
            chosen_series chosen =
                choose_series(p, xs, values, scale, dense_enough(n), !std::isnan(split), state.tables);
            if (chosen.degree != not_resolved) {
                chosen.series.coefficients.resize(chosen.degree + 1);
                std::vector<sample> points = as_points();
                const check_outcome checked = check_off_the_points(state, p, chosen.series, points);
                if (checked == check_outcome::spent) {
                    return;
                }
                if (checked == check_outcome::agrees) {
                    sort_unique(points);
                    confirm_piece(state, p, points, chosen.series, skip_leading_zero);
                    return;
                }
            } else if (chosen.hopeless) {
                break;
            }
        }
        if (n >= p.last_degree) {
            break;
        }
        // Double the degree: the old points are the new even ones.
        const std::vector<double> finer = chebyshev_points(p.lo, p.hi, 2 * n, state.tables);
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
    if (!std::isfinite(lo) || !std::isfinite(hi) || !(lo < hi) ||
        !valid_tolerance(options.solve.tol.absolute, options.solve.tol.relative)) {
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
            const std::uint64_t nans_before = state.not_a_number;
            examine_piece(state, p, pending);
            // A NaN met anywhere in the piece leaves it unresolved.
            if (state.not_a_number != nans_before) {
                give_up(state, p.lo, p.hi);
            }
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
    // A NaN that no piece given up covers (a hole the halves' samples
    // missed) is named as the point it is.
    std::vector<interval> pieces = merged(std::move(state.unresolved));
    for (const double x : state.split_at_nan) {
        if (std::none_of(pieces.begin(), pieces.end(), [x](const interval& i) { return i.lo <= x && x <= i.hi; })) {
            state.unresolved.push_back({x, x});
        }
    }
    state.unresolved.insert(state.unresolved.end(), pieces.begin(), pieces.end());
    root_report report{std::move(state.roots), root_status::converged, state.counter.used,
                       merged(std::move(state.unresolved))};
    if (state.counter.spent) {
        report.status = root_status::budget_spent;
    } else if (state.not_a_number > 0 || !state.split_at_nan.empty()) {
        report.status = root_status::not_a_number;
    } else if (!report.unresolved.empty()) {
        report.status = root_status::unresolved;
    }
    return report;
}

}  // namespace rootscan
