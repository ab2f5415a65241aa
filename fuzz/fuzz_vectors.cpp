// Every vector operation on fuzzer-chosen sizes and values (infinities,
// values that are not a number, subnormals, -0.0 and the largest doubles
// included), each checked against what must hold: element-wise results and
// reductions against an index-order loop written here, bit for bit; each
// distance against the norm of that loop's difference; L-infinity against
// every magnitude; the text against printf's "%f," and its stated length.

#include <rootscan/vector.hpp>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.hpp"

namespace {

using fuzz::require;
using fuzz::same_value;
using rootscan::vector;

// Compares representations, not values, so 0.0 differs from -0.0 and a NaN matches only a NaN with
// the same bits. The n == 0 test comes first because data() of an empty std::vector may be null,
// and memcmp must not be given a null pointer even for zero bytes.
bool same_bits(const double* a, const double* b, std::uint64_t n) {
    return n == 0 || std::memcmp(a, b, n * sizeof(double)) == 0;
}

// The size is compared first so that the loop indexes both arrays within bounds.
bool same_values(const vector* v, const std::vector<double>& expected) {
    if (v->size != expected.size()) {
        return false;
    }
    for (std::uint64_t i = 0; i < v->size; ++i) {
        if (!same_value(v->elements[i], expected[i])) {
            return false;
        }
    }
    return true;
}

// The strict reduction: term(i) + total for i from 0 upward.
template <class Term>
double index_order_sum(std::uint64_t n, Term term) {
    // Starting from 0.0 fixes two edge cases: an empty sum is 0.0, and a sum of nothing but -0.0
    // terms is 0.0 as well, since 0.0 + -0.0 rounds to 0.0.
    double total = 0.0;
    for (std::uint64_t i = 0; i < n; ++i) {
        total = term(i) + total;
    }
    return total;
}

template <class ValueAt>
std::vector<double> elementwise(std::uint64_t n, ValueAt value_at) {
    std::vector<double> values(n);
    for (std::uint64_t i = 0; i < n; ++i) {
        values[i] = value_at(i);
    }
    return values;
}

// At least every magnitude and equal to one of them; not a number when an
// element is not one.
void check_linf(const vector* v) {
    const double largest = rootscan::linf_norm(v);
    bool any_nan = false;
    bool reached = false;
    for (std::uint64_t i = 0; i < v->size; ++i) {
        const double magnitude = std::fabs(v->elements[i]);
        any_nan |= std::isnan(magnitude);
        // If largest is NaN the comparison is false and every element passes here; the any_nan
        // check after the loop is what catches a NaN result that no element explains.
        require(std::isnan(magnitude) || !(magnitude > largest), "linf_norm is at least every magnitude");
        // Has to hold for a NaN result too, so it relies on same_value matching a NaN magnitude
        // with a NaN norm.
        reached |= same_value(magnitude, largest);
    }
    require(any_nan == std::isnan(largest), "linf_norm is not a number exactly when an element is not one");
    require(reached, "linf_norm is the magnitude of some element");
}

// Both text forms give "%f," for each value in the C locale (the fuzzer
// sets none), then "\n", or "empty"; and as many bytes as stated.
void check_text(const vector* v) {
    // Both forms append, so each starts from a text of its own, "<", which must survive in front
    // of the result.
    std::string expected = "<";
    if (v->size == 0) {
        expected += "empty";
    } else {
        // Large enough for the longest piece: sign, 309 digits, point, six decimals and comma make
        // 318 characters, plus the NUL. Nothing is truncated, so length never exceeds what piece
        // holds.
        char piece[400];
        for (std::uint64_t i = 0; i < v->size; ++i) {
            const int length = std::snprintf(piece, sizeof piece, "%f,", v->elements[i]);
            expected.append(piece, static_cast<std::size_t>(length));
        }
        expected += '\n';
    }
    std::string text = "<";
    rootscan::format_vector_into(v, text);
    require(text == expected, "the string form is printf's text");
    // The leading "<" was there before the append, so it is not counted.
    require(rootscan::vector_text_length(v) == expected.size() - 1, "vector_text_length is the appended length");

    // The room the header states, and a guard byte past it that must stay.
    const std::uint64_t room_size = 1 + v->size * rootscan::vector_value_text_bound + 5 + 1;
    // For two values room_size is 1 + 2 * 318 + 5 + 1 = 643, so the buffer has 644 chars and the
    // guard is the one at index 643.
    std::vector<char> room(room_size + 1, '#');
    room[0] = '<';
    // The char* form finds where to append by this NUL; the rest of the room is filled with '#',
    // so no other terminator exists yet.
    room[1] = '\0';
    rootscan::format_vector_into(v, room.data());
    require(expected == room.data(), "the char* form is printf's text");
    require(room.back() == '#', "the char* form stays in the stated room");
}

}  // namespace

// Sizes, factor, index and then the elements are drawn in a fixed order. Reordering or adding a
// draw changes what every saved input decodes to.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::uint64_t n1 = input.ConsumeIntegralInRange<std::uint64_t>(0, 64);
    // Equal sizes are forced on one outcome of the bool; independent draws from 65 sizes would
    // seldom match, and the two-vector checks below run only when they do.
    const std::uint64_t n2 = input.ConsumeBool() ? n1 : input.ConsumeIntegralInRange<std::uint64_t>(0, 64);
    const double factor = fuzz::draw_double(input);
    // Left unreduced, so positions far past the end reach slice_element as well.
    const auto index = input.ConsumeIntegral<std::uint64_t>();
    std::vector<double> values1(n1);
    std::vector<double> values2(n2);
    for (double& value : values1) {
        value = fuzz::draw_double(input);
    }
    for (double& value : values2) {
        value = fuzz::draw_double(input);
    }
    // These pointers stay valid because values1 and values2 are not resized after this point.
    const double* x = values1.data();
    const double* y = values2.data();
    const rootscan::vector_ptr v1(rootscan::make_vector(x, n1));
    const rootscan::vector_ptr v2(rootscan::make_vector(y, n2));

    const rootscan::vector_ptr copy(rootscan::copy_vector(v1.get()));
    require(copy.get()->size == n1 && same_bits(copy.get()->elements, x, n1), "a copy has the source's bits");

    const rootscan::vector_ptr longer(rootscan::add_element(v1.get(), factor));
    require(longer.get()->size == n1 + 1 && same_bits(longer.get()->elements, x, n1) &&
                same_bits(longer.get()->elements + n1, &factor, 1),
            "add_element appends the value");
    if (n1 > 0) {
        const rootscan::vector_ptr shorter(rootscan::slice_element(v1.get(), index));
        // Mirrors the rule for an index past the end: with n1 = 4, index 1 drops position 1 and
        // leaves two values to compare after it, while index 9 drops position 3 and leaves none.
        const std::uint64_t dropped = index < n1 ? index : n1 - 1;
        require(shorter.get()->size == n1 - 1 && same_bits(shorter.get()->elements, x, dropped) &&
                    same_bits(shorter.get()->elements + dropped, x + dropped + 1, n1 - 1 - dropped),
                "slice_element drops one position");
        check_linf(v1.get());
    }

    const rootscan::vector_ptr scaled(rootscan::scale_v(v1.get(), factor));
    require(same_values(scaled.get(), elementwise(n1, [=](std::uint64_t i) { return x[i] * factor; })),
            "scale_v multiplies each element");
    require(same_value(rootscan::sum_v(v1.get()), index_order_sum(n1, [=](std::uint64_t i) { return x[i]; })),
            "sum_v adds in index order");
    require(
        same_value(rootscan::l1_norm(v1.get()), index_order_sum(n1, [=](std::uint64_t i) { return std::fabs(x[i]); })),
        "l1_norm adds magnitudes in index order");
    // The squares are not rescaled here either, so an element of 1e200 gives infinity on both
    // sides.
    require(same_value(rootscan::l2_norm(v1.get()),
                       std::sqrt(index_order_sum(n1, [=](std::uint64_t i) { return x[i] * x[i]; }))),
            "l2_norm adds squares in index order");

    if (n1 == n2) {
        const rootscan::vector_ptr sum(rootscan::add_v(v1.get(), v2.get()));
        require(same_values(sum.get(), elementwise(n1, [=](std::uint64_t i) { return y[i] + x[i]; })),
                "add_v adds element by element");
        const rootscan::vector_ptr difference(rootscan::minus_v(v1.get(), v2.get()));
        const std::vector<double> expected_difference = elementwise(n1, [=](std::uint64_t i) { return x[i] - y[i]; });
        require(same_values(difference.get(), expected_difference), "minus_v subtracts the second from the first");
        require(same_value(rootscan::v_dot_v(v1.get(), v2.get()),
                           index_order_sum(n1, [=](std::uint64_t i) { return y[i] * x[i]; })),
                "v_dot_v adds products in index order");

        // Each distance is its norm of the difference formed here.
        const rootscan::vector_ptr reference(rootscan::make_vector(expected_difference.data(), n1));
        require(same_value(rootscan::l1_distance(v1.get(), v2.get()), rootscan::l1_norm(reference.get())),
                "l1_distance is l1_norm of the difference");
        require(same_value(rootscan::l2_distance(v1.get(), v2.get()), rootscan::l2_norm(reference.get())),
                "l2_distance is l2_norm of the difference");
        // sum_v serves as the norm because it keeps signs: a difference taken the wrong way round
        // would negate it, yet leave the l1, l2 and L-infinity results the same.
        require(same_value(rootscan::vector_distance(v1.get(), v2.get(), rootscan::sum_v),
                           rootscan::sum_v(reference.get())),
                "vector_distance applies its norm to the difference");
        if (n1 > 0) {
            require(same_value(rootscan::linf_distance(v1.get(), v2.get()), rootscan::linf_norm(reference.get())),
                    "linf_distance is linf_norm of the difference");
        }
    }

    // Unequal sizes keep the loop from starting, so y is not read past its end. Comparing with ==
    // rather than by bits makes 0.0 equal -0.0, and a NaN unequal even to itself.
    bool equal = n1 == n2;
    for (std::uint64_t i = 0; equal && i < n1; ++i) {
        equal = x[i] == y[i];
    }
    require(rootscan::vector_equal(v1.get(), v2.get()) == equal, "vector_equal compares every pair with ==");
    check_text(v1.get());

    // Kept last so that it covers every operation above.
    require(same_bits(v1.get()->elements, x, n1) && same_bits(v2.get()->elements, y, n2), "inputs are unchanged");
    return 0;
}
