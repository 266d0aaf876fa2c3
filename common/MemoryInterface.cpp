#include "common/MemoryInterface.h"

MemoryInterface::~MemoryInterface() = default;

bool MemoryInterface::WriteIfDifferent8(u32 address, u8 value) {
    bool valid = false;
    const u8 current = Read8(address, &valid);
    if (valid && current != value) return Write8(address, value);
    return valid;
}

bool MemoryInterface::WriteIfDifferent16(u32 address, u16 value) {
    bool valid = false;
    const u16 current = Read16(address, &valid);
    if (valid && current != value) return Write16(address, value);
    return valid;
}

bool MemoryInterface::WriteIfDifferent32(u32 address, u32 value) {
    bool valid = false;
    const u32 current = Read32(address, &valid);
    if (valid && current != value) return Write32(address, value);
    return valid;
}

bool MemoryInterface::WriteIfDifferent64(u32 address, u64 value) {
    bool valid = false;
    const u64 current = Read64(address, &valid);
    if (valid && current != value) return Write64(address, value);
    return valid;
}

bool MemoryInterface::WriteBytesIfDifferent(u32 address, const void* src, u32 size) {
    if (CompareBytes(address, src, size)) return true;
    return WriteBytes(address, src, size);
}
