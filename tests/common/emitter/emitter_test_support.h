#pragma once

#include "common/Types.h"

#include <cstddef>
#include <string>
#include <vector>

// Memory mapped at a fixed host address for the life of the object (read, write and execute), so that
// generated code and its data lie where the cases need them: within RIP reach, or only through RBX.
class FixedMapping {
public:
    FixedMapping(u64 address, size_t size);
    ~FixedMapping();
    FixedMapping(const FixedMapping&) = delete;
    FixedMapping& operator=(const FixedMapping&) = delete;

    bool ok() const { return m_ok; }
    u8* data() const { return reinterpret_cast<u8*>(m_address); }

private:
    u64 m_address;
    size_t m_size;
    bool m_ok = false;
};

// Far apart on purpose: code, data within its RIP reach, data only RBX reaches, and a low absolute page.
// The high ones lie above the sanitizer's shadow memory.
inline constexpr u64 kCodeAddress = 0x200000000000ull;
inline constexpr u64 kNearAddress = kCodeAddress + 0x10000;
inline constexpr u64 kFarAddress = 0x300000000000ull;
inline constexpr u64 kLowAddress = 0x30000000ull;

// Hex text of bytes: "48 89 c8".
std::string HexBytes(const u8* data, size_t size);

// What llvm-mc makes of the bytes, in Intel syntax, instructions joined by "; "; empty when the tool is
// missing (then *found is false).
std::string Disassemble(const std::vector<u8>& bytes, bool* found);
