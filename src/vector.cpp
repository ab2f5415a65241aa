// Contract checks stay on in every build type, NDEBUG or not.
#undef NDEBUG
#include <cassert>

#include "vector.hpp"

#include <cstring>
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

}  // namespace

vector* make_vector(const double* values, std::uint64_t size) {
    vector* v = allocate_vector(size);
    if (size != 0) {
        std::memcpy(v->elements, values, size * sizeof(double));
    }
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

}  // namespace rootscan
