// A lambda passed straight to a solver lives until the call returns: no
// warning. So does an objective made from a named lambda that outlives it.
#include <rootscan/solve.hpp>

double solve_for(double k) {
    const auto line = [k](double x) { return x - k; };
    const rootscan::objective f = line;
    return rootscan::solve_bracketed([k](double x) { return x * x * x - k; }, 0.0, 2.0).root +
           rootscan::solve_bracketed(f, 0.0, 1.0).root;
}
