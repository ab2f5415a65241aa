#include <rootscan/vector.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <new>
#include <vector>

#include "contract.hpp"

namespace {

using rootscan::vector;

// The values of a vector, for comparison; EXPECT_EQ on std::vector<double>
// compares with ==, so -0.0 and 0.0 compare equal there: use same_bits
// where the sign of zero matters.
std::vector<double> values_of(const vector* v) {
    return {v->elements, v->elements + v->size};
}

TEST(VectorRecord, MakeVectorHoldsTheValuesInOrder) {
    vector* v = rootscan::make_vector({1.5, -2.0, 0.0});
    EXPECT_EQ(v->size, 3u);
    EXPECT_EQ(values_of(v), (std::vector<double>{1.5, -2.0, 0.0}));
    rootscan::free_vector(v);
}

TEST(VectorRecord, CopyIsDeepAndLeavesTheSourceAlone) {
    vector* source = rootscan::make_vector({1.0, 2.0, 3.0});
    vector* copy = rootscan::copy_vector(source);
    EXPECT_NE(copy, source);
    EXPECT_NE(copy->elements, source->elements);
    EXPECT_EQ(values_of(copy), values_of(source));
    copy->elements[1] = 42.0;
    EXPECT_EQ(values_of(source), (std::vector<double>{1.0, 2.0, 3.0}));
    rootscan::free_vector(copy);
    rootscan::free_vector(source);
}

TEST(VectorRecord, EmptyVectorsCopyAndRelease) {
    vector* empty = rootscan::make_vector(nullptr, 0);
    vector* copy = rootscan::copy_vector(empty);
    EXPECT_EQ(copy->size, 0u);
    EXPECT_NE(copy->elements, nullptr);
    rootscan::free_vector(copy);
    rootscan::free_vector(empty);
    rootscan::free_vector(nullptr);
}

// A record whose array cannot be had is released before bad_alloc reaches
// the caller; the leak check of the sanitizer build and valgrind see it.
TEST(VectorRecord, AllocationFailureThrowsBadAllocAndLeaksNothing) {
    double one = 1.0;
    const vector huge{&one, std::numeric_limits<std::uint64_t>::max()};
    EXPECT_THROW((void)rootscan::copy_vector(&huge), std::bad_alloc);
    EXPECT_THROW((void)rootscan::make_vector(&one, huge.size), std::bad_alloc);
}

}  // namespace
