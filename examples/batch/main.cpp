#include <rootscan/batch.hpp>

#include <cmath>
#include <cstdio>
#include <span>
#include <vector>

int main() {
    // Kepler's equation E - e sin E = M for a few orbits, each on the bracket [M - e, M + e].
    const std::vector<double> e{0.1, 0.5, 0.9, 0.99};
    const std::vector<double> m{1.0, 2.0, 0.5, 3.0};
    std::vector<double> lo;
    std::vector<double> hi;
    for (std::size_t i = 0; i < e.size(); ++i) {
        lo.push_back(m[i] - e[i]);
        hi.push_back(m[i] + e[i]);
    }
    // One call a round for the orbits still open: y[k] is orbit problems[k]'s value at x[k],
    // here with the scalar std::sin, so each orbit gets solve_bracketed's answer to the bit.
    const auto kepler = [&](std::span<const std::size_t> problems, std::span<const double> x, std::span<double> y) {
        for (std::size_t k = 0; k < problems.size(); ++k) {
            const std::size_t i = problems[k];
            y[k] = x[k] - e[i] * std::sin(x[k]) - m[i];
        }
    };
    rootscan::batch_options options;
    options.threads = 0;  // every hardware thread: kepler is safe to call from several at once
    const std::vector<rootscan::root_result> anomalies = rootscan::solve_bracketed_batch(kepler, lo, hi, options);
    for (std::size_t i = 0; i < anomalies.size(); ++i) {
        const rootscan::root_result& r = anomalies[i];
        if (!r) {
            const std::string_view status = rootscan::to_string(r.status);
            std::fprintf(stderr, "orbit %zu: %.*s\n", i, static_cast<int>(status.size()), status.data());
            return 1;
        }
        std::printf("e = %.2f, M = %.1f: E = %.12f (%llu evaluations)\n", e[i], m[i], r.root,
                    static_cast<unsigned long long>(r.evaluations));
    }
    return 0;
}
