// Contract checks stay on in every build type, NDEBUG or not.
#undef NDEBUG
#include <cassert>

#include <rootscan/batch.hpp>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>

#include "bracketed_ends.hpp"
#include "guarded_quadratic.hpp"

namespace rootscan {
namespace {

// Problems are handed to the workers in blocks of this many, in ascending
// order, so that a worker's problems stay ascending and a slow block does
// not hold the others up.
constexpr std::size_t block_size = 256;

// Where a problem stands: its lower end, its upper end, or its refinement
// is to be evaluated next.
enum class phase : std::uint8_t { lower, upper, refining };

struct lane {
    std::size_t problem;
    phase at;
    bool done;
    ordered_ends ends;
    double f_lo;
    quadratic_refinement r;
};

// The problems not yet taken by any worker, and the first fault of f.
struct shared_work {
    shared_work(batch_objective function, std::span<const double> lower, std::span<const double> upper,
                std::span<root_result> results, const batch_options& batch)
        : lo(lower),
          hi(upper),
          out(results),
          options(batch.solve),
          lanes(std::max<std::size_t>(1, batch.lanes)),
          f(function) {}

    std::span<const double> lo, hi;
    std::span<root_result> out;
    const solve_options& options;
    std::size_t lanes;  // a worker's most problems open at once
    batch_objective f;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    std::mutex fault_lock;
    std::exception_ptr fault;
};

// One worker's problems in lockstep: each round, the point of every open
// problem, one call of f, and every value taken; finished problems leave
// once half the lanes are done, and new ones take their places then.
class lockstep {
public:
    explicit lockstep(shared_work& work) : work_(work) {
        // No more room than the problems can fill.
        const std::size_t capacity = std::min(work.lanes, work.lo.size());
        lanes_.reserve(capacity);
        problems_.reserve(capacity);
        points_.reserve(capacity);
        values_.reserve(capacity);
        asking_.reserve(capacity);
    }

    void run() {
        refill();
        while (!lanes_.empty() && !work_.stop.load(std::memory_order_relaxed)) {
            propose_all();
            if (!problems_.empty()) {
                values_.resize(problems_.size());
                work_.f(problems_, points_, values_);
                accept_all();
            }
            if (2 * finished_ >= lanes_.size()) {
                compact();
                refill();
            }
        }
    }

private:
    // New problems up to the lanes' capacity, from the blocks not yet
    // taken; a problem with nothing to evaluate is answered at once.
    void refill() {
        while (lanes_.size() < work_.lanes) {
            if (block_next_ == block_end_) {
                block_next_ = work_.next.fetch_add(block_size, std::memory_order_relaxed);
                block_end_ = std::min(block_next_ + block_size, work_.lo.size());
                if (block_next_ >= block_end_) {
                    block_next_ = block_end_ = 0;
                    return;
                }
            }
            const std::size_t i = block_next_++;
            lane l{};
            l.problem = i;
            l.at = phase::lower;
            if (order_ends(work_.lo[i], work_.hi[i], work_.options, l.ends, work_.out[i])) {
                lanes_.push_back(l);
            }
        }
    }

    void finish(lane& l, const root_result& result) {
        work_.out[l.problem] = result;
        l.done = true;
        ++finished_;
    }

    // The point each open lane asks f for this round, in lane order, so
    // that the problems are ascending.
    void propose_all() {
        problems_.clear();
        points_.clear();
        asking_.clear();
        for (std::size_t k = 0; k < lanes_.size(); ++k) {
            lane& l = lanes_[k];
            if (l.done) {
                continue;
            }
            double x = 0;
            switch (l.at) {
                case phase::lower:
                    x = l.ends.lo;
                    break;
                case phase::upper:
                    x = l.ends.hi;
                    break;
                case phase::refining: {
                    refinement ended;
                    if (!propose_point(l.r, x, ended)) {
                        finish(l, refined_bracket(ended));
                        continue;
                    }
                    break;
                }
            }
            problems_.push_back(l.problem);
            points_.push_back(x);
            asking_.push_back(k);
        }
    }

    // Each value taken by the lane that asked for it.
    void accept_all() {
        const solve_options& options = work_.options;
        for (std::size_t n = 0; n < asking_.size(); ++n) {
            lane& l = lanes_[asking_[n]];
            const double value = values_[n];
            root_result done{};
            switch (l.at) {
                case phase::lower:
                    if (!lower_end_taken(l.ends, value, options, done)) {
                        finish(l, done);
                    } else {
                        l.f_lo = value;
                        l.at = phase::upper;
                    }
                    break;
                case phase::upper: {
                    if (!upper_end_taken(l.ends, l.f_lo, value, done)) {
                        finish(l, done);
                        break;
                    }
                    refinement ended;
                    if (start_refinement(l.r, l.ends.lo, l.f_lo, l.ends.hi, value, options.tol.absolute,
                                         options.tol.relative, options.extra_steps, refinement_budget(options),
                                         ended)) {
                        finish(l, refined_bracket(ended));
                    } else {
                        l.at = phase::refining;
                    }
                    break;
                }
                case phase::refining: {
                    refinement ended;
                    if (accept_value(l.r, points_[n], value, ended)) {
                        finish(l, refined_bracket(ended));
                    }
                    break;
                }
            }
        }
    }

    // The finished lanes removed, the others kept in order.
    void compact() {
        std::erase_if(lanes_, [](const lane& l) { return l.done; });
        finished_ = 0;
    }

    shared_work& work_;
    std::vector<lane> lanes_;
    std::vector<std::size_t> problems_;
    std::vector<double> points_;
    std::vector<double> values_;
    std::vector<std::size_t> asking_;
    std::size_t finished_ = 0;
    std::size_t block_next_ = 0;
    std::size_t block_end_ = 0;
};

// A worker on its own thread: a fault of f stops every worker at its next
// round and is kept for the caller.
void run_worker(shared_work& work) {
    try {
        lockstep(work).run();
    } catch (...) {
        const std::lock_guard<std::mutex> hold(work.fault_lock);
        if (!work.fault) {
            work.fault = std::current_exception();
        }
        work.stop.store(true, std::memory_order_relaxed);
    }
}

unsigned thread_count(unsigned asked, std::size_t problems) {
    const unsigned hardware = std::max(1U, std::thread::hardware_concurrency());
    const unsigned wanted = asked == 0 ? hardware : asked;
    // No more threads than there are blocks to hand out.
    const std::size_t blocks = (problems + block_size - 1) / block_size;
    return static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>(wanted, blocks)));
}

}  // namespace

void solve_bracketed_batch(batch_objective f, std::span<const double> lo, std::span<const double> hi,
                           std::span<root_result> out, const batch_options& options) {
    assert(f != nullptr);
    assert(lo.size() == hi.size() && lo.size() == out.size());
    shared_work work(f, lo, hi, out, options);
    const unsigned threads = thread_count(options.threads, lo.size());
    if (threads == 1) {
        lockstep(work).run();
        return;
    }
    {
        // The caller's thread works too; the others are joined on leaving
        // this block, whether it ends or a thread cannot be started.
        std::vector<std::jthread> helpers;
        helpers.reserve(threads - 1);
        try {
            for (unsigned t = 1; t < threads; ++t) {
                helpers.emplace_back(run_worker, std::ref(work));
            }
        } catch (...) {
            work.stop.store(true, std::memory_order_relaxed);
            throw;
        }
        run_worker(work);
    }
    if (work.fault) {
        std::rethrow_exception(work.fault);
    }
}

std::vector<root_result> solve_bracketed_batch(batch_objective f, std::span<const double> lo,
                                               std::span<const double> hi, const batch_options& options) {
    std::vector<root_result> out(lo.size());
    solve_bracketed_batch(f, lo, hi, out, options);
    return out;
}

}  // namespace rootscan
