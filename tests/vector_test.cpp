/*
 * Checks the vector record's functions with GoogleTest: creation, copying and release, element
 * edits, text output, arithmetic, norms, distances and equality. The table tests turn a row's
 * plain values into records owned by vector_ptr, call the function, and read the result back with
 * values_of. Where NaN or the sign of a zero matters, bits_of converts both sides first, because
 * == rejects equal NaNs and accepts zeros of opposite sign. The text tests take printf's output in
 * the C locale as their reference, so a test that changes the process locale has to put it back.
 * The death tests expect a broken precondition to end the process with a message naming the
 * function and the condition.
 */
#include <rootscan/vector.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "contract.hpp"
#include "support.hpp"

namespace {

using rootscan::vector;

// The bit pattern of a double: exact comparison that tells -0.0 from 0.0.
// Every value that is not a number maps to one pattern, since the sign and
// payload of a computed one are the processor's.
std::uint64_t bits_of(double value) {
    // The cast keeps the sign of a zero: 0.0 gives 0 and -0.0 gives 0x8000000000000000, so the two
    // differ here although they are equal under ==.
    return std::bit_cast<std::uint64_t>(std::isnan(value) ? std::numeric_limits<double>::quiet_NaN() : value);
}

// Comparing the returned vectors also compares their sizes. A braced list of several values
// selects this overload, but a list of one value, as in bits_of({1.0}), selects the overload for a
// single double.
std::vector<std::uint64_t> bits_of(const std::vector<double>& values) {
    std::vector<std::uint64_t> bits;
    bits.reserve(values.size());
    for (double value : values) {
        bits.push_back(bits_of(value));
    }
    return bits;
}

// A new vector of the values, owned for the length of a test.
rootscan::vector_ptr vector_of(std::initializer_list<double> values = {}) {
    // The returned owner frees the record. In a call such as vector_of().get() the temporary owner
    // lives to the end of the full expression, so the raw pointer stays valid during the call it
    // is passed to but not after that statement.
    return rootscan::vector_ptr(rootscan::make_vector(values));
}

// Within this namespace the constant hides the C library's function of the same name.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(VectorRecord, MakeVectorHoldsTheValuesInOrder) {
    // make_vector returns a raw pointer that the caller must release. The checks are EXPECT and
    // not ASSERT, so a failed one still reaches free_vector below.
    vector* v = rootscan::make_vector({1.5, -2.0, 0.0});
    EXPECT_EQ(v->size, 3u);
    EXPECT_EQ(values_of(v), (std::vector<double>{1.5, -2.0, 0.0}));
    rootscan::free_vector(v);
}

TEST(VectorRecord, CopyIsDeepAndLeavesTheSourceAlone) {
    vector* source = rootscan::make_vector({1.0, 2.0, 3.0});
    vector* copy = rootscan::copy_vector(source);
    EXPECT_NE(copy, source);
    // Different records could still share one array, so the element pointers are compared as well
    // as the record pointers.
    EXPECT_NE(copy->elements, source->elements);
    EXPECT_EQ(values_of(copy), values_of(source));
    // Writing through the copy is the direct proof of separate storage: with a shared array the
    // source would now read 1, 42, 3.
    copy->elements[1] = 42.0;
    EXPECT_EQ(values_of(source), (std::vector<double>{1.0, 2.0, 3.0}));
    rootscan::free_vector(copy);
    rootscan::free_vector(source);
}

TEST(VectorRecord, EmptyVectorsCopyAndRelease) {
    // A null pointer is accepted as the source when the count is 0, since there is nothing to read
    // from it.
    vector* empty = rootscan::make_vector(nullptr, 0);
    vector* copy = rootscan::copy_vector(empty);
    EXPECT_EQ(copy->size, 0u);
    // An empty copy still has a non-null elements pointer, so size, and not a null check on
    // elements, is what tells that a record is empty.
    EXPECT_NE(copy->elements, nullptr);
    rootscan::free_vector(copy);
    rootscan::free_vector(empty);
    // Releasing null does nothing, as with free and delete.
    rootscan::free_vector(nullptr);
}

// A record whose array cannot be had is released before bad_alloc reaches
// the caller; the leak check of the sanitizer build and valgrind see it.
TEST(VectorRecord, AllocationFailureThrowsBadAllocAndLeaksNothing) {
    double one = 1.0;
    // The record claims 2^64 - 1 elements but points at a single double. The allocation therefore
    // has to fail before an element is copied, or the copy would read past the variable.
    const vector huge{&one, std::numeric_limits<std::uint64_t>::max()};
    EXPECT_THROW((void)rootscan::copy_vector(&huge), std::bad_alloc);
    EXPECT_THROW((void)rootscan::make_vector(&one, huge.size), std::bad_alloc);
}

// ---- element edits and text ----

TEST(VectorEdits, AddElementAppendsOneValue) {
    // The rows include -0.0 and NaN because an appended value must arrive unchanged, which only a
    // comparison of bit patterns can show.
    const struct {
        const char* name;
        std::vector<double> v;
        double value;
        std::vector<double> result;
    } cases[] = {
        {"to an empty vector", {}, 1.0, {1.0}},
        {"after the last value", {1, 2}, -0.0, {1, 2, -0.0}},
        {"a value that is not a number", {1}, nan, {1, nan}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const rootscan::vector_ptr v(rootscan::make_vector(c.v.data(), c.v.size()));
        // The edit returns a new record. The temporary vector_ptr owns it until the end of this
        // statement, by which time values_of has copied the numbers out.
        EXPECT_EQ(bits_of(values_of(rootscan::vector_ptr(rootscan::add_element(v.get(), c.value)))), bits_of(c.result));
        // The input must be untouched: the edit builds a new record and does not grow the old one.
        EXPECT_EQ(bits_of(values_of(v)), bits_of(c.v));
    }
}

TEST(VectorEdits, SliceElementDropsOnePosition) {
    // An index beyond the end means the last position: index 3 on {1, 2, 3} gives {1, 2}, the same
    // as index 2. The largest 64-bit index is a row of its own because adding one to it wraps to
    // 0, which would defeat a bounds test written as index + 1.
    const struct {
        const char* name;
        std::vector<double> v;
        std::uint64_t index;
        std::vector<double> result;
    } cases[] = {
        {"the first", {1, 2, 3}, 0, {2, 3}},
        {"a middle one", {1, 2, 3}, 1, {1, 3}},
        {"the last", {1, 2, 3}, 2, {1, 2}},
        {"past the last drops the last", {1, 2, 3}, 3, {1, 2}},
        {"far past the last", {1, 2, 3}, std::numeric_limits<std::uint64_t>::max(), {1, 2}},
        {"the only value", {5}, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const rootscan::vector_ptr v(rootscan::make_vector(c.v.data(), c.v.size()));
        // Plain == is enough here, since the rows hold neither NaN nor zeros.
        EXPECT_EQ(values_of(rootscan::vector_ptr(rootscan::slice_element(v.get(), c.index))), c.result);
        EXPECT_EQ(values_of(v), c.v);
    }
}

TEST(VectorEditsDeathTest, SliceOfAnEmptyVector) {
    // The statement runs in a child process, so its abort does not end the test program. An empty
    // vector has no last element to fall back on, hence a precondition and not a result.
    EXPECT_DEATH((void)rootscan::slice_element(vector_of().get(), 0),
                 contract_violation("slice_element", "v->size > 0"));
}

// The text of one value, as the format states it.
std::string printed(double value) {
    // The longest text is that of the most negative finite double: a sign, 309 digits, the point,
    // six decimals and the comma, 318 characters, so 400 leaves room for the NUL as well.
    char text[400];
    std::snprintf(text, sizeof text, "%f,", value);
    return text;
}

TEST(VectorText, BothFormsAppendTheSameBytes) {
    constexpr double huge = std::numeric_limits<double>::max();
    // The rounding row depends on the stored binary values, none of which is an exact tie:
    // 0.0000015 is held slightly above its decimal form and prints as 0.000002, while 0.4999995 is
    // held slightly below and prints as 0.499999. Rounding the decimal digits by hand would give
    // other answers.
    const struct {
        const char* name;
        std::string before;
        std::vector<double> v;
        std::string after;
    } cases[] = {
        {"empty has no line break", "", {}, "empty"},
        {"every value ends with a comma", "", {1.5, -2}, "1.500000,-2.000000,\n"},
        {"appends after existing text", "v = ", {0.25}, "v = 0.250000,\n"},
        {"empty after existing text", "v = ", {}, "v = empty"},
        {"the largest magnitudes", "", {huge, -huge}, printed(huge) + printed(-huge) + "\n"},
        {"infinities and not a number", "", {inf, -inf, nan}, "inf,-inf,nan,\n"},
        {"zeros of both signs", "", {0.0, -0.0}, "0.000000,-0.000000,\n"},
        {"not a number of either sign", "", {nan, -nan}, "nan,-nan,\n"},
        {"a power of ten beyond the exact integers", "", {1e22}, "10000000000000000000000.000000,\n"},
        {"rounding at the sixth decimal by the exact binary value",
         "",
         {0.0000015, -0.0000025, 0.4999995},
         "0.000002,-0.000003,0.499999,\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const rootscan::vector_ptr v(rootscan::make_vector(c.v.data(), c.v.size()));
        std::string text = c.before;
        rootscan::format_vector_into(v.get(), text);
        EXPECT_EQ(text, c.after);
        // The length counts only what the call adds, without the NUL. For "v = " followed by 0.25
        // the whole text has 14 characters, 4 of them were there before, and the answer is 10.
        EXPECT_EQ(rootscan::vector_text_length(v.get()), c.after.size() - c.before.size());

        // Exactly the room the text needs, then a guard byte that must stay.
        std::vector<char> room(c.after.size() + 2, '#');
        std::copy(c.before.begin(), c.before.end(), room.begin());
        // The char form finds where to append by the terminating NUL, so the existing text must be
        // terminated before the call; the rest of the buffer holds only '#'.
        room[c.before.size()] = '\0';
        rootscan::format_vector_into(v.get(), room.data());
        EXPECT_EQ(std::string(room.data()), c.after);
        EXPECT_EQ(room.back(), '#');
        EXPECT_EQ(bits_of(values_of(v)), bits_of(c.v));
    }
}

// Each value's text is the bytes "%f," gives in the C locale (the tests run
// in it): the values at the edges of the doubles, then many bit patterns,
// which are mostly huge or tiny and so exercise the long texts and rounding.
TEST(VectorText, EveryValueReadsAsPrintfGivesItInTheCLocale) {
    constexpr double huge = std::numeric_limits<double>::max();
    constexpr double tiny = std::numeric_limits<double>::denorm_min();
    // The list covers both ends of the subnormal and normal ranges, values near a tie at the sixth
    // decimal, and integers past 2^53: 9007199254740993.0 has no double of its own and is stored
    // as 9007199254740992. The two bit patterns are NaNs with a payload, the second with its sign
    // bit set.
    const double hard[] = {
        0.0,
        -0.0,
        tiny,
        -tiny,
        std::numeric_limits<double>::min(),
        -std::numeric_limits<double>::min(),
        huge,
        -huge,
        0.0000005,
        -0.0000005,
        0.0000015,
        0.0000025,
        0.5,
        2.5,
        9.9999995,
        -999999.9999995,
        1e22,
        1e23,
        9007199254740993.0,
        0.1,
        nan,
        -nan,
        std::bit_cast<double>(std::uint64_t{0x7ff0000000000001}),
        std::bit_cast<double>(std::uint64_t{0xfff8000000000123}),
        inf,
        -inf,
    };
    for (double value : hard) {
        SCOPED_TRACE(printed(value));
        const rootscan::vector_ptr v = vector_of({value});
        std::string text;
        rootscan::format_vector_into(v.get(), text);
        EXPECT_EQ(text, printed(value) + "\n");
    }

    // The standard fixes this generator's output for a given seed, so a failing block can be
    // reproduced by its number on another machine.
    std::mt19937_64 bits(20261220);
    for (int block = 0; block < 200; ++block) {
        std::vector<double> values(1000);
        std::string expected;
        for (double& value : values) {
            // Raw bits reach the whole range of exponents evenly, unlike a uniform draw between
            // two bounds. About one pattern in 2048 has the all-ones exponent and is a NaN or an
            // infinity, so those turn up among the 200,000 values too.
            value = std::bit_cast<double>(bits());
            expected += printed(value);
        }
        // One line break ends the whole vector, not each value.
        expected += "\n";
        const rootscan::vector_ptr v(rootscan::make_vector(values.data(), values.size()));
        std::string text;
        rootscan::format_vector_into(v.get(), text);
        // ASSERT stops at the first block that differs, as each failure prints two texts of a
        // thousand values.
        ASSERT_EQ(text, expected) << "block " << block;
        ASSERT_EQ(rootscan::vector_text_length(v.get()), expected.size()) << "block " << block;
    }
}

// The widest value's text is the room the header promises for each value.
TEST(VectorText, TheWidestValueFillsTheStatedRoom) {
    const double huge = std::numeric_limits<double>::max();
    // The bound includes the comma, so a vector of n values needs n times the bound plus the line
    // break and the NUL.
    EXPECT_EQ(printed(-huge).size(), rootscan::vector_value_text_bound);
    const rootscan::vector_ptr v = vector_of({-huge, -huge});
    // Two values, the line break, the NUL, then a guard byte that must stay.
    std::vector<char> room(2 * rootscan::vector_value_text_bound + 3, '#');
    // An empty string to append to; without this NUL the call would look for the end of the text
    // among the '#' bytes.
    room[0] = '\0';
    rootscan::format_vector_into(v.get(), room.data());
    EXPECT_EQ(std::string(room.data()), printed(-huge) + printed(-huge) + "\n");
    EXPECT_EQ(room.back(), '#');
}

// A locale with a decimal comma changes printf's text, not this one.
TEST(VectorText, ALocaleWithADecimalCommaChangesNothing) {
    // The name is copied into a string because a later setlocale call may overwrite the buffer
    // that the returned pointer refers to.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    // A null result means that the locale could not be set and the current one is unchanged, so
    // skipping here leaves nothing to restore.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
        GTEST_SKIP() << "no de_DE.UTF-8 locale on this machine";
    }
    // Taken while the new locale is in force, as evidence that the switch really altered printf.
    const std::string printed_there = printed(1.5);
    const rootscan::vector_ptr v = vector_of({1.5, -2.0});
    std::string text;
    rootscan::format_vector_into(v.get(), text);
    // Exactly the text and its NUL: 20 characters for these two values, so 21 bytes.
    std::vector<char> room(rootscan::vector_text_length(v.get()) + 1, '#');
    room[0] = '\0';
    rootscan::format_vector_into(v.get(), room.data());
    // Restored before the checks, so that their messages and the tests that follow run in the
    // earlier locale.
    std::setlocale(LC_ALL, before.c_str());
    // Without this check a locale that kept the decimal point would let the test pass while
    // proving nothing.
    EXPECT_EQ(printed_there, "1,500000,") << "the locale should have a decimal comma";
    EXPECT_EQ(text, "1.500000,-2.000000,\n");
    EXPECT_EQ(std::string(room.data()), "1.500000,-2.000000,\n");
}

// ---- arithmetic, norms and distances ----

struct ElementwiseCase {
    const char* name;
    // The operation returns a new record that the caller owns; the test hands it to a vector_ptr
    // at once.
    vector* (*operation)(const vector*, const vector*);
    std::vector<double> v1;
    std::vector<double> v2;
    std::vector<double> result;
};

TEST(VectorArithmetic, ElementwiseResultsAreExactAndInputsStay) {
    // The zero rows follow IEEE rules: -0.0 + -0.0 is -0.0, but 0.0 + -0.0 and -0.0 - -0.0 are
    // both 0.0. Opposite infinities add to NaN.
    const ElementwiseCase cases[] = {
        {"add", rootscan::add_v, {1, 2}, {3, 5}, {4, 7}},
        {"minus", rootscan::minus_v, {1, 2}, {3, 5}, {-2, -3}},
        {"add of negative zeros", rootscan::add_v, {-0.0, 0.0}, {-0.0, -0.0}, {-0.0, 0.0}},
        {"minus of equal zeros", rootscan::minus_v, {0.0, -0.0}, {0.0, -0.0}, {0.0, 0.0}},
        {"not a number and infinities", rootscan::add_v, {nan, inf, 1}, {1, -inf, inf}, {nan, nan, inf}},
        {"empty", rootscan::minus_v, {}, {}, {}},
    };
    for (const ElementwiseCase& c : cases) {
        SCOPED_TRACE(c.name);
        const rootscan::vector_ptr v1(rootscan::make_vector(c.v1.data(), c.v1.size()));
        const rootscan::vector_ptr v2(rootscan::make_vector(c.v2.data(), c.v2.size()));
        const rootscan::vector_ptr result(c.operation(v1.get(), v2.get()));
        EXPECT_EQ(bits_of(values_of(result)), bits_of(c.result));
        EXPECT_EQ(bits_of(values_of(v1)), bits_of(c.v1));
        EXPECT_EQ(bits_of(values_of(v2)), bits_of(c.v2));
    }
}

TEST(VectorArithmetic, ScaleMultipliesEachElement) {
    const rootscan::vector_ptr v = vector_of({1.0, -2.0, 0.0});
    EXPECT_EQ(bits_of(values_of(rootscan::vector_ptr(rootscan::scale_v(v.get(), 3.0)))), bits_of({3.0, -6.0, 0.0}));
    // A factor of -0.0 flips the sign of each zero it produces: 1 gives -0.0, -2 gives 0.0 and 0.0
    // gives -0.0. An early return of plain zeros would fail here.
    EXPECT_EQ(bits_of(values_of(rootscan::vector_ptr(rootscan::scale_v(v.get(), -0.0)))), bits_of({-0.0, 0.0, -0.0}));
    EXPECT_EQ(bits_of(values_of(rootscan::vector_ptr(rootscan::scale_v(v.get(), nan)))), bits_of({nan, nan, nan}));
    EXPECT_EQ(bits_of(values_of(v)), bits_of({1.0, -2.0, 0.0}));
    EXPECT_EQ(rootscan::vector_ptr(rootscan::scale_v(vector_of().get(), 2.0))->size, 0u);
}

struct ReductionCase {
    const char* name;
    // The common signature of the sums and norms, which is also the one vector_distance takes for
    // its norm argument.
    double (*reduction)(const vector*);
    std::vector<double> v;
    double result;
};

TEST(VectorArithmetic, ReductionsAddInIndexOrder) {
    // The first two rows fix the order of addition. Doubles near 1e16 are 2 apart, so 1e16 + 1
    // rounds back to 1e16 and {1e16, 1, -1e16} sums to 0, while {1e16, -1e16, 1} gives 1.
    // Compensated or regrouped addition would change these results. The l2 row with 1e200 expects
    // infinity: the squares are summed without scaling, although the true norm is representable.
    const ReductionCase cases[] = {
        {"sum cancels before the small term", rootscan::sum_v, {1e16, -1e16, 1}, 1.0},
        {"sum loses the small term first", rootscan::sum_v, {1e16, 1, -1e16}, 0.0},
        {"sum of a negative zero starts from 0.0", rootscan::sum_v, {-0.0}, 0.0},
        {"sum of nothing", rootscan::sum_v, {}, 0.0},
        {"sum with a value that is not a number", rootscan::sum_v, {1, nan, 2}, nan},
        {"l1 of mixed signs", rootscan::l1_norm, {-1, 2, -3}, 6.0},
        {"l1 of nothing", rootscan::l1_norm, {}, 0.0},
        {"l2 of a 3-4 pair", rootscan::l2_norm, {3, -4}, 5.0},
        {"l2 whose square overflows", rootscan::l2_norm, {1e200, 1}, inf},
        {"l2 of nothing", rootscan::l2_norm, {}, 0.0},
        {"linf is the largest magnitude", rootscan::linf_norm, {-7, 3}, 7.0},
        {"linf of negative values", rootscan::linf_norm, {-7, -3}, 7.0},
        {"linf of a negative zero", rootscan::linf_norm, {-0.0}, 0.0},
        {"linf with not a number first", rootscan::linf_norm, {nan, 5}, nan},
        {"linf with not a number in the middle", rootscan::linf_norm, {1, nan, 5}, nan},
        {"linf with not a number last", rootscan::linf_norm, {1, 5, nan}, nan},
        {"linf of an infinity", rootscan::linf_norm, {1, -inf}, inf},
    };
    for (const ReductionCase& c : cases) {
        SCOPED_TRACE(c.name);
        const rootscan::vector_ptr v(rootscan::make_vector(c.v.data(), c.v.size()));
        EXPECT_EQ(bits_of(c.reduction(v.get())), bits_of(c.result));
        EXPECT_EQ(bits_of(values_of(v)), bits_of(c.v));
    }
}

// The maximum runs over several elements at a time: each special value is
// put at every position of vectors that fill those groups partly, exactly
// and with a remainder, so that it lands in every group and in the tail.
TEST(VectorArithmetic, LinfFindsTheLargestMagnitudeAtEveryPosition) {
    // A result of 2 for 1.0 among -2.0 shows that magnitudes are compared, and NaN must win even
    // over infinity, which an ordinary maximum by < could lose. The expected zeros are positive,
    // since a magnitude has no sign.
    const struct {
        const char* name;
        double background;
        double placed;
        double result;
    } cases[] = {
        {"a larger negative value", 0.5, -3.0, 3.0},
        {"a smaller value among larger ones", -2.0, 1.0, 2.0},
        {"not a number", 1.0, nan, nan},
        {"not a number among infinities", -inf, nan, nan},
        {"an infinity", -1e300, -inf, inf},
        {"a negative zero among negative zeros", -0.0, -0.0, 0.0},
        {"the least subnormal among zeros", -0.0, -std::numeric_limits<double>::denorm_min(),
         std::numeric_limits<double>::denorm_min()},
    };
    for (const auto& c : cases) {
        // For groups of eight these are one value, one short of a group, one group, one group and
        // one over, two groups, and two groups with a tail of seven.
        for (std::uint64_t size : {1u, 7u, 8u, 9u, 16u, 23u}) {
            for (std::uint64_t position = 0; position < size; ++position) {
                SCOPED_TRACE(std::string(c.name) + ", size " + std::to_string(size) + ", at " +
                             std::to_string(position));
                std::vector<double> values(size, c.background);
                values[position] = c.placed;
                const rootscan::vector_ptr v(rootscan::make_vector(values.data(), size));
                // With size 1 the placed value replaces the only background value, so the expected
                // result is its own magnitude: 1 and not 2 in the row of smaller values.
                const double result = size == 1 ? std::fabs(c.placed) : c.result;
                EXPECT_EQ(bits_of(rootscan::linf_norm(v.get())), bits_of(result));
            }
        }
    }
}

TEST(VectorArithmetic, DotProductAddsProductsInIndexOrder) {
    const rootscan::vector_ptr a = vector_of({1e16, 1, -1e16});
    const rootscan::vector_ptr b = vector_of({1, 1, 1});
    // As with the sum, the middle product is lost: 1e16 + 1 rounds to 1e16, and subtracting 1e16
    // leaves 0.
    EXPECT_EQ(rootscan::v_dot_v(a.get(), b.get()), 0.0);
    const rootscan::vector_ptr c = vector_of({1, 2, 3});
    const rootscan::vector_ptr d = vector_of({4, -5, 6});
    // 4 - 10 + 18 = 12.
    EXPECT_EQ(rootscan::v_dot_v(c.get(), d.get()), 12.0);
    EXPECT_EQ(bits_of(rootscan::v_dot_v(vector_of().get(), vector_of().get())), bits_of(0.0));
}

struct DistanceCase {
    const char* name;
    double (*distance)(const vector*, const vector*);
    std::vector<double> v1;
    std::vector<double> v2;
    double result;
};

TEST(VectorArithmetic, DistancesAreNormsOfTheDifference) {
    // The differences are small whole numbers, so the results are exact: {1, 2} minus {4, -2} is
    // {-3, 4}, with l1 norm 7 and l2 norm 5. There is no linf row for empty vectors because
    // linf_norm requires at least one element.
    const DistanceCase cases[] = {
        {"l1", rootscan::l1_distance, {1, 2}, {4, -2}, 7.0},
        {"l2", rootscan::l2_distance, {1, 2}, {4, -2}, 5.0},
        {"linf one way", rootscan::linf_distance, {0, 0}, {7, -3}, 7.0},
        {"linf the other way", rootscan::linf_distance, {7, -3}, {0, 0}, 7.0},
        {"l1 of nothing", rootscan::l1_distance, {}, {}, 0.0},
    };
    for (const DistanceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const rootscan::vector_ptr v1(rootscan::make_vector(c.v1.data(), c.v1.size()));
        const rootscan::vector_ptr v2(rootscan::make_vector(c.v2.data(), c.v2.size()));
        EXPECT_EQ(c.distance(v1.get(), v2.get()), c.result);
        EXPECT_EQ(bits_of(values_of(v1)), bits_of(c.v1));
        EXPECT_EQ(bits_of(values_of(v2)), bits_of(c.v2));
    }
    const rootscan::vector_ptr v1 = vector_of({1, 2});
    const rootscan::vector_ptr v2 = vector_of({4, -2});
    // A signed sum in place of a norm reveals the direction of the subtraction: v1 - v2 is {-3, 4}
    // and sums to 1, whereas v2 - v1 would give -1.
    EXPECT_EQ(rootscan::vector_distance(v1.get(), v2.get(), rootscan::sum_v), 1.0);
}

struct EqualCase {
    const char* name;
    std::vector<double> v1;
    std::vector<double> v2;
    bool equal;
};

TEST(VectorArithmetic, EqualityComparesEveryElementWithDoubleEquality) {
    // Differing sizes give false here, whereas add_v and its like treat them as a broken
    // precondition. Zeros of either sign are equal and NaN differs even from itself, so comparing
    // the records' bytes would be wrong in both cases.
    const EqualCase cases[] = {
        {"same values", {1, 2, 3}, {1, 2, 3}, true},
        {"zeros of either sign", {0.0, -0.0}, {-0.0, 0.0}, true},
        {"two empty vectors", {}, {}, true},
        {"sizes differ", {1, 2}, {1, 2, 3}, false},
        {"last element differs", {1, 2, 3}, {1, 2, 4}, false},
        {"not a number equals nothing", {nan}, {nan}, false},
        {"infinities of one sign", {inf}, {inf}, true},
    };
    for (const EqualCase& c : cases) {
        SCOPED_TRACE(c.name);
        const rootscan::vector_ptr v1(rootscan::make_vector(c.v1.data(), c.v1.size()));
        const rootscan::vector_ptr v2(rootscan::make_vector(c.v2.data(), c.v2.size()));
        EXPECT_EQ(rootscan::vector_equal(v1.get(), v2.get()), c.equal);
        // Asked both ways round, since with {1, 2} against {1, 2, 3} a comparison that followed
        // only the first vector's size would miss the extra element in one direction.
        EXPECT_EQ(rootscan::vector_equal(v2.get(), v1.get()), c.equal);
    }
}

// Equality over sizes 1 to 23 (blocks of eight and the tail after them),
// with one pair differing at each position in turn, in each of three ways:
// a different value, NaN against itself, and -0.0 against 0.0 (equal).
TEST(VectorEqual, SeesADifferenceAtEveryPositionOfEverySize) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        double in_v1, in_v2;
        bool equal;
    } differences[] = {
        {"2 against 3", 2.0, 3.0, false},
        {"NaN against NaN", nan, nan, false},
        {"-0 against 0", -0.0, 0.0, true},
    };
    for (std::size_t size = 1; size <= 23; ++size) {
        for (std::size_t position = 0; position < size; ++position) {
            for (const auto& d : differences) {
                SCOPED_TRACE(std::string(d.name) + " at " + std::to_string(position) + " of " + std::to_string(size));
                std::vector<double> values1(size);
                for (std::size_t i = 0; i < size; ++i) {
                    // The background values 0.5, 1.5, 2.5 and so on are all distinct, so comparing
                    // elements at mismatched positions would also show up, in the row where the
                    // vectors should be equal.
                    values1[i] = static_cast<double>(i) + 0.5;
                }
                std::vector<double> values2 = values1;
                // The pair is written after the copy was made, so the two vectors differ at this
                // position alone.
                values1[position] = d.in_v1;
                values2[position] = d.in_v2;
                const rootscan::vector_ptr v1(rootscan::make_vector(values1.data(), values1.size()));
                const rootscan::vector_ptr v2(rootscan::make_vector(values2.data(), values2.size()));
                EXPECT_EQ(rootscan::vector_equal(v1.get(), v2.get()), d.equal);
                EXPECT_EQ(rootscan::vector_equal(v2.get(), v1.get()), d.equal);
            }
        }
    }
}

TEST(VectorArithmeticDeathTest, SizeChecks) {
    const rootscan::vector_ptr two = vector_of({1, 2});
    const rootscan::vector_ptr three = vector_of({1, 2, 3});
    const std::string sizes = "v1->size == v2->size";
    EXPECT_DEATH((void)rootscan::add_v(two.get(), three.get()), contract_violation("add_v", sizes));
    EXPECT_DEATH((void)rootscan::minus_v(two.get(), three.get()), contract_violation("minus_v", sizes));
    EXPECT_DEATH((void)rootscan::v_dot_v(two.get(), three.get()), contract_violation("v_dot_v", sizes));
    // The message names minus_v because l2_distance takes the difference first, and the size check
    // fires there.
    EXPECT_DEATH((void)rootscan::l2_distance(three.get(), two.get()), contract_violation("minus_v", sizes));
    // The other reductions return 0 for an empty vector; the largest magnitude of no elements is
    // treated as a broken precondition instead.
    EXPECT_DEATH((void)rootscan::linf_norm(vector_of().get()), contract_violation("linf_norm", "v->size > 0"));
}

TEST(VectorArithmeticDeathTest, DistanceWithoutANorm) {
    // The same vector serves as both arguments, so the sizes agree and only the missing norm can
    // end the process.
    const rootscan::vector_ptr v = vector_of({1, 2});
    EXPECT_DEATH((void)rootscan::vector_distance(v.get(), v.get(), nullptr),
                 contract_violation("vector_distance", "norm != nullptr"));
}

}  // namespace
