#include "core/iop/interpreter/IopInterpreter.h"

#include "core/debug/breakpoints/CpuBreakpoints.h"
#include "core/debug/symbols/SymbolGuardian.h"
#include "core/ee/memory/EeMemory.h"
#include "core/iop/bios/IrxNames.h"
#include "core/iop/console/IopConsole.h"
#include "core/iop/memory/IopMemory.h"
#include "core/iop/ps1/IopGte.h"

#include "common/Console.h"

#include <cstring>

IopInterpState iopInterp;

namespace {
IopRegisters& r = iopRegs;

inline u32 rs_() { return (r.code >> 21) & 31; }
inline u32 rt_() { return (r.code >> 16) & 31; }
inline u32 rd_() { return (r.code >> 11) & 31; }
inline u32 sa_() { return (r.code >> 6) & 31; }
inline u32 imm_() { return r.code & 0xFFFF; }
inline u32 simm_() { return static_cast<u32>(static_cast<s32>(static_cast<s16>(r.code & 0xFFFF))); }
inline u32& RS() { return r.gpr[rs_()]; }
inline u32& RT() { return r.gpr[rt_()]; }
inline void set_rt(u32 v) { if (rt_()) r.gpr[rt_()] = v; }
inline void set_rd(u32 v) { if (rd_()) r.gpr[rd_()] = v; }
inline u32 addr_() { return RS() + simm_(); }
inline s32 S(u32 v) { return static_cast<s32>(v); }

void branch_to(u32 target) { iop_interp_do_branch(target); }
void branch_rel() { branch_to(r.pc + (simm_() << 2)); }
u32 jump_target() { return (r.pc & 0xF0000000) | ((r.code & 0x03FFFFFF) << 2); }

void unknown() {
    LogWarning("psx: Unimplemented op %x", r.code);
}

// SPECIAL
void SLL() { set_rd(RT() << sa_()); }
void SRL() { set_rd(RT() >> sa_()); }
void SRA() { set_rd(static_cast<u32>(S(RT()) >> sa_())); }
void SLLV() { set_rd(RT() << (RS() & 31)); }
void SRLV() { set_rd(RT() >> (RS() & 31)); }
void SRAV() { set_rd(static_cast<u32>(S(RT()) >> (RS() & 31))); }
void JR() { branch_to(RS()); }
void JALR() {
    const u32 link = r.pc + 4;
    set_rd(link);
    branch_to(RS());
}
// In a delay slot the branch must not carry on to its own target past the vector.
void exception(u32 code) {
    r.pc -= 4;
    IopException(code, iopInterp.inDelaySlot);
    if (iopInterp.inDelaySlot) iopInterp.branchTarget = r.pc;
}
void SYSCALL() { exception(kIopExcSyscall); }
void BREAK() { exception(kIopExcBreak); }
void MFHI() { set_rd(r.hi); }
void MTHI() { r.hi = RS(); }
void MFLO() { set_rd(r.lo); }
void MTLO() { r.lo = RS(); }
void MULT() {
    const s64 p = static_cast<s64>(S(RS())) * static_cast<s64>(S(RT()));
    r.lo = static_cast<u32>(p);
    r.hi = static_cast<u32>(static_cast<u64>(p) >> 32);
}
void MULTU() {
    const u64 p = static_cast<u64>(RS()) * static_cast<u64>(RT());
    r.lo = static_cast<u32>(p);
    r.hi = static_cast<u32>(p >> 32);
}
void DIV() {
    const s32 n = S(RS()), d = S(RT());
    if (d == 0) {
        r.lo = n >= 0 ? 0xFFFFFFFF : 1;
        r.hi = static_cast<u32>(n);
    } else if (static_cast<u32>(n) == 0x80000000 && d == -1) {
        r.lo = 0x80000000;
        r.hi = 0;
    } else {
        r.lo = static_cast<u32>(n / d);
        r.hi = static_cast<u32>(n % d);
    }
}
void DIVU() {
    const u32 n = RS(), d = RT();
    if (d == 0) {
        r.lo = 0xFFFFFFFF;
        r.hi = n;
    } else {
        r.lo = n / d;
        r.hi = n % d;
    }
}
void ADD() { set_rd(RS() + RT()); }
void SUB() { set_rd(RS() - RT()); }
void AND() { set_rd(RS() & RT()); }
void OR() { set_rd(RS() | RT()); }
void XOR() { set_rd(RS() ^ RT()); }
void NOR() { set_rd(~(RS() | RT())); }
void SLT() { set_rd(S(RS()) < S(RT()) ? 1 : 0); }
void SLTU() { set_rd(RS() < RT() ? 1 : 0); }

// REGIMM
void BLTZ() { if (S(RS()) < 0) branch_rel(); }
void BGEZ() { if (S(RS()) >= 0) branch_rel(); }
void BLTZAL() {
    const bool taken = S(RS()) < 0;
    r.gpr[31] = r.pc + 4;
    if (taken) branch_rel();
}
void BGEZAL() {
    const bool taken = S(RS()) >= 0;
    r.gpr[31] = r.pc + 4;
    if (taken) branch_rel();
}

// COP0
void MFC0() { set_rt(r.cop0[rd_()]); }
void MTC0() { r.cop0[rd_()] = RT(); }
void RFE() {
    u32& status = r.cop0[IopCop0Status];
    status = (status & ~0x0Fu) | ((status >> 2) & 0x0F);
}

// COP2: the geometry coprocessor's transfers and commands.
void MFC2() { const u32 v = GteReadData(rd_()); set_rt(v); }
void CFC2() { set_rt(r.cop2Control[rd_()]); }
void MTC2() { GteWriteData(rd_(), RT()); }
void CTC2() { r.cop2Control[rd_()] = RT(); }

constexpr IopOpHandler kSpecial[64] = {
    SLL, unknown, SRL, SRA, SLLV, unknown, SRLV, SRAV,
    JR, JALR, unknown, unknown, SYSCALL, BREAK, unknown, unknown,
    MFHI, MTHI, MFLO, MTLO, unknown, unknown, unknown, unknown,
    MULT, MULTU, DIV, DIVU, unknown, unknown, unknown, unknown,
    ADD, ADD, SUB, SUB, AND, OR, XOR, NOR,
    unknown, unknown, SLT, SLTU, unknown, unknown, unknown, unknown,
    unknown, unknown, unknown, unknown, unknown, unknown, unknown, unknown,
    unknown, unknown, unknown, unknown, unknown, unknown, unknown, unknown,
};
constexpr IopOpHandler make_regimm(u32 i) {
    switch (i) {
    case 0: return BLTZ;
    case 1: return BGEZ;
    case 16: return BLTZAL;
    case 17: return BGEZAL;
    default: return unknown;
    }
}
constexpr IopOpHandler make_cop0(u32 i) {
    switch (i) {
    case 0: case 2: return MFC0;
    case 4: case 6: return MTC0;
    case 16: return RFE;
    default: return unknown;
    }
}
constexpr IopOpHandler make_cop2_basic(u32 i) {
    switch (i) {
    case 0: return MFC2;
    case 2: return CFC2;
    case 4: return MTC2;
    case 6: return CTC2;
    default: return unknown;
    }
}
template <IopOpHandler (*Make)(u32)>
struct Table32 {
    IopOpHandler h[32];
    constexpr Table32() : h{} {
        for (u32 i = 0; i < 32; ++i) h[i] = Make(i);
    }
};
constexpr Table32<make_regimm> kRegimm;
constexpr Table32<make_cop0> kCop0;
constexpr Table32<make_cop2_basic> kCop2Basic;

void SPECIAL() { kSpecial[r.code & 0x3F](); }
void REGIMM() { kRegimm.h[rt_()](); }
void COP0() { kCop0.h[rs_()](); }
void COP2() {
    if ((r.code & 0x3F) == 0) kCop2Basic.h[rs_()]();
    else if (!GteCommand(r.code)) unknown();
}

void J() {
    const u32 slot = IopMemRead32(r.pc);
    if ((slot >> 16) == 0x2400) {
        if (IrxImportExec(IrxImportTableAddress(r.pc), slot & 0xFFFF)) return;
    }
    branch_to(jump_target());
}
void JAL() {
    r.gpr[31] = r.pc + 4;
    branch_to(jump_target());
}
void BEQ() { if (RS() == RT()) branch_rel(); }
void BNE() { if (RS() != RT()) branch_rel(); }
void BLEZ() { if (S(RS()) <= 0) branch_rel(); }
void BGTZ() { if (S(RS()) > 0) branch_rel(); }
void ADDI() { set_rt(RS() + simm_()); }
void SLTI() { set_rt(S(RS()) < S(simm_()) ? 1 : 0); }
void SLTIU() { set_rt(RS() < simm_() ? 1 : 0); }
void ANDI() { set_rt(RS() & imm_()); }
void ORI() { set_rt(RS() | imm_()); }
void XORI() { set_rt(RS() ^ imm_()); }
void LUI() { set_rt(imm_() << 16); }
// Aligned reads of RAM (through any mirror) straight from the page table, as instruction fetches are;
// everything else through the read routine.
template <typename T, T (*Routine)(u32)>
T read(u32 a) {
    const u32 p = a & 0x1FFFFFFF;
    if (p < 0x00800000 && (p & (sizeof(T) - 1)) == 0) {
        T v;
        std::memcpy(&v, iopReadTable[p >> 16] + (p & 0xFFFF), sizeof v);
        return v;
    }
    return Routine(a);
}
void LB() { const u32 v = static_cast<u32>(static_cast<s32>(static_cast<s8>(read<u8, IopMemRead8>(addr_())))); set_rt(v); }
void LBU() { const u32 v = read<u8, IopMemRead8>(addr_()); set_rt(v); }
void LH() { const u32 v = static_cast<u32>(static_cast<s32>(static_cast<s16>(read<u16, IopMemRead16>(addr_())))); set_rt(v); }
void LHU() { const u32 v = read<u16, IopMemRead16>(addr_()); set_rt(v); }
void LW() { const u32 v = read<u32, IopMemRead32>(addr_()); set_rt(v); }
void LWL() {
    const u32 a = addr_(), s = (a & 3) * 8;
    const u32 m = IopMemRead32(a & ~3u);
    set_rt((m << (24 - s)) | (RT() & (0x00FFFFFFu >> s)));
}
void LWR() {
    const u32 a = addr_(), s = (a & 3) * 8;
    const u32 m = IopMemRead32(a & ~3u);
    set_rt((m >> s) | (RT() & (0xFFFFFF00u << (24 - s))));
}
// Aligned stores into RAM the same way, outside an isolated cache; compiled code from the word is still
// dropped.
template <typename T, void (*Routine)(u32, T)>
void write(u32 a, T v) {
    const u32 p = a & 0x1FFFFFFF;
    u8* page = iopWriteTable[p >> 16];
    if (p < 0x00800000 && (p & (sizeof(T) - 1)) == 0 && page && !(r.cop0[IopCop0Status] & kIopStatusIsolateCache)) {
        std::memcpy(page + (p & 0xFFFF), &v, sizeof v);
        if (iopCpu && iopCpu->Clear) iopCpu->Clear(a & 0x1FFFFFFC, 1);
        return;
    }
    Routine(a, v);
}
void SB() { write<u8, IopMemWrite8>(addr_(), static_cast<u8>(RT())); }
void SH() { write<u16, IopMemWrite16>(addr_(), static_cast<u16>(RT())); }
void SW() { write<u32, IopMemWrite32>(addr_(), RT()); }
void SWL() {
    const u32 a = addr_(), s = (a & 3) * 8;
    const u32 m = IopMemRead32(a & ~3u);
    IopMemWrite32(a & ~3u, (RT() >> (24 - s)) | (m & (0xFFFFFF00u << s)));
}
void SWR() {
    const u32 a = addr_(), s = (a & 3) * 8;
    const u32 m = IopMemRead32(a & ~3u);
    IopMemWrite32(a & ~3u, (RT() << s) | (m & (0x00FFFFFFu >> (24 - s))));
}
void LWC2() { GteWriteData(rt_(), IopMemRead32(addr_())); }
void SWC2() { IopMemWrite32(addr_(), GteReadData(rt_())); }

} // namespace

const IopOpHandler iopMainTable[64] = {
    SPECIAL, REGIMM, J, JAL, BEQ, BNE, BLEZ, BGTZ,
    ADDI, ADDI, SLTI, SLTIU, ANDI, ORI, XORI, LUI,
    COP0, unknown, COP2, unknown, unknown, unknown, unknown, unknown,
    unknown, unknown, unknown, unknown, unknown, unknown, unknown, unknown,
    LB, LH, LWL, LW, LBU, LHU, LWR, unknown,
    SB, SH, SWL, SW, unknown, unknown, SWR, unknown,
    unknown, unknown, LWC2, unknown, unknown, unknown, unknown, unknown,
    unknown, unknown, SWC2, unknown, unknown, unknown, unknown, unknown,
};

namespace {
// One table for the main opcodes and SPECIAL's functions, so that the most common instructions take a
// single indirect call: index op, or 64 + function for SPECIAL.
struct FlatTable {
    IopOpHandler h[128];
};
FlatTable make_flat() {
    FlatTable t{};
    for (u32 i = 0; i < 64; ++i) {
        t.h[i] = iopMainTable[i];
        t.h[64 + i] = kSpecial[i];
    }
    return t;
}
const FlatTable kFlat = make_flat();

// Instruction words the same way as loads.
inline u32 fetch_word(u32 pc) {
    return read<u32, IopMemRead32>(pc);
}

// Set by a debugger stop inside the slice, which then ends at once.
bool g_debug_stopped = false;
// The table a branch's delay slot runs through: the one of the code around it, unchecked after a full check.
const FlatTable* g_slot_table = &kFlat;

inline void inject_hook() {
    if (r.pc == kIopInjectHook && std::strlen(iopCoreConfig.irxPath) >= 4 && IopMemRead32(0x20018) == 0x1F)
        IopMemWrite32(0x20094, 0xBFFC0000);
}

inline void dispatch(const FlatTable& table) {
    r.pc += 4;
    r.cycle += 1;
    const u32 op = r.code >> 26;
    table.h[op == 0 ? 64 + (r.code & 0x3F) : op]();
}

// One instruction with the debugger's checks before it, outside a delay slot (a branch answers for its
// slot): a stop leaves the instruction unrun and the slice over.
void fetch_execute() {
    inject_hook();
    r.code = fetch_word(r.pc);
    if (BreakPointsArmed(DebugCpu::Iop) && !iopInterp.inDelaySlot &&
        IopDebugMayStop(r.pc, r.code, r.gpr, [] { return fetch_word(r.pc + 4); }) &&
        IopDebugStopBefore()) [[unlikely]] {
        iopInterp.blockEnded = true;
        g_debug_stopped = true;
        return;
    }
    const FlatTable* slots = g_slot_table;
    g_slot_table = &kFlat;
    dispatch(kFlat);
    g_slot_table = slots;
}

// While memory checks are armed the loads and stores look at the page they reach, through a table of their
// own; the delay slots of branches run through it too, and a hit there stops before the branch. Branches
// that link keep the register's old value for that stop.
u32 g_link_before = 0;

bool stop_before_access() {
    // The handler runs after the pc and the cycle moved on: take them back, so a stop leaves it unrun.
    r.pc -= 4;
    r.cycle -= 1;
    if (IopDebugStopBefore()) {
        iopInterp.blockEnded = true;
        g_debug_stopped = true;
        return true;
    }
    r.pc += 4;
    r.cycle += 1;
    return false;
}
// A delay slot's access stops before its branch: the branch's link is taken back too (the check sees the
// registers as they were before the branch).
bool stop_before_branch() {
    const u32 branch = r.pc - 8;
    const u32 word = fetch_word(branch);
    const u32 link = !IopBranchLinks(word) ? 0 : (word >> 26) == 0 ? (word >> 11) & 31 : 31;
    const u32 linked = r.gpr[link];
    if (link) r.gpr[link] = g_link_before;
    r.pc = branch;
    r.cycle -= 2;
    if (IopDebugStopBefore()) {
        iopInterp.blockEnded = true;
        g_debug_stopped = true;
        return true;
    }
    if (link) r.gpr[link] = linked;
    r.pc = branch + 8;
    r.cycle += 2;
    return false;
}
template <IopOpHandler Handler> void checked_access() {
    if (breakPointPages[IopMemCheckPages].test(addr_())) [[unlikely]] {
        // Only the first delay slot answers for its branch; deeper ones never stop (as on a check site).
        if (!iopInterp.inDelaySlot ? stop_before_access() : iopInterp.branchDepth == 1 && stop_before_branch())
            return;
    }
    Handler();
}
template <IopOpHandler Handler, bool ByRd> void linking_branch() {
    g_link_before = r.gpr[ByRd ? rd_() : 31];
    Handler();
}
FlatTable make_mem_checked() {
    FlatTable t = kFlat;
    t.h[32] = checked_access<LB>, t.h[33] = checked_access<LH>, t.h[34] = checked_access<LWL>;
    t.h[35] = checked_access<LW>, t.h[36] = checked_access<LBU>, t.h[37] = checked_access<LHU>;
    t.h[38] = checked_access<LWR>, t.h[40] = checked_access<SB>, t.h[41] = checked_access<SH>;
    t.h[42] = checked_access<SWL>, t.h[43] = checked_access<SW>, t.h[46] = checked_access<SWR>;
    t.h[1] = linking_branch<REGIMM, false>, t.h[3] = linking_branch<JAL, false>;
    t.h[64 + 9] = linking_branch<JALR, true>;
    return t;
}
const FlatTable kFlatMemChecked = make_mem_checked();

inline void fetch_execute_with(const FlatTable& table) {
    inject_hook();
    r.code = fetch_word(r.pc);
    dispatch(table);
}

constexpr u32 kIopMaxBlockInstructions = 0x10000;
constexpr int kMaxBranchNesting = 64;
constexpr u32 kPs1Ratio = 1280, kPs1Divisor = 147;

void interp_reserve() {}
void interp_reset() {}
void interp_clear(u32, u32) {}
void interp_shutdown() {}
} // namespace


const IopCpuProvider IopInterpreterCpu = {interp_reserve, interp_reset, IopInterpExecuteBlock, interp_clear,
                                          interp_shutdown};

void IopInterpStep() {
    g_debug_stopped = false;
    fetch_execute();
}

void iop_interp_do_branch(u32 target) {
    if (target == kIopRamSizeHook) {
        r.gpr[4] = iopRamSize >> 20;
    } else if (target == kIopSysmemRestart) {
        LogDevColour(LogColour::Gold, "R3000 Debugger: Branch to 0x890 (SYSMEM). Clearing modules.");
        ++iopDebugRecord.moduleListClears;
        R3000SymbolGuardian().ClearIrxModules();
    } else if (target == 0) {
        LogDevWarning("[R3000 Interpreter] Warning: Branch to 0x0!");
    }
    iopInterp.blockEnded = true;
    iopInterp.branchTarget = target;
    // A branch in a delay slot runs its own delay slot nested; a chain of them deeper than any real code
    // takes only records its target, so the host stack stays bounded.
    if (iopInterp.branchDepth >= kMaxBranchNesting) return;
    ++iopInterp.branchDepth;
    iopInterp.inDelaySlot = true;
    // A branch run with the full check looked for its delay slot's stops already.
    fetch_execute_with(*g_slot_table);
    --iopInterp.branchDepth;
    iopInterp.inDelaySlot = iopInterp.branchDepth > 0;
    // A stop in the delay slot left the pc at the branch.
    if (g_debug_stopped) [[unlikely]]
        return;
    r.pc = iopInterp.branchTarget;
    IopTestEvents();
}

// Runs one block: up to its branch and delay slot, or the instruction limit. Armed or not, the code runs
// through the same loop; with breakpoints armed, code on a page without any runs unchecked to the page's
// last word, and that word (whose delay slot lies on the next page) too when the next page has none either.
// The lists change only while the machine is paused.
[[gnu::always_inline]] inline void run_block(const FlatTable& table, bool breakpoints) {
    u32 i = 0;
    for (;;) {
        u32 limit = kIopMaxBlockInstructions;
        if (breakpoints) [[unlikely]] {
            const u32 pc = r.pc;
            const u32 before_last = (0xFFC - (pc & 0xFFC)) >> 2;
            if (BreakPointsMaybeAt(DebugCpu::Iop, pc) ||
                (before_last == 0 && BreakPointsMaybeAt(DebugCpu::Iop, pc + 4))) {
                fetch_execute();
                if (iopInterp.blockEnded || ++i >= kIopMaxBlockInstructions) return;
                continue;
            }
            limit = std::min(kIopMaxBlockInstructions, i + std::max(before_last, 1u));
        }
        for (; !iopInterp.blockEnded && i < limit; ++i) fetch_execute_with(table);
        if (iopInterp.blockEnded || i >= kIopMaxBlockInstructions) return;
    }
}

s32 IopInterpExecuteBlock(s32 eeCycles) {
    g_debug_stopped = false;
    r.breakCycles = 0;
    r.eeCyclesLeft = eeCycles;
    if (eeCycles <= 0) return eeCycles;
    u64 start = r.cycle;
    bool ps1 = (iopHw[kIopIcfg] & 8) != 0;
    // Loads, stores and delay slots look for memory checks only while some are armed.
    const FlatTable& table = breakPointsArming.iopMemChecks ? kFlatMemChecked : kFlat;
    const bool breakpoints = breakPointsArming.iopBreakpoints;
    g_slot_table = &table;
    for (;;) {
        const u32 p = r.pc & 0x1FFFFFFF;
        if (ps1 && (p == 0xA0 || p == 0xB0 || p == 0xC0)) Ps1BiosConsoleHook();
        iopInterp.blockEnded = false;
        // Code that never branches (a run of zero words) still gives the slice back.
        run_block(table, breakpoints);
        ps1 = (iopHw[kIopIcfg] & 8) != 0;
        const u64 n = r.cycle - start;
        if (ps1) {
            const u64 t = n * kPs1Ratio + r.ps1CycleRemainder;
            r.eeCyclesLeft -= static_cast<s32>(t / kPs1Divisor);
            r.ps1CycleRemainder = static_cast<u32>(t % kPs1Divisor);
        } else {
            r.eeCyclesLeft -= static_cast<s32>(8 * n);
        }
        start = r.cycle;
        if (g_debug_stopped || r.eeCyclesLeft <= 0) {
            g_debug_stopped = false;
            g_slot_table = &kFlat;
            return r.breakCycles + r.eeCyclesLeft;
        }
    }
}
