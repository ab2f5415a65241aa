// An objective variable made from a temporary lambda: the lambda dies at the
// end of the declaration, and f refers to it after.
#include <rootscan/solve.hpp>

double solve_for(double k) {
    const rootscan::objective f = [k](double x) { return x - k; };
    return rootscan::solve_bracketed(f, 0.0, 1.0).root;
}
