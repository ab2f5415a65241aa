// Every vector operation on fuzzer-chosen sizes and values (infinities,
// values that are not a number, subnormals, -0.0 included), through each
// operation whose preconditions hold, with the checks that always hold.

#include <rootscan/vector.hpp>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_input.hpp"

namespace {

using rootscan::vector;

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

bool same_bits(const double* a, const double* b, std::uint64_t n) {
    return n == 0 || std::memcmp(a, b, n * sizeof(double)) == 0;
}

bool all_numbers(const vector* v) {
    for (std::uint64_t i = 0; i < v->size; ++i) {
        if (std::isnan(v->elements[i])) {
            return false;
        }
    }
    return true;
}

// Owns a result for the length of one case.
struct result {
    vector* v;
    explicit result(vector* handed_out) : v(handed_out) {}
    result(const result&) = delete;
    result& operator=(const result&) = delete;
    ~result() { rootscan::free_vector(v); }
};

// The text of v parses back, value by value, to text that prints the same.
void check_text(const vector* v) {
    std::string text = "<";
    rootscan::format_vector_into(v, text);
    std::vector<char> room(v->size * 320 + 16, '#');
    std::strcpy(room.data(), "<");
    rootscan::format_vector_into(v, room.data());
    require(text == room.data(), "both text forms give the same bytes");
    if (v->size == 0) {
        require(text == "<empty", "an empty vector reads empty");
        return;
    }
    require(text.back() == '\n', "the text ends with a line break");
    const char* cursor = text.c_str() + 1;
    for (std::uint64_t i = 0; i < v->size; ++i) {
        char* end = nullptr;
        const double parsed = std::strtod(cursor, &end);
        require(end != cursor && *end == ',', "each value is followed by a comma");
        char printed[400];
        char reprinted[400];
        std::snprintf(printed, sizeof printed, "%f", v->elements[i]);
        std::snprintf(reprinted, sizeof reprinted, "%f", parsed);
        require(std::strcmp(printed, reprinted) == 0, "a value's text parses back to the same text");
        cursor = end + 1;
    }
    require(std::strcmp(cursor, "\n") == 0, "nothing follows the last comma but the line break");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    const std::uint64_t n1 = input.take<std::uint8_t>() % 65;
    const bool same_size = input.take<std::uint8_t>() % 2 == 0;
    const std::uint64_t n2 = same_size ? n1 : input.take<std::uint8_t>() % 65;
    const double factor = input.take<double>();
    const std::uint64_t index = input.take<std::uint64_t>();
    std::vector<double> values1(n1), values2(n2);
    for (double& value : values1) {
        value = input.take<double>();
    }
    for (double& value : values2) {
        value = input.take<double>();
    }
    const result v1(rootscan::make_vector(values1.data(), n1));
    const result v2(rootscan::make_vector(values2.data(), n2));

    const result copy(rootscan::copy_vector(v1.v));
    require(copy.v->size == n1 && same_bits(copy.v->elements, values1.data(), n1), "a copy has the source's bits");
    require(rootscan::vector_equal(copy.v, v1.v) == all_numbers(v1.v),
            "a copy equals its source where all are numbers");

    const result longer(rootscan::add_element(v1.v, factor));
    require(longer.v->size == n1 + 1 && same_bits(longer.v->elements, values1.data(), n1) &&
                same_bits(longer.v->elements + n1, &factor, 1),
            "add_element appends the value");
    if (n1 > 0) {
        const result shorter(rootscan::slice_element(v1.v, index));
        const std::uint64_t dropped = index < n1 ? index : n1 - 1;
        require(shorter.v->size == n1 - 1 && same_bits(shorter.v->elements, values1.data(), dropped) &&
                    same_bits(shorter.v->elements + dropped, values1.data() + dropped + 1, n1 - 1 - dropped),
                "slice_element drops one position");
        (void)rootscan::linf_norm(v1.v);
    }

    const result scaled(rootscan::scale_v(v1.v, factor));
    require(scaled.v->size == n1, "scale_v keeps the size");
    (void)rootscan::sum_v(v1.v);
    (void)rootscan::l1_norm(v1.v);
    require(!(rootscan::l2_norm(v1.v) < 0), "l2_norm is never negative");
    if (n1 == n2) {
        const result sum(rootscan::add_v(v1.v, v2.v));
        const result difference(rootscan::minus_v(v1.v, v2.v));
        require(sum.v->size == n1 && difference.v->size == n1, "element-wise results keep the size");
        (void)rootscan::v_dot_v(v1.v, v2.v);
        (void)rootscan::l1_distance(v1.v, v2.v);
        (void)rootscan::l2_distance(v1.v, v2.v);
        if (n1 > 0) {
            const double d12 = rootscan::linf_distance(v1.v, v2.v);
            const double d21 = rootscan::linf_distance(v2.v, v1.v);
            require(same_bits(&d12, &d21, 1) || (std::isnan(d12) && std::isnan(d21)), "linf_distance is symmetric");
        }
    }
    require(rootscan::vector_equal(v1.v, v2.v) == rootscan::vector_equal(v2.v, v1.v), "equality is symmetric");
    check_text(v1.v);

    require(same_bits(v1.v->elements, values1.data(), n1) && same_bits(v2.v->elements, values2.data(), n2),
            "inputs are unchanged");
    return 0;
}
