#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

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

// Owns a vector handed out by any function of the library and releases it
// with free_vector: rootscan::vector_ptr bracket(find_ivt_range(...));
struct vector_deleter {
    void operator()(vector* v) const noexcept { free_vector(v); }
};
using vector_ptr = std::unique_ptr<vector, vector_deleter>;

// Returns a new vector: the values of v, then value.
[[nodiscard]] vector* add_element(const vector* v, double value);

// Returns a new vector without the value at index; an index at or past the
// last position drops the last value. Requires "v->size > 0".
[[nodiscard]] vector* slice_element(const vector* v, std::uint64_t index);

// The most one value's text can take, its comma included: "-", the 309
// integer digits of the largest double, the point and six decimals, ",".
inline constexpr std::uint64_t vector_value_text_bound = 318;

// Appends the text of v to out: "empty" for no values, otherwise each value
// as "%f," gives it in the C locale (the last one too), then "\n". The text
// is the same whatever locale the program has set. This form writes into the
// caller's room: out must hold its own text, vector_text_length(v) bytes
// more and the NUL; vector_value_text_bound per value and one for the line
// break (5 for no values) are always enough.
void format_vector_into(const vector* v, char* out);

// The same text appended to a string, which grows as needed.
void format_vector_into(const vector* v, std::string& out);

// The number of bytes format_vector_into appends for v: 5 for no values,
// otherwise each value's text and comma, then 1 for the line break.
std::uint64_t vector_text_length(const vector* v);

// Element-wise results: element i of the new vector is, for add_v,
// v2[i] + v1[i]; for minus_v, v1[i] - v2[i]; for scale_v, v[i] * factor.
// add_v and minus_v require "v1->size == v2->size".
[[nodiscard]] vector* add_v(const vector* v1, const vector* v2);
[[nodiscard]] vector* minus_v(const vector* v1, const vector* v2);
[[nodiscard]] vector* scale_v(const vector* v, double factor);

// Reductions: one accumulator from 0.0, one term added per element in index
// order, no compensation or reordering, so the bits depend on the order of
// the elements. 0.0 for an empty vector. v_dot_v requires equal sizes.
double sum_v(const vector* v);
double v_dot_v(const vector* v1, const vector* v2);
double l1_norm(const vector* v);
double l2_norm(const vector* v);  // no rescaling: a square that overflows gives infinity

// The largest absolute value of the elements, not a number if any element is
// not a number. Requires "v->size > 0".
double linf_norm(const vector* v);

// norm(v1 - v2), and the three named norms of the difference. They require
// "v1->size == v2->size"; vector_distance also "norm != nullptr".
double vector_distance(const vector* v1, const vector* v2, norm_fn norm);
double l1_distance(const vector* v1, const vector* v2);
double l2_distance(const vector* v1, const vector* v2);
double linf_distance(const vector* v1, const vector* v2);

// True when the sizes match and every pair of elements compares equal with
// ==: 0.0 equals -0.0, and a value that is not a number equals nothing.
bool vector_equal(const vector* v1, const vector* v2);

}  // namespace rootscan
