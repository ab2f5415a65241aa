// For five growth scenarios P(t) = p0 * exp((gain - loss) * t), finds the
// time at which P reaches its target level and reports it with the residual.

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <rootscan/roots.hpp>
#include <rootscan/version.hpp>

namespace {

// One growth scenario: its name in the report and the constants of its
// P(t) = p0 * exp((gain - loss) * t) and target level P_infty.
struct scenario {
    char name;
    double gain, loss, p0, p_infty;
};

constexpr scenario scenarios[] = {
    {'a', 0.1, 0.001, 2.0, 29.75},    {'b', 0.1, 0.001, 2.0, 115.35},   {'c', 0.1, 0.0001, 2.0, 115.35},
    {'d', 0.01, 0.001, 2.0, 155.346}, {'e', 0.1, 0.01, 100.0, 155.346},
};
constexpr int scenario_count = sizeof scenarios / sizeof scenarios[0];

// P(t) - P_infty, in the order that fixes its bits: the rate, times t,
// its exponential, times p0, minus the target.
double gap_to_target(const scenario& s, double t) {
    const double rate = s.gain - s.loss;
    return std::exp(rate * t) * s.p0 - s.p_infty;
}

constexpr double scan_start = -5.0;
constexpr double scan_stride = 3.0;
constexpr std::uint64_t scan_budget = 1000;
constexpr double tolerance = 1e-7;
constexpr std::uint64_t refine_budget = 1000;

constexpr const char* usage = "usage: rootscan [--help | --version]\n";

constexpr const char* help =
    "Prints, for five fixed growth scenarios P(t) = p0 * exp((gain - loss) * t),\n"
    "the time t at which P reaches its target level P_infty, and the residual\n"
    "P(t) - P_infty there, one scenario a line.\n"
    "\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n"
    "\n"
    "Exit status: 0 on success, 1 when a root is not found or the report cannot\n"
    "be written, 2 for an argument that is not one of the above.\n";

// Writes text to standard output: 0 when it went out, else 1 with the cause
// on standard error.
int write_text(const char* text) {
    errno = 0;
    if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "rootscan: cannot write: %s\n", std::strerror(errno != 0 ? errno : EIO));
        return 1;
    }
    return 0;
}

// The one argument the driver takes, --help or --version, answered; any
// other, or more than one, is a usage error with status 2, as for any
// command-line tool.
int answer_arguments(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        return write_text(usage) != 0 ? 1 : write_text(help);
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        char line[64];
        std::snprintf(line, sizeof line, "rootscan %d.%d.%d\n", ROOTSCAN_VERSION_MAJOR, ROOTSCAN_VERSION_MINOR,
                      ROOTSCAN_VERSION_PATCH);
        return write_text(line);
    }
    if (argc == 2) {
        std::fprintf(stderr, "rootscan: unrecognised argument '%s'\n%s", argv[1], usage);
    } else {
        std::fprintf(stderr, "rootscan: at most one argument\n%s", usage);
    }
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        return answer_arguments(argc, argv);
    }
    // Every root is found before anything is printed.
    double roots[scenario_count];
    for (int i = 0; i < scenario_count; ++i) {
        const scenario& s = scenarios[i];
        const auto gap = [&s](double t) { return gap_to_target(s, t); };
        rootscan::vector* bracket = rootscan::find_ivt_range(gap, scan_start, scan_stride, scan_budget);
        if (bracket == nullptr) {
            std::fprintf(stderr, "rootscan: scenario %c: no sign change found\n", s.name);
            return 1;
        }
        roots[i] = rootscan::fixed_point_secant_bisection_method(gap, bracket->elements[0], bracket->elements[1],
                                                                 tolerance, refine_budget);
        rootscan::free_vector(bracket);
    }
    // The report is the program's one result: a line that cannot be written,
    // now or when the buffered lines go out at the end, fails the run. The
    // first failure's cause is the one reported.
    int write_error = 0;
    for (int i = 0; i < scenario_count; ++i) {
        const double root = roots[i];
        if (std::printf("%c ~ %f; P(%f) - P_infty = %f\n", scenarios[i].name, root, root,
                        gap_to_target(scenarios[i], root)) < 0 &&
            write_error == 0) {
            write_error = errno;
        }
    }
    if ((std::fflush(stdout) != 0 || std::ferror(stdout) != 0) && write_error == 0) {
        write_error = errno != 0 ? errno : EIO;
    }
    if (write_error != 0) {
        std::fprintf(stderr, "rootscan: cannot write the report: %s\n", std::strerror(write_error));
        return 1;
    }
    return 0;
}
