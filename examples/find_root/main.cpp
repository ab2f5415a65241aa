#include <rootscan/solve.hpp>

#include <cmath>
#include <cstdio>

int main() {
    // The objective captures its parameter: the root of x^3 - k is the cube root of k.
    const double k = 2.0;
    const rootscan::root_result cube_root =
        rootscan::solve_bracketed([k](double x) { return x * x * x - k; }, 0.0, 2.0);
    const std::string_view status = rootscan::to_string(cube_root.status);
    if (!cube_root) {
        std::fprintf(stderr, "no cube root: %.*s\n", static_cast<int>(status.size()), status.data());
        return 1;
    }
    std::printf("x^3 - 2 = 0 at x = %.12f (%.*s, %llu evaluations)\n", cube_root.root, static_cast<int>(status.size()),
                status.data(), static_cast<unsigned long long>(cube_root.evaluations));

    // Every root of cos(3x) - x/10 on [0, 10], without a grid to choose.
    const rootscan::root_report report =
        rootscan::find_all_roots([](double x) { return std::cos(3 * x) - x / 10; }, 0.0, 10.0);
    if (!report) {
        const std::string_view why = rootscan::to_string(report.status);
        std::fprintf(stderr, "not every root: %.*s\n", static_cast<int>(why.size()), why.data());
        return 1;
    }
    std::printf("cos(3x) - x/10 = 0 on [0, 10] at %zu points:", report.roots.size());
    for (const rootscan::root_result& r : report.roots) {
        std::printf(" %.6f", r.root);
    }
    std::printf("\n");
    return 0;
}
