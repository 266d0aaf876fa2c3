// The VU1 thread's own loop: it runs each command in order and publishes its read position after each;
// with the ring empty it spins on writePos for a while, so a busy producer needs no wake, then sleeps on
// the work semaphore.
#include "core/vu1_thread/VU1Thread.h"

#include "common/AsymmetricFence.h"
#include "common/Console.h"
#include "common/Timer.h"
#include "core/ee/memory/EeMemory.h"
#include "core/vif/VifUnpack.h"
#include "core/vu/vu_gif_packets.h"
#include "core/vu_glue/VuExec.h"

#include <algorithm>
#include <cstring>

namespace qor::vu {
namespace {

constexpr u32 kVu1Cap = 3'000'000;

// What VU1 reaches of the machine while it runs here: the TOP and ITOP its start was queued with, the
// thread's own record of the interrupt line, and GIF path 1 through the GIF unit's VU1-thread twin.
struct ThreadGlue final : VuGlue {
    u32 top = 0, itop = 0;
    u32 vif_top() override { return top; }
    u32 vif_itop(u32) override { return itop; }
    // The thread keeps one T-bit stop for the EE to take; a second before it is taken is only noted.
    void raise_interrupt(u32) override {
        if (vu1Thread.interrupts.fetch_or(kVu1IntTBit) & kVu1IntTBit) LogDev("Old TBit not registered");
    }
    u32 gif_packet_size(const u8* mem, u32 offset) override {
        return vu1GsPacketSize(0, mem, offset, 0xFFFFFFFF, false, false);
    }
    void gif_send(const u8* data, u32 bytes) override {
        if (VU1ThreadGif().kick) VU1ThreadGif().kick(data, bytes);
        else if (VuPath1()) VuPath1()(data, bytes);
    }
    void gif_packet_dropped() override { LogDev("Gif Unit - GS packet size exceeded VU memory size!"); }
    void wait_vu1_stopped() override {}
};

ThreadGlue g_glue;
// VU1 reads VPU_STAT and FBRST in VU0's record; on this thread it reads this one, which the EE never touches.
VuState g_vu0_view;

void execute(const u32* w) {
    g_glue.top = w[2];
    g_glue.itop = w[3];
    g_vu0_view.VI[REG_FBRST].u[0] = w[4];
    g_vu0_view.VI[REG_VPU_STAT].u[0] = 0x100;
    VuGlue* const glue = vu1Regs.glue;
    VuState* const other = vu1Regs.other;
    vu1Regs.glue = &g_glue;
    vu1Regs.other = &g_vu0_view;
    u32 address = w[1];
    u32& tpc = vu1Regs.VI[REG_TPC].u[0];
    if (address != 0xFFFFFFFFu) tpc = address & 0x7FF;
    else address = tpc;
    CpuVU1->SetStartPC(address * 8);
    const Vu1ThreadGifHooks& gif = VU1ThreadGif();
    if (gif.program_begin) gif.program_begin();
    const u64 start = vu1Regs.cycle;
    CpuVU1->Execute(kVu1Cap);
    if (g_vu0_view.VI[REG_VPU_STAT].u[0] & 0x100) {
        LogDev("Force Stopping VU1, ran for too long");
        g_vu0_view.VI[REG_VPU_STAT].u[0] &= ~0x100u;
    }
    if (gif.program_end) gif.program_end();
    const u64 ran = vu1Regs.cycle - start;
    const u32 cycles = static_cast<u32>(std::min<u64>(ran, 0xFFFFFFFFu));
    std::atomic<u32>& entry = vu1Thread.vuCycles[vu1Thread.vuCycleIdx];
    if (entry.load(std::memory_order_relaxed) != cycles) {
        entry.store(cycles);
        VU1ThreadUpdateBusyEstimate();
    }
    vu1Thread.vuCycleIdx = (vu1Thread.vuCycleIdx + 1) & 3;
    vu1Regs.glue = glue;
    vu1Regs.other = other;
    VU1ThreadCollectGif();
    if (vu1Thread.endWanted.load(std::memory_order_relaxed)) vu1Thread.interrupts.fetch_or(kVu1IntEnd);
}

// A write into one of VU1's memories, kept inside it.
void write_memory(bool micro, const u32* w) {
    const u32 address = w[1] & 0x3FFF, bytes = std::min(w[2], 0x4000 - address);
    u8* base = VuMemory() + (micro ? kVu1MicroOffset : kVu1DataOffset);
    if (micro) CpuVU1->Clear(address, bytes);
    std::memcpy(base + address, w + 3, bytes);
}

// The header's words as VU1ThreadQueueUnpack stores them; the rest are not written.
void unpack(const u32* w) {
    using namespace qor::vif;
    Vu1ThreadState::VifCopy& copy = vu1Thread.vifCopy;
    VifState& v = copy.state;
    v.tagAddr = w[1];
    v.cmd = w[5];
    v.unpackCl = w[7];
    v.unpackUsn = static_cast<u8>(w[8]);
    v.unpackAlign = static_cast<u8>(w[8] >> 8);
    const u32 cycle = w[9], mode = w[10], mask = w[12], bytes = w[15];
    u32& num = copy.regs[kNum / 4];
    copy.regs[kCycle / 4] = cycle;
    copy.regs[kMode / 4] = mode;
    copy.regs[kMask / 4] = mask;
    num = w[11];
    const VifUnpackContext ctx{1, &v, (v.cmd & 0xFF) << 24 | (num & 0xFF) << 16, cycle, mode & 3, mask, &num,
                               VuMemory() + kVu1DataOffset};
    VifUnpackRun(ctx, reinterpret_cast<const u8*>(w + 16), bytes, VifUnpackFillingCycle(cycle));
}

u32 words_of(u32 bytes) {
    return (bytes + 3) / 4;
}

// Runs the command at `read`; the position of the next, or -1 for an unknown command (the rest of what was
// published is skipped).
s32 run(s32 read) {
    const u32* w = &vu1Thread.ring[read];
    switch (w[0]) {
    case kVu1CmdExecute: execute(w); return read + 5;
    case kVu1CmdWriteMicro:
    case kVu1CmdWriteData: write_memory(w[0] == kVu1CmdWriteMicro, w); return read + 3 + static_cast<s32>(words_of(w[2]));
    case kVu1CmdIntRegs: return read + 11;
    case kVu1CmdVecRegs: return read + 41;
    case kVu1CmdWriteCol: std::memcpy(vu1Thread.vifCopy.state.maskCol, w + 1, 16); return read + 5;
    case kVu1CmdWriteRow: std::memcpy(vu1Thread.vifCopy.state.maskRow, w + 1, 16); return read + 5;
    case kVu1CmdUnpack: unpack(w); return read + 16 + static_cast<s32>(words_of(w[15]));
    case kVu1CmdWrap: return 0;
    case kVu1CmdLineEnd: return (read + 16) & ~15;
    default:
        LogError("VU1 thread: unknown ring command %u", w[0]);
        return -1;
    }
}

} // namespace

const u32* VU1ThreadConsumerTop() {
    return &g_glue.top;
}
const u32* VU1ThreadConsumerItop() {
    return &g_glue.itop;
}

namespace {

bool has_work(const Vu1ThreadState& st, s32 read) {
    return read != st.writePos.load(std::memory_order_acquire);
}

// Spins while the ring stays empty, no producer waits for the idle state and no shutdown comes, at most
// the budget; true when work came.
bool spin_for_work(Vu1ThreadState& st, s32 read, Threading::SpinBudget& budget) {
    const u64 start = GetCurrentTicks();
    const u32 limit = budget.Nanoseconds();
    u32 spun = 0;
    bool work = false;
    while (spun < limit) {
        if ((work = has_work(st, read))) break;
        if (st.shutdown.load(std::memory_order_relaxed)) break;
        if (st.workSemaphore.GetState() & Threading::WorkSemaphore::STATE_FLAG_WAITING_IDLE) break;
        spun += Threading::ShortSpin();
    }
    const u64 ticks = GetCurrentTicks() - start, frequency = GetTickFrequency();
    budget.Record(ticks / frequency * 1'000'000'000ull + ticks % frequency * 1'000'000'000ull / frequency);
    return work;
}

} // namespace

void VU1ThreadConsumerLoop() {
    Vu1ThreadState& st = vu1Thread;
    Threading::SpinBudget budget;
    s32 read = 0;
    // The consumer's last look at writePos: everything before it is published, so it is loaded again only
    // once the consumer gets there. A load at every command would take the line from the producer's cache
    // each time, and the producer's next publish would wait for it to come back.
    s32 seen_write = 0;
    const auto drain = [&] {
        for (;;) {
            if (read == seen_write) {
                seen_write = st.writePos.load(std::memory_order_acquire);
                if (read == seen_write) return;
            }
            read = run(read);
            if (read < 0) read = seen_write = st.writePos.load(std::memory_order_acquire);
            st.readPos.store(read, std::memory_order_release);
        }
    };
    for (;;) {
        // The reset moves readPos (and writePos) while the consumer sleeps.
        read = st.readPos.load(std::memory_order_relaxed);
        seen_write = read;
        drain();
        // What was published before the shutdown is run before the loop ends.
        if (st.shutdown.load()) {
            drain();
            break;
        }
        if (spin_for_work(st, read, budget)) continue;
        // Asleep from here on for producers; a commit that came before they could see it is seen below.
        st.consumerAwake.store(false, std::memory_order_relaxed);
        Threading::HeavyFence();
        if (!has_work(st, read) && !st.shutdown.load()) st.workSemaphore.WaitForWork();
        st.consumerAwake.store(true, std::memory_order_relaxed);
    }
    st.workSemaphore.MarkDead();
}

} // namespace qor::vu
