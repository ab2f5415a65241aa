// Every root in an interval: find_all_roots against the 1,000-cell grid of
// find_roots on families of functions whose roots are known, the eigenvalue
// solver against LAPACK's dgeev, and the time of each search.
//
// The table's targets are enforced: the program exits with status 1 when
// one is missed. --benchmark_filter=none prints the tables alone.

#include <rootscan/solve.hpp>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "colleague_eigen.hpp"

// Draws test functions from numbered seeds, each bundled with its interval, its true roots and the
// points where it changes sign without one, and checks two root searches against that list.
// run_set sends each function through both searches, score turns each report into counts, and
// these add up in a pair of totals that print_totals shows and targets_held judges. A second part
// compares eigenvalues of random series with those of dgeev_, the Fortran routine declared here,
// which takes its arguments by pointer. Timings run last and do not affect the exit status. The
// order of random draws is part of the test data.
extern "C" void dgeev_(const char* jobvl, const char* jobvr, const int* n, double* a, const int* lda, double* wr,
                       double* wi, double* vl, const int* ldvl, double* vr, const int* ldvr, double* work,
                       const int* lwork, int* info);

namespace {

using rootscan::root_report;
using rootscan::root_result;
using rootscan::root_status;

constexpr double pi = std::numbers::pi;

// A function with its roots known: each with its multiplicity, and the
// poles and jumps where f changes sign without a root.
struct known_function {
    std::string name;
    // The generators capture their parameters by value, so the function stays valid after the
    // block that built it has ended.
    std::function<double(double)> f;
    double lo, hi;
    std::vector<double> roots;
    // When not empty it runs parallel to roots, entry i belonging to root i, so the two must be
    // reordered together.
    std::vector<std::uint32_t> multiplicities;  // empty: all simple
    // score uses these only to classify a wrong answer: a result near one counts as a pole taken
    // for a root instead of as spurious.
    std::vector<double> discontinuities;
};

// A uniform double in [0, 1) from the generator's raw bits: the same on
// every standard library, unlike the distributions.
double uniform(std::mt19937_64& random) {
    // The shift leaves 53 bits, as many as a double's significand holds, so the conversion is
    // exact and the largest result is 1 - 2^-53, below 1.
    return static_cast<double>(random() >> 11) * 0x1p-53;
}

// Evaluates by the three-term recurrence, upward from P_0 = 1 and P_1 = x. It needs n >= 1: for n
// = 1 the loop is skipped and x comes back, and for n = 2 one pass gives (3 x x - 1) / 2.
double legendre(int n, double x) {
    double previous = 1;
    double current = x;
    for (int k = 1; k < n; ++k) {
        const double next = ((2 * k + 1) * x * current - k * previous) / (k + 1);
        previous = current;
        current = next;
    }
    return current;
}

std::vector<double> legendre_roots(int n) {
    std::vector<double> roots;
    for (int k = 1; k <= n; ++k) {
        // A starting guess close enough for Newton's method to reach the k-th root counted from
        // the right. For n = 5 and k = 1 it gives cos(0.75 pi / 5.5) = 0.9096, against the root
        // 0.9062.
        double x = std::cos(pi * (k - 0.25) / (n + 0.5));
        for (int step = 0; step < 100; ++step) {
            const double p = legendre(n, x);
            // A Newton step whose derivative comes from P_n and P_(n-1), as n (x P_n - P_(n-1)) /
            // (x^2 - 1). The two polynomials share no root, so the divisor does not vanish where
            // P_n does. There is no stopping test: once x has settled, the remaining steps barely
            // move it.
            x -= p * (x * x - 1) / (n * (x * p - legendre(n - 1, x)));
        }
        roots.push_back(x);
    }
    // k = 1 gave the largest root, so the list was built in descending order.
    std::sort(roots.begin(), roots.end());
    return roots;
}

// Roots of a smooth function of no known closed form, by a grid fine
// enough for its spacing and the guarded solve: the reference for Bessel
// functions.
std::vector<double> reference_roots(const std::function<double(double)>& f, double lo, double hi) {
    std::vector<double> roots;
    rootscan::all_roots_options unbounded;
    unbounded.max_evaluations = std::numeric_limits<std::uint64_t>::max();
    for (const root_result& r : rootscan::find_roots(f, lo, hi, 200000, unbounded).roots) {
        if (r) {
            roots.push_back(r.root);
        }
    }
    return roots;
}

// A product of (x - r)^m over the roots, times a positive weight, with the
// roots sorted for scoring.
known_function weighted_product(std::string name, std::vector<double> roots, std::vector<std::uint32_t> powers,
                                const std::function<double(double)>& weight, double lo, double hi) {
    std::vector<std::size_t> order(roots.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return roots[a] < roots[b]; });
    std::vector<double> sorted_roots;
    std::vector<std::uint32_t> sorted_powers;
    for (const std::size_t i : order) {
        sorted_roots.push_back(roots[i]);
        sorted_powers.push_back(powers[i]);
    }
    const auto f = [=](double x) {
        double p = weight(x);
        for (std::size_t i = 0; i < roots.size(); ++i) {
            for (std::uint32_t j = 0; j < powers[i]; ++j) {
                p *= x - roots[i];
            }
        }
        return p;
    };
    return {std::move(name), f, lo, hi, sorted_roots, sorted_powers, {}};
}

// One family member per seed: the seed picks the parameters. Families:
// sums of sines (a vibration's signal), Bessel functions (modes of a drum),
// Chebyshev and Legendre polynomials (quadrature nodes), products with
// clustered and multiple roots (a characteristic polynomial), decaying
// oscillations (a damped oscillator), sin(1/x) near its accumulation, scaled
// by 1e-300 and 1e300.
std::vector<known_function> family_member(std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::vector<known_function> out;
    // A shifted sine of random frequency: roots (k pi - phase) / omega.
    {
        const double omega = 1 + 60 * uniform(random);
        const double phase = 3 * uniform(random);
        const double lo = -2 * uniform(random);
        const double hi = 1 + 9 * uniform(random);
        std::vector<double> roots;
        for (int k = -1000; k <= 1000; ++k) {
            const double x = (k * pi - phase) / omega;
            if (x > lo && x < hi) {
                roots.push_back(x);
            }
        }
        out.push_back({"sine", [=](double x) { return std::sin(omega * x + phase); }, lo, hi, roots, {}, {}});
    }
    // A Bessel function J_nu(a x) on [0.5, 40].
    {
        const double nu = std::floor(3 * uniform(random));
        const double a = 0.5 + 2 * uniform(random);
        const std::function<double(double)> f = [=](double x) { return std::cyl_bessel_j(nu, a * x); };
        out.push_back({"bessel", f, 0.5, 40, reference_roots(f, 0.5, 40), {}, {}});
    }
    // A Legendre polynomial of degree 5 .. 40.
    {
        const int n = 5 + static_cast<int>(36 * uniform(random));
        out.push_back({"legendre", [=](double x) { return legendre(n, x); }, -1, 1, legendre_roots(n), {}, {}});
    }
    // A Chebyshev polynomial of degree 5 .. 60, as cos(n acos x).
    {
        const int n = 5 + static_cast<int>(56 * uniform(random));
        std::vector<double> roots;
        for (int k = n; k >= 1; --k) {
            roots.push_back(std::cos(pi * (2 * k - 1) / (2 * n)));
        }
        out.push_back({"chebyshev",
                       [=](double x) { return std::cos(n * std::acos(std::clamp(x, -1.0, 1.0))); },
                       -1,
                       1,
                       roots,
                       {},
                       {}});
    }
    // A product of 3 .. 12 factors, one root doubled or tripled, one pair
    // 1e-6 or 1e-10 apart, times a positive factor.
    {
        const int count = 3 + static_cast<int>(10 * uniform(random));
        std::vector<double> roots;
        std::vector<std::uint32_t> multiplicities;
        for (int k = 0; k < count; ++k) {
            roots.push_back(-4 + 8 * (k + 0.2 + 0.6 * uniform(random)) / count);
            multiplicities.push_back(1);
        }
        const std::size_t multiple = static_cast<std::size_t>(uniform(random) * count);
        multiplicities[multiple] = uniform(random) < 0.5 ? 2 : 3;
        const std::size_t paired = (multiple + 1) % static_cast<std::size_t>(count);
        const double apart = uniform(random) < 0.5 ? 1e-6 : 1e-10;
        const double partner = roots[paired] + apart;
        roots.push_back(partner);
        multiplicities.push_back(1);
        const double bend = uniform(random);
        out.push_back(weighted_product(
            "product", roots, multiplicities, [=](double x) { return 1 + bend * x * x; }, -4.5, 4.5));
    }
    // A damped oscillation exp(-c x) sin(omega x) on [0.01, 3].
    {
        const double c = 1 + 40 * uniform(random);
        const double omega = 2 + 30 * uniform(random);
        std::vector<double> roots;
        for (int k = 1; k * pi / omega < 3; ++k) {
            roots.push_back(k * pi / omega);
        }
        out.push_back(
            {"damped", [=](double x) { return std::exp(-c * x) * std::sin(omega * x); }, 0.01, 3, roots, {}, {}});
    }
    // sin(1/x) on [a, 1], a in [0.005, 0.05].
    {
        const double a = 0.005 + 0.045 * uniform(random);
        std::vector<double> roots;
        for (int k = static_cast<int>(1 / (a * pi)); k >= 1; --k) {
            if (1 / (k * pi) > a) {
                roots.push_back(1 / (k * pi));
            }
        }
        out.push_back({"sin(1/x)", [](double x) { return std::sin(1 / x); }, a, 1, roots, {}, {}});
    }
    // Scales: 1e-300 and 1e300 times a cosine.
    {
        const double omega = 1 + 10 * uniform(random);
        const double scale = uniform(random) < 0.5 ? 1e-300 : 1e300;
        std::vector<double> roots;
        for (int k = 0; (k + 0.5) * pi / omega < 5; ++k) {
            roots.push_back((k + 0.5) * pi / omega);
        }
        out.push_back({"scaled", [=](double x) { return scale * std::cos(omega * x); }, 0, 5, roots, {}, {}});
    }
    return out;
}

// Families of scale and multiplicity, one member each per seed: roots where
// |f| is 1e-10 of its largest value (an exponential times a polynomial, as
// in a decay chain's or a damped system's response), multiple roots beside
// simple ones down to 1e-4 apart (a characteristic polynomial near a
// degenerate parameter), multiple roots within 1e-8 of an end (a tangency
// at a boundary), and such functions scaled by 1e300 or 1e-300 (values in
// other units).
std::vector<known_function> scale_member(std::uint64_t seed) {
    std::mt19937_64 random(seed + 1000);
    std::vector<known_function> out;
    // e^(b x) times 2 .. 4 roots, one of them (or a close pair, or a double
    // root) where e^(b x) is 1e-10 of its value at hi.
    {
        const double b = 2 + 2 * uniform(random);
        const double hi = 2 + 2 * uniform(random);
        const double low = hi - std::log(1e10) / b;
        const double lo = low - 0.5 - uniform(random);
        std::vector<double> roots{low};
        std::vector<std::uint32_t> powers{1};
        const double kind = uniform(random);
        if (kind < 1.0 / 3) {
            roots.push_back(low + 0.05 + 0.1 * uniform(random));
            powers.push_back(1);
        } else if (kind < 2.0 / 3) {
            powers[0] = 2;
        }
        const int others = static_cast<int>(3 * uniform(random));
        for (int k = 0; k < others; ++k) {
            roots.push_back(std::lerp(low + 0.5, hi - 0.2, uniform(random)));
            powers.push_back(1);
        }
        const double a = 0.5 + 3 * uniform(random);
        out.push_back(weighted_product(
            "exp-poly", roots, powers, [=](double x) { return a * std::exp(b * x); }, lo, hi));
    }
    // A double or triple root 1e-4 .. 1e-3 from a simple one, with two more
    // simple roots, on [-1, 1].
    {
        const double c = -0.6 + 1.2 * uniform(random);
        const double apart = std::pow(10.0, -4 + uniform(random)) * (uniform(random) < 0.5 ? -1 : 1);
        const std::uint32_t m = uniform(random) < 0.7 ? 2 : 3;
        const double bend = uniform(random);
        out.push_back(weighted_product(
            "beside", {c, c + apart, -0.9 + 0.2 * uniform(random), 0.75 + 0.2 * uniform(random)}, {m, 1, 1, 1},
            [=](double x) { return 1 + bend * x * x; }, -1, 1));
    }
    // A double or triple root 1e-9 .. 1e-8 inside an end of [0, 1], with a
    // simple root inside.
    {
        const double inside = std::pow(10.0, -9 + uniform(random));
        const bool at_lo = uniform(random) < 0.5;
        const std::uint32_t m = uniform(random) < 0.7 ? 2 : 3;
        const double r = at_lo ? inside : 1 - inside;
        out.push_back(weighted_product(
            "near-end", {r, 0.2 + 0.6 * uniform(random)}, {m, 1}, [](double x) { return 2 + x; }, 0, 1));
    }
    // 1e300 or 1e-300 times a product with a double root and two simple ones.
    {
        const double scale = uniform(random) < 0.5 ? 1e300 : 1e-300;
        const double a = -2 + uniform(random);
        const double d = -0.5 + uniform(random);
        const double e = 1 + uniform(random);
        out.push_back(weighted_product(
            "scaled-product", {a, d, e}, {1, 2, 1}, [=](double) { return scale; }, -3, 3));
    }
    return out;
}

// Poles and jumps: a tangent, a rational function, a step.
std::vector<known_function> adversary_member(std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::vector<known_function> out;
    {
        const double a = 0.5 + 2 * uniform(random);
        std::vector<double> roots;
        std::vector<double> poles;
        // Multiples of pi / (2a) alternate between poles for odd k and roots for even k: with a =
        // 1, pi / 2 is a pole and pi a root. The root at 0 lies outside the interval.
        for (int k = 1; k * pi / (2 * a) < 10; ++k) {
            (k % 2 == 0 ? roots : poles).push_back(k * pi / (2 * a));
        }
        out.push_back({"tan", [=](double x) { return std::tan(a * x); }, 0.05, 10, roots, {}, poles});
    }
    {
        const double c = 0.2 + 0.6 * uniform(random);
        // 1/(x - c) - 4 has its root at c + 1/4.
        out.push_back({"pole", [=](double x) { return 1 / (x - c) - 4; }, 0, 1.5, {c + 0.25}, {}, {c}});
    }
    {
        const double c = 0.1 + 0.8 * uniform(random);
        // The function never takes the value zero, so the list of roots is empty and a root
        // reported at the jump is an error.
        out.push_back({"step", [=](double x) { return x < c ? -1.0 : 2.0; }, 0, 1, {}, {}, {c}});
    }
    return out;
}

// Counts for one function, or sums over many. A multiple root found with the wrong multiplicity is
// not missed: it shows only as multiple_found falling behind multiple.
struct outcome {
    std::size_t known = 0;
    std::size_t missed = 0;
    std::size_t spurious = 0;
    std::size_t poles_as_roots = 0;
    std::size_t multiple = 0;        // known multiple roots
    std::size_t multiple_found = 0;  // found with their multiplicity
    std::uint64_t evaluations = 0;
    bool unresolved = false;
};

// How a report's roots match the known ones: a root is found when a result
// that is a root lies within its accuracy (the doubles' reach for its
// multiplicity), spurious when no known root lies there.
outcome score(const known_function& k, const std::vector<root_result>& results, std::uint64_t evaluations) {
    outcome o;
    o.evaluations = evaluations;
    o.known = k.roots.size();
    const double width = k.hi - k.lo;
    // Rounding blurs an m-fold root by about the m-th root of the relative precision, so the
    // allowance grows with m: 4 sqrt(1e-15) = 1.3e-7 for a double root and 4e-5 for a triple one.
    // Only the simple case scales with the interval.
    const auto accuracy = [&](std::uint32_t m) { return m == 1 ? 1e-9 * width : std::pow(1e-15, 1.0 / m) * 4; };
    // Each result may account for one known root at most. Without this, one answer could cover
    // both members of a close pair.
    std::vector<bool> used(results.size(), false);
    for (std::size_t i = 0; i < k.roots.size(); ++i) {
        const std::uint32_t m = k.multiplicities.empty() ? 1 : k.multiplicities[i];
        bool found = false;
        for (std::size_t j = 0; j < results.size() && !found; ++j) {
            if (!used[j] && results[j] && std::fabs(results[j].root - k.roots[i]) <= accuracy(m)) {
                used[j] = true;
                found = true;
                if (m > 1) {
                    o.multiple_found += results[j].multiplicity == m ? 1 : 0;
                }
            }
        }
        o.missed += found ? 0 : 1;
        o.multiple += m > 1 ? 1 : 0;
    }
    for (std::size_t j = 0; j < results.size(); ++j) {
        // What remains are results that claim a root but matched none, including a second report
        // of a root already found.
        if (used[j] || !results[j]) {
            continue;
        }
        bool at_pole = false;
        for (const double p : k.discontinuities) {
            at_pole = at_pole || std::fabs(results[j].root - p) <= 1e-6 * width;
        }
        (at_pole ? o.poles_as_roots : o.spurious) += 1;
    }
    return o;
}

// run_set fills the fields about functions the grid solves only in the proxy's totals; in the
// grid's they stay zero.
struct totals {
    std::size_t functions = 0;
    outcome all;
    std::size_t over_budget = 0;  // where the grid fully solves and the proxy costs over the target ratio
    double worst_ratio = 0;
    std::uint64_t proxy_on_solved = 0;
    std::uint64_t grid_on_solved = 0;
    std::size_t solved_by_grid = 0;
};

// Adds counts only. The budget figures live in totals, so merging the adversaries in main leaves
// over_budget and worst_ratio as the families set them.
void add(outcome& a, const outcome& b) {
    a.known += b.known;
    a.missed += b.missed;
    a.spurious += b.spurious;
    a.poles_as_roots += b.poles_as_roots;
    a.multiple += b.multiple;
    a.multiple_found += b.multiple_found;
    a.evaluations += b.evaluations;
}

// The most evaluations find_all_roots may spend, as a share of the grid's on the same function:
// 780 where the grid spends 1,200.
constexpr double evaluation_target = 0.65;

// analytic: the evaluation target holds on the set (poles and jumps are
// counted, not held to it).
void run_set(const std::vector<known_function>& set, totals& proxy, totals& grid, bool analytic) {
    for (const known_function& k : set) {
        const root_report p = rootscan::find_all_roots(k.f, k.lo, k.hi);
        const root_report g = rootscan::find_roots(k.f, k.lo, k.hi, 1000);
        const outcome po = score(k, p.roots, p.evaluations);
        const outcome go = score(k, g.roots, g.evaluations);
        add(proxy.all, po);
        add(grid.all, go);
        ++proxy.functions;
        ++grid.functions;
        // Costs are compared only where the grid gets everything right, since a cheap wrong answer
        // is no yardstick. Requiring no known multiple root keeps the product family out of the
        // comparison.
        const bool grid_solves = go.missed == 0 && go.spurious == 0 && go.poles_as_roots == 0 && go.multiple == 0;
        if (grid_solves && analytic) {
            const double ratio = static_cast<double>(p.evaluations) / static_cast<double>(g.evaluations);
            proxy.worst_ratio = std::max(proxy.worst_ratio, ratio);
            proxy.proxy_on_solved += p.evaluations;
            proxy.grid_on_solved += g.evaluations;
            ++proxy.solved_by_grid;
            if (ratio > evaluation_target) {
                ++proxy.over_budget;
                std::printf("  over the evaluation target: %s on [%g, %g], %llu against %llu\n", k.name.c_str(), k.lo,
                            k.hi, static_cast<unsigned long long>(p.evaluations),
                            static_cast<unsigned long long>(g.evaluations));
            }
        }
        // A wrong multiplicity alone prints no line here; it appears only in the totals.
        if (po.missed + po.spurious + po.poles_as_roots > 0) {
            std::printf(
                "  %-10s [%9.4g, %9.4g] %4zu roots: proxy %s missed %zu spurious %zu, %6llu evaluations; "
                "grid missed %zu spurious %zu poles %zu, %6llu\n",
                k.name.c_str(), k.lo, k.hi, k.roots.size(), std::string(to_string(p.status)).c_str(), po.missed,
                po.spurious, static_cast<unsigned long long>(p.evaluations), go.missed, go.spurious, go.poles_as_roots,
                static_cast<unsigned long long>(g.evaluations));
        }
    }
}

void print_totals(const char* title, const totals& proxy, const totals& grid) {
    std::printf("\n%s: %zu functions, %zu roots (%zu multiple)\n", title, proxy.functions, proxy.all.known,
                proxy.all.multiple);
    std::printf("| measure | grid, 1,000 cells | find_all_roots | target |\n|---|---|---|---|\n");
    std::printf("| roots missed / spurious | %zu / %zu | %zu / %zu | 0 / 0 |\n", grid.all.missed, grid.all.spurious,
                proxy.all.missed, proxy.all.spurious);
    std::printf("| evaluations, all | %llu | %llu | |\n", static_cast<unsigned long long>(grid.all.evaluations),
                static_cast<unsigned long long>(proxy.all.evaluations));
    // These figures come from the proxy's totals. For a set run with analytic false they are all
    // zero, so the row reads 0 functions and 0.00x.
    std::printf(
        "| evaluations where the grid fully solves (%zu functions) | %llu | %llu (worst %.2fx) | <= %.2fx each |\n",
        proxy.solved_by_grid, static_cast<unsigned long long>(proxy.grid_on_solved),
        static_cast<unsigned long long>(proxy.proxy_on_solved), proxy.worst_ratio, evaluation_target);
    std::printf("| poles and jumps reported as roots | %zu | %zu | 0 |\n", grid.all.poles_as_roots,
                proxy.all.poles_as_roots);
    std::printf("| multiple roots found with their multiplicity | %zu of %zu | %zu of %zu | all |\n",
                grid.all.multiple_found, grid.all.multiple, proxy.all.multiple_found, proxy.all.multiple);
}

// Judges find_all_roots alone; the grid's errors are printed for comparison. The cost test is per
// function, so one function over the ratio fails the run even if the sum is low.
bool targets_held(const totals& proxy) {
    return proxy.all.missed == 0 && proxy.all.spurious == 0 && proxy.all.poles_as_roots == 0 &&
           proxy.all.multiple_found == proxy.all.multiple && proxy.over_budget == 0;
}

// ---- the eigenvalue solver against LAPACK ----

std::vector<double> random_series(std::mt19937_64& random, std::size_t degree) {
    std::vector<double> c(degree + 1);
    for (std::size_t j = 0; j <= degree; ++j) {
        // Coefficients are uniform in [-1, 1) under a slow decay: at j = 64 the factor is still
        // exp(-3.2) = 0.041, so the high terms shrink without vanishing.
        c[j] = (2 * uniform(random) - 1) * std::exp(-0.05 * static_cast<double>(j));
    }
    return c;
}

// Entry i of real and imag together form one eigenvalue. They are usable only when info is 0,
// LAPACK's sign of success.
struct lapack_eigenvalues {
    std::vector<double> real, imag;
    int info;
};

// Takes the matrix by value because dgeev overwrites its input, and the benchmark passes the same
// matrix again on each iteration.
lapack_eigenvalues lapack_of(std::vector<double> h, std::size_t size) {
    const int n = static_cast<int>(size);
    lapack_eigenvalues e{std::vector<double>(size), std::vector<double>(size), 0};
    // A length of -1 asks dgeev only for its preferred workspace size, which it writes to query.
    // The matrix is still intact for the second call, which does the work.
    int lwork = -1;
    double query = 0;
    double unused = 0;
    // With no eigenvectors requested their arrays are not referenced, but LAPACK still requires
    // leading dimensions of at least 1.
    const int one = 1;
    // Row-major h is the transpose to Fortran: the same eigenvalues.
    dgeev_("N", "N", &n, h.data(), &n, e.real.data(), e.imag.data(), &unused, &one, &unused, &one, &query, &lwork,
           &e.info);
    lwork = static_cast<int>(query);
    std::vector<double> work(static_cast<std::size_t>(lwork));
    dgeev_("N", "N", &n, h.data(), &n, e.real.data(), e.imag.data(), &unused, &one, &unused, &one, work.data(), &lwork,
           &e.info);
    return e;
}

// The largest distance from one of ours to the nearest of LAPACK's, over
// the series' largest eigenvalue magnitude.
double disagreement(const rootscan::eigenvalues& ours, const lapack_eigenvalues& theirs) {
    double largest = 0;
    // Starting at 1 avoids a division by zero and makes the measure absolute when all eigenvalues
    // are smaller than 1.
    double magnitude = 1;
    for (std::size_t i = 0; i < ours.real.size(); ++i) {
        magnitude = std::max(magnitude, std::hypot(ours.real[i], ours.imag[i]));
        // The solvers may list eigenvalues in different orders, so each of ours is held against
        // all of LAPACK's and the closest counts.
        double nearest = std::numeric_limits<double>::infinity();
        for (std::size_t j = 0; j < theirs.real.size(); ++j) {
            nearest = std::min(nearest, std::hypot(ours.real[i] - theirs.real[j], ours.imag[i] - theirs.imag[j]));
        }
        largest = std::max(largest, nearest);
    }
    return largest / magnitude;
}

constexpr double agreement_target = 1e-9;

bool eigenvalues_agree() {
    // One generator runs through all degrees, so changing the list of degrees or the number of
    // series changes the series drawn afterwards.
    std::mt19937_64 random(2026);
    std::printf("\neigenvalues of colleague matrices, ours against LAPACK dgeev (relative to the largest)\n");
    std::printf("| degree | series | largest disagreement | ours converged |\n|---|---|---|---|\n");
    bool ok = true;
    for (const std::size_t degree : {5, 16, 23, 32, 49, 64}) {
        double worst = 0;
        bool converged = true;
        constexpr int series = 20;
        for (int s = 0; s < series; ++s) {
            const std::vector<double> c = random_series(random, degree);
            const rootscan::eigenvalues ours = rootscan::colleague_eigenvalues(c);
            const lapack_eigenvalues theirs = lapack_of(rootscan::colleague_matrix(c, degree), degree);
            // A failure of dgeev clears the flag as well, because its eigenvalues are then no
            // reference.
            converged = converged && ours.converged && theirs.info == 0;
            worst = std::max(worst, disagreement(ours, theirs));
        }
        std::printf("| %zu | %d | %.2e | %s |\n", degree, series, worst, converged ? "yes" : "NO");
        ok = ok && converged && worst <= agreement_target;
    }
    std::printf("target: every series converged, every disagreement <= %.0e: %s\n", agreement_target,
                ok ? "held" : "MISSED");
    return ok;
}

// ---- times ----

// The least time of a call over `runs` runs of `repeats` calls, in
// microseconds.
template <class F>
double least_microseconds(F&& call, int runs, int repeats) {
    double best = std::numeric_limits<double>::infinity();
    for (int r = 0; r < runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        for (int k = 0; k < repeats; ++k) {
            call();
        }
        const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count() / repeats);
    }
    return best;
}

struct own_work_case {
    const char* name;
    double (*f)(double);
    double lo, hi;
    double target;  // own work per root over the grid's whole time
};

double sin_100x(double x) {
    return std::sin(100 * x);
}

double cheap(double x) {
    // Past x = 10 the line exceeds the cosine's maximum of 1, so [0, 10] holds all the positive
    // roots. The function costs little, which lets the search's own work show in the time.
    return std::cos(3 * x) - x / 10;
}

// find_all_roots' own work per root (its time less f's at the points it
// evaluated, over the roots it found) against the 1,000-cell grid's whole
// time on the same function, all timed in this run; with the evaluations
// beside. Printed, not enforced: times on a shared machine vary.
void own_work_per_root() {
    const own_work_case cases[] = {
        {"sin 100x on [0.001, 10]", sin_100x, 0.001, 10, 0.15},
        {"cos 3x - x/10 on [0, 10]", cheap, 0, 10, 0.53},
    };
    std::printf("\nfind_all_roots' own work per root against the 1,000-cell grid's whole time (least of 15 runs)\n");
    std::printf(
        "| function | roots | evaluations (grid) | find_all_roots | f at its points | grid | own work per root "
        "| over the grid | target |\n|---|---|---|---|---|---|---|---|---|\n");
    for (const own_work_case& c : cases) {
        std::vector<double> points;
        const auto recording = [&](double x) {
            points.push_back(x);
            return c.f(x);
        };
        const root_report report = rootscan::find_all_roots(recording, c.lo, c.hi);
        const root_report grid = rootscan::find_roots(c.f, c.lo, c.hi, 1000);
        const int repeats = report.evaluations > 1000 ? 3 : 100;
        const double all = least_microseconds(
            [&] { benchmark::DoNotOptimize(rootscan::find_all_roots(c.f, c.lo, c.hi)); }, 15, repeats);
        const double at_points = least_microseconds(
            [&] {
                for (const double x : points) {
                    benchmark::DoNotOptimize(c.f(x));
                }
            },
            15, repeats);
        const double grid_time =
            least_microseconds([&] { benchmark::DoNotOptimize(rootscan::find_roots(c.f, c.lo, c.hi, 1000)); }, 15, 100);
        const double per_root = (all - at_points) / static_cast<double>(report.roots.size());
        std::printf("| %s | %zu | %llu (%llu) | %.1f us | %.1f us | %.1f us | %.2f us | %.2fx | %.2fx |\n", c.name,
                    report.roots.size(), static_cast<unsigned long long>(report.evaluations),
                    static_cast<unsigned long long>(grid.evaluations), all, at_points, grid_time, per_root,
                    per_root / grid_time, c.target);
    }
}

void BM_find_all_roots(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(rootscan::find_all_roots(cheap, 0.0, 10.0));
    }
}
BENCHMARK(BM_find_all_roots);

void BM_find_roots_1000_cells(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(rootscan::find_roots(cheap, 0.0, 10.0, 1000));
    }
}
BENCHMARK(BM_find_roots_1000_cells);

void BM_find_all_roots_sine_318_roots(benchmark::State& state) {
    const auto f = sin_100x;
    for (auto _ : state) {
        benchmark::DoNotOptimize(rootscan::find_all_roots(f, 0.001, 10.0));
    }
}
BENCHMARK(BM_find_all_roots_sine_318_roots);

void BM_find_roots_sine_318_roots(benchmark::State& state) {
    const auto f = [](double x) { return std::sin(100 * x); };
    for (auto _ : state) {
        // A cell is about 0.01 wide and the roots are 0.0314 apart, so the grid has about three
        // cells to each root.
        benchmark::DoNotOptimize(rootscan::find_roots(f, 0.001, 10.0, 1000));
    }
}
BENCHMARK(BM_find_roots_sine_318_roots);

void BM_colleague_eigenvalues(benchmark::State& state) {
    // BM_lapack_dgeev uses the same seed, so at equal degree both time the same series.
    std::mt19937_64 random(7);
    const std::vector<double> c = random_series(random, static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(rootscan::colleague_eigenvalues(c));
    }
}
BENCHMARK(BM_colleague_eigenvalues)->Arg(16)->Arg(32)->Arg(64);

void BM_lapack_dgeev(benchmark::State& state) {
    std::mt19937_64 random(7);
    const auto degree = static_cast<std::size_t>(state.range(0));
    // The matrix is built once, outside the timed loop.
    const std::vector<double> h = rootscan::colleague_matrix(random_series(random, degree), degree);
    for (auto _ : state) {
        // Each iteration also pays for copying the matrix, the workspace query and the allocations
        // inside lapack_of.
        benchmark::DoNotOptimize(lapack_of(h, degree));
    }
}
BENCHMARK(BM_lapack_dgeev)->Arg(16)->Arg(32)->Arg(64);

}  // namespace

int main(int argc, char** argv) {
    // Seeds 1 .. 20: the odd ones are the half the proxy's constants were
    // looked at on, the even ones were held out and are reported apart.
    bool held = true;
    for (const bool tuned : {true, false}) {
        std::vector<known_function> set;
        std::vector<known_function> adversaries;
        for (std::uint64_t seed = tuned ? 1 : 2; seed <= 20; seed += 2) {
            for (known_function& k : family_member(seed)) {
                set.push_back(std::move(k));
            }
            for (known_function& k : adversary_member(seed)) {
                adversaries.push_back(std::move(k));
            }
        }
        const char* title =
            tuned ? "families, odd seeds (looked at while choosing the constants)" : "families, even seeds (held out)";
        std::printf("\n== %s\n", title);
        totals proxy;
        totals grid;
        run_set(set, proxy, grid, true);
        print_totals(title, proxy, grid);
        totals proxy_adversaries;
        totals grid_adversaries;
        run_set(adversaries, proxy_adversaries, grid_adversaries, false);
        print_totals("  poles and jumps (tan, 1/(x - c) - 4, a step)", proxy_adversaries, grid_adversaries);
        add(proxy.all, proxy_adversaries.all);
        // The families of scale and multiplicity came later, and both halves
        // of their first twenty seeds were looked at: the held-out half is
        // the next twenty.
        std::vector<known_function> scales;
        for (std::uint64_t seed = tuned ? 1 : 21; seed <= (tuned ? 20 : 40); ++seed) {
            for (known_function& k : scale_member(seed)) {
                scales.push_back(std::move(k));
            }
        }
        totals proxy_scales;
        totals grid_scales;
        run_set(scales, proxy_scales, grid_scales, true);
        print_totals(tuned ? "  scale and multiplicity, seeds 1 .. 20 (looked at while mending the proxy)"
                           : "  scale and multiplicity, seeds 21 .. 40 (held out: first run after the last change)",
                     proxy_scales, grid_scales);
        const bool ok = targets_held(proxy) && targets_held(proxy_scales);
        std::printf("targets: %s\n", ok ? "held" : "MISSED");
        held = held && ok;
    }
    held = eigenvalues_agree() && held;
    own_work_per_root();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return held ? 0 : 1;
}
