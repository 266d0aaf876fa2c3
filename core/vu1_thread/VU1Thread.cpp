#include "core/vu1_thread/VU1Thread.h"

#include "common/AsymmetricFence.h"
#include "common/Config.h"
#include "common/Console.h"
#include "common/PrefetchForWrite.h"
#include "core/SaveState/SaveState.h"
#include "core/ee/dmac/Dmac.h"
#include "core/ee/memory/EeMemory.h"
#include "core/ee/state/EeEvents.h"
#include "core/ee/state/R5900.h"
#include "core/vif/VifVu1Thread.h"
#include "core/vu_glue/VuExec.h"
#include "core/vu_glue/VuRecompilers.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <thread>

namespace qor::vu {

namespace {

constexpr s32 kRingEnd = 0x3FFFFF, kGap = 4096;
// Work that needs no program is handed over in batches of at least this many words, or with the next
// program start, or when the EE waits for the thread.
constexpr s32 kPublishBatch = 4096;
// Once past this many words the producer starts again at word 0 as soon as the consumer has taken
// everything, so the ring lines both threads touch stay in their caches instead of sweeping 16 MiB.
constexpr s32 kWarmWords = 0x10000;
// How far ahead of the producer its ring lines are taken for writing: a few program starts' worth.
constexpr s32 kTakeAhead = 1024;
constexpr u32 kBusyCap = 3000;
constexpr u32 kIntcVu1 = 7;

bool g_in_use = false;
// The consumer's handle, for its pinning.
std::mutex g_handle_lock;
Threading::ThreadHandle g_handle;
u64 g_affinity = 0;
Vu1ThreadGifHooks g_gif;

} // namespace

// After the consumer's handle and its lock, so that it is destroyed, and its consumer joined, before them.
Vu1ThreadState vu1Thread;

namespace {

Vu1ThreadState& t() {
    return vu1Thread;
}

void notify() {
    t().workSemaphore.NotifyOfWork();
}

// A published writePos wakes the consumer only when it may have gone to sleep: the store and the load
// pair with the consumer's clear of consumerAwake and its last look at writePos (the heavy side). One wake
// is posted per sleep: the flag is set again before the post, so the hand-overs that come while the
// consumer wakes up skip the semaphore, whose line the consumer holds. A set that lands after the consumer
// cleared the flag for a later sleep is followed by this post, which ends that sleep.
[[gnu::always_inline]] inline void wake_if_asleep() {
    Threading::LightFence();
    if (t().consumerAwake.load(std::memory_order_relaxed)) return;
    t().consumerAwake.store(true, std::memory_order_relaxed);
    notify();
}
void publish(s32 pos) {
    t().publishedPos = pos;
    t().writePos.store(pos, std::memory_order_release);
}
void publish_and_wake() {
    publish(t().localWritePos);
    wake_if_asleep();
}
// Before the hand-overs that come while the EE runs on (a program start, a batch): what comes next starts
// on a ring line of its own. The consumer reads the line the batch ends in right away, and a store into it
// would wait for the line to come back from the consumer's cache.
void end_line() {
    const s32 local = t().localWritePos, next = (local + 15) & ~15;
    if (next == local || next > kRingEnd) return;
    t().ring[local] = kVu1CmdLineEnd;
    t().localWritePos = next;
}
bool unpublished() {
    return t().localWritePos != t().publishedPos;
}
void publish_if_unpublished() {
    if (unpublished()) publish_and_wake();
}


// The producer never comes within kGap words of the consumer from behind. The consumer moves only
// towards the producer, so a stale readPos that shows room is right; only one that shows none is looked
// at again.
bool consumer_within(s32 words) {
    const s32 local = t().localWritePos;
    const auto within = [&](s32 read) { return local < read && read <= local + words; };
    if (!within(t().seenReadPos)) return false;
    t().seenReadPos = t().readPos.load(std::memory_order_acquire);
    return within(t().seenReadPos);
}

[[gnu::noinline, gnu::cold]] void start_consumer() {
    t().started = true;
    t().shutdown = false;
    t().consumerAwake = true;
    t().workSemaphore.Reset();
    t().thread.Start([] {
        Threading::SetCurrentThreadName("VU1 Thread");
        {
            std::lock_guard hold(g_handle_lock);
            g_handle = Threading::ThreadHandle::GetForCallingThread();
            if (g_affinity) g_handle.SetAffinity(g_affinity);
        }
        VU1ThreadConsumerLoop();
        std::lock_guard hold(g_handle_lock);
        g_handle = Threading::ThreadHandle();
    });
}
// Asked at every command: inline, with the start out of line.
inline void start_thread() {
    if (!t().started) start_consumer();
}

void put(u32 word) {
    t().ring[t().localWritePos++] = word;
}
[[gnu::always_inline]] inline void put_bytes(const void* data, u32 bytes) {
    const u32 words = (bytes + 3) / 4;
    u32* at = &t().ring[t().localWritePos];
    at[words ? words - 1 : 0] = 0; // the padding of the last word
    if (bytes) std::memcpy(at, data, bytes);
    t().localWritePos += static_cast<s32>(words);
}
[[gnu::noinline]] void publish_batch() {
    end_line();
    publish_and_wake();
}
// Ends a command that needs no program: what waits is published once a batch has gathered. The consumer
// lags behind by as much, which no one sees: every look at VU1 waits for the thread, and the wait
// publishes first. Inline: every hand-over ends with it, and a batch is rarely full.
inline void commit() {
    if (t().localWritePos - t().publishedPos >= kPublishBatch) publish_batch();
}

void queue_memory(u32 cmd, u32 address, const void* data, u32 bytes) {
    start_thread();
    VU1ThreadReserveSpace((bytes + 3) / 4 + 3);
    put(cmd);
    put(address);
    put(bytes);
    put_bytes(data, bytes);
    commit();
}

void queue_vector(u32 cmd, const u32* v) {
    start_thread();
    VU1ThreadReserveSpace(5);
    put(cmd);
    for (u32 i = 0; i < 4; i++) put(v[i]);
    commit();
}

// The GIF twin's SIGNAL, FINISH and LABEL, walked on the consumer thread, move into the thread's record.
void collect_gif() {
    if (!g_gif.take_news) return;
    u64 sig = 0, lbl = 0;
    const u32 news = g_gif.take_news(&sig, &lbl);
    if (news & kVu1IntLabel) {
        const u32 v = static_cast<u32>(lbl), m = static_cast<u32>(lbl >> 32);
        u64 old = t().labels.load();
        for (;;) {
            const u32 ov = static_cast<u32>(old), om = static_cast<u32>(old >> 32);
            const u64 merged = ((ov & ~m) | (v & m)) | static_cast<u64>(om | m) << 32;
            if (t().labels.compare_exchange_weak(old, merged)) break;
        }
    }
    // A later SIGNAL replaces one the EE has not taken yet.
    if (news & kVu1IntSignal) t().signal.store(sig);
    if (const u32 bits = news & (kVu1IntSignal | kVu1IntFinish | kVu1IntLabel)) t().interrupts.fetch_or(bits);
}

void clear_copies() {
    t().vuCycleIdx = 0;
    // readPos first: a consumer that sees the new writePos takes readPos next.
    t().readPos = 0;
    t().writePos = 0;
    t().publishedPos = 0;
    t().localWritePos = 0;
    t().takenTo = 0;
    t().seenReadPos = 0;
    t().restartLook = kWarmWords;
    t().resetWord = 0;
    std::memset(&t().vifCopy, 0, sizeof(t().vifCopy));
    for (std::atomic<u32>& c : t().vuCycles) c = 0;
    VU1ThreadUpdateBusyEstimate();
    t().interrupts = 0;
    t().endWanted = false;
}

} // namespace

Vu1ThreadState::~Vu1ThreadState() {
    VU1ThreadShutdown();
}

void VU1ThreadCollectGif() {
    collect_gif();
}

void VU1ThreadSetGifHooks(const Vu1ThreadGifHooks& hooks) {
    g_gif = hooks;
    if (g_gif.set_mode) g_gif.set_mode(g_in_use);
}

const Vu1ThreadGifHooks& VU1ThreadGif() {
    return g_gif;
}

bool VU1ThreadInUse() {
    return g_in_use;
}

namespace {

// The ring lines a little ahead of the producer are taken for writing before it gets there: the consumer
// read them in the last lap. Four lines a step, so most commands find them taken with one compare; the
// ring's size and every step's end are multiples of four lines, so a step never passes the ring's end.
[[gnu::always_inline]] inline void take_lines_ahead(s32 n) {
    constexpr s32 kStep = 64;
    const s32 local = t().localWritePos;
    const s32 until = std::min((local + n + kTakeAhead + kStep - 1) & ~(kStep - 1), kRingEnd + 1);
    s32 at = std::max(t().takenTo, local & ~(kStep - 1));
    if (at >= until) return;
    u32* const ring = t().ring;
    do {
        Threading::PrefetchForWrite(ring + at);
        Threading::PrefetchForWrite(ring + at + 16);
        Threading::PrefetchForWrite(ring + at + 32);
        Threading::PrefetchForWrite(ring + at + 48);
        at += kStep;
    } while (at < until);
    t().takenTo = at;
}

// Word 0 onward is written next. The consumer is behind the producer in this lap (at word 0 when it has
// read none of it), so it must first be past what the next command and the gap take there.
void wrap(s32 n) {
    const auto near_start = [n] {
        t().seenReadPos = t().readPos.load(std::memory_order_acquire);
        return t().seenReadPos <= n + kGap;
    };
    if (near_start()) publish_if_unpublished();
    while (near_start()) {
        notify();
        std::this_thread::yield();
    }
    t().ring[t().localWritePos] = kVu1CmdWrap;
    t().localWritePos = 0;
    t().takenTo = 0;
    publish(0);
    t().restartLook = kWarmWords;
}

} // namespace

namespace {

[[gnu::noinline]] void reserve_slow(s32 n) {
    if (t().localWritePos + n > kRingEnd) {
        wrap(n);
    } else if (t().localWritePos >= t().restartLook) {
        // At most one look per gap's worth of words while the consumer lags.
        if (t().readPos.load(std::memory_order_acquire) == t().localWritePos) wrap(n);
        else t().restartLook = t().localWritePos + kGap;
    }
    if (consumer_within(n + kGap)) publish_if_unpublished();
    while (consumer_within(n + kGap)) {
        notify();
        std::this_thread::yield();
    }
    take_lines_ahead(n);
}

// The usual case inline: room before the ring's end, no restart look due, and the last look at readPos
// shows the consumer clear of what the command and the gap take.
[[gnu::always_inline]] inline void reserve(s32 n) {
    const s32 local = t().localWritePos, seen = t().seenReadPos;
    if (local + n > kRingEnd || local >= t().restartLook || (local < seen && seen <= local + n + kGap))
        return reserve_slow(n);
    take_lines_ahead(n);
}

} // namespace

void VU1ThreadReserveSpace(u32 words) {
    reserve(static_cast<s32>(words));
}

namespace {

// The end of a program is news only while it would clear something (see VU1ThreadGetChanges).
void want_end_news() {
    const bool wanted = EmuConfig.Speedhacks.vu1Instant && (VuVpuStat() & 0xF900u);
    if (t().endWanted.load(std::memory_order_relaxed) != wanted) t().endWanted.store(wanted);
}

} // namespace

void VU1ThreadUpdateBusyEstimate() {
    u64 sum = 0;
    for (const std::atomic<u32>& c : t().vuCycles) sum += c.load(std::memory_order_relaxed);
    const u64 a = sum / 4;
    t().busyEstimate.store(a < 5 ? 4u : static_cast<u32>(std::min<u64>(a, 0xFFFFFFFFu)), std::memory_order_relaxed);
}

u32 VU1ThreadBusyEstimate() {
    return t().busyEstimate.load(std::memory_order_relaxed);
}

void VU1ThreadExecuteVU(u32 address, u32 top, u32 itop, u32 fbrst) {
    start_thread();
    VU1ThreadGetChanges();
    reserve(5);
    u32* const w = &t().ring[t().localWritePos];
    w[0] = kVu1CmdExecute;
    w[1] = address;
    w[2] = top;
    w[3] = itop;
    w[4] = fbrst;
    t().localWritePos += 5;
    end_line();
    publish(t().localWritePos);
    // The program's packets reach the GS in the order the GIF gives PATH1 the bus.
    if (g_gif.program_queued) g_gif.program_queued();
    wake_if_asleep();
    const u32 a = VU1ThreadBusyEstimate();
    const u64 booked = static_cast<u64>(std::min(a, kBusyCap)) * EmuConfig.Speedhacks.EECycleSkip;
    cpuRegs.cycle += booked;
    vu0Regs.cycle += booked;
    VU1ThreadGetChanges();
    if (!EmuConfig.Speedhacks.vu1Instant) {
        VuVpuStat() |= 0x100;
        EeScheduleEvent(EeEventVu1ThreadBusy, static_cast<int>(std::min<u32>(a, 0x7FFFFFFF)));
    }
    want_end_news();
}

void VU1ThreadQueueWriteMicroMem(u32 address, const void* data, u32 bytes) {
    queue_memory(kVu1CmdWriteMicro, address, data, bytes);
}

void VU1ThreadQueueWriteDataMem(u32 address, const void* data, u32 bytes) {
    queue_memory(kVu1CmdWriteData, address, data, bytes);
}

void VU1ThreadQueueWriteRow(const qor::vif::VifState& vif) {
    queue_vector(kVu1CmdWriteRow, vif.maskRow);
}

void VU1ThreadQueueWriteCol(const qor::vif::VifState& vif) {
    queue_vector(kVu1CmdWriteCol, vif.maskCol);
}

namespace {
// A field of VIF1's state read on its own, at the width the unpack's set-up has just stored it: a wider or
// merged load over those stores waits until they, and every ring store before them, have left the store
// buffer.
template <typename T> u32 stored(const T& field) {
    return static_cast<const volatile T&>(field);
}
} // namespace

void VU1ThreadQueueUnpack(const qor::vif::VifState& vif, const u32* regs, u32 cmd, const u8* data, u32 bytes) {
    using namespace qor::vif;
    start_thread();
    reserve(static_cast<s32>((bytes + 3) / 4 + 16));
    // The command keeps its 16-word header, but only the words the thread's unpack reads are stored: the
    // address, the command, the place in the write cycle, sign and alignment, and CYCLE, MODE, NUM and MASK. The
    // others (the tag's size and command, the pass, ITOP and TOP) would only be copied and never read.
    u32* const w = &t().ring[t().localWritePos];
    // One store each: a list of them is gathered on the stack and read back wider than it was written.
    w[0] = kVu1CmdUnpack;
    w[1] = stored(vif.tagAddr);
    w[5] = cmd;
    w[7] = stored(vif.unpackCl);
    w[8] = stored(vif.unpackUsn) | stored(vif.unpackAlign) << 8;
    w[9] = stored(regs[kCycle / 4]);
    w[10] = stored(regs[kMode / 4]);
    w[11] = stored(regs[kNum / 4]);
    w[12] = stored(regs[kMask / 4]);
    w[15] = bytes;
    t().localWritePos += 16;
    put_bytes(data, bytes);
    commit();
}

bool VU1ThreadWaitVU1() {
    if (!t().thread.Joinable()) return true;
    publish_if_unpublished();
    return t().workSemaphore.WaitUntilIdle();
}

void VU1ThreadGetChanges() {
    std::atomic<u32>& ints = t().interrupts;
    // All news are taken in one exchange; what comes after it waits for the next look.
    if (ints.load() == 0) return;
    const u32 news = ints.exchange(0);
    if ((news & kVu1IntSignal) && g_gif.apply_signal) {
        const u64 s = t().signal.load();
        g_gif.apply_signal(static_cast<u32>(s), static_cast<u32>(s >> 32));
    }
    if ((news & kVu1IntFinish) && g_gif.apply_finish) g_gif.apply_finish();
    if (news & kVu1IntLabel) {
        const u64 l = t().labels.exchange(0);
        if (g_gif.apply_label) g_gif.apply_label(static_cast<u32>(l), static_cast<u32>(l >> 32));
    }
    // The end of a program that stopped at a D or T bit keeps that stop, whether the EE took the stop in
    // an earlier look or takes it below; the start of the next program clears it.
    if ((news & kVu1IntEnd) && EmuConfig.Speedhacks.vu1Instant) VuVpuStat() &= ~0xF900u;
    if (news & kVu1IntTBit) {
        VuVpuStat() = (VuVpuStat() & ~0xFF00u) | 0x400;
        IntcRaiseIrq(kIntcVu1);
    }
}

void VU1ThreadReset() {
    VU1ThreadWaitVU1();
    clear_copies();
    g_in_use = EmuConfig.Cpu.Recompiler.EnableVU1 && EmuConfig.Speedhacks.vuThread;
    // Programs the recompiler compiles on the thread read the TOP and ITOP their start came with.
    if (g_in_use) VuRecSetVif1Registers(VU1ThreadConsumerTop(), VU1ThreadConsumerItop());
    else VuRecSetVif1Registers(nullptr, nullptr);
    if (g_gif.take_news) {
        u64 sig, lbl;
        g_gif.take_news(&sig, &lbl);
    }
    if (g_gif.set_mode) g_gif.set_mode(g_in_use);
}

void VU1ThreadFollowSettings() {
    const bool wanted = EmuConfig.Cpu.Recompiler.EnableVU1 && EmuConfig.Speedhacks.vuThread;
    if (wanted == g_in_use) return;
    qor::vif::VifState& vif = qor::vif::vif1;
    if (g_in_use) {
        // Everything the thread was given is done and its news taken; the rows and columns its unpacks
        // left come back to VIF1.
        VU1ThreadWaitVU1();
        collect_gif();
        VU1ThreadGetChanges();
        std::memcpy(vif.maskRow, t().vifCopy.state.maskRow, sizeof(vif.maskRow));
        std::memcpy(vif.maskCol, t().vifCopy.state.maskCol, sizeof(vif.maskCol));
    }
    VU1ThreadReset();
    if (!g_in_use) return;
    // The thread's unpacks start from VIF1's rows and columns as they are now.
    VU1ThreadQueueWriteCol(vif);
    VU1ThreadQueueWriteRow(vif);
}

bool FreezeVU1Thread(SaveStateBase& s) {
    if (s.IsSaving() && g_in_use) {
        VU1ThreadWaitVU1();
        collect_gif();
    }
    if (!s.FreezeTag("VU1Thread")) return false;
    if (s.IsLoading()) {
        VU1ThreadWaitVU1();
        clear_copies();
        if (g_in_use) {
            // The thread starts again from what the state holds.
            using namespace qor::vif;
            VU1ThreadQueueWriteCol(vif1);
            VU1ThreadQueueWriteRow(vif1);
            u8* vu = VuMemory();
            VU1ThreadQueueWriteMicroMem(0, vu + kVu1MicroOffset, 0x4000);
            VU1ThreadQueueWriteDataMem(0, vu + kVu1DataOffset, 0x4000);
            VU1ThreadReserveSpace(11);
            put(kVu1CmdIntRegs);
            for (u32 i = 0; i < 2; i++) put(vu1Regs.VI[0].u[i]);
            t().localWritePos += 8;
            commit();
            VU1ThreadReserveSpace(41);
            put(kVu1CmdVecRegs);
            for (u32 i = 0; i < 8; i++) put(vu1Regs.VF[i / 4].u[i % 4]);
            t().localWritePos += 32;
            commit();
        }
    }
    u32 cycles[4], ints = t().interrupts.load(), idx = t().vuCycleIdx;
    u64 sig = t().signal.load(), lbl = t().labels.load();
    for (u32 i = 0; i < 4; i++) cycles[i] = t().vuCycles[i].load();
    s.Freeze(cycles);
    s.Freeze(ints);
    s.Freeze(sig);
    s.Freeze(lbl);
    s.Freeze(idx);
    if (s.IsLoading()) {
        for (u32 i = 0; i < 4; i++) t().vuCycles[i] = cycles[i];
        VU1ThreadUpdateBusyEstimate();
        t().interrupts = ints & 0x1F;
        t().signal = sig;
        t().labels = lbl;
        t().vuCycleIdx = idx & 3;
    }
    return !s.HasError();
}

void VU1ThreadShutdown() {
    if (!t().thread.Joinable()) return;
    // The consumer runs what it was given before it ends.
    publish_if_unpublished();
    t().shutdown = true;
    notify();
    t().thread.Join();
    t().started = false;
}

void VU1ThreadSetAffinity(u64 mask) {
    std::lock_guard hold(g_handle_lock);
    g_affinity = mask;
    if (g_handle) g_handle.SetAffinity(mask);
}

void VU1ThreadInstall() {
    Vu1ThreadLink link;
    link.active = &g_in_use;
    link.execute = VU1ThreadExecuteVU;
    link.wait = VU1ThreadWaitVU1;
    link.get_changes = VU1ThreadGetChanges;
    link.write_micro = VU1ThreadQueueWriteMicroMem;
    link.write_data = VU1ThreadQueueWriteDataMem;
    VuSetVu1ThreadLink(link);
    MemoryVu1ThreadLink memory;
    memory.active = link.active;
    memory.write_micro = VU1ThreadQueueWriteMicroMem;
    memory.write_data = VU1ThreadQueueWriteDataMem;
    memory.wait = VU1ThreadWaitVU1;
    MemorySetVu1ThreadLink(memory);
    qor::vif::VifVu1ThreadLink vif;
    vif.unpack = VU1ThreadQueueUnpack;
    vif.write_row = VU1ThreadQueueWriteRow;
    vif.write_col = VU1ThreadQueueWriteCol;
    vif.read_rows = [](qor::vif::VifState& v) {
        VU1ThreadWaitVU1();
        std::memcpy(v.maskRow, t().vifCopy.state.maskRow, sizeof(v.maskRow));
        std::memcpy(v.maskCol, t().vifCopy.state.maskCol, sizeof(v.maskCol));
    };
    qor::vif::VifSetVu1ThreadLink(vif);
    VU1ThreadReset();
}

} // namespace qor::vu
