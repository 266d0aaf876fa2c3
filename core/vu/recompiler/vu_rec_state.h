#pragma once
// The VU recompiler's records: one VuRecState per unit with its program cache, the analysis of the
// block being compiled, and the pipeline state that blocks are compiled and found again for.
//
// Program counters inside the compiler are 32-bit word indices: an even index holds the lower
// instruction of a pair, the following odd index its upper one; every move masks with microWordMask.

#include <cstddef>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "common/Types.h"

#include "core/vu/recompiler/vu_rec_allocator.h"
#include "core/vu/vu_state.h"

namespace qor::vu::rec {

inline constexpr u32 kMaxMicroPairs = 2048;  // 16 KiB of micro memory
inline constexpr u32 kMaxMicroWords = kMaxMicroPairs * 2;

// Bits of exactMatch: the code after the boundary reads that flag.
inline constexpr u8 kExactStatus = 1, kExactMac = 2, kExactClip = 4, kExactPassMarker = 8;
// Bit of the unit's run flags: the run stopped on an enabled T-bit and owes the interrupt.
inline constexpr u32 kRunStopInterrupt = 4;

// The quick-key bits the status-flag option ignores: bit 2 of exactMatch and the status slot bits.
inline constexpr u64 kStatusHackKeyMask = 0x0C04;

// The state of the VU pipeline at a block boundary; blocks are compiled per (start pair, state).
struct PipelineState {
    u8 exactMatch;
    u8 flagSlots;  // bits 2-3 status instance, 4-5 MAC, 6-7 clip
    u8 q;
    u8 p;
    u8 xgkick;
    u8 viBackupReg;
    u8 blockKind;  // 0 normal, 1 E-bit pair from a delay slot, 2 branch from a delay slot
    u8 r;
    u32 xgkickCycles;
    u8 reserved;
    u8 vi15Valid;
    u16 vi15;
    u8 vi[16];
    u16 vf[32];  // four 4-bit countdowns: x bits 0-3, y 4-7, z 8-11, w 12-15

    // The first eight fields as one little-endian word.
    u64 quickKey() const {
        u64 key;
        std::memcpy(&key, this, sizeof key);
        return key;
    }
};
static_assert(sizeof(PipelineState) == 96);
static_assert(offsetof(PipelineState, xgkickCycles) == 8);
static_assert(offsetof(PipelineState, vi) == 16);
static_assert(offsetof(PipelineState, vf) == 32);

// What the upper and lower analysis of one pair note before the per-pair merge.
struct CycleScratch {
    u16 vf[2];
    u8 vfReg[2];
    u8 vi;
    u8 viReg;
    u8 q, p, r, xgkick;
};

struct CachedProgram;
struct BlockRecord;

struct JumpTableEntry {
    CachedProgram* program;
    u8* entry;
};

struct BlockRecord {
    PipelineState pState;
    PipelineState endState;
    u8* entry;
    JumpTableEntry* jumpTable;  // kMaxMicroPairs entries, made on the first JR/JALR end
};

struct alignas(32) BlockLink {
    BlockRecord block;
    BlockLink* next;
};

struct QuickLookupEntry {
    BlockRecord* block;
    u64 key;
};

// Every compiled block that starts at one pair of one program.
class BlockList {
public:
    BlockList() = default;
    ~BlockList();
    BlockList(const BlockList&) = delete;
    BlockList& operator=(const BlockList&) = delete;

    // The block that may be entered with `state`, or null.
    BlockRecord* search(const PipelineState& state, bool statusFlagHack);
    // The stored copy of `record`: the block found for its state, or a new one.
    BlockRecord* add(const BlockRecord& record, bool statusFlagHack);

    BlockLink* quickHead = nullptr;
    BlockLink* quickTail = nullptr;
    BlockLink* fullHead = nullptr;
    BlockLink* fullTail = nullptr;
    std::vector<QuickLookupEntry> lookup;
    s32 quickCount = 0;
    s32 fullCount = 0;
};

struct ProgramRange {
    s32 start;  // byte addresses
    s32 end;
};

struct CachedProgram {
    u32 words[kMaxMicroWords];  // the micro code compiled from; meaningful only inside the ranges
    std::unique_ptr<BlockList> blockLists[kMaxMicroPairs];
    std::unique_ptr<std::deque<ProgramRange>> ranges;  // the front range grows with the current compile
    u32 startPC;
    s32 index;
};

struct ProgramQuickRef {
    BlockList* blocks;
    CachedProgram* program;
};

struct FlagSlotInfo {
    u8 update;
    u8 updateNonSticky;
    u8 writeSlot;
    u8 lastWriteSlot;
    u8 readSlot;
};

struct VfOperand {
    u8 reg;  // 0-31; 32 ACC, 33 the I register
    u8 x, y, z, w;
};

struct ViOperand {
    u8 reg;
    u8 used;
};

struct UpperOpInfo {
    bool eBit, iBit, mBit, tBit, dBit;
    VfOperand vfWrite;
    VfOperand vfRead[2];
};

// branchKind: 0 none, 1 B, 2 BAL, 3-8 IBEQ IBGEZ IBGTZ IBLEZ IBLTZ IBNE, 9 JR, 10 JALR.
struct LowerOpInfo {
    VfOperand vfWrite;
    VfOperand vfRead[2];
    ViOperand viWrite;
    ViOperand viRead[2];
    u32 branchKind;
    u32 kickCycles;
    bool hasBranchInSlot, isSlotBranch, isNop, isFsset, noWriteVf, backupVi, viReadIsFromMem,
        viReadItFromMem, readsFlags, writesMemory, isKick;
};

struct InstructionInfo {
    u8 stall;
    bool badOpcode;
    bool endsBlock;
    bool inDelaySlot;
    bool lowerFirst;
    bool backupVf;
    bool doKick;
    u32 kickPc;
    bool transferDivFlag;
    u8 divFlagLands;  // with transferDivFlag: cycles after the pair's issue that the divide's result lands
    s32 qReadSlot, qWriteSlot;
    s32 pReadSlot, pWriteSlot;
    FlagSlotInfo sFlag, mFlag, cFlag;
    UpperOpInfo upper;
    LowerOpInfo lower;
};

// For each flag instance the block cycle its value becomes visible at (-1: not written in this block).
struct FlagTimeline {
    s32 status[4];
    s32 mac[4];
    s32 clip[4];
    s32 cycles;
};

struct CompileContext {
    BlockRecord block;
    BlockRecord* currentBlock;
    CycleScratch scratch;
    InstructionInfo info[kMaxMicroPairs];
    u8 branchKind;
    u32 cycles;
    u32 count;
    u32 curPC;
    u32 startPC;
    u32 statusFlagHack;
    u32 depth;  // compiles nested inside this one's block ends
};

struct ProgramManager {
    ProgramManager() = default;
    ~ProgramManager();  // the cached programs of the lists
    ProgramManager(const ProgramManager&) = delete;
    ProgramManager& operator=(const ProgramManager&) = delete;

    CompileContext ctx;
    std::unique_ptr<std::deque<CachedProgram*>> programLists[kMaxMicroPairs];
    ProgramQuickRef quickRefs[kMaxMicroPairs];
    CachedProgram* current;
    s32 total;
    s32 cleared;
    u8* codeWrite;
    u8* codeStart;
    u8* codeEnd;
    u8* areaEnd;    // the last byte a block may be written to, plus one
    bool roomExit;  // the run left at a block it had no room to compile
    PipelineState lastState;
};

struct VuRecState {
    alignas(16) u32 statusFlags[4];
    u32 macFlags[4];
    u32 clipFlags[4];
    alignas(16) u8 xmmBackup[16][16];
    u32 vuIndex;
    u32 isCop2;
    u32 dataMemBytes;
    u32 microMemBytes;
    u32 microMemWords;
    u32 microWordMask;
    u32 cacheBytes;
    ProgramManager prog;
    std::unique_ptr<VuRegAllocator> regAlloc;
    u8* dispatchArea;
    u8* startFunc;
    u8* exitFunc;
    u8* startFuncXG;
    u8* exitFuncXG;
    u8* compareState;
    u8* waitVu1Thread;
    u8* copyPipelineState;
    u8* roomExitFunc;
    u8* resumeXG;
    u32 currentWord;
    u32 divFlag;
    u32 heldDivFlag;  // divFlag kept across the lower instruction of a swapped pair
    u32 viBackup;
    u32 viKick;
    u32 branchResult;
    u32 firstBranchTarget;
    u32 slotBranchTarget;
    u32 chainedBranchTarget;
    u32 pSlot, qSlot;
    u32 totalCycles;
    s32 cyclesLeft;
    VuState* unit;  // the unit's architectural state, which generated code addresses directly
    alignas(16) u32 efuOperand[4];  // the operand register handed to the EFU's host call
    const u32* vifTop;              // TOP and ITOP of the unit's VIF, read by XTOP and XITOP
    const u32* vifItop;
    // The owner's wait for a VU1 thread (Microsoft ABI, no arguments), behind waitVu1Thread; none in the
    // VU1 library, which has no such thread.
    const void* vu1ThreadWait = nullptr;
};

// The pair after the last pair of micro memory is pair 0.
inline constexpr u32 next_word(const VuRecState& s, u32 word, u32 step = 1) {
    return (word + step) & s.microWordMask;
}
inline constexpr u32 pair_of(const VuRecState& s, u32 word) { return (word & s.microWordMask) / 2; }

}  // namespace qor::vu::rec
