/*
 * Defines smooth test functions of one variable and two parallel tables about them, for checking
 * root finders against known answers. Each entry of the first table ties a function to an interval
 * whose ends give opposite signs and to the root between them; the second gives the derivative of
 * the same entry under the same id. Template parameters are fixed per entry, so every function
 * fits a plain double(*)(double) pointer. The functions keep no state and can be called in any
 * order. The unnamed namespace gives each including source its own copy.
 */
#pragma once

// The standard test problems for bracketed root finders: each function has
// one root in its interval, listed correctly rounded. The functions count
// nothing: a test or benchmark that counts wraps them.

#include <cmath>
#include <cstdint>
#include <numbers>
#include <ostream>

namespace {

// Zero is also a root, so the table starts the interval at pi/2, where the value is about 0.215;
// at pi it is about -1.57.
double problem_01(double x) {
    return std::sin(x) - x / 2;
}

// Has a pole at each i * i from 1 to 400. k doesn't enter the formula; it tells apart the entries,
// which differ in the interval they search.
template <int k>
double problem_02(double x) {
    double sum = 0;
    for (int i = 1; i <= 20; ++i) {
        // 2 * i - 5 is odd, so the numerator is never zero and no pole drops out of the sum.
        const double numerator = (2 * i - 5) * (2 * i - 5);
        const double distance = x - i * i;
        sum += numerator / (distance * distance * distance);
    }
    return -2 * sum;
}

// With a and b negative, the value is positive left of 0 and negative right of it. The far end is
// almost flat: for (-40, -1), f(31) is only about -4e-11.
template <int a, int b>
double problem_03(double x) {
    return a * x * std::exp(b * x);
}

template <int n>
double problem_04(double x) {
    return std::pow(x, n) - 0.2;
}

template <int n>
double problem_04b(double x) {
    return std::pow(x, n) - 1;
}

double problem_05(double x) {
    return std::sin(x) - 0.5;
}

// The value is -1 at 0 and 1 at 1 for every n. As n grows the root closes in on 0, near ln(2) / n:
// 0.00693 for n = 100.
template <int n>
double problem_06(double x) {
    return 2 * x * std::exp(-n) - 2 * std::exp(-n * x) + 1;
}

// At 0 the value is -1; at 1 the two squares of 1 - n cancel and leave 1.
template <int n>
double problem_07(double x) {
    const double linear = 1 - n * x;
    return (1 + (1 - n) * (1 - n)) * x - linear * linear;
}

template <int n>
double problem_08(double x) {
    return x * x - std::pow(1 - x, n);
}

// One case: a < b, f(a) and f(b) differ in sign, and root lies between them.
struct bracketed_problem {
    const char* id;
    double (*f)(double);
    double a;
    double b;
    double root;
};

// Brackets the root between the neighbouring poles k * k and (k + 1) * (k + 1), staying 1e-9
// inside so that both ends are finite. For k = 3 that is 9 to 16: f is hugely negative just above
// 9 and hugely positive just below 16. k must stay below 20 for the upper pole to exist.
template <int k>
constexpr bracketed_problem problem_02_k(const char* id, double root) {
    return {id, problem_02<k>, k * k + 1e-9, (k + 1) * (k + 1) - 1e-9, root};
}

const bracketed_problem bracketed_problems[] = {
    {"01", problem_01, std::numbers::pi / 2, std::numbers::pi, 1.895494267033980947},
    problem_02_k<1>("02.1", 3.022915347273056978),
    problem_02_k<2>("02.2", 6.683753560808078081),
    problem_02_k<3>("02.3", 11.23870165500221188),
    problem_02_k<4>("02.4", 19.67600008062340929),
    problem_02_k<5>("02.5", 29.82822732650475449),
    problem_02_k<6>("02.6", 41.90611619528941283),
    problem_02_k<7>("02.7", 55.95359580014309441),
    problem_02_k<8>("02.8", 71.98566558658779519),
    problem_02_k<9>("02.9", 90.00886853916666577),
    problem_02_k<10>("02.10", 110.0265327483301937),
    {"03.(-40,-1)", problem_03<-40, -1>, -9, 31, 0},
    {"03.(-100,-2)", problem_03<-100, -2>, -9, 31, 0},
    {"03.(-200,-3)", problem_03<-200, -3>, -9, 31, 0},
    {"04.4", problem_04<4>, 0, 5, 0.6687403049764220240},
    {"04.6", problem_04<6>, 0, 5, 0.7647244913317300139},
    {"04.8", problem_04<8>, 0, 5, 0.8177654339579425046},
    {"04.10", problem_04<10>, 0, 5, 0.8513399225207846034},
    {"04.12", problem_04<12>, 0, 5, 0.8744852722211678356},
    {"04b.4", problem_04b<4>, 0, 5, 1},
    {"04b.6", problem_04b<6>, 0, 5, 1},
    {"04b.8", problem_04b<8>, 0, 5, 1},
    {"04b.10", problem_04b<10>, 0, 5, 1},
    {"04b.12", problem_04b<12>, 0, 5, 1},
    {"05", problem_05, 0, 1.5, 0.5235987755982988731},
    {"06.1", problem_06<1>, 0, 1, 0.4224777096412366588},
    {"06.2", problem_06<2>, 0, 1, 0.3066994104832037279},
    {"06.3", problem_06<3>, 0, 1, 0.2237054576546629664},
    {"06.4", problem_06<4>, 0, 1, 0.1717191475195083910},
    {"06.5", problem_06<5>, 0, 1, 0.1382571550568240759},
    {"06.20", problem_06<20>, 0, 1, 0.03465735902085385136},
    {"06.40", problem_06<40>, 0, 1, 0.01732867951399863273},
    {"06.60", problem_06<60>, 0, 1, 0.01155245300933242182},
    {"06.80", problem_06<80>, 0, 1, 0.008664339756999316368},
    {"06.100", problem_06<100>, 0, 1, 0.006931471805599453094},
    {"07.5", problem_07<5>, 0, 1, 0.03840255184062190048},
    {"07.10", problem_07<10>, 0, 1, 0.009900009998000499860},
    {"07.20", problem_07<20>, 0, 1, 0.002493750039062011726},
    {"08.2", problem_08<2>, 0, 1, 0.5},
    {"08.5", problem_08<5>, 0, 1, 0.3459548158482420180},
    {"08.10", problem_08<10>, 0, 1, 0.2451223337533072400},
    {"08.15", problem_08<15>, 0, 1, 0.1955476235365656052},
    {"08.20", problem_08<20>, 0, 1, 0.1649209572764409524},
};

// A table case prints as its id, in test names and failure messages alike.
[[maybe_unused]] void PrintTo(const bracketed_problem& p, std::ostream* os) {
    *os << p.id;
}

// A bracketed solver's answer to p: within tol of the root, or an exact zero.
// The check itself calls f, so it is made after the evaluations are read.
[[maybe_unused]] bool solves(const bracketed_problem& p, double x, double tol) {
    // The distance is absolute, which also works for the roots at 0. f is called only when that
    // test fails, and a NaN x fails both.
    return std::fabs(x - p.root) <= tol || p.f(x) == 0;
}

// The standard problems' slopes, written from their formulas, in the
// problems' order (each checked against its problem's id).
struct problem_slope {
    const char* id;
    double (*slope)(double);
};

// Differentiating -2 / d^3 gives 6 / d^4, hence the fourth power and the factor 6. Every term is
// positive, so problem_02 rises all the way between two poles and crosses zero once.
template <int k>
double slope_02(double x) {
    double sum = 0;
    for (int i = 1; i <= 20; ++i) {
        const double numerator = (2 * i - 5) * (2 * i - 5);
        const double distance = x - i * i;
        sum += numerator / (distance * distance * distance * distance);
    }
    return 6 * sum;
}

// Zero at x = -1 / b, which is inside the interval: at x = 1 for b = -1. A step that divides by
// the slope can't rely on it there.
template <int a, int b>
double slope_03(double x) {
    return a * std::exp(b * x) * (1 + b * x);
}

// Zero at x = 0, the lower end of the intervals that use it.
template <int n>
double slope_04(double x) {
    return n * std::pow(x, n - 1);
}

template <int n>
double slope_06(double x) {
    return 2 * std::exp(-n) + 2 * n * std::exp(-n * x);
}

// Changes sign inside the interval: for n = 5 it is 27 at 0, zero at 0.54 and -23 at 1, so
// problem_07 climbs above 1 and comes back down to it without a second root.
template <int n>
double slope_07(double x) {
    return 1 + (1 - n) * (1 - n) + 2 * n * (1 - n * x);
}

template <int n>
double slope_08(double x) {
    return 2 * x + n * std::pow(1 - x, n - 1);
}

// Must keep the order and ids of bracketed_problems, so a case added there needs its slope at the
// same place here. The 04b entries share slope_04, since the two families differ only by a
// constant.
[[maybe_unused]] const problem_slope problem_slopes[] = {
    {"01", [](double x) { return std::cos(x) - 0.5; }},
    {"02.1", slope_02<1>},
    {"02.2", slope_02<2>},
    {"02.3", slope_02<3>},
    {"02.4", slope_02<4>},
    {"02.5", slope_02<5>},
    {"02.6", slope_02<6>},
    {"02.7", slope_02<7>},
    {"02.8", slope_02<8>},
    {"02.9", slope_02<9>},
    {"02.10", slope_02<10>},
    {"03.(-40,-1)", slope_03<-40, -1>},
    {"03.(-100,-2)", slope_03<-100, -2>},
    {"03.(-200,-3)", slope_03<-200, -3>},
    {"04.4", slope_04<4>},
    {"04.6", slope_04<6>},
    {"04.8", slope_04<8>},
    {"04.10", slope_04<10>},
    {"04.12", slope_04<12>},
    {"04b.4", slope_04<4>},
    {"04b.6", slope_04<6>},
    {"04b.8", slope_04<8>},
    {"04b.10", slope_04<10>},
    {"04b.12", slope_04<12>},
    {"05", [](double x) { return std::cos(x); }},
    {"06.1", slope_06<1>},
    {"06.2", slope_06<2>},
    {"06.3", slope_06<3>},
    {"06.4", slope_06<4>},
    {"06.5", slope_06<5>},
    {"06.20", slope_06<20>},
    {"06.40", slope_06<40>},
    {"06.60", slope_06<60>},
    {"06.80", slope_06<80>},
    {"06.100", slope_06<100>},
    {"07.5", slope_07<5>},
    {"07.10", slope_07<10>},
    {"07.20", slope_07<20>},
    {"08.2", slope_08<2>},
    {"08.5", slope_08<5>},
    {"08.10", slope_08<10>},
    {"08.15", slope_08<15>},
    {"08.20", slope_08<20>},
};

}  // namespace
