#pragma once
// The GS colour lookup table: when a TEX0 write loads it, how it is laid out by CSM, CPSM and CSA,
// and its 32-bit colour table for the indexed texture formats.

#include "GS/GSLocalMemory/GSAlignedBuffer.h"
#include "common/Types.h"

#include <memory>

class GSLocalMemory;

class GSClut {
public:
    explicit GSClut(GSLocalMemory* mem);
    ~GSClut();
    GSClut(const GSClut&) = delete;
    GSClut& operator=(const GSClut&) = delete;

    void Reset();
    bool CanLoad(u64 tex0, bool update);
    bool WriteTest(u64 tex0, u64 texclut);
    void Write(u64 tex0, u64 texclut);
    void Read32(u64 tex0, u64 texa);
    void GetAlphaMinMax32(int& amin, int& amax);
    bool InvalidateRange(u32 start_block, u32 end_block, bool is_draw);

    u8 GetWriteState() const { return m_write_state; }
    void ClearDrawDirty() {
        if (m_write_state & 2) m_write_state = 1;
    }
    void SetNextTEX0(u64 tex0) { m_next_tex0 = tex0; }
    u32 GetCLUTCBP() const { return static_cast<u32>(m_write_tex0 >> 37) & 0x3FFF; }
    u32 GetCLUTCPSM() const { return static_cast<u32>(m_write_tex0 >> 51) & 0xF; }

    const u16* Buffer() const { return m_buffer; }
    const u32* Table32() const { return m_table32; }
    const u64* Pairs() const { return m_pairs; }

private:
    void Load(u64 tex0, u64 texclut);
    void ExpandPairs();

    GSLocalMemory* m_mem;
    u32 m_cbp[2] = {};
    GSAlignedBytes m_storage;
    u16* m_buffer = nullptr; // 1024 entries
    u32* m_table32 = nullptr; // 512 slots
    u64* m_pairs = nullptr;  // 512 slots
    u64 m_write_tex0 = 0, m_write_texclut = 0;
    u8 m_write_state = 1;
    u64 m_next_tex0 = 0;
    u64 m_read_tex0 = 0, m_read_texa = 0;
    u8 m_read_dirty = 1, m_alpha_stale = 0;
    int m_alpha_min = 0, m_alpha_max = 0;
};
