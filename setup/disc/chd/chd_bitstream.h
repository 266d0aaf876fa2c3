#pragma once
// Most-significant-bit-first reader of a CHD bit stream; reads past the end give zero bits and mark
// the stream as overrun.
#include <cstdint>
#include <cstring>

namespace qor_chd {

class BitReader {
public:
    BitReader(const uint8_t* data, uint32_t length) : data_(data), length_(length) {}

    // Tops the buffer up to at least 57 bits: eight bytes at a time away from the end.
    void fill() {
        if (bits_ >= 57) return;
        if (offset_ + 8 <= length_) {
            uint64_t word;
            std::memcpy(&word, data_ + offset_, 8);
            // Bits past the bytes counted in are the stream's own next bits, so a later load ORs
            // the same values over them.
            buffer_ |= __builtin_bswap64(word) >> bits_;
            const int bytes = (63 - bits_) >> 3;
            offset_ += uint32_t(bytes);
            bits_ += bytes * 8;
            return;
        }
        while (bits_ <= 56) {
            if (offset_ < length_) buffer_ |= uint64_t(data_[offset_]) << (56 - bits_);
            offset_++;
            bits_ += 8;
        }
    }
    // The next `count` bits, when `fill` left at least that many.
    uint32_t top(int count) const { return count == 0 ? 0 : uint32_t(buffer_ >> (64 - count)); }
    uint32_t peek(int count) {
        if (count > bits_) fill();
        return top(count);
    }
    void remove(int count) {
        buffer_ <<= count;
        bits_ -= count;
    }
    // Up to 32 bits.
    uint32_t read(int count) {
        const uint32_t value = peek(count);
        remove(count);
        return value;
    }
    bool overflow() const { return offset_ * 8 - uint64_t(bits_) > uint64_t(length_) * 8; }
    // Byte offset of the first byte not wholly consumed.
    uint32_t read_offset() const { return uint32_t(offset_ - uint64_t(bits_ / 8)); }

private:
    uint64_t buffer_ = 0;
    int bits_ = 0;
    const uint8_t* data_;
    uint64_t offset_ = 0;
    uint32_t length_;
};

} // namespace qor_chd
