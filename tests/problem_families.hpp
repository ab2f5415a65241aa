#pragma once

// Bracketed problems for measuring solvers beyond the standard ones: the
// standard problems with the sign change of their computed f, and families
// with random parameters and brackets drawn from a fixed sequence, so that
// every run and every library sees the same problems.

#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bracketed_problems.hpp"
#include "workload_families.hpp"

namespace {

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
    // f on a bracket whose ends are drawn from the two ranges, the upper end
    // first. Drawn as arguments of add, the ends came in the order the
    // compiler chose (g++ the upper first, clang the lower), and the
    // problems differed between builds; this is g++'s order, which the
    // recorded figures and the README's counts were made with.
    const auto add_drawn = [&draw, &add](const char* family, std::function<double(double)> f,
                                         std::pair<double, double> a_range, std::pair<double, double> b_range) {
        const double b = draw.uniform(b_range.first, b_range.second);
        const double a = draw.uniform(a_range.first, a_range.second);
        add(family, std::move(f), a, b);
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
            add_drawn("classic.wallis", [](double x) { return x * x * x - 2 * x - 5; }, {1.5, 2.09}, {2.1, 4});
            add_drawn("classic.cos_minus_x", [](double x) { return std::cos(x) - x; }, {-1, 0.7}, {0.75, 3});
            add_drawn("classic.x_exp", [](double x) { return x * std::exp(x) - 1; }, {-1, 0.5}, {0.6, 3});
            add_drawn("classic.exp_minus_x", [](double x) { return std::exp(-x) - x; }, {-2, 0.5}, {0.6, 5});
            add_drawn("classic.log_plus_x", [](double x) { return std::log(x) + x; }, {0.01, 0.5}, {0.6, 5});
            add_drawn("classic.one_minus_x_exp", [k](double x) { return 1 - x - std::exp(-k * x); },
                      {1e-3, 0.5 * (1 - std::exp(-k))}, {1.01, 3});
            add_drawn("classic.x_cubed_minus_one", [](double x) { return x * x * x - 1; }, {-1, 0.99}, {1.01, 5});
            add(
                "classic.sqrt_minus", [k](double x) { return std::sqrt(x) - 1 / k; }, 0.0,
                draw.uniform(1.0 / (k * k) * 1.01, 2));
            add_drawn("classic.erf", [](double x) { return std::erf(x) - 0.5; }, {-2, 0.47}, {0.48, 3});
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

// The workload families' instances of one half, `per_family` of each family
// whose ends differ in sign, each problem's id its family's name.
[[maybe_unused]] std::vector<problem> workload_problems(bool tuning_half, std::size_t per_family) {
    std::vector<problem> out;
    for (std::size_t k = 0; k < std::size(workloads::families); ++k) {
        std::size_t kept = 0;
        for (std::uint64_t index = 0; kept < per_family && index < 100 * per_family; ++index) {
            if (workloads::in_tuning_half(index) != tuning_half) {
                continue;
            }
            workloads::instance w = workloads::draw_instance(k, index);
            const double f_a = w.f(w.a);
            const double f_b = w.f(w.b);
            if ((f_a < 0 && f_b > 0) || (f_a > 0 && f_b < 0)) {
                const double root = computed_sign_change(w.f, w.a, w.b);
                out.push_back({workloads::families[k].name, std::move(w.f), w.a, w.b, root, root});
                ++kept;
            }
        }
    }
    return out;
}

// Objectives built to defeat interpolation, at random places and widths: a
// jump, an infinite slope (cbrt), roots of high multiplicity, a pole beside
// the root and a function flat but for a steep end.
[[maybe_unused]] std::vector<problem> adversary_problems() {
    draws draw;
    std::vector<problem> out;
    const auto add = [&out](const char* id, std::function<double(double)> f, double a, double b) {
        const double root = computed_sign_change(f, a, b);
        out.push_back({id, std::move(f), a, b, root, root});
    };
    for (int round = 0; round < 12; ++round) {
        const double c = draw.uniform(-3, 3);
        const double a = c - draw.log_uniform(1e-3, 10);
        const double b = c + draw.log_uniform(1e-3, 10);
        add(
            "adversary.jump", [c](double x) { return x < c ? -1.0 : 1.0; }, a, b);
        add(
            "adversary.cbrt", [c](double x) { return std::cbrt(x - c); }, a, b);
        add(
            "adversary.power_7", [c](double x) { return std::pow(x - c, 7); }, a, b);
        add(
            "adversary.power_21", [c](double x) { return std::pow(x - c, 21); }, a, b);
        add(
            "adversary.power_25", [c](double x) { return std::pow(x - c, 25); }, a, b);
        const double gap = draw.log_uniform(1e-6, 1e-1) * (b - a);
        add(
            "adversary.pole_beside", [c, gap](double x) { return 1 / (c + gap - x) - 1 / gap; }, a, c + 0.5 * gap);
        const double n = std::floor(draw.uniform(20, 60));
        add(
            "adversary.flat_then_steep",
            [c, a, b, n](double x) { return std::pow((x - a) / (b - a), n) - std::pow((c - a) / (b - a), n); }, a, b);
    }
    return out;
}

}  // namespace
