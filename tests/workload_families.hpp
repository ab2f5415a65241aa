#pragma once

// Families of bracketed problems as real programs pose them, each instance
// drawn from its own seed: orbital mechanics, option pricing and yields,
// inverse distribution functions, pipe friction, equations of state,
// special-function inverses, ray intersections and chemical equilibria. The
// brackets are the ones a user of each formula would write down: a bound
// that the formula's own physics gives, not one fitted around the root.
// Instance i of a family is the same on every build; the solvers' constants
// may be fitted on the even seeds, and the odd seeds are the held-out half.

#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <random>
#include <string>

namespace workloads {

struct instance {
    std::function<double(double)> f;
    double a, b;
};

// Uniform and log-uniform draws from the standard's fixed mt19937_64
// sequence, made here so that every library draws the same instances.
class draws {
public:
    explicit draws(std::uint64_t seed) : engine_(seed) {}
    double uniform(double lo, double hi) {
        const double unit = static_cast<double>(engine_() >> 11) * 0x1p-53;
        return lo + (hi - lo) * unit;
    }
    double log_uniform(double lo, double hi) { return std::exp(uniform(std::log(lo), std::log(hi))); }
    int integer(int lo, int hi) { return lo + static_cast<int>(engine_() % static_cast<std::uint64_t>(hi - lo + 1)); }

private:
    std::mt19937_64 engine_;
};

// ---- the formulas ----

inline double normal_cdf(double x) {
    return 0.5 * std::erfc(-x / std::numbers::sqrt2);
}

// log Gamma(x). std::lgamma writes the global signgam, a data race where
// the batch calls an objective from several threads at once; the reentrant
// form gives the same value and keeps the sign to itself.
inline double log_gamma(double x) {
    int sign = 0;
    return ::lgamma_r(x, &sign);
}

// The regularized lower incomplete gamma function P(s, x): its series below
// s + 1, one minus the continued fraction of Q above (Lentz's method).
inline double gamma_p(double s, double x) {
    if (x <= 0) {
        return 0;
    }
    const double log_prefix = s * std::log(x) - x - log_gamma(s);
    if (x < s + 1) {
        double term = 1 / s;
        double sum = term;
        for (int n = 1; n < 1000 && std::fabs(term) > std::fabs(sum) * 1e-17; ++n) {
            term *= x / (s + n);
            sum += term;
        }
        return sum * std::exp(log_prefix);
    }
    constexpr double tiny = 1e-300;
    double b = x + 1 - s;
    double c = 1 / tiny;
    double d = 1 / b;
    double h = d;
    for (int n = 1; n < 1000; ++n) {
        const double an = -n * (n - s);
        b += 2;
        d = an * d + b;
        d = std::fabs(d) < tiny ? tiny : d;
        c = b + an / c;
        c = std::fabs(c) < tiny ? tiny : c;
        d = 1 / d;
        const double delta = d * c;
        h *= delta;
        if (std::fabs(delta - 1) < 1e-17) {
            break;
        }
    }
    return 1 - std::exp(log_prefix) * h;
}

// A European call's Black-Scholes price.
inline double black_scholes_call(double spot, double strike, double years, double rate, double volatility) {
    const double root_t = std::sqrt(years);
    const double d1 =
        (std::log(spot / strike) + (rate + 0.5 * volatility * volatility) * years) / (volatility * root_t);
    const double d2 = d1 - volatility * root_t;
    return spot * normal_cdf(d1) - strike * std::exp(-rate * years) * normal_cdf(d2);
}

// A bond's price per unit face value at an annual yield, coupons once a year.
inline double bond_price(double coupon, int years, double yield) {
    double price = 0;
    double discount = 1;
    for (int t = 1; t <= years; ++t) {
        discount /= 1 + yield;
        price += coupon * discount;
    }
    return price + discount;
}

// ---- the families ----

struct family {
    const char* name;
    instance (*draw)(std::uint64_t seed);
};

// Kepler's equation E - e sin E = M for the eccentric anomaly, on the
// bracket [M - e, M + e] that |sin| <= 1 gives.
inline instance kepler_elliptic(std::uint64_t seed) {
    draws d(seed);
    const double e = d.uniform(0.0, 0.99);
    const double m = d.uniform(0.0, std::numbers::pi);
    return {[=](double x) { return x - e * std::sin(x) - m; }, m - e, m + e};
}

// The hyperbolic Kepler equation e sinh H - H = M, on [0, asinh(M / (e - 1))],
// where sinh H >= H puts the sign change.
inline instance kepler_hyperbolic(std::uint64_t seed) {
    draws d(seed);
    const double e = 1 + d.log_uniform(0.01, 10);
    const double m = d.log_uniform(0.01, 100);
    return {[=](double x) { return e * std::sinh(x) - x - m; }, 0.0, std::asinh(m / (e - 1))};
}

// Implied volatility of a call from its price, on the usual [0.001, 5].
inline instance implied_volatility(std::uint64_t seed) {
    draws d(seed);
    const double strike = 100 * std::exp(d.uniform(-0.5, 0.5));
    const double years = d.log_uniform(0.02, 5);
    const double rate = d.uniform(0, 0.08);
    const double price = black_scholes_call(100, strike, years, rate, d.uniform(0.05, 1.0));
    return {[=](double v) { return black_scholes_call(100, strike, years, rate, v) - price; }, 0.001, 5.0};
}

// A bond's yield to maturity from its price, on [-0.05, 1].
inline instance bond_yield(std::uint64_t seed) {
    draws d(seed);
    const double coupon = d.uniform(0, 0.1);
    const int years = d.integer(1, 30);
    const double price = bond_price(coupon, years, d.uniform(0.0, 0.15));
    return {[=](double y) { return bond_price(coupon, years, y) - price; }, -0.05, 1.0};
}

// A loan's rate per period from its payment: pmt (1 - (1 + r)^-n) / r = PV,
// on [1e-6, 1].
inline instance annuity_rate(std::uint64_t seed) {
    draws d(seed);
    const int periods = d.integer(6, 480);
    const double rate = d.log_uniform(1e-4, 0.05);
    const double payment = d.log_uniform(10, 1e4);
    const double present = payment * -std::expm1(-periods * std::log1p(rate)) / rate;
    return {[=](double r) { return payment * -std::expm1(-periods * std::log1p(r)) / r - present; }, 1e-6, 1.0};
}

// A normal quantile, tails to 1e-12, on [-10, 10].
inline instance normal_quantile(std::uint64_t seed) {
    draws d(seed);
    const double tail = d.log_uniform(1e-12, 0.5);
    const double p = d.uniform(0, 1) < 0.5 ? tail : 1 - tail;
    return {[=](double x) { return normal_cdf(x) - p; }, -10.0, 10.0};
}

// A gamma quantile of shape 0.5 to 20, on [0, s + 10 sqrt(s) + 10].
inline instance gamma_quantile(std::uint64_t seed) {
    draws d(seed);
    const double s = d.log_uniform(0.5, 20);
    const double p = d.uniform(0.01, 0.99);
    return {[=](double x) { return gamma_p(s, x) - p; }, 0.0, s + 10 * std::sqrt(s) + 10};
}

// A gamma quantile of small shape, 0.02 to 0.5, on [0, 10]: nearly all of
// the bracket is the flat upper tail.
inline instance gamma_quantile_small_shape(std::uint64_t seed) {
    draws d(seed);
    const double s = d.log_uniform(0.02, 0.5);
    const double p = d.uniform(0.05, 0.95);
    return {[=](double x) { return gamma_p(s, x) - p; }, 0.0, 10.0};
}

// A tail of the complementary error function, erfc(x) = q for q down to
// 1e-300, on [0, 27] (erfc(27) underflows).
inline instance erfc_inverse(std::uint64_t seed) {
    draws d(seed);
    const double q = d.log_uniform(1e-300, 0.9);
    return {[=](double x) { return std::log(std::erfc(x)) - std::log(q); }, 0.0, 26.5};
}

// Colebrook's friction equation for turbulent pipe flow in x = 1/sqrt(f):
// x + 2 log10(roughness / 3.7 + 2.51 x / Re) = 0, on f in [0.0025, 0.25].
inline instance colebrook(std::uint64_t seed) {
    draws d(seed);
    const double reynolds = d.log_uniform(4e3, 1e8);
    const double roughness = d.uniform(0, 1) < 0.2 ? 0.0 : d.log_uniform(1e-7, 0.05);
    return {[=](double x) { return x + 2 * std::log10(roughness / 3.7 + 2.51 * x / reynolds); }, 2.0, 20.0};
}

// Van der Waals' equation in reduced form, P = 8 T / (3 V - 1) - 3 / V^2,
// for the volume of a supercritical fluid, from just above the excluded
// volume to the ideal gas's volume and more.
inline instance van_der_waals_volume(std::uint64_t seed) {
    draws d(seed);
    const double t = d.uniform(1.05, 3);
    const double p = d.log_uniform(0.05, 20);
    return {[=](double v) { return 8 * t / (3 * v - 1) - 3 / (v * v) - p; }, 1.0 / 3 + 1e-9, 8 * t / (3 * p) + 1};
}

// The Peng-Robinson compressibility factor Z of a supercritical gas, the
// one real root of its cubic, on [B, 1 + 2B + A].
inline instance peng_robinson_z(std::uint64_t seed) {
    draws d(seed);
    const double tr = d.uniform(1.05, 3);
    const double pr = d.log_uniform(0.01, 10);
    const double omega = d.uniform(0, 0.5);
    const double kappa = 0.37464 + 1.54226 * omega - 0.26992 * omega * omega;
    const double alpha = std::pow(1 + kappa * (1 - std::sqrt(tr)), 2);
    const double a = 0.45724 * alpha * pr / (tr * tr);
    const double b = 0.07780 * pr / tr;
    const auto cubic = [=](double z) {
        return ((z - (1 - b)) * z + (a - 3 * b * b - 2 * b)) * z - (a * b - b * b - b * b * b);
    };
    return {cubic, b, 1 + 2 * b + a};
}

// Lambert's W: w e^w = x on [0, log(1 + x)].
inline instance lambert_w(std::uint64_t seed) {
    draws d(seed);
    const double x = d.log_uniform(1e-3, 1e6);
    return {[=](double w) { return w * std::exp(w) - x; }, 0.0, std::log1p(x)};
}

// The inverse of log Gamma on its increasing branch, on [2, 200].
inline instance inverse_lgamma(std::uint64_t seed) {
    draws d(seed);
    const double y = d.log_uniform(0.01, 800);
    return {[=](double x) { return log_gamma(x) - y; }, 2.0, 200.0};
}

// A ray from a point on a torus's core circle to its tube's surface, on
// [0, 1.5 r]: the implicit quartic along the ray.
inline instance ray_torus(std::uint64_t seed) {
    draws d(seed);
    const double tube = d.log_uniform(0.05, 1);
    const double ring = tube * d.uniform(2.5, 5);
    const double phi = d.uniform(0, 2 * std::numbers::pi);
    const double z = d.uniform(-1, 1);
    const double theta = d.uniform(0, 2 * std::numbers::pi);
    const double ox = ring * std::cos(phi);
    const double oy = ring * std::sin(phi);
    const double rho = std::sqrt(1 - z * z);
    const double dx = rho * std::cos(theta);
    const double dy = rho * std::sin(theta);
    const auto surface = [=](double t) {
        const double x = ox + t * dx;
        const double y = oy + t * dy;
        const double w = t * z;
        const double sum = x * x + y * y + w * w + ring * ring - tube * tube;
        return sum * sum - 4 * ring * ring * (x * x + y * y);
    };
    return {surface, 0.0, 1.5 * tube};
}

// A ray from the centre of a superellipsoid |x|^p + |y|^p + |z|^p = 1 to its
// surface, on [0, 2].
inline instance ray_superellipsoid(std::uint64_t seed) {
    draws d(seed);
    const double p = d.uniform(2, 10);
    const double z = d.uniform(-1, 1);
    const double theta = d.uniform(0, 2 * std::numbers::pi);
    const double rho = std::sqrt(1 - z * z);
    const double dx = rho * std::cos(theta);
    const double dy = rho * std::sin(theta);
    return {[=](double t) {
                return std::pow(std::fabs(t * dx), p) + std::pow(std::fabs(t * dy), p) + std::pow(std::fabs(t * z), p) -
                       1;
            },
            0.0, 2.0};
}

// The pH of a weak acid partly titrated with a strong base, from the charge
// balance h + Cb = Kw / h + C Ka / (Ka + h), h = 10^-pH, on [0, 14].
inline instance weak_acid_ph(std::uint64_t seed) {
    draws d(seed);
    const double c = d.log_uniform(1e-6, 0.1);
    const double ka = d.log_uniform(1e-12, 1e-1);
    const double cb = d.uniform(0, 2) * c;
    return {[=](double ph) {
                const double h = std::pow(10.0, -ph);
                return h + cb - 1e-14 / h - c * ka / (ka + h);
            },
            0.0, 14.0};
}

// The extent of a gas reaction a A + b B = c C at equilibrium, from one mole
// of A and of B, in the logarithm of the reaction quotient, on the open
// range of extents that keeps every amount positive.
inline instance reaction_extent(std::uint64_t seed) {
    draws d(seed);
    const int a = d.integer(1, 3);
    const int b = d.integer(1, 3);
    const int c = d.integer(1, 3);
    const double log_k = d.uniform(-20, 20);
    const double most = 1.0 / std::max(a, b);
    return {[=](double x) { return c * std::log(c * x) - a * std::log1p(-a * x) - b * std::log1p(-b * x) - log_k; },
            most * 1e-12, most * (1 - 1e-12)};
}

// ---- steep at one end, flat toward the other ----
// Wide brackets whose one end sits just inside a pole or a logarithm's
// singularity while f levels off toward the other end, as equations with a
// 1 / (x + c) term pose them.

// The Rachford-Rice equation of a two-phase flash, sum z_i (K_i - 1) /
// (1 + V (K_i - 1)) = 0 for the vapour fraction V, on [0, 1]: light and
// heavy components (K_i from 1e-3 to 1e3) put poles at 1 / (1 - K_i) just
// outside either end.
inline instance rachford_rice(std::uint64_t seed) {
    draws d(seed);
    const int n = d.integer(2, 6);
    double z[6];
    double k[6];
    double total = 0;
    for (int i = 0; i < n; ++i) {
        z[i] = d.uniform(0.05, 1);
        total += z[i];
        k[i] = i == 0 ? d.log_uniform(1.5, 1e3) : i == 1 ? d.log_uniform(1e-3, 0.7) : d.log_uniform(1e-3, 1e3);
    }
    for (int i = 0; i < n; ++i) {
        z[i] /= total;
    }
    return {[=](double v) {
                double sum = 0;
                for (int i = 0; i < n; ++i) {
                    sum += z[i] * (k[i] - 1) / (1 + v * (k[i] - 1));
                }
                return sum;
            },
            0.0, 1.0};
}

// The pressure that gives a Langmuir isotherm's loading, q_max K p / (1 +
// K p) = q, on the vessel's range [0, 100] bar: a strong adsorbent (K up to
// 1e4 per bar) rises at once from 0 and is flat over nearly all of it.
inline instance langmuir_pressure(std::uint64_t seed) {
    draws d(seed);
    const double q_max = d.log_uniform(0.5, 20);
    const double k = d.log_uniform(0.1, 1e4);
    const double coverage = d.uniform(0.02, 0.98);
    return {[=](double p) { return q_max * k * p / (1 + k * p) - coverage * q_max; }, 0.0, 100.0};
}

// The substrate left at time t by an enzyme following Michaelis-Menten
// kinetics, from the integrated rate law S0 - S + Km log(S0 / S) = Vmax t,
// on [1e-12 S0, S0]: the logarithm is steep toward the low end.
inline instance michaelis_menten_progress(std::uint64_t seed) {
    draws d(seed);
    const double s0 = d.log_uniform(1e-3, 10);
    const double km = s0 * d.log_uniform(1e-3, 1e2);
    const double left = s0 * d.log_uniform(1e-9, 0.9);
    const double work = s0 - left + km * std::log(s0 / left);
    return {[=](double s) { return s0 - s + km * std::log(s0 / s) - work; }, 1e-12 * s0, s0};
}

// A thin lens's object distance for a sensor at D behind it, from the
// image distance d F / (d - F) = D, on [F (1 + 1e-6), 1e4 F]: the image
// runs off to infinity as the object nears the focal point, and settles at
// F far away.
inline instance thin_lens_object(std::uint64_t seed) {
    draws d(seed);
    const double focal = d.log_uniform(1e-3, 1);
    const double sensor = focal * (1 + d.log_uniform(1e-3, 10));
    return {[=](double x) { return focal * x / (x - focal) - sensor; }, focal * (1 + 1e-6), 1e4 * focal};
}

// An eigenvalue of a diagonal matrix plus a rank-one update, the secular
// equation 1 + rho sum z_i^2 / (d_i - x) = 0 between two neighbouring d_k
// < d_(k+1), each end a 1e-9 share of their gap inside its pole.
inline instance secular_equation(std::uint64_t seed) {
    draws d(seed);
    const int n = d.integer(3, 8);
    double diagonal[8];
    double weight[8];
    double at = 0;
    for (int i = 0; i < n; ++i) {
        at += d.log_uniform(1e-3, 1);
        diagonal[i] = at;
        weight[i] = d.log_uniform(1e-4, 1);
    }
    const double rho = d.log_uniform(1e-2, 1e2);
    const int k = d.integer(0, n - 2);
    const double gap = diagonal[k + 1] - diagonal[k];
    return {[=](double x) {
                double sum = 0;
                for (int i = 0; i < n; ++i) {
                    sum += weight[i] * weight[i] / (diagonal[i] - x);
                }
                return 1 + rho * sum;
            },
            diagonal[k] + 1e-9 * gap, diagonal[k + 1] - 1e-9 * gap};
}

// The separation at which a pair potential's force vanishes (its minimum):
// a Mie (n, 6) potential's 6 s^6 / r^7 - n s^n / r^(n+1) or a Morse
// potential's e^(-2a(r - re)) - e^(-a(r - re)), from inside the repulsive
// wall to the cut-off. The force rises steeply toward the low end and
// decays to 0 toward the cut-off, past the root.
inline instance pair_potential_force(std::uint64_t seed) {
    draws d(seed);
    const double sigma = d.log_uniform(0.1, 10);
    const double cutoff = sigma * d.uniform(2.5, 10);
    const double inner = sigma * d.uniform(0.3, 0.9);
    if (d.uniform(0, 1) < 0.5) {
        const double n = std::floor(d.uniform(8, 25));
        return {[=](double r) { return 6 * std::pow(sigma / r, 6) / r - n * std::pow(sigma / r, n) / r; }, inner,
                cutoff};
    }
    const double a = d.log_uniform(0.5, 5) / sigma;
    return {[=](double r) { return std::exp(-2 * a * (r - sigma)) - std::exp(-a * (r - sigma)); }, inner, cutoff};
}

inline constexpr family families[] = {
    {"kepler.elliptic", kepler_elliptic},
    {"kepler.hyperbolic", kepler_hyperbolic},
    {"option.implied_volatility", implied_volatility},
    {"yield.bond", bond_yield},
    {"yield.annuity_rate", annuity_rate},
    {"quantile.normal", normal_quantile},
    {"quantile.gamma", gamma_quantile},
    {"quantile.gamma_small_shape", gamma_quantile_small_shape},
    {"special.erfc_inverse", erfc_inverse},
    {"special.lambert_w", lambert_w},
    {"special.inverse_lgamma", inverse_lgamma},
    {"friction.colebrook", colebrook},
    {"eos.van_der_waals", van_der_waals_volume},
    {"eos.peng_robinson_z", peng_robinson_z},
    {"geometry.ray_torus", ray_torus},
    {"geometry.ray_superellipsoid", ray_superellipsoid},
    {"chem.weak_acid_ph", weak_acid_ph},
    {"chem.reaction_extent", reaction_extent},
    {"pole.rachford_rice", rachford_rice},
    {"pole.langmuir_pressure", langmuir_pressure},
    {"pole.michaelis_menten_progress", michaelis_menten_progress},
    {"pole.thin_lens_object", thin_lens_object},
    {"pole.secular_equation", secular_equation},
    {"pole.pair_potential_force", pair_potential_force},
};

// Instance `index` of family `k`: its seed mixes the two, so that no two
// families share a sequence.
inline instance draw_instance(std::size_t k, std::uint64_t index) {
    return families[k].draw((static_cast<std::uint64_t>(k) << 32) ^ (index * 0x9E3779B97F4A7C15U));
}

// The tuning half takes the even indices, the held-out half the odd ones.
inline bool in_tuning_half(std::uint64_t index) {
    return index % 2 == 0;
}

}  // namespace workloads
