#pragma once

// Which steps the batch runs its refinements on, for the tests, which run
// both on any processor. Private to the library: not installed.

#include <rootscan/batch.hpp>

#include <span>

namespace rootscan {

// packs: four problems in one AVX2 register each (requires
// has_avx2_steps()); records: one problem a record, as solve_bracketed.
// The public solve_bracketed_batch takes packs where the processor has
// AVX2, records elsewhere; the records are the same bits either way.
enum class batch_steps { packs, records };

void solve_bracketed_batch_on(batch_steps steps, batch_objective f, std::span<const double> lo,
                              std::span<const double> hi, std::span<root_result> out, const batch_options& options);

}  // namespace rootscan
