// Finds the cube root of 2 as the root of x^3 - 2: a scan for a sign change,
// then secant steps guarded by bisection inside the bracket found.

#include <rootscan/roots.hpp>

#include <cstdio>

namespace {

double cube_minus_two(double x) {
    return x * x * x - 2.0;
}

}  // namespace

int main() {
    rootscan::vector* bracket = rootscan::find_ivt_range(cube_minus_two, 0.0, 0.5, 100);
    if (bracket == nullptr) {
        std::fprintf(stderr, "find_root: no sign change found\n");
        return 1;
    }
    const double root = rootscan::fixed_point_secant_bisection_method(cube_minus_two, bracket->elements[0],
                                                                      bracket->elements[1], 1e-12, 1000);
    rootscan::free_vector(bracket);
    std::printf("x^3 - 2 = 0 at x = %.12f\n", root);
    return 0;
}
