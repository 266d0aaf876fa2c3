// A guest memory of the tests' own: a range of bytes at a base address; every access outside it is refused,
// as the machine's views refuse pages without RAM behind them.
#pragma once

#include "common/MemoryInterface.h"

#include <cstring>
#include <vector>

namespace patch_test {

// Addresses map to bytes_ by subtracting base_, and the storage starts as zeros. Tests prepare and
// check memory through at, get and set, while the code under test goes through the overridden
// interface, so the two kinds of access stay apart.
class ArrayMemory final : public MemoryInterface {
public:
    ArrayMemory(u32 base, u32 size) : base_(base), bytes_(size, 0) {}
    // Counts writes accepted through the interface. Refused writes and set() leave it alone, so a
    // test can prepare memory without disturbing the count.
    u32 writes = 0;

    // Makes no range check, so the caller must pass an address inside the range.
    u8* at(u32 address) { return bytes_.data() + (address - base_); }
    template <typename T>
    T get(u32 address) const {
        // An address outside yields zero, not an error.
        T v{};
        if (inside(address, sizeof v)) std::memcpy(&v, bytes_.data() + (address - base_), sizeof v);
        return v;
    }
    template <typename T>
    void set(u32 address, T v) {
        if (inside(address, sizeof v)) std::memcpy(bytes_.data() + (address - base_), &v, sizeof v);
    }

    u8 Read8(u32 a, bool* v) override { return read<u8>(a, v); }
    u16 Read16(u32 a, bool* v) override { return read<u16>(a, v); }
    u32 Read32(u32 a, bool* v) override { return read<u32>(a, v); }
    u64 Read64(u32 a, bool* v) override { return read<u64>(a, v); }
    u128 Read128(u32 a, bool* v) override { return read<u128>(a, v); }
    bool ReadBytes(u32 a, void* d, u32 n) override {
        if (!inside(a, n)) return false;
        std::memcpy(d, bytes_.data() + (a - base_), n);
        return true;
    }
    bool Write8(u32 a, u8 x) override { return write(a, x); }
    bool Write16(u32 a, u16 x) override { return write(a, x); }
    bool Write32(u32 a, u32 x) override { return write(a, x); }
    bool Write64(u32 a, u64 x) override { return write(a, x); }
    bool Write128(u32 a, u128 x) override { return write(a, x); }
    bool WriteBytes(u32 a, const void* s, u32 n) override {
        if (!inside(a, n)) return false;
        std::memcpy(bytes_.data() + (a - base_), s, n);
        writes++;
        return true;
    }
    bool CompareBytes(u32 a, const void* s, u32 n) override {
        return inside(a, n) && std::memcmp(bytes_.data() + (a - base_), s, n) == 0;
    }

private:
    // The first test keeps a - base_ from wrapping, and comparing the room left with n avoids
    // overflow in a + n. With 32 MiB at base 0, eight bytes at 0x01FFFFF8 just fit, while
    // 0x02000000 leaves no room.
    bool inside(u32 a, size_t n) const { return a >= base_ && a - base_ <= bytes_.size() && bytes_.size() - (a - base_) >= n; }
    template <typename T>
    T read(u32 a, bool* valid) {
        if (valid) *valid = inside(a, sizeof(T));
        return get<T>(a);
    }
    template <typename T>
    bool write(u32 a, T x) {
        if (!inside(a, sizeof x)) return false;
        set(a, x);
        writes++;
        return true;
    }
    u32 base_;
    std::vector<u8> bytes_;
};

} // namespace patch_test
