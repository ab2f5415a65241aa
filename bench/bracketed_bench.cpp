// Bracketed solvers over the standard test problems at tol = 1e-12 max(1, |root|):
// evaluations of f in total and at worst, problems that need more than
// bisection's count, and results farther than tol from the root. Brent's
// zeroin, written out below, is the baseline; then each solver's time over
// the whole table.
//
//   cmake --preset bench && cmake --build --preset bench && build/bench/bench/bracketed_bench

#include <rootscan/roots.hpp>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "bracketed_problems.hpp"

namespace {

using solver = double (*)(double (*f)(double), double a, double b, double tol);

// Brent's zeroin (1973): inverse quadratic interpolation, secant and
// bisection steps on a bracket [b, c], b the best point. It returns b once
// |c - b| <= 4 eps |b| + tol.
double zeroin(double (*f)(double), double ax, double bx, double tol) {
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

double quadratic_bisection(double (*f)(double), double a, double b, double tol) {
    return rootscan::fixed_point_quadratic_bisection_method(f, a, b, tol, 1000);
}

// The guarded secant bounds the residual, not the width: it is given tol as
// its residual bound and judged by the same distance to the root.
double secant_bisection(double (*f)(double), double a, double b, double tol) {
    return rootscan::fixed_point_secant_bisection_method(f, a, b, tol, 1000);
}

struct tally {
    std::uint64_t total = 0;
    std::uint64_t worst = 0;
    const char* worst_id = "";
    int over_bisection = 0;
    int misses = 0;
};

tally run_table(solver solve) {
    tally t;
    for (const bracketed_problem& p : bracketed_problems) {
        evaluations = 0;
        const double x = solve(p.f, p.a, p.b, problem_tol(p));
        const std::uint64_t used = evaluations;
        t.total += used;
        if (used > t.worst) {
            t.worst = used;
            t.worst_id = p.id;
        }
        t.over_bisection += used > bisection_evaluations(p, problem_tol(p)) ? 1 : 0;
        t.misses += solves(p, x, problem_tol(p)) ? 0 : 1;
    }
    return t;
}

void time_table(benchmark::State& state, solver solve) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(run_table(solve).total);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const struct {
        const char* name;
        solver solve;
    } solvers[] = {
        {"fixed_point_quadratic_bisection_method", quadratic_bisection},
        {"zeroin (Brent, baseline)", zeroin},
        {"fixed_point_secant_bisection_method", secant_bisection},
    };
    std::uint64_t bisection_total = 0;
    for (const bracketed_problem& p : bracketed_problems) {
        bisection_total += bisection_evaluations(p, problem_tol(p));
    }
    std::printf("%-42s %6s %6s %-12s %6s %6s\n", "solver", "total", "worst", "(problem)", ">bisect", "missed");
    for (const auto& s : solvers) {
        const tally t = run_table(s.solve);
        std::printf("%-42s %6llu %6llu %-12s %6d %6d\n", s.name, static_cast<unsigned long long>(t.total),
                    static_cast<unsigned long long>(t.worst), t.worst_id, t.over_bisection, t.misses);
        benchmark::RegisterBenchmark(s.name, time_table, s.solve);
    }
    std::printf("%-42s %6llu\n\n", "bisection", static_cast<unsigned long long>(bisection_total));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
