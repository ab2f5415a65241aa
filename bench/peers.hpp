#pragma once

// The reference solvers the bracketed benchmark holds the guarded method
// against: Brent's zeroin and Chandrupatla's method written out from their
// papers, and Boost.Math's TOMS 748 and bisection and GSL's Brent solver as
// the libraries have them. Each answers f on [a, b] at tol.

#include <rootscan/roots.hpp>

#include <gsl/gsl_errno.h>
#include <gsl/gsl_roots.h>
#include <boost/math/tools/roots.hpp>
#include <boost/math/tools/toms748_solve.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <utility>

namespace {

// Brent's zeroin (1973): inverse quadratic interpolation, secant and
// bisection steps on a bracket [b, c], b the best point. It returns b once
// |c - b| <= 4 eps |b| + tol.
double zeroin(rootscan::objective f, double ax, double bx, double tol) {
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
double chandrupatla(rootscan::objective f, double a, double b, double tol) {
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

// Boost.Math stops when its test on the bracket passes; the answer is the
// midpoint of a bracket at most 2 tol wide.
double boost_toms748(rootscan::objective f, double a, double b, double tol) {
    std::uintmax_t budget = 10000;
    const auto narrow = [tol](double lo, double hi) { return hi - lo <= 2 * tol; };
    const auto g = [f](double x) { return f(x); };
    const std::pair<double, double> bracket = boost::math::tools::toms748_solve(g, a, b, narrow, budget);
    return 0.5 * bracket.first + 0.5 * bracket.second;
}

double boost_bisect(rootscan::objective f, double a, double b, double tol) {
    std::uintmax_t budget = 10000;
    const auto narrow = [tol](double lo, double hi) { return hi - lo <= 2 * tol; };
    const auto g = [f](double x) { return f(x); };
    const std::pair<double, double> bracket = boost::math::tools::bisect(g, a, b, narrow, budget);
    return 0.5 * bracket.first + 0.5 * bracket.second;
}

// GSL's Brent solver, iterated until its interval test passes at 2 tol wide;
// the answer is that interval's midpoint.
double call_through_gsl(double x, void* params) {
    return (*static_cast<rootscan::objective*>(params))(x);
}

double gsl_brent(rootscan::objective f, double a, double b, double tol) {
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

}  // namespace
