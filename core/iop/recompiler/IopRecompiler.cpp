#include "core/iop/recompiler/IopRecompiler.h"

#include "core/debug/symbols/SymbolGuardian.h"
#include "core/ee/memory/EeMemory.h"
#include "core/iop/console/IopConsole.h"
#include "core/iop/interpreter/IopInterpreter.h"
#include "core/iop/memory/IopMemory.h"
#include "core/iop/recompiler/IopRecInternal.h"
#include "core/x86/blocks/BlockMap.h"

#include "common/Console.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstring>
#include <vector>

using namespace x86;

namespace ioprec {
Stubs stubs;
BlockState b;
IopRecStats stats;
bool plantedFault = false;
} // namespace ioprec

using namespace ioprec;

namespace {
constexpr size_t kCodeBytes = 16 << 20;
// Room left at the area's end for one block of the longest kind, its leaving paths included.
constexpr size_t kBlockMargin = 128 << 10;
constexpr u32 kMaxBlockInstructions = 128;
// A block goes on compiling at the targets of its jumps only while it holds fewer words than this: every
// place a slice ends inside a block starts a block of its own, so long blocks would be compiled many times.
constexpr u32 kContinueBudget = 128;
constexpr u32 kSegmentMask = 0x1FFFFFFF, kRamWindow = 0x00800000;
constexpr u32 kRomBase = 0x1FC00000, kRomBytes = 0x400000;
constexpr u32 kPageShift = 12;
constexpr u32 kPs1Ratio = 1280, kPs1Divisor = 147;

// The executable area, mapped once for the process and refilled from its start at each reset.
class CodeArea {
public:
    bool reserve() {
        if (base_) return true;
        void* p = mmap(nullptr, kCodeBytes, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return false;
        base_ = static_cast<u8*>(p);
        at_ = base_;
        return true;
    }
    ~CodeArea() {
        if (base_) munmap(base_, kCodeBytes);
    }
    bool ready() const { return base_ != nullptr; }
    u8* at() const { return at_; }
    void set(u8* p) { at_ = p; }
    void rewind() { at_ = base_; }
    bool nearly_full() const { return static_cast<size_t>(at_ - base_) + kBlockMargin > kCodeBytes; }

private:
    u8* base_ = nullptr;
    u8* at_ = nullptr;
};

CodeArea g_area;
// Compiled code per guest word: RAM by physical word (shared by every mirror) and the boot ROM.
std::vector<u8*> g_ram_entries, g_rom_entries;
// Keys of the blocks compiled in each 4 KiB page of RAM, so that a store there drops them.
std::vector<std::vector<u32>> g_page_blocks;
std::vector<u8> g_page_has_code;
// Every block by its key and every linked jump waiting for a key.
BlockMap g_blocks;
// A full code area asks the host loop for a reset: it cannot happen while generated code is on the stack.
bool g_reset_wanted = false;

// Generated code reaches the register record through the base register; 132 bytes in, most registers
// are within a byte's displacement.
const u8* anchor() {
    return reinterpret_cast<const u8*>(&iopRegs) + 132;
}

// The key a block is recorded under: the same through every segment and RAM mirror. False for pages that
// hold no compiled code.
bool key_of(u32 pc, u32& key) {
    const u32 p = pc & kSegmentMask;
    if (p < kRamWindow) {
        key = p & (iopRamSize - 1);
        return true;
    }
    if (p >= kRomBase && p < kRomBase + kRomBytes && eeMem.ROM) {
        key = p;
        return true;
    }
    return false;
}

u8** entry_of(u32 pc) {
    u32 key;
    if ((pc & 3) != 0 || !key_of(pc, key)) return nullptr;
    return key < kRamWindow ? &g_ram_entries[key >> 2] : &g_rom_entries[(key - kRomBase) >> 2];
}

bool rom12(u32 p) {
    return p >= 0x1E000000 && p < 0x1E800000;
}

void bad_jump(const char* what) {
    char text[96];
    std::snprintf(text, sizeof text, what, iopRegs.pc);
    LogError("%s", text);
    if (iopNeighbours.report_error) iopNeighbours.report_error("R3000A Exception", text);
    if (iopNeighbours.pause_vm) iopNeighbours.pause_vm();
    iopRegs.eeCyclesLeft = 0;
}

void charge_slice(u64 cycles) {
    if (iopHw[kIopIcfg] & 8) {
        const u64 t = cycles * kPs1Ratio + iopRegs.ps1CycleRemainder;
        iopRegs.eeCyclesLeft -= static_cast<s32>(t / kPs1Divisor);
        iopRegs.ps1CycleRemainder = static_cast<u32>(t % kPs1Divisor);
    } else {
        iopRegs.eeCyclesLeft -= static_cast<s32>(8 * cycles);
    }
}

u8* compile(u32 pc);

// The dispatcher's slow path: compiled code for pc, or the exit (a bad jump, a full area, a spent slice).
// Code in ROM1 and ROM2 runs interpreted, one instruction a pass.
u8* lookup() {
    const u32 pc = iopRegs.pc, p = pc & kSegmentMask;
    if (pc & 3) {
        bad_jump("Jump to unaligned address (PC: 0x%08x)");
        return stubs.exit;
    }
    u8** entry = entry_of(pc);
    if (!entry) {
        if (!rom12(p)) {
            bad_jump("Jump to unmapped recLUT page (PC: 0x%08x)");
            return stubs.exit;
        }
        const u64 start = iopRegs.cycle;
        IopInterpStep();
        charge_slice(iopRegs.cycle - start);
        return iopRegs.eeCyclesLeft <= 0 ? stubs.exit : stubs.dispatcher;
    }
    if (!*entry) {
        if (g_area.nearly_full()) {
            g_reset_wanted = true;
            return stubs.exit;
        }
        *entry = compile(pc);
    }
    return *entry;
}

// A tight loop that came round: time moves to the next event or the slice's end at once.
void wait_loop_skip() {
    u64 t = iopRegs.cycle + ((static_cast<u64>(static_cast<u32>(iopRegs.eeCyclesLeft)) + 7) >> 3);
    if (static_cast<s64>(t - iopRegs.nextEventCycle) >= 0) t = iopRegs.nextEventCycle;
    if (t > iopRegs.cycle) {
        iopRegs.eeCyclesLeft -= static_cast<s32>(8 * (t - iopRegs.cycle));
        iopRegs.cycle = t;
    }
}

// The jump to the block at pc when it is compiled, through the lookup otherwise. Every register jump
// carries its own copy, so that each has its own history in the host's branch predictor.
void emit_dispatch(bool target_in_r12 = false) {
    if (target_in_r12) EmitMovRegReg(EAX, R12D);
    else EmitMovLoad(EAX, field(&iopRegs.pc, 4));
    EmitMovRegReg(ECX, EAX);
    EmitAluRegImm(AND, ECX, kSegmentMask);
    EmitAluRegImm(CMP, ECX, kRamWindow);
    EmitJccTo(CondAE, stubs.lookup);
    EmitTestRegImm(EAX, 3);
    EmitJccTo(CondNE, stubs.lookup);
    EmitAluRegImm(AND, ECX, static_cast<s32>(iopRamSize - 1));
    EmitMovRegImm64(RDX, reinterpret_cast<s64>(g_ram_entries.data()));
    EmitMovLoad(RAX, MakeMemory(MakeIndirectOperand(RDX, RCX, 2, 0), 8));
    EmitTestRegReg(RAX, RAX);
    EmitJccTo(CondE, stubs.lookup);
    EmitIndirectBranchReg(JMP, RAX);
}

void emit_stubs() {
    stubs.lookup = GetWritePointer();
    EmitCallRegArgs(reinterpret_cast<const void*>(&lookup));
    EmitIndirectBranchReg(JMP, RAX);
    stubs.dispatcher = GetWritePointer();
    emit_dispatch();
    stubs.enter = GetWritePointer();
    {
        StackFrameScope frame(false, true);
        EmitBranchRel(JMP, stubs.dispatcher);
        stubs.exit = GetWritePointer();
    }
    EmitRet();
}

void rec_reset() {
    g_area.rewind();
    g_ram_entries.assign(kIopRamSizeExtended / 4, nullptr);
    g_rom_entries.assign(kRomBytes / 4, nullptr);
    g_page_blocks.assign(kIopRamSizeExtended >> kPageShift, {});
    g_page_has_code.assign(kIopRamSizeExtended >> kPageShift, 0);
    SetBaseAddress(anchor());
    SetWritePointer(g_area.at());
    emit_stubs();
    g_area.set(GetWritePointer());
    g_blocks.Reset();
    g_blocks.SetCompileTarget(stubs.lookup);
    g_reset_wanted = false;
    ++stats.resets;
    LogDev("IOP recompiler reset.");
}

// Start-address hooks, applied when the block is compiled.
void start_hooks(u32 pc) {
    if (pc == kIopRamSizeHook) {
        iopRegs.gpr[4] = iopRamSize >> 20;
    } else if (pc == kIopInjectHook) {
        if (std::strlen(iopCoreConfig.irxPath) > 3 && IopMemRead32(0x20018) == 0x1F) IopMemWrite32(0x20094, 0xBFFC0000);
    } else if (pc == kIopSysmemRestart) {
        LogDevColour(LogColour::Gold, "R3000 Debugger: Branch to 0x890 (SYSMEM). Clearing modules.");
        ++iopDebugRecord.moduleListClears;
        R3000SymbolGuardian().ClearIrxModules();
    }
}

struct Scan {
    u32 end;
    bool tight;
};

// The block runs to its first branch and delay slot, to a SYSCALL/BREAK, to a block compiled already, or
// to its length limit. A backward branch inside it ends it at the branch's target instead, so that a
// loop's head starts a block of its own.
Scan scan_block(u32 pc, u32 limit = kMaxBlockInstructions) {
    u32 i = pc;
    for (u32 n = 0;; ++n, i += 4) {
        if (i != pc) {
            u8** e = entry_of(i);
            if (!e || *e) return {i, false};
        }
        if (n >= limit) return {i, false};
        const u32 w = IopMemRead32(i);
        if (is_exception_word(w)) return {i + 4, false};
        if (!is_branch(w)) continue;
        const u32 op = w >> 26;
        u32 target = 0xFFFFFFFF;
        if (op == 1 || op >= 4) target = i + 4 + (static_cast<u32>(static_cast<s32>(static_cast<s16>(w & 0xFFFF))) << 2);
        else if (op == 2 || op == 3) target = ((i + 4) & 0xF0000000) | ((w & 0x03FFFFFF) << 2);
        if ((op == 1 || op >= 4) && target - pc > 0 && target - pc < i - pc) return {target, false};
        bool tight = target == pc;
        for (u32 a = pc; tight && a < i + 8; a += 4)
            if (a != i && IopMemRead32(a) != 0) tight = false;
        return {i + 8, tight};
    }
}

// Every run of guest words the block being compiled reads, on all its paths: a store into any of them
// drops the block.
struct WordRun {
    u32 start, end;
};
std::vector<WordRun> g_runs;
u32 g_block_instructions = 0;
// The rarely run code of the block being compiled, each with the block's state where it was asked for.
std::vector<std::pair<BlockState, std::function<void()>>> g_later;
// Where a block last left from inside (a slice spent or an event due at a jump it went on at): the block
// compiled there goes on at no jump, so that the places where slices happen to end do not each start a
// copy of the long block around them.
u32 g_left_inside = 1;

// The pages of RAM holding the run's words record the block's key.
void register_pages(u32 key, WordRun run) {
    u32 first_key;
    if (run.end == run.start || !key_of(run.start, first_key) || first_key >= kRamWindow) return;
    const u32 pages = iopRamSize >> kPageShift;
    const u32 first = first_key >> kPageShift, last = (first_key + (run.end - run.start - 4)) >> kPageShift;
    for (u32 page = first; page <= last; ++page) {
        const u32 at = page & (pages - 1);
        std::vector<u32>& keys = g_page_blocks[at];
        if (keys.empty() || keys.back() != key) keys.push_back(key);
        g_page_has_code[at] = 1;
    }
}

} // namespace

void ioprec::emit_later(std::function<void()> emit) {
    g_later.emplace_back(b, std::move(emit));
}

namespace {
// Compiles from pc to the end of its run (its first branch and delay slot, a block compiled already, the
// length limit); that run's exit may go on compiling where it leads.
void compile_run(u32 pc, const Scan& scan) {
    b.pc = pc;
    b.end = scan.end;
    b.run_start[b.runs++] = pc;
    g_runs.push_back({pc, scan.end});
    g_block_instructions += (scan.end - pc) / 4;
    while (!b.ended && b.pc - pc < scan.end - pc) compile_instruction();
    if (!b.ended) exit_to(b.pc);
}

u8* compile(u32 pc) {
    start_hooks(pc);
    SetBaseAddress(anchor());
    SetWritePointer(g_area.at());
    // Blocks start on 16-byte lines, where the host fetches them whole.
    while (reinterpret_cast<uintptr_t>(GetWritePointer()) % 16 != 0) EmitByte(0xCC);
    u8* const start = GetWritePointer();
    u32 key = 0;
    key_of(pc, key);
    BlockRecord* record = g_blocks.New(key, start);
    const Scan scan = scan_block(pc);
    b = BlockState{};
    b.start = pc;
    b.tight = scan.tight;
    b.plain = pc == g_left_inside;
    if (key < kRamWindow) b.entry = entry_of(pc);
    b.code = start;
    g_runs.clear();
    g_block_instructions = 0;
    if ((iopHw[kIopIcfg] & 8) && (key == 0xA0 || key == 0xB0 || key == 0xC0))
        EmitCallRegArgs(reinterpret_cast<const void*>(&Ps1BiosConsoleHook));
    compile_run(pc, scan);
    for (auto& [state, emit] : g_later) {
        b = state;
        emit();
    }
    g_later.clear();
    record = g_blocks.Get(key);
    if (record) {
        record->size = g_block_instructions;
        record->x86size = static_cast<u32>(GetWritePointer() - start);
    }
    for (const WordRun& run : g_runs) register_pages(key, run);
    g_area.set(GetWritePointer());
    ++stats.blocksCompiled;
    stats.instructionsCompiled += g_block_instructions;
    return start;
}

void ensure_ready() {
    if (!g_area.ready() || g_ram_entries.empty()) {
        if (!g_area.reserve()) LogError("IOP recompiler: no executable memory");
        rec_reset();
    }
}

void enter() {
    reinterpret_cast<void (*)()>(stubs.enter)();
}

// Enters compiled code until the slice is spent, resetting the area in between when it filled up.
void run_slice() {
    for (;;) {
        enter();
        if (!g_reset_wanted) return;
        rec_reset();
        if (iopRegs.eeCyclesLeft <= 0) return;
    }
}

void rec_reserve() {
    if (!g_area.reserve()) LogError("IOP recompiler: no executable memory");
}
void rec_reset_op() {
    rec_reserve();
    rec_reset();
}
void rec_shutdown() {}

void drop_block(u32 key) {
    u8*& entry = key < kRamWindow ? g_ram_entries[key >> 2] : g_rom_entries[(key - kRomBase) >> 2];
    if (entry) {
        entry = nullptr;
        ++stats.blocksCleared;
    }
    const s32 i = g_blocks.LastIndex(key);
    if (const BlockRecord* r = g_blocks[i]; r && r->startpc == key) g_blocks.Remove(i, i);
}

// A store into RAM drops every block compiled from that 4 KiB page, whatever mirror compiled it; links
// into those blocks go back to the compile path.
void rec_clear(u32 address, u32 words) {
    const u32 p = address & kSegmentMask;
    if (p >= kRamWindow || g_page_has_code.empty()) return;
    const u32 first = (p & (iopRamSize - 1)) >> kPageShift;
    const u32 last = ((p & (iopRamSize - 1)) + 4 * (words ? words - 1 : 0)) >> kPageShift;
    for (u32 page = first; page <= last && page < g_page_has_code.size(); ++page) {
        if (!g_page_has_code[page]) continue;
        g_page_has_code[page] = 0;
        std::vector<u32> keys;
        keys.swap(g_page_blocks[page]);
        for (u32 key : keys) drop_block(key);
    }
}
} // namespace

namespace ioprec {

const u8* RecPageHasCode() {
    return g_page_has_code.data();
}

// The slice's count: cycles into `cycle`, their EE equivalent out of the slice (in the PS1 clock's ratio
// when the block was compiled in PS1 mode); the flags then say whether the slice is spent. True when rax
// is left holding the new cycle count.
bool count_slice() {
    const IndirectOperand left = field(&iopRegs.eeCyclesLeft, 4);
    if (iopHw[kIopIcfg] & 8) {
        flush_cycles();
        const IndirectOperand rem = field(&iopRegs.ps1CycleRemainder, 4);
        EmitMovRegImm(EAX, static_cast<s32>(b.cycles * kPs1Ratio));
        EmitAluRegMem(ADD, EAX, rem);
        EmitAluRegReg(XOR, EDX, EDX);
        EmitMovRegImm(ECX, kPs1Divisor);
        EmitGroup3Reg(DIV, ECX);
        EmitMovStore(rem, EDX);
        EmitAluMemReg(SUB, left, EAX);
        return false;
    }
    // The count is read before it is stored, so the event test needs no load of its own.
    const IndirectOperand cycle = field(&iopRegs.cycle, 8);
    EmitMovLoad(RAX, cycle);
    if (b.cycles != b.flushed) {
        EmitAluRegImm(ADD, RAX, static_cast<s32>(b.cycles - b.flushed));
        EmitMovStore(cycle, RAX);
        b.flushed = b.cycles;
    }
    EmitAluMemImm(SUB, left, static_cast<s32>(8 * (b.cycles - b.charged)));
    b.charged = b.cycles;
    return true;
}

namespace {
// The flags then say whether an event is due.
void compare_next_event(bool rax_holds_cycle) {
    if (!rax_holds_cycle) EmitMovLoad(RAX, field(&iopRegs.cycle, 8));
    EmitAluRegMem(SUB, RAX, field(&iopRegs.nextEventCycle, 8));
}

// Whether the block goes on compiling at a constant target instead of leaving for it: not in PS1 mode (whose
// slice count is kept apart), not into words this path compiled already (a loop keeps its own block), not
// where a block's start has a hook, and only while the block is short.
bool goes_on_at(u32 target) {
    u32 key;
    if (b.plain || (iopHw[kIopIcfg] & 8) || (target & 3) || !key_of(target, key)) return false;
    if (b.runs >= BlockState::kMaxRuns || g_block_instructions >= kContinueBudget) return false;
    if (target == kIopRamSizeHook || target == kIopInjectHook || target == kIopSysmemRestart) return false;
    for (u32 i = 0; i < b.runs; ++i) {
        const u32 end = i + 1 < b.runs ? b.run_end[i] : b.pc;
        if (target - b.run_start[i] < end - b.run_start[i]) return false;
    }
    return true;
}

// The leaving half of an exit to target whose hot path goes on in the block: the homes written, pc set, and
// out to the host when the slice is spent, or through the event test when an event is due.
void emit_cold_exit(u8* spent, u8* due, u32 target) {
    emit_later([spent, due, target] {
        const BlockState keep = b;
        SetJump32Target(spent);
        flush_consts();
        EmitMovMemImm(field(&iopRegs.pc, 4), static_cast<s32>(target));
        EmitMovMemImm(field(&g_left_inside, 4), static_cast<s32>(target));
        EmitBranchRel(JMP, stubs.exit);
        b = keep;
        SetJump32Target(due);
        flush_consts();
        EmitMovMemImm(field(&iopRegs.pc, 4), static_cast<s32>(target));
        EmitMovMemImm(field(&g_left_inside, 4), static_cast<s32>(target));
        EmitCallRegArgs(reinterpret_cast<const void*>(&IopTestEvents));
        EmitBranchRel(JMP, stubs.dispatcher);
    });
}

// The pc goes in first: a link to a block not compiled yet reaches the compile path, which reads it.
void exit_leaving(u32 target) {
    b.ended = true;
    flush_consts();
    EmitMovMemImm(field(&iopRegs.pc, 4), static_cast<s32>(target));
    u32 key;
    if ((target & 3) != 0 || !key_of(target, key)) {
        exit_dispatch();
        return;
    }
    bool rax_holds_cycle = count_slice();
    u8* spent = EmitJccNear(CondLE, 0);
    u8* spent_after_wait = nullptr;
    // Only the block's first run can be the loop onto its start that the scan found.
    if (b.tight && b.runs == 1 && target == b.start && iopCoreConfig.waitLoop && !(iopHw[kIopIcfg] & 8)) {
        EmitCallRegArgs(reinterpret_cast<const void*>(&wait_loop_skip));
        EmitAluMemImm(CMP, field(&iopRegs.eeCyclesLeft, 4), 0);
        spent_after_wait = EmitJccNear(CondLE, 0);
        rax_holds_cycle = false;
    }
    compare_next_event(rax_holds_cycle);
    u8* due = EmitJccNear(CondNS, 0);
    u8* jump = EmitJmpNear();
    g_blocks.Link(key, reinterpret_cast<s32*>(jump));
    SetJump32Target(spent);
    if (spent_after_wait) SetJump32Target(spent_after_wait);
    EmitBranchRel(JMP, stubs.exit);
    SetJump32Target(due);
    EmitCallRegArgs(reinterpret_cast<const void*>(&IopTestEvents));
    EmitBranchRel(JMP, stubs.dispatcher);
}
} // namespace

void exit_to(u32 target) {
    if (!goes_on_at(target)) return exit_leaving(target);
    // The same counts and tests as a linked exit, but the guest registers stay where the block holds them:
    // only the leaving paths write them home.
    const bool rax_holds_cycle = count_slice();
    u8* spent = EmitJccNear(CondLE, 0);
    compare_next_event(rax_holds_cycle);
    u8* due = EmitJccNear(CondNS, 0);
    emit_cold_exit(spent, due, target);
    b.run_end[b.runs - 1] = b.pc;
    compile_run(target, scan_block(target, kContinueBudget - g_block_instructions));
}

void exit_dispatch(bool target_in_r12) {
    b.ended = true;
    flush_consts();
    const bool rax_holds_cycle = count_slice();
    EmitJccTo(CondLE, stubs.exit);
    compare_next_event(rax_holds_cycle);
    u8* due = EmitJccNear(CondNS, 0);
    emit_dispatch(target_in_r12);
    // An interrupt taken in the event test moves pc: the dispatcher reads it again.
    SetJump32Target(due);
    EmitCallRegArgs(reinterpret_cast<const void*>(&IopTestEvents));
    EmitBranchRel(JMP, stubs.dispatcher);
}

} // namespace ioprec

const IopCpuProvider IopRecompilerCpu = {rec_reserve, rec_reset_op, IopRecExecuteBlock, rec_clear, rec_shutdown};

void IopRecPlantFault(bool on) {
    plantedFault = on;
}

const IopRecStats& IopRecGetStats() {
    return stats;
}

void IopRecRunOneBlock() {
    ensure_ready();
    const s32 left = iopRegs.eeCyclesLeft, brk = iopRegs.breakCycles;
    iopRegs.eeCyclesLeft = 1;
    run_slice();
    iopRegs.eeCyclesLeft = left;
    iopRegs.breakCycles = brk;
}

void IopRecCompileOnly() {
    ensure_ready();
    if (g_area.nearly_full()) rec_reset();
    u8** entry = entry_of(iopRegs.pc);
    if (entry && !*entry) *entry = compile(iopRegs.pc);
}

s32 IopRecExecuteBlock(s32 eeCycles) {
    iopRegs.breakCycles = 0;
    iopRegs.eeCyclesLeft = eeCycles;
    if (eeCycles <= 0) return eeCycles;
    ensure_ready();
    run_slice();
    return iopRegs.breakCycles + iopRegs.eeCyclesLeft;
}
