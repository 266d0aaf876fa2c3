#pragma once
// What the block's backward walk knows about each instruction: for every guest register whether its value
// before the instruction may be needed, whether this or a later instruction of the block uses it, whether
// this is its last use and whether its uses are 128-bit; the registers the instruction writes and reads;
// and the COP2 marks the passes add.

#include "common/Types.h"

// Use-flag bits, one byte per register.
inline constexpr u8 EEINST_LIVE = 0x01, EEINST_LASTUSE = 0x08, EEINST_XMM = 0x20, EEINST_USED = 0x40;

// Register classes of the read and write lists.
inline constexpr u8 kRegClassGpr = 1, kRegClassVi = 3, kRegClassFpu = 6, kRegClassVf = 8;
// HI and LO among the general registers, the accumulators and VU0's I register among theirs.
inline constexpr u8 kInstHi = 32, kInstLo = 33, kInstFpuAcc = 32, kInstVfAcc = 32, kInstVfI = 33;

// COP2 marks in the info word.
inline constexpr u16 EEINST_COP2_STATUS_FLAG_START = 0x0100, EEINST_COP2_NORMALIZE_STATUS_FLAG = 0x0200,
                     EEINST_COP2_STATUS_FLAG = 0x0400, EEINST_COP2_MAC_FLAG = 0x0800,
                     EEINST_COP2_CLIP_FLAG = 0x1000, EEINST_COP2_SYNC_VU0 = 0x2000,
                     EEINST_COP2_FINISH_VU0 = 0x4000, EEINST_COP2_FLUSH_VU0_REGISTERS = 0x8000;

struct R5900InstInfo {
    u16 info;
    u8 regs[34];
    u8 fpuregs[33];
    u8 vfregs[34];
    u8 viregs[16];
    u8 write_type[3], write_reg[3];
    u8 read_type[4], read_reg[4];

    // A list entry in the first empty place; one that does not fit is dropped.
    void AddRegUse(u8 type, u8 reg, bool is_write);
};

// Every use-flag byte live, empty lists, no marks.
void _resetInstInfo(R5900InstInfo* record);
// The 1-based position of the first of the next count records that reads or writes (type, reg); 0 for none.
int _instInfoDistanceToUse(const R5900InstInfo* records, int count, u8 type, u8 reg);

// The backward analysis of one word: prev holds the state after the instruction on entry and the state
// before it on return; cur is the instruction's own record.
void R5900AnalyseInstruction(u32 word, R5900InstInfo* prev, R5900InstInfo* cur);

// The whole block backwards: records holds count + 1 entries; records[count] is cleared, records[i] ends
// as the state before word i and records[i + 1] carries word i's own use flags and lists.
void R5900AnalyseBlock(const u32* words, u32 count, R5900InstInfo* records);

// COP2 words decoded for the passes and the compile framework.
bool Cop2IsMacroOperation(u32 word); // 0x4A000000-0x4BFFFFFF
// The VU flags a macro operation writes: bit 0 status, bit 1 MAC, bit 2 clipping.
u32 cop2_flags_written(u32 word);

namespace R5900 {
class AnalysisPass {
public:
    virtual ~AnalysisPass() = default;
    // start and end are the block's guest addresses; records[0] belongs to the word at start.
    virtual void ProcessBlock(u32 start, u32 end, R5900InstInfo* records) = 0;

protected:
    // The word at a block address; zero off memory.
    static u32 word_at(u32 address);
};

class COP2MicroFinishPass final : public AnalysisPass {
public:
    explicit COP2MicroFinishPass(bool full_sync) : full_sync_(full_sync) {}
    void ProcessBlock(u32 start, u32 end, R5900InstInfo* records) override;

private:
    bool full_sync_;
};

class COP2FlagHackPass final : public AnalysisPass {
public:
    void ProcessBlock(u32 start, u32 end, R5900InstInfo* records) override;

private:
    void mark_status();
    void mark_all();
    bool in_run_ = false;
    R5900InstInfo* status_ = nullptr;
    R5900InstInfo* mac_ = nullptr;
    R5900InstInfo* clip_ = nullptr;
    u32 read_limit_ = 0;
};
} // namespace R5900
