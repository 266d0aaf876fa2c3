#pragma once
// Guest memory as an ELF file's loadable segments give it, before the program is in memory: the symbol
// importer and the function scanner read code through it. Read-only; it owns nothing.

#include "common/MemoryInterface.h"

class ElfObject;

class ElfMemoryReader final : public MemoryInterface {
public:
    explicit ElfMemoryReader(const ElfObject& elf) : elf_(elf) {}

    u8 Read8(u32 address, bool* valid = nullptr) override;
    u16 Read16(u32 address, bool* valid = nullptr) override;
    u32 Read32(u32 address, bool* valid = nullptr) override;
    u64 Read64(u32 address, bool* valid = nullptr) override;
    u128 Read128(u32 address, bool* valid = nullptr) override;
    bool ReadBytes(u32 address, void* dest, u32 size) override;

    bool Write8(u32, u8) override { return false; }
    bool Write16(u32, u16) override { return false; }
    bool Write32(u32, u32) override { return false; }
    bool Write64(u32, u64) override { return false; }
    bool Write128(u32, u128) override { return false; }
    bool WriteBytes(u32, const void*, u32) override { return false; }

    bool CompareBytes(u32 address, const void* src, u32 size) override;

private:
    // The file bytes behind [address, address + size) when one PT_LOAD segment holds the whole range.
    const u8* Bytes(u32 address, u32 size) const;

    const ElfObject& elf_;
};
