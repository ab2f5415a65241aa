// An objective returned from a function refers to the function's own lambda,
// which dies as the function returns, named or not.
#include <rootscan/roots.hpp>

rootscan::objective line_through(double k) {
    const auto line = [k](double x) { return x - k; };
    return line;
}

rootscan::objective parabola_through(double k) {
    return [k](double x) { return x * x - k; };
}
