#pragma once
// What the instruction compilers of the EE recompiler share: the state of the block being compiled, the
// operands of guest state in generated code, and the block-end emitters.

#include "common/emitter/Emitter.h"
#include "core/ee/state/R5900.h"
#include "core/x86/recompiler/RegCache.h"

#include <functional>
#include <optional>
#include <vector>

struct R5900InstInfo;

namespace eerec {

// The generated entry points, written at the start of the code area at every reset.
struct Dispatchers {
    u8* event_test = nullptr;
    u8* pc = nullptr;
    u8* compile = nullptr;
    u8* entry = nullptr;
    u8* discard = nullptr;
    u8* page_reset = nullptr;
    u8* unmapped = nullptr;
    u8* step_exit = nullptr;
};
extern Dispatchers dispatchers;

inline constexpr u32 kNoAddress = 0xFFFFFFFF;

// A jump out of the block after an instruction changed the PC: the place of its displacement and the
// cycles the block has charged up to there.
struct ExitStub {
    u8* jump;
    u32 cycles;
};

// A path the block's straight line does not take (an access's handler call), emitted after the block's end
// under the compile state of the instruction it belongs to.
struct ColdPath {
    std::function<void()> emit;
    u32 code, code_pc, block_cycles;
    bool delay_slot;
};

// A guest register a block that loops to itself keeps in a host register from one pass to the next: loaded
// at the block's entry, in `host` at the loop head, and put back there before the jump to it.
struct LoopRegister {
    u32 reg;  // x86 cache: a general register; XMM cache: its numbering (HI, LO, FPU registers)
    int host;
    bool xmm;
};

struct CompileState {
    u32 pc = 0;              // the next instruction to compile
    u32 start_pc = 0;
    u32 block_end_pc = kNoAddress;
    u32 block_branch_target = kNoAddress;
    u32 block_cycles = 0;
    bool idle_loop = false;  // the block loops to itself and only polls memory or coprocessor registers
    int branch_kind = 0;     // 0 the block goes on, 1 ended by a branch, 2 needs an event test
    bool delay_slot = false;
    u32 code = 0;            // the word being compiled
    u32 code_pc = 0;         // its address
    std::vector<ExitStub> exits;
    std::vector<ColdPath> cold;
    u32 cold_bytes = 0; // the most the cold paths take, with the exit stubs they add
    // The block's analysis: records[i + 1] belongs to the word at start_pc + 4 * i.
    const R5900InstInfo* inst_info = nullptr;
    u32 inst_count = 0;
    // The registers known before the current word's flush: compilers that run on guest state in memory
    // decide on them at compile time.
    ConstSnapshot known;
    // A block ending in a branch to its own start: its registers at the loop head, which its last branch
    // reaches with the caches written back but held.
    bool loop_mode = false;
    u8* loop_head = nullptr;
    int fastmem_reg = -1; // the host register holding the fastmem area's base in such a block
    std::vector<LoopRegister> loop_regs;
    const u8* block_code = nullptr; // the block's first host byte
    // FPU registers whose exponent is known to be 1 to 254 here: the straight line tested them, and every
    // handler's path before tests them again or leaves the block.
    u32 fpr_ordinary = 0;
};
extern CompileState g;

// FPU register `to` takes what is known of `from` (a word that keeps the exponent).
inline void fpr_fact_copied(u32 to, u32 from) {
    g.fpr_ordinary = (g.fpr_ordinary & ~(1u << to)) | (g.fpr_ordinary >> from & 1) << to;
}

// Operand fields of the word being compiled.
inline u32 rs() { return (g.code >> 21) & 0x1F; }
inline u32 rt() { return (g.code >> 16) & 0x1F; }
inline u32 rd() { return (g.code >> 11) & 0x1F; }
inline u32 sa() { return (g.code >> 6) & 0x1F; }
inline s32 imm() { return static_cast<s16>(g.code & 0xFFFF); }
inline u32 immu() { return g.code & 0xFFFF; }

// Guest state as memory operands of generated code.
IndirectOperand gpr_op(u32 r, s32 width = 8, u32 byte_offset = 0);
IndirectOperand state_op(const void* field, s32 width);
// Entry [index] of a table of 8-byte entries in the program's data, reached from the base register.
IndirectOperand table_entry(const void* table, EmitterRegister index, s32 scale);

// JR, JALR, J, JAL and the conditional branches of the main and REGIMM groups (the words with a delay
// slot that no coprocessor decides).
bool is_branch_word(u32 w);
// The same and the coprocessor branches BC0x, BC1x, BC2x.
inline bool is_control_word(u32 w) {
    const u32 op = w >> 26;
    return is_branch_word(w) || (op >= 16 && op <= 18 && ((w >> 21) & 0x1F) == 8);
}

// The word `ahead` words after the current one when the block goes on to it straight (no branch or delay
// slot before, no debugger check at it) and compiles it even if the current word emits up to `reserve`
// more bytes with its cold paths; else nothing.
std::optional<u32> word_compiled_next(u32 ahead, size_t reserve);

// The word at pc, compiled natively or as a call of its interpreter handler.
void recompile_next_instruction(bool delay_slot);
// The delay slot after the branch being compiled; the compile PC is left on the slot's address.
void compile_delay_slot();
// Keeps emit() for after the block's end, with the current word's compile state; it emits at most `moves`
// stores and loads of guest registers besides a handler call.
void add_cold_path(std::function<void()> emit, u32 moves);
// A call of the current word's interpreter handler with the PC it expects, leaving the block when the
// handler moved the PC (an exception, a system call, a cancelled access).
void emit_interpreter_call();
// The block's scaled cycles; the remainder stays counted.
u32 scaled_block_cycles();
// The same, leaving only the remainder counted: for cycles added to the counter in the middle of a block.
u32 scaled_block_cycles_clear();
// Block ends: with the PC stored at a known target (linked when it can be), or already stored.
void set_branch_imm(u32 target);
void set_branch_stored();
// The same as set_branch_imm without the event test, for the short blocks that bounds cut.
void set_branch_imm_untested(u32 target);
// The report of a jump to an address with either low bit set, and the exit from generated code.
void emit_unaligned_jump_exit();
// Stores a 32-bit guest address into the PC.
void store_pc(u32 value);

// Before the branch that ends the block: the caches written back and emptied, or in a block that loops to
// itself (when `word_pc` is its last branch) written back and kept, so that the loop's registers stay put.
void flush_before_branch(u32 word_pc);
// The native compiler of a table entry (null when the entry calls its interpreter handler), whether it
// takes its guest registers from the register caches (the others read and write them in memory, after a
// flush), and whether it leaves held XMM registers alone (no call, no XMM work of its own outside the
// cache).
using Compiler = void (*)();
struct NativeCompiler {
    Compiler compile = nullptr;
    bool cached = false;
    bool keeps_xmm = false;
    bool xmm_cache = false; // its general registers in the XMM cache (the MMI operations)
};
NativeCompiler native_compiler(void (*interpret)());

} // namespace eerec
