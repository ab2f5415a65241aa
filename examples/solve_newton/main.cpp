#include <rootscan/solve.hpp>

#include <cmath>
#include <cstdio>

int main() {
    // Kepler's equation E - e sin E = M: each call gives the value and the
    // slope; Newton's steps stay inside [M - e, M + e], which holds the root.
    const double e = 0.6;
    const double m = 1.0;
    const auto kepler = [=](double x) { return rootscan::value_slope{x - e * std::sin(x) - m, 1 - e * std::cos(x)}; };
    const rootscan::root_result r = rootscan::solve_newton(kepler, m - e, m + e, m);
    if (!r) {
        return 1;
    }
    std::printf("E = %.12f (%llu evaluations)\n", r.root, static_cast<unsigned long long>(r.evaluations));
    return 0;
}
