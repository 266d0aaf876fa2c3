/*
 * Runs both VUs on the EE's thread against the EE's clock, or hands VU1's work to its own thread
 * while a thread link is active. Starting a program sets the unit's running bit in VPU_STAT and
 * stamps its cycle counter with the EE's; later calls compare the two counters and run the back
 * end for the difference. VPU_STAT and FBRST sit in VU0's register file for both units, so VU1's
 * state changes go through vu0Regs. While the thread is active, code here waits for it before it
 * saves VU1's registers or swaps its back end.
 */
#include "core/vu_glue/VuExec.h"

#include "common/Config.h"
#include "common/Console.h"
#include "core/SaveState/SaveState.h"
#include "core/ee/dmac/Dmac.h"
#include "core/ee/memory/EeMemory.h"
#include "core/ee/state/EeEvents.h"
#include "core/ee/state/R5900.h"
#include "core/vu/vu_gif_packets.h"
#include "core/vu/recompiler/vu_rec_freeze.h"
#include "core/vu/vu_interpreter.h"
#include "core/vu_glue/VuRecompilers.h"

#include <algorithm>

namespace qor::vu {

// Each on cache lines of its own: the VU1 thread writes VU1's registers while the EE reads what lies
// around them (VPU_STAT in VU0's, the glue's links).
alignas(64) VuRegisterFile vu0Regs;
alignas(64) VuRegisterFile vu1Regs;

namespace {

constexpr u32 kVif0Base = 0x10003800, kVif1Base = 0x10003C00, kVifItop = 0xD0, kVifTop = 0xE0, kVifVew = 4,
              kVifVgw = 8;
constexpr u32 kVu1Cap = 3'000'000, kGamefixVuSync = 13;

void (*g_path1)(const u8* data, u32 bytes) = nullptr;
// A reference to the link that the inline Vu1ThreadActive reads, so installing a link through it
// takes effect there too.
Vu1ThreadLink& g_thread = detail::vu1ThreadLink;

// What the units ask of the machine: the VIFs' TOP and ITOP, the interrupt lines, and GIF path 1.
struct MachineGlue final : VuGlue {
    u32 vif_top() override { return DmacHw32(kVif1Base + kVifTop); }
    u32 vif_itop(u32 unit) override { return DmacHw32((unit ? kVif1Base : kVif0Base) + kVifItop); }
    void raise_interrupt(u32 line) override { IntcRaiseIrq(line); }
    u32 gif_packet_size(const u8* mem, u32 offset) override {
        return vu1GsPacketSize(0, mem, offset, 0xFFFFFFFF, false, false);
    }
    void gif_send(const u8* data, u32 bytes) override {
        if (g_path1) g_path1(data, bytes);
    }
    void gif_packet_dropped() override { LogDev("Gif Unit - GS packet size exceeded VU memory size!"); }
    // On its thread VU1 may be running whatever VPU_STAT says (with vu1Instant it says idle): VU0 waits for
    // the thread's work.
    bool vu1_busy(const VuState& vu0) override { return Vu1ThreadActive() || VuGlue::vu1_busy(vu0); }
    // Without the thread, VU1 runs to its end here and the EE is charged no cycles. With it, the
    // wait comes first so that the news collected covers the last program.
    void wait_vu1_stopped() override {
        if (!Vu1ThreadActive()) return vu1WaitFinish(false);
        g_thread.wait();
        g_thread.get_changes();
    }
    // Wakes VIF1 only if it was marked as waiting; the bit is cleared first, so a second finished
    // kick schedules nothing more.
    void xgkick_done() override {
        u32& stat = DmacHw32(kVif1Base);
        if (stat & kVifVgw) {
            stat &= ~kVifVgw;
            EeScheduleEvent(EeEventVif1, 8);
        }
    }
};

MachineGlue g_glue;
InterpVU g_interp0(0, vu0Regs), g_interp1(1, vu1Regs);
bool g_recompile[2] = {};

// Never null: where the recompiler was asked for but cannot be had, the interpreter stands in.
BaseVUmicroCPU* chosen_back_end(u32 unit) {
    if (g_recompile[unit])
        if (BaseVUmicroCPU* rec = RecompilerVU(unit)) return rec;
    return &InterpreterVU(unit);
}

VuRegisterFile& regs_of(const BaseVUmicroCPU& cpu) {
    return cpu.m_Idx ? vu1Regs : vu0Regs;
}
u32 running_bit(u32 unit) {
    return unit ? 0x100u : 0x1u;
}

// One slice on a back end, with the EE cycle-rate scaling of VU0's interpreter and the distance to the EE
// kept for the VU-finish events.
void execute(BaseVUmicroCPU& cpu, u32 cycles) {
    VuRegisterFile& r = regs_of(cpu);
    const u64 start = r.cycle;
    cpu.Execute(cycles);
    // Only this run's share is scaled: at rate 3, a run from cycle 1000 to 1300 ends at 1100.
    if (cpu.m_Idx == 0 && cpu.IsInterpreter) r.cycle = start + VuScaleCycles(r.cycle - start);
    r.next_block_cycles = r.cycle - cpuRegs.cycle + 1;
}

// Runs VU1 to its end or the cap; the cycles it ran.
u64 finish_vu1() {
    const u64 c0 = vu1Regs.cycle;
    if (Vu1Running()) {
        execute(*CpuVU1, kVu1Cap);
        if (Vu1Running()) {
            LogDev("Force Stopping VU1, ran for too long");
            // At the cap only the busy bit goes, so callers can go on as if the program had ended.
            VuVpuStat() &= ~0x100u;
        }
    }
    return vu1Regs.cycle - c0;
}

void load_flags(VuRegisterFile& r) {
    r.clipflag = r.VI[REG_CLIP_FLAG].u[0];
    r.macflag = r.VI[REG_MAC_FLAG].u[0];
    r.statusflag = r.VI[REG_STATUS_FLAG].u[0];
    const u32 s = r.VI[REG_STATUS_FLAG].u[0];
    const u32 micro = ((s >> 3) & 0x18) | ((s >> 11) & 0x1800) | ((s >> 14) & 0x30000);
    // Every entry gets the same value, so the program's first flag reads find what the EE left,
    // whichever entry they use.
    std::fill(std::begin(r.micro_clipflags), std::end(r.micro_clipflags), r.clipflag);
    std::fill(std::begin(r.micro_macflags), std::end(r.micro_macflags), r.macflag);
    std::fill(std::begin(r.micro_statusflags), std::end(r.micro_statusflags), micro);
}
} // namespace

// Both start on the interpreter, so the pointers are usable before any back end is chosen.
BaseVUmicroCPU* CpuVU0 = &g_interp0;
BaseVUmicroCPU* CpuVU1 = &g_interp1;

void VuSetPath1Sink(void (*sink)(const u8* data, u32 bytes)) {
    g_path1 = sink;
}

VuPath1Sink VuPath1() {
    return g_path1;
}

void VuSetVu1ThreadLink(const Vu1ThreadLink& link) {
    g_thread = link;
}

namespace detail {
Vu1ThreadLink vu1ThreadLink;
} // namespace detail

BaseVUmicroCPU& InterpreterVU(u32 unit) {
    return unit ? static_cast<BaseVUmicroCPU&>(g_interp1) : g_interp0;
}

// Chooses the back ends again from the stored request, so a selection survives the reset. Binding
// comes first, so the back ends are reset with their register files already attached.
void VuGlueReset() {
    u8* vu = VuMemory();
    vu_bind(vu0Regs, 0, vu + kVu0DataOffset, vu + kVu0MicroOffset, &vu1Regs, &g_glue);
    vu_bind(vu1Regs, 1, vu + kVu1DataOffset, vu + kVu1MicroOffset, &vu0Regs, &g_glue);
    CpuVU0 = chosen_back_end(0);
    CpuVU1 = chosen_back_end(1);
    CpuVU0->Reset();
    CpuVU1->Reset();
}

bool VuSelectBackEnds(bool recompile_vu0, bool recompile_vu1) {
    // VU1's back end runs on the thread while it has work.
    if (Vu1ThreadActive()) g_thread.wait();
    // Stored before chosen_back_end reads them, and kept for later glue resets. The results go
    // into locals because a running unit must first run on the old back end.
    g_recompile[0] = recompile_vu0;
    g_recompile[1] = recompile_vu1;
    BaseVUmicroCPU* const vu0 = chosen_back_end(0);
    BaseVUmicroCPU* const vu1 = chosen_back_end(1);
    // A program longer than VU1's finish budget goes on from its TPC on the new back end.
    if (vu0 != CpuVU0 && Vu0Running()) execute(*CpuVU0, kVu1Cap);
    if (vu1 != CpuVU1 && Vu1Running() && !Vu1ThreadActive()) execute(*CpuVU1, kVu1Cap);
    CpuVU0 = vu0;
    CpuVU1 = vu1;
    CpuVU0->Reset();
    CpuVU1->Reset();
    return VuRecompilerChosen(0) == recompile_vu0 && VuRecompilerChosen(1) == recompile_vu1;
}

bool VuRecompilerChosen(u32 unit) {
    return !(unit ? CpuVU1 : CpuVU0)->IsInterpreter;
}

void VuRegistersReset() {
    vu_reset_regs(vu0Regs);
    vu_reset_regs(vu1Regs);
}

// Negative rates lengthen a run and positive ones shorten it: 100 cycles become 200 at rate -3,
// and 300 become 100 at rate 3. The result is cut to a whole number. The gamefix turns off only
// the positive rates.
u64 VuScaleCycles(u64 run) {
    const s32 rate = EmuConfig.Speedhacks.EECycleRate;
    if (rate == 0 || (rate > 0 && EmuConfig.Gamefixes.Get(kGamefixVuSync))) return run;
    // A run shorter than a positive rate takes a milder divisor: at rate 3, a run of 2 is divided
    // by 1.8 and gives 1. An empty run falls to the default case.
    const s32 k = std::min(rate, static_cast<s32>(static_cast<u32>(run)));
    float f = static_cast<float>(run);
    switch (k) {
    case -3: f *= 2.0f; break;
    case -2: f *= 1.6666667f; break;
    case -1: f *= 1.3333333f; break;
    case 1: f /= 1.3f; break;
    case 2: f /= 1.8f; break;
    case 3: f /= 3.0f; break;
    default: return run;
    }
    return static_cast<u64>(f);
}

void VuCpuExecuteBlock(BaseVUmicroCPU& cpu, bool startUp) {
    if (cpu.m_Idx == 1 && Vu1ThreadActive()) return g_thread.get_changes();
    if (!(VuVpuStat() & running_bit(cpu.m_Idx))) return;
    if (startUp) return execute(cpu, 16);
    // The signed difference makes a unit that is ahead of the EE come out negative, and it is left
    // alone.
    const s32 delta = static_cast<s32>(static_cast<u32>(cpuRegs.cycle - regs_of(cpu).cycle));
    if (delta <= 0) return;
    // Slices have a floor of 16 cycles: a unit 5 behind is given 16 and gets ahead, so the next
    // calls may find nothing to do, while one 40 behind is given 40.
    execute(cpu, delta >= 17 ? static_cast<u32>(delta) : 16);
}

// The catch-up before a COP2 instruction. Interlocked, VU0 is given exactly the cycles it is
// behind, say 5; otherwise at least 16.
void VuCpuExecuteBlockForMacro(BaseVUmicroCPU& cpu, bool interlocked) {
    if (!Vu0Running()) return;
    const s64 delta = static_cast<s64>(cpuRegs.cycle - vu0Regs.cycle);
    if (delta <= 0) return;
    if (interlocked) return execute(cpu, static_cast<u32>(delta));
    execute(cpu, std::max<u32>(static_cast<u32>(delta), 16));
}

void VuExecuteBoth() {
    // Must come before the early return: a program on the thread is started with VU1's VPU_STAT
    // byte cleared, so the test below cannot tell that there is news.
    if (Vu1ThreadActive()) g_thread.get_changes();
    // Between microprograms, the usual case, neither unit has anything to catch up.
    if (!(VuVpuStat() & (running_bit(0) | running_bit(1)))) return;
    VuCpuExecuteBlock(*CpuVU0, false);
    VuCpuExecuteBlock(*CpuVU1, false);
}

void vu0ExecMicro(s32 address) {
    if (Vu0Running()) {
        LogDev("vu0ExecMicro > Stalling for previous microprogram to finish");
        // An M-bit stops a slice early; a program that never ends is given the finish budget once.
        for (int i = 0; i < 64 && Vu0Running(); i++) execute(*CpuVU0, 0x7FFFFFFF);
    }
    // Done after the old program has ended, so its flags and the EE's later writes both reach the
    // new one.
    load_flags(vu0Regs);
    VuVpuStat() = (VuVpuStat() & ~0xFFu) | 1;
    // Time spent idle is not owed: without this stamp, the next catch-up would run the program for
    // the whole gap since the last one.
    vu0Regs.cycle = cpuRegs.cycle;
    u32& tpc = vu0Regs.VI[REG_TPC].u[0];
    if (address != -1) tpc = static_cast<u32>(address) & 0x1FF;
    else address = static_cast<s32>(tpc);
    // TPC counts 8-byte instructions and the back end takes bytes: address 0x10 starts at byte
    // 0x80.
    CpuVU0->SetStartPC(static_cast<u32>(address) * 8);
    VuCpuExecuteBlock(*CpuVU0, true);
}

void vu1ExecMicro(s32 address) {
    if (Vu1ThreadActive()) {
        VuVpuStat() &= ~0xFF00u;
        // The values are passed along because the EE may change these registers before the thread
        // gets to the program.
        g_thread.execute(static_cast<u32>(address), DmacHw32(kVif1Base + kVifTop), DmacHw32(kVif1Base + kVifItop),
                         vu0Regs.VI[REG_FBRST].u[0]);
        return;
    }
    // The previous program has to end before its cycle counter and TPC are overwritten. The EE is
    // not charged for it here.
    finish_vu1();
    vu1Regs.cycle = cpuRegs.cycle;
    VuVpuStat() = (VuVpuStat() & ~0xFF00u) | 0x100;
    u32& tpc = vu1Regs.VI[REG_TPC].u[0];
    if (address != -1) tpc = static_cast<u32>(address) & 0x7FF;
    else address = static_cast<s32>(tpc);
    CpuVU1->SetStartPC(static_cast<u32>(address) * 8);
    // With vu1Instant the program runs to its end or the cap at once; otherwise it gets a first
    // slice of 16 cycles and later catch-ups carry it on.
    if (EmuConfig.Speedhacks.vu1Instant) execute(*CpuVU1, kVu1Cap);
    else VuCpuExecuteBlock(*CpuVU1, true);
}

// On the thread, a plain call without vu1Instant only collects news and does not wait, and the
// EE's clock is not moved. Off the thread, VU1 always finishes, and addCycles moves the EE on by
// the cycles it ran.
void vu1WaitFinish(bool addCycles) {
    if (Vu1ThreadActive()) {
        if (EmuConfig.Speedhacks.vu1Instant || addCycles) g_thread.wait();
        return g_thread.get_changes();
    }
    const u64 ran = finish_vu1();
    if (addCycles) cpuRegs.cycle += ran;
}

void Cop2WriteControl(u32 n, u32 v, bool interlock) {
    // A running VU0 first catches up, so the write lands at the EE's present time.
    if (Vu0Running()) {
        const s32 d = static_cast<s32>(static_cast<u32>(cpuRegs.cycle - vu0Regs.cycle));
        if (d >= 0) execute(*CpuVU0, static_cast<u32>(d));
    }
    if (interlock) {
        // The EE waits for VU0's end, or its M-bit.
        for (int i = 0; i < 64 && Vu0Running() && !(vu0Regs.run_flags & 2); i++) execute(*CpuVU0, 0x7FFFFFFF);
    }
    u32* vi = &vu0Regs.VI[0].u[0];
    // Each VI register spans four words, so register 2 is at vi[8].
    auto reg = [vi](u32 i) -> u32& { return vi[4 * i]; };
    if (n < 16) {
        // VI0 is constant zero, so writes to it are dropped; the other integer registers hold 16
        // bits.
        if (n) reg(n) = v & 0xFFFF;
        return;
    }
    switch (n) {
    case REG_STATUS_FLAG: // only the sticky bits take the write
        // Old 0x045 written with 0xFFF gives 0xFC5: the low six bits stay.
        reg(n) = (reg(n) & 0x3F) | (v & 0xFC0);
        break;
    case REG_CLIP_FLAG:
        vu0Regs.clipflag = v & 0xFFFFFF;
        reg(n) = v & 0xFFFFFF;
        break;
    // R holds a float from 1.0 up to 2.0, so only the 23 mantissa bits are taken: 0x400000 is
    // stored as 0x3FC00000, which is 1.5.
    case REG_R: reg(n) = (v & 0x7FFFFF) | 0x3F800000u; break;
    case REG_I:
    case REG_Q: reg(n) = v; break;
    case REG_CMSAR0: reg(n) = v & 0xFFFF; break;
    case REG_FBRST:
        // The resets clear the old enable bits; the written ones stay.
        if (v & 0x1) LogError("fixme: VU0 Force Break");
        if (v & 0x2) Vu0ClearRunState();
        if (v & 0x100) LogError("fixme: VU1 Force Break");
        if (v & 0x200) Vu1ClearRunState();
        // The break and reset bits act but are not stored: writing 0x206 resets both units and
        // leaves 0x004.
        reg(n) = v & 0xC0C;
        break;
    case REG_CMSAR1:
        // The EE pays for the rest of the previous program. The 16-bit mask below keeps the
        // address from being -1, which would mean "keep TPC".
        vu1WaitFinish(true);
        vu1ExecMicro(static_cast<s32>(v & 0xFFFF));
        break;
    default: // MAC, TPC, VPU-STAT and the unused numbers are read only
        break;
    }
}

// Also takes away VIF0's wait for the program's end, which would otherwise hold although no
// program is running.
void Vu0ClearRunState() {
    VuVpuStat() &= ~0xFFu;
    vu0Regs.VI[REG_FBRST].u[0] &= ~0xFFu;
    DmacHw32(kVif0Base) &= ~kVifVew;
}

void Vu1ClearRunState() {
    VuVpuStat() &= ~0xFF00u;
    vu0Regs.VI[REG_FBRST].u[0] &= ~0xFF00u;
    DmacHw32(kVif1Base) &= ~kVifVew;
}

// Unlike Vu1ClearRunState, leaves FBRST's enable bits and VIF1's wait as they are.
void Vu1ClearBusy() {
    VuVpuStat() &= ~0xFF00u;
}

namespace {
template <typename T> void raw(SaveStateBase& s, T& v) {
    s.Freeze(v);
}
// One sequence serves saving and loading, so the order and sizes here are the block's layout:
// moving, adding or resizing a field makes existing states unreadable. The fields VU1 alone has
// are skipped for VU0 in both directions.
void freeze_unit(SaveStateBase& s, VuRegisterFile& r) {
    raw(s, r.ACC);
    raw(s, r.VF);
    raw(s, r.VI);
    raw(s, r.pending_q);
    if (r.unit) raw(s, r.pending_p);
    raw(s, r.cycle);
    raw(s, r.run_flags);
    raw(s, r.code);
    raw(s, r.start_pc);
    raw(s, r.branch);
    raw(s, r.branch_pc);
    raw(s, r.delay_branch_pc);
    raw(s, r.take_delay_branch);
    raw(s, r.ebit);
    // Eight bytes that hold a place in the layout: zero when saved, discarded when loaded.
    u32 reserved[2] = {};
    raw(s, reserved);
    raw(s, r.micro_macflags);
    raw(s, r.micro_clipflags);
    raw(s, r.micro_statusflags);
    raw(s, r.macflag);
    raw(s, r.statusflag);
    raw(s, r.clipflag);
    raw(s, r.next_block_cycles);
    if (r.unit) {
        raw(s, r.xgkick_addr);
        raw(s, r.xgkick_diff);
        raw(s, r.xgkick_size_remaining);
        raw(s, r.xgkick_last_cycle);
        raw(s, r.xgkick_cycle_count);
        raw(s, r.xgkick_enable);
        raw(s, r.xgkick_end_packet);
        raw(s, r.xgkick_sent);
    }
    raw(s, r.vi_backup_cycles);
    raw(s, r.vi_old_value);
    raw(s, r.vi_reg);
    raw(s, r.fmac);
    raw(s, r.fmac_read_pos);
    raw(s, r.fmac_write_pos);
    raw(s, r.fmac_count);
    raw(s, r.fdiv);
    raw(s, r.efu);
    raw(s, r.ialu);
    raw(s, r.ialu_read_pos);
    raw(s, r.ialu_write_pos);
    raw(s, r.ialu_count);
    // Positions read from a stream stay inside their rings.
    r.fmac_read_pos &= 3;
    r.fmac_write_pos &= 3;
    r.fmac_count = std::min(r.fmac_count, 4u);
    r.ialu_read_pos &= 3;
    r.ialu_write_pos &= 3;
    r.ialu_count = std::min(r.ialu_count, 4u);
}
} // namespace

bool FreezeVuMicroRegs(SaveStateBase& state) {
    // VU1's registers are the thread's while it runs.
    if (Vu1ThreadActive()) g_thread.wait();
    if (!state.FreezeTag("vuMicroRegs")) return false;
    freeze_unit(state, vu0Regs);
    freeze_unit(state, vu1Regs);
    return !state.HasError();
}

bool FreezeVuRecompilers(SaveStateBase& state) {
    // The thread's programs change VU1's pipeline state, so they have to be done before it is
    // written or replaced.
    if (Vu1ThreadActive()) g_thread.wait();
    return VuRecFreezePipelineStates(state);
}

} // namespace qor::vu
