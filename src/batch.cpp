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

#include "batch_steps.hpp"
#include "bracketed_ends.hpp"
#include "guarded_quadratic.hpp"

namespace rootscan {
namespace {

// Problems are handed to the workers in blocks of this many, in ascending
// order, so that a worker's problems stay ascending and a slow block does
// not hold the others up.
constexpr std::size_t block_size = 256;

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
    batch_steps steps = batch_steps::records;
    batch_objective f;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    std::mutex fault_lock;
    std::exception_ptr fault;
};

// A worker's next problem from the blocks not yet taken: ascending, false
// once every block is taken.
class block_cursor {
public:
    bool next(shared_work& work, std::size_t& problem) {
        if (next_ == end_) {
            next_ = work.next.fetch_add(block_size, std::memory_order_relaxed);
            end_ = std::min(next_ + block_size, work.lo.size());
            if (next_ >= end_) {
                next_ = end_ = 0;
                return false;
            }
        }
        problem = next_++;
        return true;
    }

private:
    std::size_t next_ = 0;
    std::size_t end_ = 0;
};

// A problem whose ends are being evaluated: the lower end next, or the
// upper one.
struct end_lane {
    std::size_t problem;
    bool upper;
    ordered_ends ends;
    double f_lo;
};

// Where the processor has AVX2, the refinements under way are kept and
// stepped in packs of four in vector registers; elsewhere one problem a
// record (four lanes without AVX2 cost more than four problems' own steps),
// driven by record_lockstep below. Both run the same steps, so the records
// do not depend on which.
struct vector_packs {
    using pack = refinement_pack;
    static constexpr unsigned lanes = pack_lanes;
    static unsigned propose(pack& p, unsigned live, double* x, refinement* ended) {
        return propose_pack(p, live, x, ended);
    }
    static unsigned accept(pack& p, unsigned asking, const double* x, const double* f_x, refinement* ended) {
        return accept_pack(p, asking, x, f_x, ended);
    }
    static void put(pack& p, unsigned k, const quadratic_refinement& r) { put_lane(p, k, r); }
    static void move(pack& to, unsigned k_to, const pack& from, unsigned k_from) { move_lane(to, k_to, from, k_from); }
};

// Refinements in a pack's lanes, each lane's problem, which lanes are still
// refining, and this round's points and the lanes that asked for them.
template <class Store>
struct pack_slot {
    typename Store::pack pack;
    std::size_t problem[Store::lanes];
    unsigned filled;  // lanes 0 to filled - 1 hold problems
    unsigned live;    // bit k: lane k still refining
    unsigned asking;  // bit k: lane k asked for x[k] this round
    double x[Store::lanes];
};

// One worker's problems in lockstep: each round, the point of every open
// problem, one call of f, and every value taken. A problem's ends are
// evaluated one a round, then its refinement takes a lane of a pack, whose
// steps run for all its lanes at once; finished lanes leave once half the
// lanes are done, and new problems take their places then. Problems enter
// in ascending order and keep it: packs in order before the problems at
// their ends, which entered last.
template <class Store>
class lockstep {
public:
    explicit lockstep(shared_work& work) : work_(work) {
        // No more room than the problems can fill.
        const std::size_t capacity = std::min(work.lanes, work.lo.size());
        problems_.resize(capacity);
        points_.resize(capacity);
        values_.resize(capacity);
        ends_.reserve(capacity);
        packs_.reserve(capacity / Store::lanes + 1);
    }

    void run() {
        refill();
        while ((!ends_.empty() || packs_in_use_ != 0) && !work_.stop.load(std::memory_order_relaxed)) {
            propose_all();
            if (asked_ != 0) {
                work_.f(std::span(problems_).first(asked_), std::span(points_).first(asked_),
                        std::span(values_).first(asked_));
                accept_all();
            }
            if (2 * finished_ >= lanes_in_packs()) {
                compact();
                refill();
            }
        }
    }

private:
    [[nodiscard]] std::size_t lanes_in_packs() const {
        return packs_in_use_ == 0 ? 0 : (packs_in_use_ - 1) * Store::lanes + packs_[packs_in_use_ - 1].filled;
    }

    [[nodiscard]] std::size_t open_lanes() const { return ends_.size() + lanes_in_packs() - finished_; }

    // New problems up to the lanes' capacity, from the blocks not yet
    // taken; a problem with nothing to evaluate is answered at once.
    void refill() {
        std::size_t i = 0;
        while (open_lanes() < work_.lanes && blocks_.next(work_, i)) {
            end_lane l{i, false, {}, 0};
            if (order_ends(work_.lo[i], work_.hi[i], work_.options, l.ends, work_.out[i])) {
                ends_.push_back(l);
            }
        }
    }

    // A refinement under way takes the next lane of the last pack in use.
    // Packs once made are kept and reused: a new one is made only where
    // more are in use than ever before.
    pack_slot<Store>& last_open_pack() {
        if (packs_in_use_ == 0 || packs_[packs_in_use_ - 1].filled == Store::lanes) {
            if (packs_in_use_ == packs_.size()) {
                packs_.emplace_back();
            }
            pack_slot<Store>& slot = packs_[packs_in_use_++];
            slot.filled = 0;
            slot.live = 0;
            slot.asking = 0;
        }
        return packs_[packs_in_use_ - 1];
    }

    void add_to_packs(std::size_t problem, const quadratic_refinement& r) {
        pack_slot<Store>& slot = last_open_pack();
        const unsigned k = slot.filled++;
        Store::put(slot.pack, k, r);
        slot.problem[k] = problem;
        slot.live |= 1U << k;
    }

    void finish_lane(pack_slot<Store>& slot, unsigned k, const refinement& ended) {
        work_.out[slot.problem[k]] = refined_bracket(ended);
        slot.live &= ~(1U << k);
        ++finished_;
    }

    void ask(std::size_t problem, double x) {
        problems_[asked_] = problem;
        points_[asked_] = x;
        ++asked_;
    }

    // The point each open problem asks f for this round, in problem order.
    void propose_all() {
        asked_ = 0;
        refinement ended[Store::lanes];
        for (std::size_t p = 0; p < packs_in_use_; ++p) {
            pack_slot<Store>& slot = packs_[p];
            slot.asking = 0;
            if (slot.live == 0) {
                continue;
            }
            const unsigned live = slot.live;
            slot.asking = Store::propose(slot.pack, live, slot.x, ended);
            for (unsigned k = 0; k < slot.filled; ++k) {
                if (((slot.asking >> k) & 1U) != 0) {
                    ask(slot.problem[k], slot.x[k]);
                } else if (((live >> k) & 1U) != 0) {
                    finish_lane(slot, k, ended[k]);
                }
            }
        }
        for (const end_lane& l : ends_) {
            ask(l.problem, l.upper ? l.ends.hi : l.ends.lo);
        }
    }

    // Each value taken by the problem that asked for it, in the same order.
    void accept_all() {
        std::size_t n = 0;
        refinement ended[Store::lanes];
        double f_x[Store::lanes] = {};
        for (std::size_t p = 0; p < packs_in_use_; ++p) {
            pack_slot<Store>& slot = packs_[p];
            if (slot.asking == 0) {
                continue;
            }
            for (unsigned k = 0; k < slot.filled; ++k) {
                f_x[k] = ((slot.asking >> k) & 1U) != 0 ? values_[n++] : 0;
            }
            const unsigned done = Store::accept(slot.pack, slot.asking, slot.x, f_x, ended);
            for (unsigned k = 0; k < slot.filled; ++k) {
                if (((done >> k) & 1U) != 0) {
                    finish_lane(slot, k, ended[k]);
                }
            }
        }
        std::size_t kept = 0;
        for (end_lane& l : ends_) {
            if (take_end(l, values_[n++])) {
                ends_[kept++] = l;
            }
        }
        ends_.resize(kept);
    }

    // An end's value: true where the problem goes on to its upper end.
    bool take_end(end_lane& l, double value) {
        const solve_options& options = work_.options;
        root_result& out = work_.out[l.problem];
        if (!l.upper) {
            if (!lower_end_taken(l.ends, value, options, out)) {
                return false;
            }
            l.f_lo = value;
            l.upper = true;
            return true;
        }
        if (!upper_end_taken(l.ends, l.f_lo, value, out)) {
            return false;
        }
        quadratic_refinement r;  // set whole by start_refinement where it goes on
        refinement ended;
        if (start_refinement(r, l.ends.lo, l.f_lo, l.ends.hi, value, options.tol.absolute, options.tol.relative,
                             options.extra_steps, refinement_budget(options), ended)) {
            out = refined_bracket(ended);
        } else {
            add_to_packs(l.problem, r);
        }
        return false;
    }

    // The finished lanes removed, the others moved up in order, in place:
    // a lane only ever moves to a place before its own.
    void compact() {
        const std::size_t in_use = packs_in_use_;
        packs_in_use_ = 0;
        for (std::size_t p = 0; p < in_use; ++p) {
            const unsigned filled = packs_[p].filled;
            const unsigned live = packs_[p].live;
            for (unsigned k = 0; k < filled; ++k) {
                if (((live >> k) & 1U) == 0) {
                    continue;
                }
                const std::size_t problem = packs_[p].problem[k];
                pack_slot<Store>& to = last_open_pack();
                const unsigned lane = to.filled++;
                if (&to != &packs_[p] || lane != k) {
                    Store::move(to.pack, lane, packs_[p].pack, k);
                }
                to.problem[lane] = problem;
                to.live |= 1U << lane;
            }
        }
        finished_ = 0;
    }

    shared_work& work_;
    std::vector<end_lane> ends_;
    std::vector<pack_slot<Store>> packs_;
    std::size_t packs_in_use_ = 0;
    std::vector<std::size_t> problems_;
    std::vector<double> points_;
    std::vector<double> values_;
    std::size_t asked_ = 0;     // the points of this round, the first of problems_ and points_
    std::size_t finished_ = 0;  // lanes of packs_ no longer live
    block_cursor blocks_;
};

// One worker's problems in lockstep, one problem a record: each round one
// call of f with the point of every open problem, then one pass over them
// in order that takes each value and asks for the problem's next point
// (a refinement's steps in one call), so that a record is visited once a
// round. Every open problem asks in every round, so the open problems are
// a list in problem order, compacted in that same pass: only their number,
// point and record's place move, never a record, and a record freed is
// taken by the next problem at the round's end.
class record_lockstep {
public:
    explicit record_lockstep(shared_work& work) : work_(work) {
        const std::size_t capacity = std::min(work.lanes, work.lo.size());
        records_.resize(capacity);
        free_.reserve(capacity);
        for (std::size_t k = capacity; k-- > 0;) {
            free_.push_back(k);
        }
        problems_.resize(capacity);
        points_.resize(capacity);
        values_.resize(capacity);
        places_.resize(capacity);
    }

    void run() {
        refill();
        while (open_ != 0 && !work_.stop.load(std::memory_order_relaxed)) {
            work_.f(std::span(problems_).first(open_), std::span(points_).first(open_),
                    std::span(values_).first(open_));
            std::size_t kept = 0;
            for (std::size_t n = 0; n < open_; ++n) {
                const std::size_t place = places_[n];
                double next = 0;
                if (take(records_[place], problems_[n], points_[n], values_[n], next)) {
                    problems_[kept] = problems_[n];
                    points_[kept] = next;
                    places_[kept] = place;
                    ++kept;
                } else {
                    free_.push_back(place);
                }
            }
            open_ = kept;
            refill();
        }
    }

private:
    enum class stage : unsigned char { lower_end, upper_end, refining };

    // A problem's record: its ends while they are evaluated, then its
    // refinement.
    struct open_record {
        quadratic_refinement r;
        ordered_ends ends;
        double f_lo;
        stage at;
    };

    // New problems into the free records, each asking for its lower end; a
    // problem with nothing to evaluate is answered at once.
    void refill() {
        std::size_t i = 0;
        while (!free_.empty() && blocks_.next(work_, i)) {
            open_record& o = records_[free_.back()];
            if (order_ends(work_.lo[i], work_.hi[i], work_.options, o.ends, work_.out[i])) {
                o.at = stage::lower_end;
                problems_[open_] = i;
                points_[open_] = o.ends.lo;
                places_[open_] = free_.back();
                ++open_;
                free_.pop_back();
            }
        }
    }

    // f(x) for the problem's point: true with its next point where it goes
    // on, false with its result in out.
    bool take(open_record& o, std::size_t problem, double x, double value, double& next) {
        const solve_options& options = work_.options;
        root_result& out = work_.out[problem];
        refinement& ended = ended_;
        if (o.at == stage::refining) [[likely]] {
            if (accept_and_propose(o.r, x, value, next, ended)) [[likely]] {
                return true;
            }
            out = refined_bracket(ended);
            return false;
        }
        switch (o.at) {
            case stage::refining:
                break;
            case stage::lower_end:
                if (!lower_end_taken(o.ends, value, options, out)) {
                    return false;
                }
                o.f_lo = value;
                o.at = stage::upper_end;
                next = o.ends.hi;
                return true;
            case stage::upper_end:
                if (!upper_end_taken(o.ends, o.f_lo, value, out)) {
                    return false;
                }
                o.at = stage::refining;
                if (!start_refinement(o.r, o.ends.lo, o.f_lo, o.ends.hi, value, options.tol.absolute,
                                      options.tol.relative, options.extra_steps, refinement_budget(options), ended) &&
                    propose_point(o.r, next, ended)) {
                    return true;
                }
                break;
        }
        out = refined_bracket(ended);
        return false;
    }

    shared_work& work_;
    std::vector<open_record> records_;
    std::vector<std::size_t> free_;  // the places of records_ no problem holds
    // The open problems in order, the point each asks for and its record's
    // place: the first open_ of each.
    std::vector<std::size_t> problems_;
    std::vector<double> points_;
    std::vector<double> values_;
    std::vector<std::size_t> places_;
    std::size_t open_ = 0;
    block_cursor blocks_;
    refinement ended_;  // where a refinement's steps leave its end
};

// One worker's problems, on the steps asked for.
void run_lockstep(shared_work& work) {
    if (work.steps == batch_steps::packs) {
        lockstep<vector_packs>(work).run();
    } else {
        record_lockstep(work).run();
    }
}

// A worker on its own thread: a fault of f stops every worker at its next
// round and is kept for the caller.
void run_worker(shared_work& work) {
    try {
        run_lockstep(work);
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

void solve_bracketed_batch_on(batch_steps steps, batch_objective f, std::span<const double> lo,
                              std::span<const double> hi, std::span<root_result> out, const batch_options& options) {
    assert(f != nullptr);
    assert(lo.size() == hi.size() && lo.size() == out.size());
    assert(steps == batch_steps::records || has_avx2_steps());
    shared_work work(f, lo, hi, out, options);
    work.steps = steps;
    const unsigned threads = thread_count(options.threads, lo.size());
    if (threads == 1) {
        run_lockstep(work);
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

void solve_bracketed_batch(batch_objective f, std::span<const double> lo, std::span<const double> hi,
                           std::span<root_result> out, const batch_options& options) {
    solve_bracketed_batch_on(has_avx2_steps() ? batch_steps::packs : batch_steps::records, f, lo, hi, out, options);
}

std::vector<root_result> solve_bracketed_batch(batch_objective f, std::span<const double> lo,
                                               std::span<const double> hi, const batch_options& options) {
    std::vector<root_result> out(lo.size());
    solve_bracketed_batch(f, lo, hi, out, options);
    return out;
}

}  // namespace rootscan
