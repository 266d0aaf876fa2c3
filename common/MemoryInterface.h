#pragma once

#include "common/Types.h"

struct u128 {
    u64 lo;
    u64 hi;
    bool operator==(const u128& other) const = default;
};

// A guest address space that the debugger, patches and symbol tools read and write without knowing
// which processor's memory map lies behind it.
class MemoryInterface {
public:
    virtual ~MemoryInterface();

    virtual u8 Read8(u32 address, bool* valid = nullptr) = 0;
    virtual u16 Read16(u32 address, bool* valid = nullptr) = 0;
    virtual u32 Read32(u32 address, bool* valid = nullptr) = 0;
    virtual u64 Read64(u32 address, bool* valid = nullptr) = 0;
    virtual u128 Read128(u32 address, bool* valid = nullptr) = 0;
    virtual bool ReadBytes(u32 address, void* dest, u32 size) = 0;

    virtual bool Write8(u32 address, u8 value) = 0;
    virtual bool Write16(u32 address, u16 value) = 0;
    virtual bool Write32(u32 address, u32 value) = 0;
    virtual bool Write64(u32 address, u64 value) = 0;
    virtual bool Write128(u32 address, u128 value) = 0;
    virtual bool WriteBytes(u32 address, const void* src, u32 size) = 0;

    virtual bool CompareBytes(u32 address, const void* src, u32 size) = 0;

    // Patches use these so that a value equal to what memory holds is never rewritten.
    bool WriteIfDifferent8(u32 address, u8 value);
    bool WriteIfDifferent16(u32 address, u16 value);
    bool WriteIfDifferent32(u32 address, u32 value);
    bool WriteIfDifferent64(u32 address, u64 value);
    bool WriteBytesIfDifferent(u32 address, const void* src, u32 size);
};
