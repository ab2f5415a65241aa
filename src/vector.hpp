#pragma once

#include <cstdint>
#include <initializer_list>

namespace rootscan {

// A counted, heap-allocated array of doubles. The record and its array are
// two blocks owned by whoever received the handle; free_vector releases both.
struct vector {
    double* elements;
    std::uint64_t size;
};

// A norm over a whole vector, such as l1_norm.
using norm_fn = double (*)(const vector*);

// Returns a new vector holding copies of values[0 .. size - 1] (values may be
// null when size is 0). Throws std::bad_alloc, leaking nothing, when memory
// cannot be had; this holds for every operation that returns a vector.
[[nodiscard]] vector* make_vector(const double* values, std::uint64_t size);

// Returns a new vector holding the listed values in order.
[[nodiscard]] vector* make_vector(std::initializer_list<double> values);

// Returns a deep copy of v: the same size and values in an array of its own.
[[nodiscard]] vector* copy_vector(const vector* v);

// Releases the array, then the record; the handle is dead afterwards.
// A null handle is ignored, as delete ignores one.
void free_vector(vector* v);

}  // namespace rootscan
