// Bracketed solvers on the standard test problems and on generated families,
// at seven tolerances tol = T max(1, |root|): evaluations of f in total per
// tolerance, the most on one solve, the solves that need more than
// bisection's count (the guarded method: more than that count plus its
// extra steps), and the answers farther than tol (and a unit in the root's
// last place, for rounding) both from the root and from the computed f's
// sign change, which rounding can put a few doubles from it, with no exact
// zero. The guarded quadratic method runs as
// fixed_point_quadratic_bisection_method and through solve_bracketed with 0,
// 1 and 2 extra steps; Brent's zeroin and Chandrupatla's method are written
// out below; Boost.Math's TOMS 748 and bisection and GSL's Brent solver are
// the libraries' own. Then the time of a solve, the guarded method's against
// zeroin's where both take the same evaluations, and a solve through a plain
// function against one through a capturing lambda. The program fails when
// the guarded method breaks a promise or its limits: over its count, a
// missed tolerance, solve_bracketed with no extra steps counting otherwise,
// or with no extra steps not below zeroin's total on the standard problems
// at T = 1e-12.
//
//   cmake --preset bench && cmake --build --preset bench && build/bench/bench/bracketed_bench
//   (--benchmark_filter=none: the counts alone)

#include <rootscan/roots.hpp>
#include <rootscan/solve.hpp>

#include <benchmark/benchmark.h>
#include <gsl/gsl_errno.h>
#include <gsl/gsl_roots.h>
#include <boost/math/tools/roots.hpp>
#include <boost/math/tools/toms748_solve.hpp>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bracketed_problems.hpp"
#include "ratio_reporter.hpp"

namespace {

using rootscan::objective;

// A solver's answer to f on [a, b] at tol.
using solver = std::function<double(objective f, double a, double b, double tol)>;

// Brent's zeroin (1973): inverse quadratic interpolation, secant and
// bisection steps on a bracket [b, c], b the best point. It returns b once
// |c - b| <= 4 eps |b| + tol.
double zeroin(objective f, double ax, double bx, double tol) {
    double a = ax;
    double b = bx;
    double fa = f(a);
    double fb = f(b);
    double c = a;
    double fc = fa;
    double d = b - a;
    double e = d;
    for (;;) {
        if ((fb > 0) == (fc > 0)) {
            c = a;
            fc = fa;
            d = b - a;
            e = d;
        }
        if (std::fabs(fc) < std::fabs(fb)) {
            a = b;
            b = c;
            c = a;
            fa = fb;
            fb = fc;
            fc = fa;
        }
        const double tol1 = 2 * DBL_EPSILON * std::fabs(b) + 0.5 * tol;
        const double xm = 0.5 * (c - b);
        if (std::fabs(xm) <= tol1 || fb == 0) {
            return b;
        }
        if (std::fabs(e) >= tol1 && std::fabs(fa) > std::fabs(fb)) {
            const double s = fb / fa;
            double p = 0;
            double q = 0;
            if (a == c) {
                p = 2 * xm * s;
                q = 1 - s;
            } else {
                const double qa = fa / fc;
                const double r = fb / fc;
                p = s * (2 * xm * qa * (qa - r) - (b - a) * (r - 1));
                q = (qa - 1) * (r - 1) * (s - 1);
            }
            if (p > 0) {
                q = -q;
            } else {
                p = -p;
            }
            if (2 * p < std::min(3 * xm * q - std::fabs(tol1 * q), std::fabs(e * q))) {
                e = d;
                d = p / q;
            } else {
                d = xm;
                e = d;
            }
        } else {
            d = xm;
            e = d;
        }
        a = b;
        fa = fb;
        b += std::fabs(d) > tol1 ? d : std::copysign(tol1, xm);
        fb = f(b);
    }
}

// Chandrupatla's method (1997): the newest point x1, the other end x2 and
// the point x3 just dropped; inverse quadratic interpolation where phi and
// xi show it monotone over the bracket, else bisection, each new point at
// least tl (in units of the bracket) from the ends. It returns the end with
// the smaller |f| once the bracket is narrower than 4 eps |x| + tol.
double chandrupatla(objective f, double a, double b, double tol) {
    double x1 = a;
    double x2 = b;
    double f1 = f(x1);
    double f2 = f(x2);
    if (f1 == 0) {
        return x1;
    }
    if (f2 == 0) {
        return x2;
    }
    double x3 = x1;
    double f3 = f1;
    double t = 0.5;
    for (int iteration = 0; iteration < 10000; ++iteration) {
        const double xt = x1 + t * (x2 - x1);
        const double ft = f(xt);
        if (std::signbit(ft) == std::signbit(f1)) {
            x3 = x1;
            f3 = f1;
        } else {
            x3 = x2;
            f3 = f2;
            x2 = x1;
            f2 = f1;
        }
        x1 = xt;
        f1 = ft;
        const bool first_better = std::fabs(f1) < std::fabs(f2);
        const double xm = first_better ? x1 : x2;
        const double fm = first_better ? f1 : f2;
        const double tl = (2 * DBL_EPSILON * std::fabs(xm) + 0.5 * tol) / std::fabs(x2 - x1);
        if (tl > 0.5 || fm == 0) {
            return xm;
        }
        const double xi = (x1 - x2) / (x3 - x2);
        const double phi = (f1 - f2) / (f3 - f2);
        if (phi * phi < xi && (1 - phi) * (1 - phi) < 1 - xi) {
            t = f1 / (f2 - f1) * f3 / (f2 - f3) + (x3 - x1) / (x2 - x1) * f1 / (f3 - f1) * f2 / (f3 - f2);
        } else {
            t = 0.5;
        }
        t = std::min(1 - tl, std::max(tl, t));
    }
    return x1;
}

// The guarded quadratic method with no extra steps, as callers reach it.
double quadratic_bisection(objective f, double a, double b, double tol) {
    return rootscan::fixed_point_quadratic_bisection_method(f, a, b, tol, 10000);
}

// The result layer over the same core, with `extra` steps past bisection's
// count: tol as its absolute part and no relative part, so that with no
// extra steps its counts can be held against quadratic_bisection's.
double through_solve_bracketed(objective f, double a, double b, double tol, std::uint64_t extra) {
    rootscan::solve_options options;
    options.tol = {tol, 0};
    options.extra_steps = extra;
    options.max_evaluations = 10000;
    return rootscan::solve_bracketed(f, a, b, options).root;
}

// The guarded secant bounds the residual, not the width: it is given tol as
// its residual bound and judged by the same distance to the root.
double secant_bisection(objective f, double a, double b, double tol) {
    return rootscan::fixed_point_secant_bisection_method(f, a, b, tol, 1000);
}

// Boost.Math stops when its test on the bracket passes; the answer is the
// midpoint of a bracket at most 2 tol wide.
double boost_toms748(objective f, double a, double b, double tol) {
    std::uintmax_t budget = 10000;
    const auto narrow = [tol](double lo, double hi) { return hi - lo <= 2 * tol; };
    const auto g = [f](double x) { return f(x); };
    const std::pair<double, double> bracket = boost::math::tools::toms748_solve(g, a, b, narrow, budget);
    return 0.5 * bracket.first + 0.5 * bracket.second;
}

double boost_bisect(objective f, double a, double b, double tol) {
    std::uintmax_t budget = 10000;
    const auto narrow = [tol](double lo, double hi) { return hi - lo <= 2 * tol; };
    const auto g = [f](double x) { return f(x); };
    const std::pair<double, double> bracket = boost::math::tools::bisect(g, a, b, narrow, budget);
    return 0.5 * bracket.first + 0.5 * bracket.second;
}

// GSL's Brent solver, iterated until its interval test passes at 2 tol wide;
// the answer is that interval's midpoint.
double call_through_gsl(double x, void* params) {
    return (*static_cast<objective*>(params))(x);
}

double gsl_brent(objective f, double a, double b, double tol) {
    static gsl_root_fsolver* const brent = gsl_root_fsolver_alloc(gsl_root_fsolver_brent);
    gsl_function function{call_through_gsl, &f};
    gsl_root_fsolver_set(brent, &function, a, b);
    for (int iteration = 0; iteration < 10000; ++iteration) {
        if (gsl_root_fsolver_iterate(brent) != GSL_SUCCESS) {
            break;
        }
        if (gsl_root_test_interval(gsl_root_fsolver_x_lower(brent), gsl_root_fsolver_x_upper(brent), 2 * tol, 0) ==
            GSL_SUCCESS) {
            break;
        }
    }
    return 0.5 * gsl_root_fsolver_x_lower(brent) + 0.5 * gsl_root_fsolver_x_upper(brent);
}

// ---- the problems ----

struct problem {
    std::string id;
    std::function<double(double)> f;
    double a;
    double b;
    double root;         // correctly rounded where it is listed, else the computed sign change
    double sign_change;  // of the computed f
};

// The sign change of the computed f in [a, b], halved down to adjacent
// doubles: the root a bracketed solver can be asked to find.
double computed_sign_change(const std::function<double(double)>& f, double a, double b) {
    double f_a = f(a);
    for (;;) {
        const double mid = 0.5 * a + 0.5 * b;
        if (!(a < mid && mid < b)) {
            return mid;
        }
        const double f_mid = f(mid);
        if (f_mid == 0) {
            return mid;
        }
        if (std::signbit(f_mid) == std::signbit(f_a)) {
            a = mid;
            f_a = f_mid;
        } else {
            b = mid;
        }
    }
}

// Uniform draws from the standard's fixed mt19937_64 sequence, made here so
// that every library draws the same problems.
class draws {
public:
    double uniform(double lo, double hi) {
        const double unit = static_cast<double>(engine_() >> 11) * 0x1p-53;
        return lo + (hi - lo) * unit;
    }
    double log_uniform(double lo, double hi) { return std::exp(uniform(std::log(lo), std::log(hi))); }

private:
    std::mt19937_64 engine_{20261220};  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same problems every run
};

// Families of bracketed problems with random parameters and brackets, each
// kept only where the ends differ in sign: smooth ones (polynomials,
// exponentials, trigonometric, rational, roots near an end), the standard
// problems' families at other parameters with the other problems of their
// collection, and classic test functions, all written from their formulas.
std::vector<problem> generated_problems() {
    draws draw;
    std::vector<problem> out;
    const auto add = [&out](const char* family, std::function<double(double)> f, double a, double b) {
        const double f_a = f(a);
        const double f_b = f(b);
        if ((f_a < 0 && f_b > 0) || (f_a > 0 && f_b < 0)) {
            const double root = computed_sign_change(f, a, b);
            out.push_back({family, std::move(f), a, b, root, root});
        }
    };
    // Around r: each side log-uniform up to `scale`, one side now and then tiny.
    const auto around = [&draw](double r, double scale) {
        double left = scale * draw.log_uniform(1e-3, 1.0);
        double right = scale * draw.log_uniform(1e-3, 1.0);
        const double near_end = draw.uniform(0, 1);
        if (near_end < 0.15) {
            left = scale * draw.log_uniform(1e-9, 1e-4);
        } else if (near_end < 0.3) {
            right = scale * draw.log_uniform(1e-9, 1e-4);
        }
        return std::pair<double, double>{r - left, r + right};
    };
    constexpr double pi = std::numbers::pi;
    for (int round = 0; round < 12; ++round) {
        {
            const double r = draw.uniform(-3, 3);
            const double p = draw.uniform(-2, 2);
            const double q = p * p / 4 + draw.log_uniform(0.01, 4);
            const double k = draw.uniform(0.1, 10);
            const auto [a, b] = around(r, 2.0);
            add(
                "poly.quadratic_factor", [=](double x) { return k * (x - r) * (x * x + p * x + q); }, a, b);
        }
        {
            const double r = draw.uniform(0.1, 2);
            const double n = std::floor(draw.uniform(3, 16));
            const auto [a, b] = around(r, r);
            add(
                "poly.power", [=](double x) { return std::pow(x, n) - std::pow(r, n); }, std::fmax(a, 0.0), b);
        }
        {
            const double r1 = draw.uniform(-1, 1);
            const double gap = draw.log_uniform(0.05, 2);
            const double r2 = r1 + draw.log_uniform(0.05, 2);
            const double a = r1 - gap * draw.uniform(0.05, 0.95);
            const double b = r1 + (r2 - r1) * draw.uniform(0.05, 0.95);
            add(
                "poly.three_roots", [=](double x) { return (x - (r1 - gap)) * (x - r1) * (x - r2); }, a, b);
        }
        {
            const double k = draw.log_uniform(0.1, 30);
            const double c = draw.log_uniform(0.01, 100);
            const auto [a, b] = around(std::log(c) / k, 5.0 / k + 1e-3);
            add(
                "exp.shifted", [=](double x) { return std::exp(k * x) - c; }, a, b);
        }
        {
            const double k = draw.log_uniform(0.5, 50);
            const double r = draw.uniform(0.01, 0.9) / k;
            const double c = r * std::exp(-k * r);
            const double b = r + (1.0 / k - r) * draw.uniform(0.3, 1);
            add(
                "exp.x_times_decay", [=](double x) { return x * std::exp(-k * x) - c; }, 0.0, b);
        }
        {
            const double k = draw.log_uniform(0.1, 20);
            const double c = draw.uniform(-0.9, 0.9);
            const auto [a, b] = around(std::atanh(c) / k, 3.0 / k);
            add(
                "exp.tanh", [=](double x) { return std::tanh(k * x) - c; }, a, b);
        }
        {
            const double k = draw.log_uniform(0.2, 10);
            const double c = draw.uniform(-0.95, 0.95);
            const double r = std::asin(c) / k;
            const double quarter = pi / (2 * k);
            const double a = r - (r + quarter) * draw.uniform(0.05, 1) * 0.999;
            const double b = r + (quarter - r) * draw.uniform(0.05, 1) * 0.999;
            add(
                "trig.sine", [=](double x) { return std::sin(k * x) - c; }, a, b);
        }
        {
            const double c = draw.log_uniform(0.05, 20);
            draw.uniform(0, 1);
            add(
                "trig.cos_line", [=](double x) { return std::cos(x) - c * x; }, 0.0, pi / 2 * draw.uniform(0.6, 1.0));
        }
        {
            const double e = draw.uniform(0, 0.99);
            const double m = draw.uniform(0.01, pi);
            add(
                "trig.kepler", [=](double x) { return x - e * std::sin(x) - m; }, 0.0, pi);
        }
        {
            const double r = std::atan(draw.log_uniform(0.05, 50));
            const auto [a, b] = around(r, 1.0);
            add(
                "trig.atan", [=](double x) { return std::atan(x) - r; }, a, b);
        }
        {
            const double r = draw.uniform(-2, 2);
            const double p = draw.log_uniform(0.1, 5);
            const auto [a, b] = around(r, p * 0.9);  // the pole at r - p stays outside
            add(
                "rational.pole_outside", [=](double x) { return (x - r) / (x - r + p); }, a, b);
        }
        {
            const double c = draw.log_uniform(0.1, 100);
            const auto [a, b] = around(1.0 / c, 0.99 / c);
            add(
                "rational.reciprocal", [=](double x) { return 1.0 / x - c; }, a, b);
        }
        {
            const double r = draw.uniform(0.1, 3);
            const double k = draw.log_uniform(0.01, 10);
            const double c = 1.0 / (1.0 + k * r * r);
            const double a = r * draw.uniform(0.05, 0.95);
            const double b = r * draw.uniform(1.05, 3);
            add(
                "rational.runge", [=](double x) { return 1.0 / (1.0 + k * x * x) - c; }, a, b);
        }
        {
            const double c = draw.uniform(1.7, 8);
            add(
                "standard.sine_line", [=](double x) { return std::sin(x) - x / c; }, pi / 2, pi);
        }
        {
            const int k = 11 + static_cast<int>(draw.uniform(0, 9));
            const auto poles = [](double x) {
                double sum = 0;
                for (int i = 1; i <= 20; ++i) {
                    const double numerator = (2 * i - 5) * (2 * i - 5);
                    const double distance = x - i * i;
                    sum += numerator / (distance * distance * distance);
                }
                return -2 * sum;
            };
            add("standard.poles", poles, k * k + 1e-9, (k + 1) * (k + 1) - 1e-9);
        }
        {
            const double ca = -draw.log_uniform(1, 500);
            const double cb = -draw.log_uniform(0.2, 5);
            const double a = -draw.uniform(1, 10);
            add(
                "standard.x_exp", [=](double x) { return ca * x * std::exp(cb * x); }, a, draw.uniform(5, 40));
        }
        {
            const double n = std::floor(draw.uniform(3, 26));
            const double c = draw.log_uniform(0.05, 2);
            add(
                "standard.power", [=](double x) { return std::pow(x, n) - c; }, 0.0, draw.uniform(2, 6));
        }
        {
            const double n = std::floor(draw.log_uniform(1, 200));
            add(
                "standard.exp", [=](double x) { return 2 * x * std::exp(-n) - 2 * std::exp(-n * x) + 1; }, 0.0, 1.0);
        }
        {
            const double n = std::floor(draw.log_uniform(2, 40));
            const auto square = [=](double x) {
                const double linear = 1 - n * x;
                return (1 + (1 - n) * (1 - n)) * x - linear * linear;
            };
            add("standard.square", square, 0.0, 1.0);
        }
        {
            const double n = std::floor(draw.log_uniform(2, 40));
            add(
                "standard.square_power", [=](double x) { return x * x - std::pow(1 - x, n); }, 0.0, 1.0);
        }
        {
            const double n = std::floor(draw.log_uniform(1, 20));
            const auto fourth = [=](double x) {
                const double linear = 1 - n * x;
                return (1 + std::pow(1 - n, 4)) * x - linear * linear * linear * linear;
            };
            add("standard.fourth", fourth, 0.0, 1.0);
        }
        {
            const double n = std::floor(draw.log_uniform(1, 20));
            add(
                "standard.exp_power", [=](double x) { return std::exp(-n * x) * (x - 1) + std::pow(x, n); }, 0.0, 1.0);
        }
        {
            const double n = std::floor(draw.log_uniform(2, 30));
            add(
                "standard.rational", [=](double x) { return (n * x - 1) / ((n - 1) * x); }, 0.01, 1.0);
        }
        {
            const double n = std::floor(draw.log_uniform(2, 30));
            add(
                "standard.root_power", [=](double x) { return std::pow(x, 1 / n) - std::pow(n, 1 / n); }, 1.0, 100.0);
        }
        {
            const double a = -draw.uniform(0.5, 2);
            add(
                "standard.flat", [](double x) { return x == 0 ? 0.0 : x * std::exp(-1 / (x * x)); }, a,
                draw.uniform(2, 5));
        }
        {
            const double n = std::floor(draw.uniform(1, 40));
            const auto piecewise = [=](double x) { return x >= 0 ? n / 20 * (x / 1.5 + std::sin(x) - 1) : -n / 20; };
            add("standard.piecewise", piecewise, -1e4, pi / 2);
        }
        {
            const double k = draw.log_uniform(1, 20);
            add(
                "classic.wallis", [](double x) { return x * x * x - 2 * x - 5; }, draw.uniform(1.5, 2.09),
                draw.uniform(2.1, 4));
            add(
                "classic.cos_minus_x", [](double x) { return std::cos(x) - x; }, draw.uniform(-1, 0.7),
                draw.uniform(0.75, 3));
            add(
                "classic.x_exp", [](double x) { return x * std::exp(x) - 1; }, draw.uniform(-1, 0.5),
                draw.uniform(0.6, 3));
            add(
                "classic.exp_minus_x", [](double x) { return std::exp(-x) - x; }, draw.uniform(-2, 0.5),
                draw.uniform(0.6, 5));
            add(
                "classic.log_plus_x", [](double x) { return std::log(x) + x; }, draw.uniform(0.01, 0.5),
                draw.uniform(0.6, 5));
            add(
                "classic.one_minus_x_exp", [k](double x) { return 1 - x - std::exp(-k * x); },
                draw.uniform(1e-3, 0.5 * (1 - std::exp(-k))), draw.uniform(1.01, 3));
            add(
                "classic.x_cubed_minus_one", [](double x) { return x * x * x - 1; }, draw.uniform(-1, 0.99),
                draw.uniform(1.01, 5));
            add(
                "classic.sqrt_minus", [k](double x) { return std::sqrt(x) - 1 / k; }, 0.0,
                draw.uniform(1.0 / (k * k) * 1.01, 2));
            add(
                "classic.erf", [](double x) { return std::erf(x) - 0.5; }, draw.uniform(-2, 0.47),
                draw.uniform(0.48, 3));
            add(
                "classic.sinh", [k](double x) { return std::sinh(x) - k; }, 0.0,
                std::asinh(k) * draw.uniform(1.01, 2.5));
        }
    }
    return out;
}

std::vector<problem> standard_problems(bool (*keep)(const char* id)) {
    std::vector<problem> out;
    for (const bracketed_problem& p : bracketed_problems) {
        if (keep(p.id)) {
            out.push_back({p.id, p.f, p.a, p.b, p.root, computed_sign_change(p.f, p.a, p.b)});
        }
    }
    return out;
}

// ---- the table ----

constexpr double tolerances[] = {1e-4, 1e-6, 1e-8, 1e-10, 1e-12, 1e-14, 3e-16};
constexpr int tolerance_count = sizeof(tolerances) / sizeof(tolerances[0]);

double tol_for(const problem& p, double t) {
    return t * std::fmax(1.0, std::fabs(p.root));
}

// Bisection's evaluations to a width of 2 tol: the two ends, then one a halving.
std::uint64_t bisection_count(const problem& p, double tol) {
    const double halvings = std::ceil(std::log2((p.b - p.a) / (2 * tol)));
    return (halvings > 0 ? static_cast<std::uint64_t>(halvings) : 0) + 2;
}

struct method {
    const char* name;
    solver solve;
    std::uint64_t extra;  // the evaluations past bisection's count it promises never to exceed, else none
    bool promises;
};

struct tally {
    std::uint64_t total[tolerance_count] = {};
    std::uint64_t sum = 0;
    std::uint64_t worst = 0;
    int over = 0;
    int missed = 0;
};

tally run(const method& m, const std::vector<problem>& problems) {
    tally t;
    for (int k = 0; k < tolerance_count; ++k) {
        for (const problem& p : problems) {
            const double tol = tol_for(p, tolerances[k]);
            std::uint64_t calls = 0;
            const auto counted = [&p, &calls](double x) {
                ++calls;
                return p.f(x);
            };
            const double x = m.solve(counted, p.a, p.b, tol);
            t.total[k] += calls;
            t.worst = std::max(t.worst, calls);
            t.over += calls > bisection_count(p, tol) + m.extra ? 1 : 0;
            // Rounding the answer and the listed root may add a unit in the root's last place.
            const double within = tol + (std::nextafter(std::fabs(p.root), INFINITY) - std::fabs(p.root));
            const bool near = std::fabs(x - p.root) <= within || std::fabs(x - p.sign_change) <= within;
            t.missed += near || p.f(x) == 0 ? 0 : 1;
        }
        t.sum += t.total[k];
    }
    return t;
}

void print_header(const char* title, const std::vector<problem>& problems) {
    std::uint64_t bisection[tolerance_count] = {};
    std::uint64_t sum = 0;
    for (int k = 0; k < tolerance_count; ++k) {
        for (const problem& p : problems) {
            bisection[k] += bisection_count(p, tol_for(p, tolerances[k]));
        }
        sum += bisection[k];
    }
    std::printf("\n%s: %zu problems, evaluations at tol = T max(1, |root|)\n", title, problems.size());
    std::printf("%-28s", "method      T =");
    for (const double t : tolerances) {
        std::printf(" %7.0e", t);
    }
    std::printf(" %8s %6s %7s %6s\n", "all", "worst", ">count", "missed");
    std::printf("%-28s", "bisection's count");
    for (const std::uint64_t b : bisection) {
        std::printf(" %7llu", static_cast<unsigned long long>(b));
    }
    std::printf(" %8llu\n", static_cast<unsigned long long>(sum));
}

void print_row(const method& m, const tally& t) {
    std::printf("%-28s", m.name);
    for (const std::uint64_t total : t.total) {
        std::printf(" %7llu", static_cast<unsigned long long>(total));
    }
    std::printf(" %8llu %6llu", static_cast<unsigned long long>(t.sum), static_cast<unsigned long long>(t.worst));
    if (m.promises) {
        std::printf(" %7d", t.over);
    } else {
        std::printf(" %7s", "-");
    }
    std::printf(" %6d\n", t.missed);
}

// ---- the time of a solve ----

// Only the solves where the guarded method and zeroin take the same
// evaluations are timed, so that the time compares the methods' own work.
// A case is an objective with its bracket and tol.
template <class Case>
bool equal_counts(const Case& c) {
    std::uint64_t guarded_calls = 0;
    std::uint64_t zeroin_calls = 0;
    const auto count_guarded = [&](double x) {
        ++guarded_calls;
        return c(x);
    };
    const auto count_zeroin = [&](double x) {
        ++zeroin_calls;
        return c(x);
    };
    (void)quadratic_bisection(count_guarded, c.a, c.b, c.tol);
    (void)zeroin(count_zeroin, c.a, c.b, c.tol);
    return guarded_calls == zeroin_calls;
}

// Cheap objectives, where the methods' own arithmetic shows: a cubic with
// one root in its bracket.
struct cheap_case {
    double r, p, q, a, b;
    double tol = 1e-12;
    double operator()(double x) const { return (x - r) * (x * x + p * x + q); }
};

std::vector<cheap_case> equal_count_cases() {
    draws draw;
    std::vector<cheap_case> out;
    while (out.size() < 200) {
        cheap_case c{draw.uniform(-3, 3), draw.uniform(-2, 2), 0, 0, 0};
        c.q = c.p * c.p / 4 + draw.log_uniform(0.01, 4);
        c.a = c.r - draw.log_uniform(1e-3, 2);
        c.b = c.r + draw.log_uniform(1e-3, 2);
        if (equal_counts(c)) {
            out.push_back(c);
        }
    }
    return out;
}

// The standard problems at the seven tolerances, whose objectives cost what
// exp, pow and sin cost.
struct standard_case {
    const problem* p;
    double a, b, tol;
    double operator()(double x) const { return p->f(x); }
};

std::vector<standard_case> equal_count_standard_cases(const std::vector<problem>& problems) {
    std::vector<standard_case> out;
    for (const double t : tolerances) {
        for (const problem& p : problems) {
            const standard_case c{&p, p.a, p.b, tol_for(p, t)};
            if (equal_counts(c)) {
                out.push_back(c);
            }
        }
    }
    return out;
}

template <class Case>
double seconds_over(const std::vector<Case>& cases, const solver& solve) {
    const auto start = std::chrono::steady_clock::now();
    for (const Case& c : cases) {
        const auto f = [&c](double x) { return c(x); };
        benchmark::DoNotOptimize(solve(f, c.a, c.b, c.tol));
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count();
}

// The guarded method's time over the cases, zeroin's timed in the same
// passes, taking turns at going first; the counter "ratio" is the first over
// the second.
template <class Case>
void time_against_zeroin(benchmark::State& state, const std::vector<Case>& cases) {
    const solver guarded_s0 = quadratic_bisection;
    const solver brent = zeroin;
    double own = 0;
    double baseline = 0;
    bool own_first = true;
    for (auto _ : state) {
        double pass = 0;
        if (own_first) {
            pass = seconds_over(cases, guarded_s0);
            baseline += seconds_over(cases, brent);
        } else {
            baseline += seconds_over(cases, brent);
            pass = seconds_over(cases, guarded_s0);
        }
        own += pass;
        own_first = !own_first;
        state.SetIterationTime(pass);
    }
    state.counters["ratio"] = own / baseline;
    state.counters["solves"] = static_cast<double>(cases.size());
}

// The callable layer's cost: the same solves through a plain function and
// through a lambda that captures the same coefficients, timed in the same
// passes, taking turns at going first; the counter "ratio" is the slower
// over the faster.
double plain_cubic(double x) {
    return (x - 0.7) * (x * x + 0.3 * x + 1.1);
}

void time_plain_against_lambda(benchmark::State& state) {
    draws draw;
    constexpr int bracket_count = 200;
    std::vector<std::pair<double, double>> brackets;
    brackets.reserve(bracket_count);
    for (int i = 0; i < bracket_count; ++i) {
        brackets.emplace_back(0.7 - draw.log_uniform(1e-3, 2), 0.7 + draw.log_uniform(1e-3, 2));
    }
    const double r = 0.7;
    const double p = 0.3;
    const double q = 1.1;
    const auto captured_cubic = [r, p, q](double x) { return (x - r) * (x * x + p * x + q); };
    const auto seconds_through = [&brackets](objective f) {
        const auto start = std::chrono::steady_clock::now();
        for (const auto& [a, b] : brackets) {
            benchmark::DoNotOptimize(rootscan::solve_bracketed(f, a, b).root);
        }
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        return elapsed.count();
    };
    double plain = 0;
    double lambda = 0;
    bool plain_first = true;
    for (auto _ : state) {
        if (plain_first) {
            plain += seconds_through(plain_cubic);
            lambda += seconds_through(captured_cubic);
        } else {
            lambda += seconds_through(captured_cubic);
            plain += seconds_through(plain_cubic);
        }
        plain_first = !plain_first;
    }
    state.counters["ratio"] = std::max(plain, lambda) / std::min(plain, lambda);
}

bool standard_first_half(const char* id) {
    return std::string(id) < "05";
}
bool standard_second_half(const char* id) {
    return !standard_first_half(id);
}
bool standard_all(const char* /*id*/) {
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    gsl_set_error_handler_off();
    const auto solve_bracketed_with = [](std::uint64_t extra) {
        return [extra](objective f, double a, double b, double tol) {
            return through_solve_bracketed(f, a, b, tol, extra);
        };
    };
    const method methods[] = {
        {"quadratic_bisection (s = 0)", quadratic_bisection, 0, true},
        {"solve_bracketed, extra 0", solve_bracketed_with(0), 0, true},
        {"solve_bracketed, extra 1", solve_bracketed_with(1), 1, true},
        {"solve_bracketed, extra 2", solve_bracketed_with(2), 2, true},
        {"zeroin (Brent)", zeroin, 0, false},
        {"Chandrupatla", chandrupatla, 0, false},
        {"Boost toms748_solve", boost_toms748, 0, false},
        {"Boost bisect", boost_bisect, 0, false},
        {"GSL brent", gsl_brent, 0, false},
        {"secant_bisection (residual)", secant_bisection, 0, false},
    };
    const struct {
        const char* title;
        std::vector<problem> problems;
    } sets[] = {
        {"standard problems 01-04b (the guarded method's constants were fitted on these)",
         standard_problems(standard_first_half)},
        {"standard problems 05-08 (not fitted on)", standard_problems(standard_second_half)},
        {"all 43 standard problems", standard_problems(standard_all)},
        {"generated families (not fitted on)", generated_problems()},
    };
    bool within_limits = true;
    for (const auto& set : sets) {
        print_header(set.title, set.problems);
        tally quadratic;
        tally zeroin_tally;
        tally extra_1;
        for (const method& m : methods) {
            const tally t = run(m, set.problems);
            print_row(m, t);
            const std::string name = m.name;
            if (name == "quadratic_bisection (s = 0)") {
                quadratic = t;
            } else if (name == "solve_bracketed, extra 0" &&
                       !std::equal(std::begin(t.total), std::end(t.total), std::begin(quadratic.total))) {
                within_limits = false;
                std::printf("  FAILED: solve_bracketed with no extra steps counts otherwise than the core\n");
            } else if (name == "solve_bracketed, extra 1") {
                extra_1 = t;
            } else if (name == "zeroin (Brent)") {
                zeroin_tally = t;
            }
            if (m.promises && (t.over != 0 || t.missed != 0)) {
                within_limits = false;
                std::printf("  FAILED: %s broke its count or missed tol\n", m.name);
            }
        }
        std::printf("%-28s", "extra 1 against zeroin");
        for (int k = 0; k < tolerance_count; ++k) {
            std::printf(
                " %+6.1f%%",
                100.0 * (static_cast<double>(extra_1.total[k]) / static_cast<double>(zeroin_tally.total[k]) - 1));
        }
        std::printf(" %+7.1f%%\n",
                    100.0 * (static_cast<double>(extra_1.sum) / static_cast<double>(zeroin_tally.sum) - 1));
        // T = 1e-12 is the fifth tolerance.
        if (&set == &sets[2] && !(quadratic.total[4] < zeroin_tally.total[4])) {
            within_limits = false;
            std::printf("  FAILED: with no extra steps, %llu evaluations at T = 1e-12, zeroin %llu\n",
                        static_cast<unsigned long long>(quadratic.total[4]),
                        static_cast<unsigned long long>(zeroin_tally.total[4]));
        }
    }
    std::printf("\n");

    const std::vector<cheap_case> cases = equal_count_cases();
    benchmark::RegisterBenchmark("guarded_s0_over_zeroin/equal_evaluations", time_against_zeroin<cheap_case>, cases)
        ->UseManualTime();
    const std::vector<standard_case> standard_cases = equal_count_standard_cases(sets[2].problems);
    benchmark::RegisterBenchmark("guarded_s0_over_zeroin/equal_evaluations_standard_problems",
                                 time_against_zeroin<standard_case>, standard_cases)
        ->UseManualTime();
    benchmark::RegisterBenchmark("solve_bracketed/plain_function_vs_capturing_lambda", time_plain_against_lambda);
    RatioReporter reporter({{"solve_bracketed/plain_function_vs_capturing_lambda", 1.05}}, 1.2);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return within_limits ? 0 : 1;
}
