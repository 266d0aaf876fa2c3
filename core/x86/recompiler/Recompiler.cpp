// The recompiler core: the code area and its reset, the dispatchers, the block-entry table with its
// mirrors, block compilation with its bounds and self-modification checks, the block-end emitters with
// the cycle accounting, and the clearing of compiled code.
#include "core/x86/recompiler/Recompiler.h"

#include "core/debug/breakpoints/CpuBreakpoints.h"

#include "common/Assertions.h"
#include "common/Console.h"
#include "common/HostSys.h"
#include "common/JumpContext.h"
#include "core/ee/interpreter/BootHooks.h"
#include "core/ee/interpreter/R5900OpcodeTables.h"
#include "core/ee/memory/EeMemory.h"
#include "core/ee/memory/Fastmem.h"
#include "core/ee/memory/PageProtect.h"
#include "core/ee/state/EeEvents.h"
#include "core/ee/vtlb/GameTlb.h"
#include "core/ee/vtlb/Vtlb.h"
#include "core/x86/analysis/InstInfo.h"
#include "core/x86/blocks/BlockMap.h"
#include "core/x86/recompiler/RecCompile.h"
#include "core/x86/recompiler/RecFpuFull.h"
#include "core/x86/recompiler/RecOps.h"
#include "core/x86/recompiler/RegCache.h"
#include "core/x86/recompiler/VtlbGen.h"
#include "core/x86/recompiler/XmmCache.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

using namespace x86;

EeRecOptions eeRecOptions;
void (*eeRecBeforeCompile)(u32 pc) = nullptr;

namespace eerec {
Dispatchers dispatchers;
CompileState g;
} // namespace eerec

namespace {
using namespace eerec;

constexpr size_t kCodeAreaSize = 64u << 20;
// The room one block may take: no block starts closer to the end, and none grows past it.
constexpr size_t kBlockMargin = 64u << 10;
constexpr u32 kPages = 0x10000;
constexpr u32 kPageEntries = 0x4000;
constexpr u32 kRomEntries = kEeRomSize / 4;
// A page reopened by guest writes more often than this is checked word by word instead of protected.
constexpr u8 kMaxPageReopens = 3;
// The kernel's context page and the idle thread's: written all the time, never protected.
constexpr u32 kKernelContextPage = 0x00081, kIdleContextPage = 0x80001;
// The longest block: far below what fits in the margin even with every instruction's exit stub.
constexpr u32 kMaxBlockInstructions = 256;
// Host code one block may emit before it is ended where it stands.
constexpr size_t kBlockCodeBudget = 48u << 10;
// A block cut by a bound shorter than this runs on into the next without an event test.
constexpr u32 kShortSplitBytes = 28;
// The most one exit stub (the cycle update and the jumps of a block end) takes.
constexpr size_t kExitStubBytes = 48;
// The most an access's handler path takes besides its stores: the call with its words and flags, the test
// of the PC after it, a reload and the jump back.
constexpr size_t kColdPathBytes = 128;
// The most one store or load of a guest register takes (a 64-bit constant's store takes two moves).
constexpr size_t kColdMoveBytes = 12;

// The executable area and its one mapping, released together.
struct CodeArea {
    std::unique_ptr<SharedMemoryMappingArea> area;
    u8* base = nullptr;
    ~CodeArea() { release(); }
    void release() {
        if (base) area->Unmap(base, kCodeAreaSize, false);
        base = nullptr;
        area.reset();
    }
};
CodeArea g_area;
u8* code_base = nullptr;
u8* code_write_ptr = nullptr;
u8* code_area_end = nullptr;

uintptr_t recLUT[kPages];
u32 phys_offset_lut[kPages];
bool page_mapped[kPages];
std::unique_ptr<u8*[]> entry_store;
size_t entry_count = 0;
std::unique_ptr<u8*[]> unmapped_page;
u32 entry_ram_size = 0;

// The records of the block being compiled, grown for longer blocks, and its words.
std::unique_ptr<R5900InstInfo[]> inst_cache;
u32 inst_cache_size = 0;
u32 block_words[kMaxBlockInstructions + 2];
// By instruction index and guest register (HI and LO as 32 and 33): the first instruction from there on
// that reads or writes it, from the analysis' lists; one pass per block keeps spill ranking linear.
u16 next_use[kMaxBlockInstructions + 3][34];

BlockMap blocks;
u8** current_block_entry = nullptr;
BlockRecord* current_block_record = nullptr;
u32 max_compiled_address = 0;
u8 page_reopens[kPageProtectPages];
// Runs of a page's word-checked blocks, weighted by their lengths: a carry out of 16 bits resets the page,
// so that it is protected again; a page reset more often than this stays checked for good.
u16 manual_page_counter[kPageProtectPages];
u8 manual_page_resets[kPageProtectPages];
constexpr u8 kMaxManualPageResets = 3;

bool reset_pending = false;
bool executing = false;
bool exit_requested = false;
JumpContext exit_context;
EeRecStats stats;

u8** block_entry(u32 pc) {
    return reinterpret_cast<u8**>(recLUT[pc >> 16] + static_cast<uintptr_t>(pc) * 2);
}
u32 physical(u32 pc) {
    return pc + phys_offset_lut[pc >> 16];
}
const u8* emitter_anchor() {
    return reinterpret_cast<const u8*>(&cpuRegs) + offsetof(R5900Regs, hi);
}

void map_region(u8** entries, u32 first_page, u32 pages, std::initializer_list<u32> segments) {
    for (const u32 s : segments)
        for (u32 p = 0; p < pages; p++) {
            const u32 page = s + first_page + p;
            recLUT[page] = reinterpret_cast<uintptr_t>(entries) - static_cast<uintptr_t>(s + first_page) * 0x20000;
            phys_offset_lut[page] = 0u - (s << 16);
            page_mapped[page] = true;
        }
}

[[noreturn]] void rec_fatal(const char* message);

// A failed allocation is never written through: the recompiler stops as its reserve step does.
void reserve_inst_cache(u32 records) {
    inst_cache.reset();
    inst_cache_size = 0;
    inst_cache.reset(new (std::nothrow) R5900InstInfo[records]);
    if (!inst_cache) rec_fatal("Failed to allocate R5900 InstCache array");
    inst_cache_size = records;
}

// The block's words walked backwards, then the COP2 passes when it holds COP2 work.
void analyse_block(u32 startpc, u32 end) {
    const u32 count = (end - startpc) / 4;
    if (inst_cache_size < count + 1) reserve_inst_cache(count + 10);
    bool cop2 = false;
    for (u32 i = 0; i < count; i++) {
        const u8* host = VtlbVirtualToHost(startpc + 4 * i);
        u32 w = 0;
        if (host) std::memcpy(&w, host, 4);
        block_words[i] = w;
        const u32 op = w >> 26;
        cop2 |= op == 18 || op == 54 || op == 62;
    }
    R5900InstInfo* records = inst_cache.get();
    R5900AnalyseBlock(block_words, count, records);
    std::fill_n(next_use[count], 34, kNoNextUse);
    for (u32 i = count; i-- > 0;) {
        std::memcpy(next_use[i], next_use[i + 1], sizeof next_use[i]);
        const R5900InstInfo& r = records[i + 1];
        for (int k = 0; k < 3; k++)
            if (r.write_type[k] == kRegClassGpr) next_use[i][r.write_reg[k]] = static_cast<u16>(i);
        for (int k = 0; k < 4; k++)
            if (r.read_type[k] == kRegClassGpr) next_use[i][r.read_reg[k]] = static_cast<u16>(i);
    }
    if (cop2) {
        R5900::COP2MicroFinishPass(eeRecOptions.full_vu0_sync).ProcessBlock(startpc, end, records + 1);
        if (eeRecOptions.vu_flag_hack) R5900::COP2FlagHackPass().ProcessBlock(startpc, end, records + 1);
    }
    g.inst_info = records;
    g.inst_count = count;
}

void rec_reserve_ram() {
    const u32 ram = eeRamSize;
    const size_t count = (ram + 3 * kEeRomSize) / 4;
    if (count != entry_count) {
        entry_store.reset(new u8*[count]);
        entry_count = count;
    }
    if (!unmapped_page) unmapped_page.reset(new u8*[kPageEntries]);
    entry_ram_size = ram;
    for (u32 p = 0; p < kPages; p++) {
        recLUT[p] = reinterpret_cast<uintptr_t>(unmapped_page.get()) - static_cast<uintptr_t>(p) * 0x20000;
        phys_offset_lut[p] = 0u - (p << 16);
        page_mapped[p] = false;
    }
    u8** e = entry_store.get();
    map_region(e, 0, ram >> 16, {0x0000, 0x2000, 0x3000, 0x8000, 0xA000, 0xB000, 0xC000, 0xD000});
    e += ram / 4;
    map_region(e, 0x1FC0, 0x40, {0x0000, 0x8000, 0xA000});
    e += kRomEntries;
    map_region(e, 0x1E00, 0x40, {0x0000, 0x8000, 0xA000});
    e += kRomEntries;
    map_region(e, 0x1E40, 0x40, {0x0000, 0x8000, 0xA000});
}

// ---- run-time callbacks of generated code ----

[[noreturn]] void leave(int value) {
    RestoreJumpContext(&exit_context, value);
}

void rec_event_test() {
    EeCpuEventTest();
    if (exit_requested) {
        exit_requested = false;
        leave(1);
    }
    if (eeRecOptions.step_blocks) leave(2);
}

void rec_step_exit() {
    leave(2);
}

// The debugger's check planted before an instruction: a stop leaves the block with pc on it, unrun.
void rec_debug_check() {
    if (EeDebugStopBefore()) leave(1);
}

void rec_bad_jump_exit(u32 kind) {
    LogError(kind == 0 ? "Jump to unmapped recLUT page (PC: 0x%08x)" : "Jump to unaligned address (PC: 0x%08x)",
             cpuRegs.pc);
    leave(1);
}

void recClearRange(u32 address, u32 count);

void rec_discard_manual_block(u32 start, u32 count) {
    recClearRange(start, count);
}

void rec_reset_manual_page(u32 start) {
    recClearRange(start & ~0xFFFu, 1024);
    const u32 page = (start >> 12) & (kPageProtectPages - 1);
    if (manual_page_resets[page] < 255) manual_page_resets[page]++;
    page_reopens[page] = 0;
    stats.manual_page_resets++;
}

void recRecompile(u32 startpc);

// A write reopened a protected page: its blocks go, and the page is counted.
void rec_page_reopened(u32 page_paddr) {
    recClearRange(page_paddr, 1024);
    u8& n = page_reopens[page_paddr >> 12];
    if (n < 255) n++;
    stats.page_reopens++;
}

enum class PageCheck { Protected, Counted, Uncounted };
// Protects the block's page, or says that the block must check its words itself, counting its runs or not.
PageCheck page_check(u32 startpc) {
    const u32 page = startpc >> 12;
    if (page == kKernelContextPage || page == kIdleContextPage) return PageCheck::Uncounted;
    const u32 p = physical(startpc);
    const PageProtectMode mode = PageProtectGetMode(p);
    if (mode == PageProtectNotRam) return PageCheck::Protected;
    const u32 index = (p >> 12) & (kPageProtectPages - 1);
    if (page_reopens[index] > kMaxPageReopens)
        return manual_page_resets[index] > kMaxManualPageResets ? PageCheck::Uncounted : PageCheck::Counted;
    PageProtectMarkCountedPage(p);
    manual_page_counter[index] = 0;
    return PageCheck::Protected;
}

// ---- emitters ----

void emit_pc_dispatch() {
    EmitMovLoad(EAX, state_op(&cpuRegs.pc, 4));
    EmitMovRegReg(ECX, EAX);
    EmitShiftRegImm(SHR, ECX, 16);
    EmitMovLoad(RCX, table_entry(recLUT, RCX, 8));
    EmitIndirectBranchMem(JMP, MakeMemory(MakeIndirectOperand(RCX, RAX, 2, 0), 8));
}

void emit_dispatchers() {
    Dispatchers& d = dispatchers;
    d.event_test = GetWritePointer();
    EmitCallRegArgs(reinterpret_cast<const void*>(&rec_event_test));
    d.pc = GetWritePointer();
    emit_pc_dispatch();
    d.compile = GetWritePointer();
    EmitCallMemArg(reinterpret_cast<const void*>(&recRecompile), state_op(&cpuRegs.pc, 4));
    emit_pc_dispatch();
    d.entry = GetWritePointer();
    EmitAluRegImm(SUB, RSP, 40);
    EmitMovRegImm64(RBX, reinterpret_cast<s64>(emitter_anchor()));
    EmitBranchRel(JMP, d.pc);
    d.discard = GetWritePointer();
    EmitCallRegArgs(reinterpret_cast<const void*>(&rec_discard_manual_block));
    EmitBranchRel(JMP, d.pc);
    d.page_reset = GetWritePointer();
    EmitCallRegArgs(reinterpret_cast<const void*>(&rec_reset_manual_page));
    EmitBranchRel(JMP, d.pc);
    d.unmapped = GetWritePointer();
    EmitCallImmArg(reinterpret_cast<const void*>(&rec_bad_jump_exit), 0);
    d.step_exit = GetWritePointer();
    EmitCallRegArgs(reinterpret_cast<const void*>(&rec_step_exit));
}

void EeRecReset() {
    LogInfo("EE recompiler reset");
    stats.resets++;
    if (eeRamSize != entry_ram_size) rec_reserve_ram();
    SetBaseAddress(emitter_anchor());
    SetWritePointer(code_base);
    emit_dispatchers();
    VtlbGenDispatchers();
    blocks.SetCompileTarget(dispatchers.compile);
    code_write_ptr = GetWritePointer();
    std::fill_n(entry_store.get(), entry_count, dispatchers.compile);
    std::fill_n(unmapped_page.get(), kPageEntries, dispatchers.unmapped);
    max_compiled_address = 0;
    std::fill_n(page_reopens, kPageProtectPages, u8{0});
    std::fill_n(manual_page_counter, kPageProtectPages, u16{0});
    std::fill_n(manual_page_resets, kPageProtectPages, u8{0});
    PageProtectResetAll();
    FastmemClearLoadStoreInfo();
    blocks.Reset();
    g = CompileState{};
}

bool recReserve() {
    if (code_base) return true;
    g_area.area = SharedMemoryMappingArea::Create(kCodeAreaSize);
    if (!g_area.area) return false;
    g_area.base = g_area.area->Map(kNoSharedMemory, 0, g_area.area->BasePointer(), kCodeAreaSize, PageProtection{1, 1, 1});
    if (!g_area.base) {
        g_area.release();
        return false;
    }
    code_base = g_area.base;
    code_write_ptr = code_base;
    code_area_end = code_base + kCodeAreaSize - kBlockMargin;
    // After the code area, which must stay near guest memory. Without the address space for it fastmem
    // stays off and compiled code takes the page map.
    if (FastmemReserve()) VtlbResetFastmem();
    rec_reserve_ram();
    if (!inst_cache) reserve_inst_cache(128);
    PageProtectSetReopenedHook(rec_page_reopened);
    return PageProtectInstallFaultHandler();
}

[[noreturn]] void rec_fatal(const char* message) {
    ReportAssertionFailure("EE recompiler", 0, "reserve", message);
    std::abort();
}

void reserve_op() {
    if (!recReserve()) rec_fatal("The EE recompiler's code area cannot be reserved");
}

void rec_shutdown() {
    entry_store.reset();
    entry_count = 0;
    unmapped_page.reset();
    entry_ram_size = 0;
    inst_cache.reset();
    inst_cache_size = 0;
    blocks.Reset();
    g_area.release();
    code_base = code_write_ptr = code_area_end = nullptr;
}

void rec_reset_request() {
    if (!code_base) reserve_op();
    if (!executing) {
        EeRecReset();
        return;
    }
    reset_pending = true;
    recCpu.ExitExecution();
}

int rec_execute() {
    if (reset_pending) {
        reset_pending = false;
        EeRecReset();
    }
    // An abandoned instruction (value 3) goes on at the PC it left, except when running one block.
    int resumed;
    do {
        resumed = SaveJumpContext(&exit_context);
        if (resumed == 0) {
            executing = true;
            reinterpret_cast<void (*)()>(dispatchers.entry)();
        }
    } while (resumed == 3 && !eeRecOptions.step_blocks);
    executing = false;
    return resumed;
}

void rec_safe_exit() {
    exit_requested = true;
    if (!EeInEventTest()) cpuRegs.nextEventCycle = 0;
}

// No handler the recompiler runs abandons its instruction (misaligned accesses are skipped in place, TLB
// misses only logged); should one, execution goes on at the PC it left, as the interpreter's loop does.
void recCancelInstruction() {
    if (!executing) return;
    leave(3);
}

void nothing() {}

// ---- block bounds ----

// The first address after the block at startpc, with the target of the branch that ends it.
u32 scan_block_end(u32 startpc, bool* split) {
    *split = false;
    for (u32 i = startpc;; i += 4) {
        if (i != startpc) {
            if ((i & 0xFFF) == 0 || *block_entry(i) != dispatchers.compile || EeBootHookAt(i) ||
                (i - startpc) / 4 >= kMaxBlockInstructions) {
                *split = true;
                return i;
            }
        }
        const u8* host = VtlbVirtualToHost(i);
        if (!host) return i;
        u32 w;
        std::memcpy(&w, host, 4);
        const u32 op = w >> 26, rs = (w >> 21) & 0x1F, funct = w & 0x3F;
        switch (op) {
        case 0:
            if (funct == 8 || funct == 9) return i + 8;
            if (funct == 12 || funct == 13) return i + 4;
            break;
        case 1: {
            const u32 rt = (w >> 16) & 0x1F;
            if (rt > 3 && (rt < 16 || rt > 19)) break;
            [[fallthrough]];
        }
        case 4: case 5: case 6: case 7: case 20: case 21: case 22: case 23: {
            const u32 target = i + 4 + (static_cast<u32>(static_cast<s16>(w & 0xFFFF)) << 2);
            g.block_branch_target = target;
            if (startpc < target && target < i) return target;
            return i + 8;
        }
        case 2: case 3:
            g.block_branch_target = ((i + 4) & 0xF0000000) | ((w & 0x03FFFFFF) << 2);
            return i + 8;
        case 16: case 17: case 18:
            if (rs == 8) {
                g.block_branch_target = i + 4 + (static_cast<u32>(static_cast<s16>(w & 0xFFFF)) << 2);
                return i + 8;
            }
            if (op == 16 && rs == 16 && funct == 24) return i + 4;
            break;
        default: break;
        }
    }
}

// A loop to itself that only reads: every register it computes comes from memory or a coprocessor register,
// or from other such values, and nothing it reads is one it wrote before. Such a loop can change nothing
// until an event does.
bool is_idle_loop(u32 startpc, u32 end) {
    u32 reads = 0, loads = 1;
    auto has = [](u32 set, u32 r) { return (set >> r) & 1; };
    for (u32 i = startpc; i < end; i += 4) {
        if (i == end - 8) continue; // the branch itself
        const u8* host = VtlbVirtualToHost(i);
        if (!host) return false;
        u32 w;
        std::memcpy(&w, host, 4);
        const u32 op = w >> 26, rs = (w >> 21) & 0x1F, rt = (w >> 16) & 0x1F, rd = (w >> 11) & 0x1F;
        if (w == 0 || (op == 0 && (w & 0x3F) == 15) || op == 47) continue; // NOP, SYNC, CACHE
        if ((op >= 8 && op <= 15) || op == 24 || op == 25 || (op >= 32 && op <= 39) || op == 26 || op == 27 ||
            op == 55) {
            if (has(loads, rs)) {
                loads |= 1u << rt;
            } else {
                reads |= 1u << rs;
                if (has(reads, rt)) return false;
            }
        } else if (op == 0 && (w & 0x3F) >= 32 && (w & 0x3F) <= 47 && (w & 0x3F) != 40 && (w & 0x3F) != 41) {
            if (has(loads, rs) && has(loads, rt)) {
                loads |= 1u << rd;
            } else {
                reads |= 1u << rs | 1u << rt;
                if (has(reads, rd)) return false;
            }
        } else if (op >= 16 && op <= 19 && rs < 4) {
            loads |= 1u << rt;
        } else {
            return false;
        }
    }
    return true;
}

// A loop to itself of NOPs, one ADDIU of a counter by -1 and a BNE of the counter against r0 with a NOP in
// its delay slot: the counter register, or -1. Only the step of one is taken, so that the passes skipped
// are the counter's own.
int timeout_loop_counter(u32 startpc, u32 end) {
    int counter = -1;
    for (u32 i = startpc; i < end; i += 4) {
        const u8* host = VtlbVirtualToHost(i);
        if (!host) return -1;
        u32 w;
        std::memcpy(&w, host, 4);
        const u32 op = w >> 26, rs = (w >> 21) & 0x1F, rt = (w >> 16) & 0x1F;
        if (w == 0) continue;
        if (op == 9 && rs == rt && rs != 0 && (w & 0xFFFF) == 0xFFFF && counter < 0 && i < end - 8) {
            counter = static_cast<int>(rs);
            continue;
        }
        if (i == end - 8 && op == 5 && counter >= 0 && rs == static_cast<u32>(counter) && rt == 0) continue;
        return -1;
    }
    return counter;
}

// The passes a timeout loop would spend waiting for the next event, skipped at once (at least one, so time
// always moves): eight cycles per pass, the counter stepped down by the passes skipped, and the loop left
// when it reaches zero. A zero counter stands for 2^32 passes, as its wrap does.
void emit_timeout_loop(u32 startpc, u32 end, u32 counter) {
    store_pc(startpc);
    EmitMovLoad(RAX, state_op(&cpuRegs.cycle, 8));
    EmitAluRegMem(CMP, RAX, state_op(&cpuRegs.nextEventCycle, 8));
    EmitJccTo(CondAE, dispatchers.event_test);
    EmitMovLoad(ECX, gpr_op(counter, 4));
    EmitAluRegImm(SUB, ECX, 1);
    EmitAluRegImm(ADD, RCX, 1); // passes to the end, 1 to 2^32
    EmitShiftRegImm(SHL, RCX, 3);
    EmitAluRegReg(ADD, RCX, RAX); // the cycle at the loop's end
    EmitMovLoad(RDX, state_op(&cpuRegs.nextEventCycle, 8));
    EmitLea(R8, MakeRegDispOperand(RAX, 8));
    EmitAluRegReg(CMP, RDX, R8);
    EmitCMOVccRegReg(CondB, RDX, R8); // at least one pass
    EmitAluRegReg(CMP, RCX, RDX);
    EmitCMOVccRegReg(CondA, RCX, RDX);
    EmitMovStore(state_op(&cpuRegs.cycle, 8), RCX);
    EmitAluRegReg(SUB, RCX, RAX);
    EmitShiftRegImm(SHR, RCX, 3);
    EmitMovLoad(EAX, gpr_op(counter, 4));
    EmitAluRegReg(SUB, EAX, ECX);
    EmitMOVSXDRegReg(RAX, EAX);
    EmitMovStore(gpr_op(counter), RAX);
    EmitTestRegReg(EAX, EAX);
    EmitJccTo(CondNE, dispatchers.event_test);
    g.branch_kind = 1;
    store_pc(end);
    if (eeRecOptions.link_blocks && page_mapped[end >> 16])
        blocks.Link(physical(end), reinterpret_cast<s32*>(EmitJccNear(Always, 0)));
    else
        EmitBranchRel(JMP, dispatchers.pc);
}

// The three words of the MPEG library's end-of-video test: LW rt, 0x40(a0); JR RA; LW v0, 0(rt).
bool is_mpeg_end_test(u32 startpc, u32 end) {
    constexpr u32 kLoadFromA0 = 0x8C800040, kLoadMask = 0xFFE0FFFF, kJrRa = 0x03E00008, kLoadIntoV0 = 0x8C020000;
    if (end - startpc != 12) return false;
    u32 w[3];
    for (u32 k = 0; k < 3; k++) {
        const u8* host = VtlbVirtualToHost(startpc + 4 * k);
        if (!host) return false;
        std::memcpy(&w[k], host, 4);
    }
    const u32 rt = (w[0] >> 16) & 0x1F;
    return (w[0] & kLoadMask) == kLoadFromA0 && w[1] == kJrRa && w[2] == (kLoadIntoV0 | rt << 21);
}

// v0 = 1 and back to the caller, without the two loads.
void emit_mpeg_end_skip() {
    LogInfo("sceMpegIsEnd pattern found! Recompiling skip video fix...");
    EmitMovMemImm(gpr_op(GPR_v0, 4, 0), 1);
    EmitMovMemImm(gpr_op(GPR_v0, 4, 4), 0);
    EmitMovLoad(EAX, gpr_op(GPR_ra, 4));
    EmitMovStore(state_op(&cpuRegs.pc, 4), EAX);
    set_branch_stored();
}

// Every word of the block compared with what it was when compiled; a change discards the block. A counted
// block adds its length to its page's counter, whose carry resets the page.
void emit_manual_check(u32 startpc, u32 count, bool counted) {
    EmitMovRegImm(ArgumentRegister(0).WithWidth(4), physical(startpc));
    EmitMovRegImm(ArgumentRegister(1).WithWidth(4), count);
    const u8* host = VtlbVirtualToHost(startpc);
    EmitMovRegImm64(RAX, reinterpret_cast<s64>(host));
    for (u32 k = 0; k < count; k++) {
        u32 w;
        std::memcpy(&w, host + 4 * k, 4);
        EmitAluMemImm(CMP, MakeMemory(MakeRegDispOperand(RAX, 4 * k), 4), static_cast<s32>(w));
        EmitJccTo(CondNE, dispatchers.discard);
    }
    if (counted) {
        const u32 page = (physical(startpc) >> 12) & (kPageProtectPages - 1);
        EmitAluMemImm(ADD, state_op(&manual_page_counter[page], 2), static_cast<s32>(count));
        EmitJccTo(CondB, dispatchers.page_reset);
    }
}

void emit_cold_paths() {
    for (ColdPath& c : g.cold) {
        const u32 code = g.code, code_pc = g.code_pc, cycles = g.block_cycles;
        const bool delay_slot = g.delay_slot;
        g.code = c.code, g.code_pc = c.code_pc, g.block_cycles = c.block_cycles, g.delay_slot = c.delay_slot;
        c.emit();
        g.code = code, g.code_pc = code_pc, g.block_cycles = cycles, g.delay_slot = delay_slot;
    }
    g.cold.clear();
    g.cold_bytes = 0;
}

void emit_exit_stubs() {
    for (const ExitStub& e : g.exits) {
        SetJump32Target(e.jump);
        const u32 saved = g.block_cycles;
        g.block_cycles = e.cycles;
        set_branch_stored();
        g.block_cycles = saved;
    }
    g.exits.clear();
}

namespace {

void game_tlb_unload_a0() { GameTlbUnload(cpuRegs.gpr[GPR_a0].UL[0]); }

} // namespace

// The last branch of a block that loops to itself keeps the loop's registers when it is one of the
// branches compiled on the guest registers in memory (no link, no handler, no coprocessor but the FPU's
// condition) or J.
bool keeps_loop_registers(u32 w) {
    const u32 op = w >> 26;
    if (op == 1) return ((w >> 16) & 0x1F) <= 3;
    return op == 2 || (op >= 4 && op <= 7) || (op >= 20 && op <= 23);
}

// Whether the block's words include a load or store of the main group (or of the FPU or COP2).
bool has_memory_access(u32 count) {
    for (u32 i = 0; i < count; i++) {
        const u32 op = block_words[i] >> 26;
        if ((op >= 26 && op <= 27) || (op >= 30 && op <= 46) || op == 49 || op == 54 || op == 55 || op == 57 ||
            op == 62 || op == 63)
            return true;
    }
    return false;
}

// The registers a self-looping block reads before it writes them, in the cache the first instruction that
// reads each works on, as far as the instructions compiled on the caches reach (a flush empties them); each
// cache keeps room for the block's other registers.
void choose_loop_registers(u32 count) {
    g.loop_regs.clear();
    const CallingConvention convention = GetCallingConvention();
    int x86_room = _x86CachePool().count - 1, xmm_room = CacheXmmPool(convention).count - 3;
    u64 seen = 1; // general registers, HI and LO; r0 is never held
    u32 fpr_seen = 0;
    const R5900InstInfo* records = inst_cache.get();
    for (u32 i = 0; i < count; i++) {
        const u32 w = block_words[i];
        if (w == 0) continue;
        if (is_control_word(w)) break;
        const NativeCompiler native = native_compiler(R5900GetOpcodeInfo(w).interpret);
        if (!native.compile || !native.cached) break;
        const bool fpu = (w >> 26) == 17;
        const R5900InstInfo& r = records[i + 1];
        for (int k = 0; k < 4; k++) {
            const u8 reg = r.read_reg[k];
            if (r.read_type[k] == kRegClassGpr && reg < 34 && !((seen >> reg) & 1)) {
                seen |= u64{1} << reg;
                const bool xmm = native.xmm_cache;
                if (xmm ? xmm_room > 0 : reg < 32 && x86_room > 0) {
                    g.loop_regs.push_back({reg, -1, xmm});
                    (xmm ? xmm_room : x86_room)--;
                }
            } else if (r.read_type[k] == kRegClassFpu && fpu && reg < 32 && !((fpr_seen >> reg) & 1)) {
                fpr_seen |= 1u << reg;
                if (xmm_room > 0) {
                    g.loop_regs.push_back({kXmmFpr + reg, -1, true});
                    xmm_room--;
                }
            }
        }
        for (int k = 0; k < 3; k++) {
            const u8 reg = r.write_reg[k];
            if (r.write_type[k] == kRegClassGpr && reg < 34) seen |= u64{1} << reg;
            if (r.write_type[k] == kRegClassFpu && reg < 32) fpr_seen |= 1u << reg;
        }
    }
}

// The loop's registers loaded at the block's entry; the loop head follows.
void emit_loop_entry() {
    if (g.fastmem_reg >= 0) EmitMovRegImm64(MakeReg(8, g.fastmem_reg), reinterpret_cast<s64>(FastmemBase()));
    for (LoopRegister& l : g.loop_regs) l.host = (l.xmm ? _allocXmmReg(l.reg, RegRead) : _allocX86reg(l.reg, RegRead)).id;
    _clearNeededX86regs();
    _clearNeededXmmRegs();
    g.loop_head = GetWritePointer();
}

// The host code the block has emitted and will emit for its exits and cold paths so far.
size_t block_code_taken() {
    return static_cast<size_t>(GetWritePointer() - g.block_code) + g.exits.size() * kExitStubBytes + g.cold_bytes;
}

void recRecompile(u32 startpc) {
    if (code_write_ptr >= code_area_end) reset_pending = true;
    if (reset_pending) {
        reset_pending = false;
        EeRecReset();
    }
    SetBaseAddress(emitter_anchor());
    SetWritePointer(code_write_ptr);
    if (!VtlbVirtualToHost(startpc) || !page_mapped[startpc >> 16]) {
        // Code outside RAM and ROM: nothing to compile, the jump is reported.
        *block_entry(startpc) = dispatchers.unmapped;
        return;
    }
    current_block_entry = block_entry(startpc);
    current_block_record = blocks.New(physical(startpc), code_write_ptr);
    g = CompileState{};
    _resetX86regs();
    _resetXmmRegs();
    ops::cop2_block_start();
    g.start_pc = g.pc = startpc;
    bool split = false;
    g.block_end_pc = scan_block_end(startpc, &split);
    if (eeRecBeforeCompile) {
        for (u32 pc = startpc; pc < g.block_end_pc; pc += 4) eeRecBeforeCompile(pc);
        // What was written may move the block's end.
        split = false;
        g.block_end_pc = scan_block_end(startpc, &split);
    }
    const u32 end = g.block_end_pc;
    g.idle_loop = eeRecOptions.wait_loop && g.block_branch_target == startpc && is_idle_loop(startpc, end);
    analyse_block(startpc, end);

    const PageCheck check = page_check(startpc);
    if (check != PageCheck::Protected) {
        emit_manual_check(startpc, (end - startpc) / 4, check == PageCheck::Counted);
        stats.manual_blocks++;
    }
    // The BIOS loader's places and the game's entry while the boot watches them, as the interpreter's loop
    // checks them.
    if (EeBootHookAt(startpc)) {
        store_pc(startpc);
        EmitCallRegArgs(reinterpret_cast<const void*>(&EeBootCheckPc));
    }
    // Under the TLB game fix the game's loaders need its own TLB table mapped, and its unload call frees
    // mappings whose code must be compiled again.
    if (VtlbTlbGameFix()) {
        if (startpc == kGameTlbLoaderA || startpc == kGameTlbLoaderB) {
            EmitCallRegArgs(reinterpret_cast<const void*>(&GameTlbPreload));
        } else if (startpc == kGameTlbUnloadCall) {
            reset_pending = true;
            EmitCallRegArgs(reinterpret_cast<const void*>(&game_tlb_unload_a0));
        }
    }
    const u8* block_start = code_write_ptr;
    g.block_code = block_start;
    const int counter = eeRecOptions.wait_loop && g.block_branch_target == startpc && !eeRecOptions.step_blocks
                            ? timeout_loop_counter(startpc, end)
                            : -1;
    if (eeRecOptions.skip_mpeg && is_mpeg_end_test(startpc, end)) {
        emit_mpeg_end_skip();
        g.pc = end;
    } else if (counter >= 0) {
        LogDevWarning("[EE] Skipping timeout loop at 0x%08X -> 0x%08X", startpc, end);
        emit_timeout_loop(startpc, end, static_cast<u32>(counter));
        g.pc = end;
    }
    // A block whose words are checked on entry must come back through its entry.
    if (g.pc == startpc && g.block_branch_target == startpc && end - startpc >= 8 && check == PageCheck::Protected &&
        eeRecOptions.link_blocks && !eeRecOptions.step_blocks && !g.idle_loop && !BreakPointsArmed(DebugCpu::Ee) &&
        keeps_loop_registers(block_words[(end - startpc) / 4 - 2])) {
        g.loop_mode = true;
        if (FastmemBase() && has_memory_access((end - startpc) / 4)) {
            const HostRegisterPool pool = _x86CachePool();
            g.fastmem_reg = pool.regs[pool.count - 1];
            _reserveX86Host(g.fastmem_reg);
        }
        choose_loop_registers((end - startpc) / 4);
        emit_loop_entry();
    }
    while (g.branch_kind == 0 && g.pc < end) {
        if (block_code_taken() > kBlockCodeBudget) {
            split = true;
            break;
        }
        recompile_next_instruction(false);
    }

    current_block_record->size = (g.pc - startpc) / 4;
    *current_block_entry = code_write_ptr;
    if (!(g.pc & 0x10000000)) max_compiled_address = std::max(max_compiled_address, g.pc & 0x5FFFFFFF);
    if (g.branch_kind == 2) {
        set_branch_stored();
    } else if (g.branch_kind == 0 || split) {
        // A short block cut by a bound goes straight on: the block it runs into ends with the event test.
        if (g.pc - startpc >= kShortSplitBytes)
            set_branch_imm(g.pc);
        else
            set_branch_imm_untested(g.pc);
    }
    emit_cold_paths();
    emit_exit_stubs();
    current_block_record->x86size = static_cast<u32>(GetWritePointer() - code_write_ptr);
    stats.largest_block_bytes = std::max<u64>(stats.largest_block_bytes, current_block_record->x86size);
    if (GetWritePointer() >= code_area_end + kBlockMargin) rec_fatal("An EE block ran past the code area");
    stats.blocks_compiled++;
    stats.instructions_compiled += current_block_record->size;
    code_write_ptr = GetWritePointer();
    current_block_entry = nullptr;
    current_block_record = nullptr;
}

void recClearRange(u32 address, u32 count) {
    if (address >= max_compiled_address || !page_mapped[address >> 16]) return;
    const u32 p = physical(address);
    s32 i = blocks.LastIndex(p + 4 * count - 4);
    if (i < 0) return;
    const BlockRecord* above = blocks[i + 1];
    const u32 ceiling = above ? above->startpc : 0xFFFFFFFF;
    u32 low = 0xFFFFFFFF, high = 0;
    s32 last = -1, first = -1;
    auto flush = [&] {
        if (last >= 0) blocks.Remove(first, last);
        last = first = -1;
    };
    for (; i >= 0; i--) {
        BlockRecord* b = blocks[i];
        const u32 b_end = b->startpc + 4 * b->size;
        if (b == current_block_record) {
            flush();
            continue;
        }
        if (b_end <= p) {
            low = std::max(low, b_end);
            break;
        }
        low = std::min(low, b->startpc);
        high = std::max(high, b_end);
        if (last < 0) last = i;
        first = i;
        stats.blocks_cleared++;
    }
    flush();
    high = std::min(high, ceiling);
    // Entries are per 4 bytes of guest RAM or ROM; a physical address maps back through segment 0.
    for (u32 a = low; a < high && high != 0; a += 4) *block_entry(a) = dispatchers.compile;
}

void clear_op(u32 address, u32 count) {
    if (code_base) recClearRange(address, count);
}

} // namespace

const R5900Cpu recCpu = {reserve_op, rec_shutdown, rec_reset_request, nothing, rec_execute, rec_safe_exit,
                         recCancelInstruction, clear_op};

namespace eerec {

bool is_branch_word(u32 w) {
    const u32 op = w >> 26;
    if (op == 0) return (w & 0x3F) == 8 || (w & 0x3F) == 9;
    if (op == 1) {
        const u32 rt = (w >> 16) & 0x1F;
        return rt <= 3 || (rt >= 16 && rt <= 19);
    }
    return (op >= 2 && op <= 7) || (op >= 20 && op <= 23);
}

IndirectOperand gpr_op(u32 r, s32 width, u32 byte_offset) {
    return MakeAbsoluteOperand(reinterpret_cast<const u8*>(&cpuRegs.gpr[r]) + byte_offset, width);
}
IndirectOperand state_op(const void* field, s32 width) {
    return MakeAbsoluteOperand(field, width);
}
IndirectOperand table_entry(const void* table, EmitterRegister index, s32 scale) {
    return MakeMemory(MakeIndirectOperand(RBX, index, scale, reinterpret_cast<const u8*>(table) - emitter_anchor()), 8);
}

void emit_unaligned_jump_exit() {
    EmitCallImmArg(reinterpret_cast<const void*>(&rec_bad_jump_exit), 1);
}

void store_pc(u32 value) {
    EmitMovMemImm(state_op(&cpuRegs.pc, 4), static_cast<s32>(value));
}

u32 scaled_block_cycles() {
    const u32 c = g.block_cycles;
    const s32 r = eeRecOptions.cycle_rate;
    u32 s;
    if (r == 0 || c <= 40 || r < -99 || r > 3)
        s = c >> 3;
    else if (r >= 2)
        s = c >> (r + 2);
    else if (r == 1)
        s = static_cast<u32>(static_cast<float>(c >> 3) / 1.3f);
    else if (r == -1)
        s = (c * ((c >= 81 && c <= 168) ? 7u : 5u)) >> 5;
    else
        s = (c * static_cast<u32>(3 - 2 * r)) >> 5;
    return s < 1 ? 1 : s;
}

u32 scaled_block_cycles_clear() {
    const u32 s = scaled_block_cycles();
    const s32 r = eeRecOptions.cycle_rate;
    g.block_cycles &= g.block_cycles > 40 && r >= 2 && r <= 3 ? (4u << r) - 1 : 7u;
    return s;
}

namespace {
// The block's scaled cycles added to the counter, which stays in RAX.
void add_block_cycles() {
    EmitMovLoad(RAX, state_op(&cpuRegs.cycle, 8));
    EmitAluRegImm(ADD, RAX, scaled_block_cycles());
    EmitMovStore(state_op(&cpuRegs.cycle, 8), RAX);
}
// The cycle update and the event test at a block end; the target is linked when known.
void emit_branch_test(u32 target) {
    if (g.idle_loop && target == g.block_branch_target && !eeRecOptions.step_blocks) {
        // The loop can only go on polling: time moves on to the next event, whose test runs now.
        EmitMovLoad(RCX, state_op(&cpuRegs.nextEventCycle, 8));
        add_block_cycles();
        EmitMovRegReg(RDX, RCX);
        EmitAluRegReg(SUB, RDX, RAX);
        EmitCMOVccRegReg(CondS, RCX, RAX);
        EmitMovStore(state_op(&cpuRegs.cycle, 8), RCX);
        EmitBranchRel(JMP, dispatchers.event_test);
        return;
    }
    add_block_cycles();
    EmitAluRegMem(SUB, RAX, state_op(&cpuRegs.nextEventCycle, 8));
    if (eeRecOptions.step_blocks) {
        EmitJccTo(CondS, dispatchers.step_exit);
    } else if (target != kNoAddress && eeRecOptions.link_blocks && page_mapped[target >> 16] && !(target & 3)) {
        u8* place = EmitJccNear(CondS, 0);
        blocks.Link(physical(target), reinterpret_cast<s32*>(place));
    } else {
        EmitJccTo(CondS, dispatchers.pc);
    }
    EmitBranchRel(JMP, dispatchers.event_test);
}

// The jump back to the loop head: the caches written back (their registers keep their values), the loop's
// registers put where the head expects them (from their homes when the block moved them), the cycles and
// the event test. The jump is
// kept with the block's links, so that clearing the block sends it to the compiler.
void set_branch_loop(u32 target) {
    std::vector<bool> in_place;
    for (const LoopRegister& l : g.loop_regs)
        in_place.push_back((l.xmm ? _xmmHostHolding(l.reg) : _x86HostHolding(l.reg)) == l.host);
    iFlushCall();
    for (size_t i = 0; i < g.loop_regs.size(); i++) {
        const LoopRegister& l = g.loop_regs[i];
        if (in_place[i]) continue;
        if (l.xmm)
            _loadXmmHome(l.reg, l.host);
        else
            EmitMovLoad(MakeReg(8, l.host), gpr_op(l.reg));
    }
    g.branch_kind = 1;
    store_pc(target);
    add_block_cycles();
    EmitAluRegMem(SUB, RAX, state_op(&cpuRegs.nextEventCycle, 8));
    s32* place = reinterpret_cast<s32*>(EmitJccNear(CondS, 0));
    blocks.Link(physical(target), place);
    SetJumpDisplacement(place, g.loop_head);
    EmitBranchRel(JMP, dispatchers.event_test);
}
} // namespace

void flush_before_branch(u32 word_pc) {
    if (g.loop_mode && word_pc + 8 == g.block_end_pc) {
        _writebackXmmRegs();
        _flushX86regs();
    } else {
        iFlushCall();
    }
}

void set_branch_imm(u32 target) {
    if (g.loop_mode && target == g.start_pc) return set_branch_loop(target);
    iFlushCall();
    g.branch_kind = 1;
    store_pc(target);
    emit_branch_test(target);
}

void set_branch_imm_untested(u32 target) {
    if (eeRecOptions.step_blocks || !eeRecOptions.link_blocks || !page_mapped[target >> 16] || (target & 3))
        return set_branch_imm(target);
    iFlushCall();
    g.branch_kind = 1;
    store_pc(target);
    add_block_cycles();
    blocks.Link(physical(target), reinterpret_cast<s32*>(EmitJccNear(Always, 0)));
}

void set_branch_stored() {
    iFlushCall();
    g.branch_kind = 1;
    emit_branch_test(kNoAddress);
}

void add_cold_path(std::function<void()> emit, u32 moves) {
    g.cold.push_back({std::move(emit), g.code, g.code_pc, g.block_cycles, g.delay_slot});
    // The handler call, the moves, the jump back and the exit stub it may add.
    g.cold_bytes += static_cast<u32>(kColdPathBytes + kExitStubBytes + kColdMoveBytes * moves);
}

void emit_interpreter_call() {
    const R5900OpcodeInfo& info = R5900GetOpcodeInfo(g.code);
    const u32 next = g.code_pc + 4;
    EmitMovMemImm(state_op(&cpuRegs.code, 4), static_cast<s32>(g.code));
    store_pc(next);
    if (g.delay_slot) EmitMovMemImm(state_op(&cpuRegs.inDelaySlot, 4), 1);
    EmitCallRegArgs(reinterpret_cast<const void*>(info.interpret));
    if (g.delay_slot) EmitMovMemImm(state_op(&cpuRegs.inDelaySlot, 4), 0);
    EmitAluMemImm(CMP, state_op(&cpuRegs.pc, 4), static_cast<s32>(next));
    g.exits.push_back({EmitJccNear(CondNE, 0), g.block_cycles});
}

std::optional<u32> word_compiled_next(u32 ahead, size_t reserve) {
    const u32 at = g.code_pc + 4 * ahead;
    if (g.delay_slot || g.branch_kind != 0 || at >= g.block_end_pc || at < g.code_pc) return std::nullopt;
    if (BreakPointsArmed(DebugCpu::Ee) || block_code_taken() + reserve * ahead > kBlockCodeBudget) return std::nullopt;
    for (u32 pc = g.code_pc; pc < at; pc += 4)
        if (is_control_word(block_words[(pc - g.start_pc) / 4])) return std::nullopt;
    return block_words[(at - g.start_pc) / 4];
}

void recompile_next_instruction(bool delay_slot) {
    const u8* host = VtlbVirtualToHost(g.pc);
    if (!host) {
        // A delay slot across a page boundary into no memory: the block ends before it, and the jump to
        // it is reported when it runs.
        store_pc(g.pc);
        set_branch_stored();
        if (!delay_slot) g.pc += 4;
        return;
    }
    u32 w;
    std::memcpy(&w, host, 4);
    g.code = w;
    g.code_pc = g.pc;
    g.delay_slot = delay_slot;
    // The caches spill first what the rest of the block needs last.
    const u32 index = (g.code_pc - g.start_pc) / 4;
    if (g.inst_info && index < g.inst_count) _rankCachedRegs(next_use[index], index);
    if (!delay_slot) g.pc += 4;
    // Only while the debugger has something armed; a branch answers for its delay slot.
    if (!delay_slot && BreakPointsArmed(DebugCpu::Ee) && EeDebugSiteNeeded(g.code_pc, w)) {
        iFlushCall();
        store_pc(g.code_pc);
        EmitCallRegArgs(reinterpret_cast<const void*>(&rec_debug_check));
    }
    const bool dual_issue = (cpuRegs.cp0[COP0_Config] & kConfigDIE) != 0;
    if (w == 0) {
        g.block_cycles += dual_issue ? 9 : 18;
    } else {
        const R5900OpcodeInfo& info = R5900GetOpcodeInfo(w);
        if (delay_slot && is_branch_word(w)) {
            LogDevWarning("Branch %x in delay slot!", w);
        } else {
            g.block_cycles += dual_issue ? info.cycles : info.cycles * 2u;
            _clearNeededX86regs();
            const NativeCompiler native = native_compiler(info.interpret);
            if (!ops::keeps_fpr_facts(w, native.compile != nullptr)) g.fpr_ordinary = 0;
            _clearNeededXmmRegs();
            g.known = _constSnapshot();
            if (g.loop_mode && g.code_pc + 8 == g.block_end_pc && is_branch_word(w)) {
                flush_before_branch(g.code_pc);
            } else {
                if (!native.keeps_xmm) _flushXmmRegs();
                if (!native.cached) iFlushCall();
            }
            if (native.compile)
                native.compile();
            else
                emit_interpreter_call();
        }
    }
    g.delay_slot = false;
}

void compile_delay_slot() {
    const u32 branch_pc = g.pc;
    recompile_next_instruction(true);
    g.pc = branch_pc;
}

} // namespace eerec

bool recSelect() {
    if (!recReserve()) return false;
    EeRecReset();
    Cpu = &recCpu;
    return true;
}

int recExecuteBlock() {
    return rec_execute() == 1 ? 1 : 0;
}

u32 recBlockEnd(u32 pc) {
    if (!page_mapped[pc >> 16] || !VtlbVirtualToHost(pc)) return pc + 4;
    if (*block_entry(pc) == dispatchers.compile) recRecompile(pc);
    const BlockRecord* b = blocks.Get(physical(pc));
    if (!b || b->startpc != physical(pc)) return pc + 4;
    return pc + 4 * b->size;
}

EeRecBlockCode recBlockCode(u32 pc) {
    recBlockEnd(pc);
    const BlockRecord* b = page_mapped[pc >> 16] ? blocks.Get(physical(pc)) : nullptr;
    if (!b || b->startpc != physical(pc)) return {};
    return {b->fnptr, b->x86size};
}

const EeRecStats& recStats() {
    return stats;
}
