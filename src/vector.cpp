// Contract checks stay on in every build type, NDEBUG or not.
#undef NDEBUG
#include <cassert>

#include <rootscan/vector.hpp>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

namespace rootscan {
namespace {

// The one construction of a new vector: the record, then an array of `size`
// doubles that the caller fills. The array is not zero-filled first, since
// every caller writes each element once. A record whose array cannot be had
// is released before std::bad_alloc goes on to the caller.
[[nodiscard]] vector* allocate_vector(std::uint64_t size) {
    vector* v = new vector{nullptr, size};
    try {
        v->elements = new double[size];
    } catch (...) {
        delete v;
        throw;
    }
    return v;
}

void copy_elements(double* destination, const double* source, std::uint64_t count) {
    if (count != 0) {
        std::memcpy(destination, source, count * sizeof(double));
    }
}

// Writes one value's text and its comma at first, where there is room for
// vector_value_text_bound bytes, and returns its length. std::to_chars with
// fixed notation and six decimals gives the bytes of printf's "%f" in the C
// locale, "nan", "-nan", "inf" and "-inf" included, and reads no locale.
std::size_t write_value_text(char* first, double value) {
    const std::to_chars_result written =
        std::to_chars(first, first + vector_value_text_bound - 1, value, std::chars_format::fixed, 6);
    assert(written.ec == std::errc{});
    *written.ptr = ',';
    return static_cast<std::size_t>(written.ptr + 1 - first);
}

// The text of v, handed to append(text, length) piece by piece.
template <class Append>
void write_vector_text(const vector* v, Append append) {
    if (v->size == 0) {
        append("empty", 5);
        return;
    }
    char scratch[vector_value_text_bound];
    for (std::uint64_t i = 0; i < v->size; ++i) {
        append(scratch, write_value_text(scratch, v->elements[i]));
    }
    append("\n", 1);
}

// A new vector of `size` elements, element i being value_at(i), each
// written once.
template <class ValueAt>
[[nodiscard]] vector* build_vector(std::uint64_t size, ValueAt value_at) {
    vector* v = allocate_vector(size);
    for (std::uint64_t i = 0; i < size; ++i) {
        v->elements[i] = value_at(i);
    }
    return v;
}

// The strict reduction: term(i) + accumulator for i from 0 upward.
template <class Term>
double accumulate(std::uint64_t size, Term term) {
    double total = 0.0;
    for (std::uint64_t i = 0; i < size; ++i) {
        total = term(i) + total;
    }
    return total;
}

}  // namespace

vector* make_vector(const double* values, std::uint64_t size) {
    vector* v = allocate_vector(size);
    copy_elements(v->elements, values, size);
    return v;
}

vector* make_vector(std::initializer_list<double> values) {
    return make_vector(values.begin(), values.size());
}

vector* copy_vector(const vector* v) {
    return make_vector(v->elements, v->size);
}

void free_vector(vector* v) {
    if (v == nullptr) {
        return;
    }
    delete[] v->elements;
    delete v;
}

vector* add_element(const vector* v, double value) {
    vector* longer = allocate_vector(v->size + 1);
    copy_elements(longer->elements, v->elements, v->size);
    longer->elements[v->size] = value;
    return longer;
}

vector* slice_element(const vector* v, std::uint64_t index) {
    assert(v->size > 0);
    const std::uint64_t kept = v->size - 1;
    const std::uint64_t before = index < kept ? index : kept;
    vector* shorter = allocate_vector(kept);
    copy_elements(shorter->elements, v->elements, before);
    copy_elements(shorter->elements + before, v->elements + before + 1, kept - before);
    return shorter;
}

void format_vector_into(const vector* v, char* out) {
    // The end is found once; each piece then goes on where the last ended.
    char* end = out + std::strlen(out);
    write_vector_text(v, [&end](const char* text, std::size_t length) {
        std::memcpy(end, text, length);
        end += length;
    });
    *end = '\0';
}

void format_vector_into(const vector* v, std::string& out) {
    // Every value takes at least "0.000000," (9 bytes): room for that is made
    // once, so that a long vector does not regrow the string many times over.
    out.reserve(out.size() + 9 * v->size + 1);
    write_vector_text(v, [&out](const char* text, std::size_t length) { out.append(text, length); });
}

std::uint64_t vector_text_length(const vector* v) {
    std::uint64_t length = 0;
    write_vector_text(v, [&length](const char*, std::size_t piece) { length += piece; });
    return length;
}

vector* add_v(const vector* v1, const vector* v2) {
    assert(v1->size == v2->size);
    return build_vector(v1->size, [=](std::uint64_t i) { return v2->elements[i] + v1->elements[i]; });
}

vector* minus_v(const vector* v1, const vector* v2) {
    assert(v1->size == v2->size);
    return build_vector(v1->size, [=](std::uint64_t i) { return v1->elements[i] - v2->elements[i]; });
}

vector* scale_v(const vector* v, double factor) {
    return build_vector(v->size, [=](std::uint64_t i) { return v->elements[i] * factor; });
}

double sum_v(const vector* v) {
    return accumulate(v->size, [=](std::uint64_t i) { return v->elements[i]; });
}

double v_dot_v(const vector* v1, const vector* v2) {
    assert(v1->size == v2->size);
    return accumulate(v1->size, [=](std::uint64_t i) { return v2->elements[i] * v1->elements[i]; });
}

double l1_norm(const vector* v) {
    return accumulate(v->size, [=](std::uint64_t i) { return std::fabs(v->elements[i]); });
}

double l2_norm(const vector* v) {
    return std::sqrt(accumulate(v->size, [=](std::uint64_t i) { return v->elements[i] * v->elements[i]; }));
}

double linf_norm(const vector* v) {
    assert(v->size > 0);
    // A value that is not a number is remembered apart, so that the maximum
    // is a plain comparison with no branch; several running maxima, merged
    // at the end, let the comparisons of neighbouring elements overlap. The
    // order of the comparisons cannot change the result: every magnitude is
    // +0.0 or above, so there is no zero of the other sign to prefer.
    constexpr std::uint64_t lanes = 8;
    double largest[lanes] = {};
    bool not_a_number = false;
    const double* x = v->elements;
    const std::uint64_t size = v->size;
    std::uint64_t i = 0;
    for (; size - i >= lanes; i += lanes) {
        for (std::uint64_t j = 0; j < lanes; ++j) {
            const double magnitude = std::fabs(x[i + j]);
            largest[j] = magnitude > largest[j] ? magnitude : largest[j];
            not_a_number |= std::isnan(magnitude);
        }
    }
    for (; i < size; ++i) {
        const double magnitude = std::fabs(x[i]);
        largest[0] = magnitude > largest[0] ? magnitude : largest[0];
        not_a_number |= std::isnan(magnitude);
    }
    if (not_a_number) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    double result = largest[0];
    for (std::uint64_t j = 1; j < lanes; ++j) {
        result = largest[j] > result ? largest[j] : result;
    }
    return result;
}

double vector_distance(const vector* v1, const vector* v2, norm_fn norm) {
    assert(norm != nullptr);
    const vector_ptr difference(minus_v(v1, v2));
    return norm(difference.get());
}

double l1_distance(const vector* v1, const vector* v2) {
    return vector_distance(v1, v2, l1_norm);
}

double l2_distance(const vector* v1, const vector* v2) {
    return vector_distance(v1, v2, l2_norm);
}

double linf_distance(const vector* v1, const vector* v2) {
    return vector_distance(v1, v2, linf_norm);
}

// One pair at a time, stopping at the first unequal one: a loop the
// processor predicts perfectly until then, as fast as the benchmark's plain
// baseline loop. (Blocks of eight compared without a branch per element,
// which the compilers do not vectorise, gained nothing in cache and lost a
// third on a million elements on an Intel Xeon.) The loop is so short that
// its speed depends on where it lies: across a 64-byte line it runs up to
// 1.5 times slower. Compilers enter it by a jump, so -falign-loops does not
// place it; the function starts on a line of its own, and the loop, a few
// instructions in, stays within it wherever the linker puts the function.
[[gnu::aligned(64)]] bool vector_equal(const vector* v1, const vector* v2) {
    if (v1->size != v2->size) {
        return false;
    }
    const double* a = v1->elements;
    const double* b = v2->elements;
    for (std::uint64_t i = 0; i < v1->size; ++i) {
        if (!(a[i] == b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace rootscan
