#include <rootscan/solve.hpp>

#include <cmath>
#include <cstdio>

int main() {
    // No bracket, only a guess: the search steps out both ways from 0.3
    // until the sign changes, then the bracket is refined.
    const rootscan::root_result r = rootscan::solve_from([](double x) { return std::exp(x) - 1e6; }, 0.3);
    if (!r) {
        return 1;
    }
    std::printf("e^x = 1e6 at x = %.12f (%llu evaluations)\n", r.root, static_cast<unsigned long long>(r.evaluations));
    return 0;
}
