#pragma once

// Reads a fuzzer's bytes as the values a target needs, in order; past the
// end every read gives zero bits, so each input makes a whole case.

#include <cstddef>
#include <cstdint>
#include <cstring>

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    template <class T>
    T take() {
        unsigned char bytes[sizeof(T)] = {};
        const std::size_t count = size_ - used_ < sizeof(T) ? size_ - used_ : sizeof(T);
        if (count != 0) {
            std::memcpy(bytes, data_ + used_, count);
        }
        used_ += count;
        T value;
        std::memcpy(&value, bytes, sizeof(T));
        return value;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t used_ = 0;
};
