/*
 * All reads and the comparison go through Bytes, which yields a pointer into the file's data or
 * null. The typed reads turn null into all ones with the valid flag cleared, while ReadBytes and
 * CompareBytes return false.
 */
#include "core/debug/interfaces/ElfMemoryReader.h"

#include "core/debug/interfaces/DebugInterface.h"
#include "core/ee/elf/ElfObject.h"

#include <cstring>

const u8* ElfMemoryReader::Bytes(u32 address, u32 size) const {
    // The sum is taken in 64 bits so it cannot wrap: 8 bytes at 0xFFFFFFFC end at 0x100000004 and
    // are refused.
    const u64 end = u64(address) + size;
    if (end > 0x100000000ull) return nullptr;
    for (u32 i = 0; i < elf_.ProgramHeaderCount(); i++) {
        const auto ph = elf_.ProgramHeader(i);
        if (!ph || ph->p_type != ElfObject::kPtLoad) continue;
        // The bound is the size in the file, so a segment's zero-filled tail such as .bss is
        // unreadable here, not zero.
        if (address < ph->p_vaddr || end > u64(ph->p_vaddr) + ph->p_filesz) continue;
        const u8* segment = elf_.SegmentBytes(*ph);
        if (segment) return segment + (address - ph->p_vaddr);
    }
    return nullptr;
}

namespace {
template <typename T> T read_value(const u8* bytes, bool* valid) {
    if (!bytes) return DebugReadFailed<T>(valid);
    T value;
    // Copied because a guest address need not be aligned for T in the host's buffer.
    std::memcpy(&value, bytes, sizeof(T));
    if (valid) *valid = true;
    return value;
}
} // namespace

u8 ElfMemoryReader::Read8(u32 address, bool* valid) {
    return read_value<u8>(Bytes(address, 1), valid);
}
u16 ElfMemoryReader::Read16(u32 address, bool* valid) {
    return read_value<u16>(Bytes(address, 2), valid);
}
u32 ElfMemoryReader::Read32(u32 address, bool* valid) {
    return read_value<u32>(Bytes(address, 4), valid);
}
u64 ElfMemoryReader::Read64(u32 address, bool* valid) {
    return read_value<u64>(Bytes(address, 8), valid);
}
u128 ElfMemoryReader::Read128(u32 address, bool* valid) {
    const u8* bytes = Bytes(address, 16);
    if (!bytes) return DebugReadFailed128(valid);
    u128 value;
    std::memcpy(&value.lo, bytes, 8);
    std::memcpy(&value.hi, bytes + 8, 8);
    if (valid) *valid = true;
    return value;
}

bool ElfMemoryReader::ReadBytes(u32 address, void* dest, u32 size) {
    const u8* bytes = Bytes(address, size);
    if (!bytes) return false;
    std::memcpy(dest, bytes, size);
    return true;
}

// False means either different bytes or a range no segment holds.
bool ElfMemoryReader::CompareBytes(u32 address, const void* src, u32 size) {
    const u8* bytes = Bytes(address, size);
    return bytes && std::memcmp(bytes, src, size) == 0;
}
