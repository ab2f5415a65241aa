// The guarded quadratic method's steps for a pack of four problems in one
// AVX2 register each: the same steps as solve_bracketed's
// (guarded_quadratic_steps.hpp), compiled for AVX2 here alone, and called
// only where the processor has it. Everything this file includes before
// the target switch is compiled as the rest of the library is, so no
// shared inline function gets an AVX2 copy that the linker could pick for
// a processor without it.
#if defined(__x86_64__)

#include <immintrin.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "bracket_rules.hpp"
#include "guarded_quadratic.hpp"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#include "guarded_quadratic_steps.hpp"

namespace rootscan {

namespace {

// Whether any lane of a mask is set, from the lanes' sign bits at once.
struct any_by_sign_bits {
    [[gnu::always_inline]] static inline bool any(pack_mask m) {
        return _mm256_movemask_pd(_mm256_castsi256_pd(__m256i(m))) != 0;
    }
};

}  // namespace

using avx2_lanes = vector_lanes<pack_real, pack_mask, pack_count, pack_lanes, any_by_sign_bits>;

unsigned propose_pack(refinement_pack& pack, unsigned live, double* x, refinement* ended) {
    return propose_in_pack<avx2_lanes>(pack, live, x, ended);
}

unsigned accept_pack(refinement_pack& pack, unsigned asking, const double* x, const double* f_x, refinement* ended) {
    return accept_in_pack<avx2_lanes>(pack, asking, x, f_x, ended);
}

}  // namespace rootscan

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#else

#include "guarded_quadratic.hpp"

namespace rootscan {

// No AVX2 on this processor family: has_avx2_steps() is false, so these
// are never called.
unsigned propose_pack(refinement_pack& /*pack*/, unsigned /*live*/, double* /*x*/, refinement* /*ended*/) {
    return 0;
}

unsigned accept_pack(refinement_pack& /*pack*/, unsigned /*asking*/, const double* /*x*/, const double* /*f_x*/,
                     refinement* /*ended*/) {
    return 0;
}

}  // namespace rootscan

#endif
