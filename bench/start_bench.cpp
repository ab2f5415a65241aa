// Solves that start from a guess or use a derivative, on families of real
// workloads, each generated twice: seed 1 (the tuning half: the search's and
// the guarded Newton's constants were fitted on it) and seed 2 (held out,
// never looked at while fitting), at three tolerances tol = {T, 4 eps}.
//
// 1. The guarded Newton method from a guess (solve_newton) against Boost's
//    newton_raphson_iterate from the same guess and bracket, Boost at the
//    fewest digits whose worst error over the family is no worse than ours.
//    Families: Kepler's equation for many orbits, Black-Scholes implied
//    volatilities, the normal and gamma inverse distribution functions.
// 2. solve_from against Boost's bracket_and_solve_root (factor 2, told the
//    direction), Boost at the fewest bits with the same worst error:
//    solve_from not told the trend, and told the one Boost is told.
// 3. Slopes that lie (negated, scaled, zero, NaN, infinite, random) and
//    functions with jumps and poles, through both solve_newton overloads.
// 4. A wide bracket: Student-t quantiles on [-w, w], w from 1e2 to 1e11,
//    from the normal quantile of p (the guess a user reaches for), 0 and
//    twice that quantile, against Boost's newton_raphson_iterate at full
//    digits from the same guesses and limits (tuning half seed 1, held out
//    seed 2), and the quantile of nu 11.4 at p 3.51e-9 on [-1e11, 1e11]
//    from -5.79, 0, -5 and -10, each within 1.5 times Boost's calls.
// 5. The time of the guarded Newton's solves over Boost's at the digits of
//    section 1, on the held-out orbits and implied volatilities at
//    T = 1e-12, and of solve_from's (told and not told) over
//    bracket_and_solve_root's at the bits of section 2, on both halves of
//    the orbits and implied volatilities at every T, each pair timed in the
//    same passes: printed, not held to a limit (the targets are
//    calls).
//
// The program fails (exit status 1) on a call over the promise or an answer
// that is NaN or farther than tol from a sign change without a status that
// says so; the call and time ratios are printed against the targets.
//
//   cmake --preset bench && cmake --build --preset bench && build/bench/bench/start_bench
//   (--benchmark_filter=none: the counts alone)

#include <rootscan/solve.hpp>

#include <benchmark/benchmark.h>
#include <boost/math/distributions/normal.hpp>
#include <boost/math/distributions/students_t.hpp>
#include <boost/math/special_functions/gamma.hpp>
#include <boost/math/tools/roots.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bracket_rules.hpp"
#include "ratio_reporter.hpp"

namespace {

using rootscan::value_slope;

constexpr double eps = std::numeric_limits<double>::epsilon();
constexpr double tolerances[] = {1e-6, 1e-9, 1e-12};

// One root to find: f with its slope, a bracket, a guess, and the root as
// close as the doubles allow.
struct problem {
    std::function<value_slope(double)> f;
    double a, b, guess;
    double root = NAN;
    // For the search: the limits it may use and the direction Boost is told.
    double lo = -std::numeric_limits<double>::max();
    double hi = std::numeric_limits<double>::max();
    bool rising = true;
};

struct family {
    const char* name;
    std::vector<problem> (*make)(unsigned seed);
};

// ---- the families ----

double normal_cdf(double x) {
    return 0.5 * std::erfc(-x / std::numbers::sqrt2);
}
double normal_pdf(double x) {
    return std::exp(-0.5 * x * x) / std::sqrt(2 * std::numbers::pi);
}

// Kepler's equation E - e sin E = M for orbits of eccentricity up to 0.99,
// from the guess M on [M - e, M + e], which holds the root.
std::vector<problem> kepler(unsigned seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> mean_anomaly(0, 2 * std::numbers::pi);
    std::uniform_real_distribution<double> eccentricity(0, 0.99);
    std::vector<problem> problems;
    for (int i = 0; i < 2000; ++i) {
        const double m = mean_anomaly(rng);
        const double e = eccentricity(rng);
        problem p{[=](double x) { return value_slope{x - e * std::sin(x) - m, 1 - e * std::cos(x)}; }, m - e, m + e, m};
        p.lo = 0;
        p.hi = 2 * std::numbers::pi;
        problems.push_back(p);
    }
    return problems;
}

// Black-Scholes call prices (moneyness 0.7 to 1.3, 0.1 to 2 years, rate up
// to 5%) at volatilities 0.05 to 1; the volatility from its price, from the
// guess 0.3 on [1e-4, 5], the slope being vega.
std::vector<problem> implied_volatility(unsigned seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> moneyness(0.7, 1.3);
    std::uniform_real_distribution<double> years(0.1, 2);
    std::uniform_real_distribution<double> rate(0, 0.05);
    std::uniform_real_distribution<double> volatility(0.05, 1);
    std::vector<problem> problems;
    while (problems.size() < 2000) {
        const double k = moneyness(rng);
        const double t = years(rng);
        const double r = rate(rng);
        const double sigma = volatility(rng);
        const auto price_vega = [=](double s) {
            if (!(s > 0)) {
                return value_slope{std::fmax(1 - k * std::exp(-r * t), 0.0), 0};
            }
            const double root_t = std::sqrt(t);
            const double d1 = (std::log(1 / k) + (r + 0.5 * s * s) * t) / (s * root_t);
            const double d2 = d1 - s * root_t;
            return value_slope{normal_cdf(d1) - k * std::exp(-r * t) * normal_cdf(d2), normal_pdf(d1) * root_t};
        };
        const double price = price_vega(sigma).value;
        // A price within a few units of rounding of its bound says nothing
        // about the volatility: no trader quotes one.
        if (!(price_vega(sigma).slope > 1e-4)) {
            continue;
        }
        problem p{[=](double s) {
                      const value_slope v = price_vega(s);
                      return value_slope{v.value - price, v.slope};
                  },
                  1e-4, 5, 0.3};
        p.lo = 0;
        problems.push_back(p);
    }
    return problems;
}

// The normal distribution's quantiles for probabilities 1e-10 to 1 - 1e-10
// (spread in the log-odds), from the guess 1 on [-7, 7].
std::vector<problem> normal_quantile(unsigned seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> log_odds(-23, 23);
    std::vector<problem> problems;
    for (int i = 0; i < 2000; ++i) {
        const double p = 1 / (1 + std::exp(-log_odds(rng)));
        problems.push_back(problem{[=](double x) { return value_slope{normal_cdf(x) - p, normal_pdf(x)}; }, -7, 7, 1});
    }
    return problems;
}

// The gamma distribution's quantiles (shape 0.5 to 20) for probabilities
// 0.001 to 0.999, from the guess at the mean on [0, mean + 12 sd + 10].
std::vector<problem> gamma_quantile(unsigned seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> shape(0.5, 20);
    std::uniform_real_distribution<double> probability(0.001, 0.999);
    std::vector<problem> problems;
    for (int i = 0; i < 1000; ++i) {
        const double k = shape(rng);
        const double p = probability(rng);
        problem q{[=](double x) {
                      if (!(x > 0)) {
                          return value_slope{-p, 0};
                      }
                      return value_slope{boost::math::gamma_p(k, x) - p, boost::math::gamma_p_derivative(k, x)};
                  },
                  0, k + 12 * std::sqrt(k) + 10, k};
        q.lo = 0;
        problems.push_back(q);
    }
    return problems;
}

// Lines x - c with c from 1e-3 to 1e6 either way of the guess 0.3, for the
// search alone.
std::vector<problem> far_lines(unsigned seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> exponent(-3, 6);
    std::vector<problem> problems;
    for (int i = 0; i < 500; ++i) {
        const double c = std::pow(10.0, exponent(rng));
        problems.push_back(problem{[=](double x) { return value_slope{x - c, 1}; }, 0, 2e6, 0.3});
    }
    return problems;
}

const family newton_families[] = {
    {"Kepler's equation", kepler},
    {"implied volatility", implied_volatility},
    {"normal quantile", normal_quantile},
    {"gamma quantile", gamma_quantile},
};
const family search_families[] = {
    {"Kepler's equation", kepler},
    {"implied volatility", implied_volatility},
    {"gamma quantile", gamma_quantile},
    {"lines far from 0.3", far_lines},
};

// The root to the last double: the end of a bracket of adjacent doubles
// with the smaller value.
void fill_roots(std::vector<problem>& problems) {
    for (problem& p : problems) {
        rootscan::solve_options exact;
        exact.tol = {0, 0};
        exact.max_evaluations = 10000;
        const auto f = [&p](double x) { return p.f(x); };
        const rootscan::root_result r = rootscan::solve_newton(f, p.a, p.b, exact);
        p.root = r.status == rootscan::root_status::exact_zero || std::fabs(f(r.lo).value) <= std::fabs(f(r.hi).value)
                     ? r.lo
                     : r.hi;
    }
}

double scaled_error(double x, double root) {
    return std::fabs(x - root) / std::fmax(1.0, std::fabs(root));
}

// Whether a converged answer is what its result says: a bracket within 2 tol
// whose ends change sign, holding the root, with no NaN.
bool honest(const rootscan::root_result& r, const std::function<double(double)>& f, const rootscan::tolerance& tol) {
    if (r.status == rootscan::root_status::exact_zero) {
        return f(r.root) == 0;
    }
    const double width_tol = rootscan::width_tol(tol.absolute, tol.relative, r.lo, r.hi);
    return !std::isnan(r.root) && r.lo <= r.root && r.root <= r.hi &&
           (r.hi - r.lo <= 2 * width_tol || std::nextafter(r.lo, r.hi) == r.hi) &&
           rootscan::opposite_signs(f(r.lo), f(r.hi));
}

// The promise: bisection's count from [a, b] to the starting tol, the two
// ends, the extra steps, and one call for a guess.
std::uint64_t promise(double a, double b, const rootscan::solve_options& options, bool guess) {
    const double tol0 = rootscan::width_tol(options.tol.absolute, options.tol.relative, a, b);
    return rootscan::bisection_count(a, b, tol0) + 2 + options.extra_steps + (guess ? 1 : 0);
}

struct tally {
    std::uint64_t calls = 0;
    double worst = 0;          // the worst scaled error
    std::uint64_t nan = 0;     // answers that are NaN
    std::uint64_t bad = 0;     // NaN or wrong answers without a status saying so
    std::uint64_t over = 0;    // solves over the promise
    std::uint64_t failed = 0;  // solves whose status says they failed
};

int failures = 0;

// A peer's answer: NaN, or its error against the known root.
void count_peer_answer(tally& t, double x, const problem& p) {
    t.nan += std::isnan(x) ? 1 : 0;
    t.worst = std::fmax(t.worst, std::isnan(x) ? INFINITY : scaled_error(x, p.root));
}

// One of our answers: a peer's clauses, and whether its status is honest (a
// root that the status calls one lies within tol of a sign change).
void count_answer(tally& t, const rootscan::root_result& r, const problem& p, const rootscan::tolerance& tol) {
    count_peer_answer(t, r.root, p);
    if (!r) {
        ++t.failed;
    } else if (!honest(
                   r, [&p](double x) { return p.f(x).value; }, tol)) {
        ++t.bad;
    }
}

void row(const char* name, const tally& ours, const tally& theirs, int precision, double target) {
    const double ratio = static_cast<double>(ours.calls) / static_cast<double>(theirs.calls);
    std::printf(
        "  %-36s %9llu %9.2e %9llu %9.2e %4d %7.3f %6.2f%s  ours: %llu over, %llu unreported, %llu failed;"
        " peer: %llu NaN\n",
        name, static_cast<unsigned long long>(ours.calls), ours.worst, static_cast<unsigned long long>(theirs.calls),
        theirs.worst, precision, ratio, target, ratio <= target ? "" : " OVER",
        static_cast<unsigned long long>(ours.over), static_cast<unsigned long long>(ours.bad),
        static_cast<unsigned long long>(ours.failed), static_cast<unsigned long long>(theirs.nan));
    if (ours.over != 0 || ours.bad != 0) {
        ++failures;
        std::printf("  FAILED: calls over the promise or unreported NaN or wrong answers\n");
    }
}

void header(const char* what, const char* peer) {
    std::printf("\n%s\n  %-36s %9s %9s %9s %9s %4s %7s %6s\n", what, "family, seed", "calls", "worst err", peer,
                "worst err", "prec", "ratio", "target");
}

// ---- 1. the guarded Newton from a guess against Boost's Newton ----

tally ours_newton(const std::vector<problem>& problems, const rootscan::solve_options& options) {
    tally t;
    for (const problem& p : problems) {
        std::uint64_t calls = 0;
        const auto f = [&](double x) {
            ++calls;
            return p.f(x);
        };
        const rootscan::root_result r = rootscan::solve_newton(f, p.a, p.b, p.guess, options);
        t.calls += calls;
        t.over += calls > promise(p.a, p.b, options, true) || calls != r.evaluations ? 1 : 0;
        count_answer(t, r, p, options.tol);
    }
    return t;
}

tally boost_newton(const std::vector<problem>& problems, int digits) {
    tally t;
    for (const problem& p : problems) {
        std::uint64_t calls = 0;
        const auto f = [&](double x) {
            ++calls;
            const value_slope v = p.f(x);
            return std::make_pair(v.value, v.slope);
        };
        boost::uintmax_t iterations = 200;
        double x = NAN;
        try {
            x = boost::math::tools::newton_raphson_iterate(f, p.guess, p.a, p.b, digits, iterations);
        } catch (const std::exception&) {
            x = NAN;
        }
        t.calls += calls;
        count_peer_answer(t, x, p);
    }
    return t;
}

// ---- 2. solve_from against Boost's bracket_and_solve_root ----

// The trend Boost is told, for solve_from told it too.
rootscan::search_options search_of(const problem& p, bool told) {
    rootscan::search_options search;
    search.lo = p.lo;
    search.hi = p.hi;
    if (told) {
        search.trend = p.rising ? rootscan::trend::rising : rootscan::trend::falling;
    }
    return search;
}

tally ours_from(const std::vector<problem>& problems, const rootscan::solve_options& options, bool told) {
    tally t;
    for (const problem& p : problems) {
        std::uint64_t calls = 0;
        const auto f = [&](double x) {
            ++calls;
            return p.f(x).value;
        };
        const rootscan::root_result r = rootscan::solve_from(f, p.guess, options, search_of(p, told));
        t.calls += calls;
        t.over += calls != r.evaluations ? 1 : 0;
        count_answer(t, r, p, options.tol);
    }
    return t;
}

tally boost_from(const std::vector<problem>& problems, int bits) {
    tally t;
    for (const problem& p : problems) {
        std::uint64_t calls = 0;
        const auto f = [&](double x) {
            ++calls;
            return p.f(x).value;
        };
        boost::uintmax_t iterations = 200;
        double x = NAN;
        try {
            const auto r = boost::math::tools::bracket_and_solve_root(
                f, p.guess, 2.0, p.rising, boost::math::tools::eps_tolerance<double>(bits), iterations);
            x = r.first + (r.second - r.first) / 2;
        } catch (const std::exception&) {
            x = NAN;
        }
        t.calls += calls;
        count_peer_answer(t, x, p);
    }
    return t;
}

// The peer at the fewest digits (from 2 to 53) whose worst error is no
// worse than ours, or than 4 eps where ours is below that; at 53 where none
// is.
template <class Peer>
std::pair<tally, int> matched(Peer peer, const std::vector<problem>& problems, double worst) {
    const double goal = std::fmax(worst, 4 * eps);
    for (int digits = 2; digits < 53; ++digits) {
        const tally t = peer(problems, digits);
        if (t.worst <= goal) {
            return {t, digits};
        }
    }
    return {peer(problems, 53), 53};
}

// ---- 3. slopes that lie, functions that jump ----

struct liar {
    const char* name;
    double (*slope)(double true_slope, double x);
};

const liar liars[] = {
    {"negated", [](double s, double) { return -s; }},
    {"times 1e8", [](double s, double) { return 1e8 * s; }},
    {"times 1e-8", [](double s, double) { return 1e-8 * s; }},
    {"zero", [](double, double) { return 0.0; }},
    {"NaN", [](double, double) { return std::numeric_limits<double>::quiet_NaN(); }},
    {"infinite", [](double, double) { return std::numeric_limits<double>::infinity(); }},
    {"random", [](double, double x) { return std::sin(1e4 * x) * 10; }},
};

std::vector<problem> adversarial_functions() {
    std::vector<problem> problems;
    for (const problem& p : kepler(7)) {
        if (problems.size() < 50) {
            problems.push_back(p);
        }
    }
    for (double c : {-0.7, 0.1, 1.0 / 3, 2.5}) {
        problems.push_back(problem{[c](double x) { return value_slope{x < c ? -1.0 : 2.0, 0}; }, -3, 3, 0});
        problems.push_back(problem{[c](double x) {
                                       return value_slope{1 / (x - c), -1 / ((x - c) * (x - c))};
                                   },
                                   -3, 3, 0.5});
        problems.push_back(problem{[c](double x) {
                                       const double d = x - c;
                                       return value_slope{d * d * d, 3 * d * d};
                                   },
                                   -3, 3, 1});
        problems.push_back(problem{[c](double x) { return value_slope{std::atan(1e6 * (x - c)), 0}; }, -3, 3, -2});
    }
    return problems;
}

// ---- 4. a wide bracket ----

struct wide_problem {
    double nu, p, width, guess;
};

// Our calls and Boost's (full digits) on one quantile of Student's t.
std::pair<std::uint64_t, std::uint64_t> wide_calls(const wide_problem& w) {
    const boost::math::students_t_distribution<double> t(w.nu);
    std::uint64_t ours = 0;
    const auto f = [&](double x) {
        ++ours;
        return value_slope{boost::math::cdf(t, x) - w.p, boost::math::pdf(t, x)};
    };
    const rootscan::root_result r = rootscan::solve_newton(f, -w.width, w.width, w.guess);
    const bool holds = std::fabs(boost::math::quantile(t, w.p)) < w.width;
    if (holds ? !r : r.status != rootscan::root_status::no_sign_change) {
        ++failures;
        std::printf("  FAILED: nu %g p %g on +-%g from %g: %s\n", w.nu, w.p, w.width, w.guess,
                    std::string(rootscan::to_string(r.status)).c_str());
    }
    std::uint64_t theirs = 0;
    const auto g = [&](double x) {
        ++theirs;
        return std::make_pair(boost::math::cdf(t, x) - w.p, boost::math::pdf(t, x));
    };
    boost::uintmax_t iterations = 200;
    benchmark::DoNotOptimize(boost::math::tools::newton_raphson_iterate(g, w.guess, -w.width, w.width, 53, iterations));
    return {ours, theirs};
}

// Degrees of freedom 1 to 30, probabilities 1e-12 to 0.1, brackets [-w, w]
// with w from 1e2 to 1e11 (some too narrow to hold the quantile: a solve
// that says no_sign_change there is right); every third guess is 0 and
// every third twice the normal quantile.
std::vector<wide_problem> wide_family(unsigned seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<wide_problem> problems;
    for (int i = 0; i < 300; ++i) {
        const double nu = 1 + 29 * unit(rng);
        const double p = std::pow(10.0, -1 - 11 * unit(rng));
        const double width = std::pow(10.0, 2 + 9 * unit(rng));
        const double z = boost::math::quantile(boost::math::normal_distribution<double>(), p);
        const double guess = i % 3 == 0 ? z : i % 3 == 1 ? 0 : 2 * z;
        problems.push_back({nu, p, width, std::fmax(guess, -width)});
    }
    return problems;
}

void wide_brackets_or_throw() {
    std::printf("\nStudent-t quantiles on wide brackets against Boost newton_raphson_iterate (53 digits)\n");
    for (const unsigned seed : {1u, 2u}) {
        std::uint64_t ours = 0;
        std::uint64_t theirs = 0;
        for (const wide_problem& w : wide_family(seed)) {
            const auto [o, t] = wide_calls(w);
            ours += o;
            theirs += t;
        }
        std::printf("  %-30s %9llu %9llu %7.3f\n", seed == 1 ? "t quantiles, tuning" : "t quantiles, held out",
                    static_cast<unsigned long long>(ours), static_cast<unsigned long long>(theirs),
                    static_cast<double>(ours) / static_cast<double>(theirs));
    }
    for (const double guess : {-5.79, 0.0, -5.0, -10.0}) {
        const auto [o, t] = wide_calls({11.4, 3.51e-9, 1e11, guess});
        const double ratio = static_cast<double>(o) / static_cast<double>(t);
        std::printf("  nu 11.4, p 3.51e-9 from %-6g %9llu %9llu %7.3f %6.2f%s\n", guess,
                    static_cast<unsigned long long>(o), static_cast<unsigned long long>(t), ratio, 1.5,
                    ratio <= 1.5 ? "" : " OVER");
    }
}

// Boost's distributions throw on a domain error: a failure here, not an
// escape from main.
void wide_brackets() {
    try {
        wide_brackets_or_throw();
    } catch (const std::exception& e) {
        ++failures;
        std::printf("  FAILED: %s\n", e.what());
    }
}

void adversarial() {
    std::printf("\nslopes that lie and functions that jump: calls over the promise / unreported answers / solves\n");
    const std::vector<problem> problems = adversarial_functions();
    for (const liar& l : liars) {
        std::uint64_t over = 0;
        std::uint64_t bad = 0;
        std::uint64_t solves = 0;
        for (const problem& p : problems) {
            const auto value = [&p](double x) { return p.f(x).value; };
            for (const double tol : tolerances) {
                for (const bool from_guess : {false, true}) {
                    rootscan::solve_options options;
                    options.tol = {tol, 4 * eps};
                    std::uint64_t calls = 0;
                    const auto f = [&](double x) {
                        ++calls;
                        const value_slope v = p.f(x);
                        return value_slope{v.value, l.slope(v.slope, x)};
                    };
                    const rootscan::root_result r = from_guess ? rootscan::solve_newton(f, p.a, p.b, p.guess, options)
                                                               : rootscan::solve_newton(f, p.a, p.b, options);
                    ++solves;
                    over += calls > promise(p.a, p.b, options, from_guess) || calls != r.evaluations ? 1 : 0;
                    bad += r && !honest(r, value, options.tol) ? 1 : 0;
                }
            }
        }
        std::printf("  %-12s %llu / %llu / %llu\n", l.name, static_cast<unsigned long long>(over),
                    static_cast<unsigned long long>(bad), static_cast<unsigned long long>(solves));
        if (over != 0 || bad != 0) {
            ++failures;
            std::printf("  FAILED: a lying slope broke the promise or gave an unreported answer\n");
        }
    }
}

// ---- 5. time ----

struct timed_family {
    std::vector<problem> problems;
    int digits;
    rootscan::solve_options options;
};

template <class Pass>
double seconds_of(Pass&& pass) {
    const auto start = std::chrono::steady_clock::now();
    pass();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count();
}

void time_against_boost(benchmark::State& state, const timed_family& family) {
    const auto ours = [&] {
        return seconds_of([&] {
            for (const problem& p : family.problems) {
                const auto f = [&p](double x) { return p.f(x); };
                benchmark::DoNotOptimize(rootscan::solve_newton(f, p.a, p.b, p.guess, family.options).root);
            }
        });
    };
    const auto boost = [&] {
        return seconds_of([&] {
            for (const problem& p : family.problems) {
                const auto f = [&p](double x) {
                    const value_slope v = p.f(x);
                    return std::make_pair(v.value, v.slope);
                };
                boost::uintmax_t iterations = 200;
                benchmark::DoNotOptimize(
                    boost::math::tools::newton_raphson_iterate(f, p.guess, p.a, p.b, family.digits, iterations));
            }
        });
    };
    const turn_totals totals = take_turns(state, ours, boost);
    state.counters["ratio"] = totals.own / totals.baseline;
}

struct timed_search {
    std::vector<problem> problems;
    int bits;
    rootscan::solve_options options;
    bool told;
};

void time_from_against_boost(benchmark::State& state, const timed_search& family) {
    const auto ours = [&] {
        return seconds_of([&] {
            for (const problem& p : family.problems) {
                const auto f = [&p](double x) { return p.f(x).value; };
                benchmark::DoNotOptimize(
                    rootscan::solve_from(f, p.guess, family.options, search_of(p, family.told)).root);
            }
        });
    };
    const auto boost = [&] {
        return seconds_of([&] {
            for (const problem& p : family.problems) {
                const auto f = [&p](double x) { return p.f(x).value; };
                boost::uintmax_t iterations = 200;
                benchmark::DoNotOptimize(boost::math::tools::bracket_and_solve_root(
                    f, p.guess, 2.0, p.rising, boost::math::tools::eps_tolerance<double>(family.bits), iterations));
            }
        });
    };
    const turn_totals totals = take_turns(state, ours, boost);
    state.counters["ratio"] = totals.own / totals.baseline;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::pair<std::string, timed_family>> timed;
    std::vector<std::pair<std::string, timed_search>> timed_from;
    for (const double tol : tolerances) {
        rootscan::solve_options options;
        options.tol = {tol, 4 * eps};
        char title[160];
        std::snprintf(title, sizeof title,
                      "guarded Newton from a guess against Boost newton_raphson_iterate, T = %g (prec: Boost's digits)",
                      tol);
        header(title, "Boost");
        for (const family& fam : newton_families) {
            for (const unsigned seed : {1u, 2u}) {
                std::vector<problem> problems = fam.make(seed);
                fill_roots(problems);
                const tally ours = ours_newton(problems, options);
                const auto [theirs, digits] = matched(boost_newton, problems, ours.worst);
                const std::string name = std::string(fam.name) + (seed == 1 ? ", tuning" : ", held out");
                row(name.c_str(), ours, theirs, digits, 1.3);
                if (seed == 2 && tol == 1e-12 && (fam.make == kepler || fam.make == implied_volatility)) {
                    timed.emplace_back(fam.make == kepler ? "kepler" : "implied_volatility",
                                       timed_family{problems, digits, options});
                }
            }
        }
    }
    for (const double tol : tolerances) {
        rootscan::solve_options options;
        options.tol = {tol, 4 * eps};
        char title[160];
        std::snprintf(title, sizeof title,
                      "solve_from a guess against Boost bracket_and_solve_root, T = %g (prec: Boost's bits)", tol);
        header(title, "Boost");
        for (const family& fam : search_families) {
            for (const unsigned seed : {1u, 2u}) {
                std::vector<problem> problems = fam.make(seed);
                fill_roots(problems);
                for (const bool told : {false, true}) {
                    const tally ours = ours_from(problems, options, told);
                    const auto [theirs, bits] = matched(boost_from, problems, ours.worst);
                    const std::string name =
                        std::string(fam.name) + (seed == 1 ? ", tuning" : ", held out") + (told ? ", told" : "");
                    row(name.c_str(), ours, theirs, bits, 1.0);
                    if (fam.make == kepler || fam.make == implied_volatility) {
                        char label[120];
                        std::snprintf(label, sizeof label, "solve_from_over_boost_bracket_and_solve_root/%s/%s/%g/%s",
                                      fam.make == kepler ? "kepler" : "implied_volatility",
                                      seed == 1 ? "tuning" : "held_out", tol, told ? "told" : "not_told");
                        timed_from.emplace_back(label, timed_search{problems, bits, options, told});
                    }
                }
            }
        }
    }
    wide_brackets();
    adversarial();
    std::printf("\n%s\n\n",
                failures == 0 ? "no call over the promise, no unreported NaN or wrong answer" : "FAILED: see above");

    for (const auto& [name, family] : timed) {
        benchmark::RegisterBenchmark(("guarded_newton_over_boost_newton/" + name).c_str(), time_against_boost, family)
            ->UseManualTime();
    }
    for (const auto& [name, family] : timed_from) {
        benchmark::RegisterBenchmark(name.c_str(), time_from_against_boost, family)->UseManualTime();
    }
    // Time is reported against no limit: the infinite one never fails.
    RatioReporter reporter({}, std::numeric_limits<double>::infinity());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return failures == 0 ? 0 : 1;
}
