#pragma once
// Most-significant-bit-first reader of a CHD bit stream; reads past the end give zero bits and mark
// the stream as overrun.
#include <cstdint>

namespace qor_chd {

class BitReader {
public:
    BitReader(const uint8_t* data, uint32_t length) : data_(data), length_(length) {}

    uint32_t peek(int count) {
        if (count == 0) return 0;
        if (count > bits_) {
            while (bits_ <= 24) {
                if (offset_ < length_) buffer_ |= uint32_t(data_[offset_]) << (24 - bits_);
                offset_++;
                bits_ += 8;
            }
        }
        return buffer_ >> (32 - count);
    }
    void remove(int count) {
        buffer_ <<= count;
        bits_ -= count;
    }
    // Up to 32 bits, taken in two steps when more than 24 are asked for.
    uint32_t read(int count) {
        if (count > 24) {
            const uint32_t high = read(count - 16);
            return (high << 16) | read(16);
        }
        const uint32_t value = peek(count);
        remove(count);
        return value;
    }
    bool overflow() const { return uint64_t(offset_) - uint64_t(bits_ / 8) > length_; }
    // Byte offset of the first byte not wholly consumed.
    uint32_t read_offset() const {
        uint64_t result = offset_;
        int bits = bits_;
        while (bits >= 8) {
            result--;
            bits -= 8;
        }
        return uint32_t(result);
    }

private:
    uint32_t buffer_ = 0;
    int bits_ = 0;
    const uint8_t* data_;
    uint64_t offset_ = 0;
    uint32_t length_;
};

} // namespace qor_chd
