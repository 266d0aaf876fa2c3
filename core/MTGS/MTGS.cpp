#include "core/MTGS/MTGS.h"

#include "GS/GS/GS.h"
#include "GS/Renderers/HW/GSRendererHW/GSRendererHW.h"
#include "GS/Renderers/HW/GSTextureCache/GSTextureReplacements.h"
#include "GS/ImGuiManager/ImGuiManager.h"
#include "common/Host.h"
#include "common/Assertions.h"
#include "common/AsymmetricFence.h"
#include "common/Console.h"
#include "common/PrefetchForWrite.h"
#include "common/Threading.h"
#include "common/Timer.h"

#include <cstring>
#include <xmmintrin.h>
#include <memory>
#include <mutex>
#include <thread>

namespace MTGS {
namespace {

using Threading::Semaphore;
using Threading::Thread;
using Threading::WorkSemaphore;
using Threading::SetCurrentThreadName;

enum Command : u32 { kVsync = 3, kFreeze = 4, kReset = 5, kPathPacket = 7, kVu1Packet = 8, kFifo = 9, kFunction = 10 };

constexpr u32 kVu1QueueSize = 0x40000;

struct Vu1Packet {
    u32 offset, size, extra;
    bool last; // the VU1 thread's last packet for one program start
};

struct RingEntry {
    u32 command;
    u32 word1;
    union {
        struct {
            u32 word2, word3;
        };
        void* pointer;
    };
};
static_assert(sizeof(RingEntry) == 16);

constexpr u32 kMask = kRingSize - 1;
constexpr u32 kWakeAfter = 8192;

// The positions on lines of their own: the GS thread moves read_pos at every entry, the producer write_pos
// at every send, and every send looks at the state.
struct alignas(64) State {
    std::unique_ptr<RingEntry[]> ring{new RingEntry[kRingSize]()};
    alignas(64) std::atomic<u32> read_pos{0};
    alignas(64) std::atomic<u32> write_pos{0};
    // The producer's own lines: the GS thread's reads of write_pos take that line away from the producer's
    // cache, so the producer keeps its own copy of write_pos and only stores to the shared one. And its last
    // look at read_pos: the GS thread only moves it on, so a look that shows room needs no fresh load.
    alignas(64) u32 local_write_pos = 0;
    u32 seen_read_pos = 0;
    // Up to where the producer has taken the ring's lines for writing ahead of it (the GS thread read them
    // in the last lap).
    u32 taken_to = 0;
    u32 entries_since_wake = 0;
    alignas(64) std::atomic<u8> open_flag{0};
    std::atomic<bool> shutdown{false};
    Thread thread;
    bool thread_started = false;
    // Off the open flag's line, which every send reads: the GS thread changes the semaphore's state.
    alignas(64) WorkSemaphore work;
    Semaphore open_close;
    Semaphore ring_space;
    std::atomic<bool> waits_for_space{false};
    std::atomic<s32> space_threshold{0};
    Semaphore frame_limit;
    std::atomic<bool> waits_for_frame{false};
    std::atomic<s32> queued_vsyncs{0};
    std::mutex ring_busy;
    std::unique_ptr<u8[]> regs{new u8[8192]()};
    Machine machine;
    std::atomic<bool> run_idle{false};
    // The VU1 thread's packets: one producer (the VU1 thread), one consumer (this thread). Each side's
    // position is on a line of its own with its last look at the other's, which it loads again only when
    // that look shows the queue empty (or full).
    std::unique_ptr<Vu1Packet[]> vu1_queue{new Vu1Packet[kVu1QueueSize]()};
    alignas(64) std::atomic<u32> vu1_head{0};
    u32 vu1_seen_tail = 0;
    Threading::SpinBudget vu1_spin;
    alignas(64) std::atomic<u32> vu1_tail{0};
    u32 vu1_seen_head = 0;
    // Set while this thread sleeps, or is about to, waiting for a VU1 packet: only then does a packet post.
    // It first spins for a while, as the next packet usually follows soon.
    alignas(64) std::atomic<bool> vu1_asleep{false};
    Semaphore vu1_wake;
    // The ring has one producer, the thread that opened the GS. Work posted from any other thread (workers,
    // the GS thread itself) waits here, in posting order, and runs at the GS thread's next wake-up.
    std::atomic<std::thread::id> producer{};
    std::mutex side_lock;
    std::vector<std::function<void()>> side_queue; // under side_lock
};

// Made on first use, out of line: every send looks at the state, and with its construction inlined the
// look saved and restored a row of registers each time.
[[gnu::noinline, gnu::cold]] State& make_state() {
    static State st;
    return st;
}
[[gnu::always_inline]] inline State& s() {
    static State& st = make_state();
    return st;
}

u32 free_space(u32 need) {
    const u32 w = s().local_write_pos;
    const auto free_before = [w](u32 r) { return w < r ? r - w : r - w + kRingSize; };
    if (const u32 free = free_before(s().seen_read_pos); free >= need) return free;
    s().seen_read_pos = s().read_pos.load(std::memory_order_acquire);
    return free_before(s().seen_read_pos);
}
// Whether the producer's last look at read_pos shows room: the usual case, and the whole of a send's
// check, inline.
[[gnu::always_inline]] inline bool room_seen(const State& st, u32 need) {
    const u32 w = st.local_write_pos, r = st.seen_read_pos;
    return (w < r ? r - w : r - w + kRingSize) >= need;
}

void wake() {
    s().work.NotifyOfWork();
    s().entries_since_wake = 0;
}

[[gnu::noinline]] void wait_for_space_slow(u32 need) {
    for (u32 free = free_space(need); free < need; free = free_space(need)) {
        s().space_threshold = static_cast<s32>((kRingSize - free) >> 2);
        s().waits_for_space = true;
        wake();
        s().ring_space.Wait();
    }
}
[[gnu::always_inline]] inline void wait_for_space(const State& st, u32 need) {
    if (!room_seen(st, need)) wait_for_space_slow(need);
}

// Ring entries ahead of the producer whose lines it takes for writing before it gets there.
constexpr u32 kTakeAhead = 64;

[[gnu::always_inline]] inline void take_lines_ahead(State& st) {
    u32 at = st.taken_to, ahead = (at - st.local_write_pos) & kMask;
    if (ahead >= kTakeAhead && ahead <= kTakeAhead + 4) return;
    if (ahead > kTakeAhead + 4) {
        // Behind the producer, which moved on without it.
        at = (st.local_write_pos + 3) & ~3u & kMask;
        ahead = (at - st.local_write_pos) & kMask;
    }
    // The position is stored once: the prefetch's memory operand would have it stored at every line.
    RingEntry* const ring = st.ring.get();
    for (; ahead < kTakeAhead; ahead += 4) {
        Threading::PrefetchForWrite(&ring[at]);
        at = (at + 4) & kMask;
    }
    st.taken_to = at;
}

// The sends take the state once: each look at it through s() loads its guard again.
[[gnu::always_inline]] inline void publish(State& st, u32 entries) {
    st.local_write_pos = (st.local_write_pos + entries) & kMask;
    take_lines_ahead(st);
    st.write_pos.store(st.local_write_pos, std::memory_order_release);
    st.entries_since_wake += entries;
}

[[gnu::always_inline]] inline void send_simple(State& st, u32 command, u32 w1, u32 w2, u32 w3) {
    wait_for_space(st, 2);
    RingEntry& e = st.ring[st.local_write_pos];
    e.command = command;
    e.word1 = w1;
    e.word2 = w2;
    e.word3 = w3;
    publish(st, 1);
}

void send_pointer(u32 command, u32 w1, void* p) {
    State& st = s();
    wait_for_space(st, 2);
    RingEntry& e = st.ring[st.local_write_pos];
    e.command = command;
    e.word1 = w1;
    e.pointer = p;
    publish(st, 1);
}

void wait_idle() {
    wake();
    if (!s().work.WaitUntilIdle()) ReportAssertionFailure("core/MTGS", __LINE__, "WaitGS", "GS Thread Died");
}

// Copies n bytes out of the ring from an entry on, gathering what wraps past the end.
void ring_read(u32 pos, u8* dst, size_t n) {
    const u8* base = reinterpret_cast<const u8*>(s().ring.get());
    const size_t at = static_cast<size_t>(pos) * 16, first = std::min(n, static_cast<size_t>(kRingSize) * 16 - at);
    std::memcpy(dst, base + at, first);
    std::memcpy(dst + first, base, n - first);
}
void ring_write(u32 pos, const u8* src, size_t n) {
    u8* base = reinterpret_cast<u8*>(s().ring.get());
    const size_t at = static_cast<size_t>(pos) * 16, first = std::min(n, static_cast<size_t>(kRingSize) * 16 - at);
    std::memcpy(base + at, src, first);
    std::memcpy(base, src + first, n - first);
}

// The VU1 queue is empty at `head`: spins while the next packet usually comes, then sleeps, without holding
// the thread's busy lock, so a weak wait can see the queue move.
void wait_for_vu1_packet(State& st, u32 head) {
    const auto arrived = [&] { return st.vu1_tail.load(std::memory_order_acquire) != head; };
    st.ring_busy.unlock();
    const u64 start = GetCurrentTicks();
    const u32 limit = st.vu1_spin.Nanoseconds();
    for (u32 spun = 0; spun < limit && !arrived();) spun += Threading::ShortSpin();
    if (!arrived()) {
        // Asleep from here on for the VU1 thread; a packet that came before it could see that is seen below.
        st.vu1_asleep.store(true, std::memory_order_relaxed);
        Threading::HeavyFence();
        if (!arrived()) st.vu1_wake.Wait();
        st.vu1_asleep.store(false, std::memory_order_relaxed);
    }
    const u64 ticks = GetCurrentTicks() - start, frequency = GetTickFrequency();
    st.vu1_spin.Record(ticks / frequency * 1'000'000'000ull + ticks % frequency * 1'000'000'000ull / frequency);
    st.ring_busy.lock();
}

// Runs one entry; returns the entries it took.
u32 execute(u32 pos) {
    const RingEntry& e = s().ring[pos];
    switch (e.command) {
    case kVsync: {
        u8* regs = s().regs.get();
        ring_read((pos + 1) & kMask, regs, 0xF0);
        u8 tail[32];
        ring_read((pos + 16) & kMask, tail, 32);
        u32 csr, imr, flag;
        u64 sig;
        std::memcpy(&csr, tail, 4);
        std::memcpy(&imr, tail + 4, 4);
        std::memcpy(&sig, tail + 8, 8);
        std::memcpy(&flag, tail + 16, 4);
        const u64 csr64 = csr;
        std::memcpy(regs + 0x1000, &csr64, 8);
        std::memcpy(regs + 0x1010, &imr, 4);
        std::memcpy(regs + 0x1080, &sig, 8);
        GSvsync((csr & (1u << 13)) ? 0 : 1, flag != 0);
        s().queued_vsyncs.fetch_sub(1);
        if (s().waits_for_frame.exchange(false)) s().frame_limit.Post();
        return e.word1 + 1;
    }
    case kFreeze: {
        auto* rec = static_cast<FreezeRecord*>(e.pointer);
        rec->result = GSfreeze(static_cast<int>(e.word1), &rec->data);
        return 1;
    }
    case kReset: GSreset(e.word1 != 0); return 1;
    case kPathPacket: {
        const u32 path = e.word3 % 3;
        if (e.word1 != 0xFFFFFFFF && s().machine.path_buffer[path])
            GSgifTransfer(s().machine.path_buffer[path] + e.word1, e.word2 / 16);
        if (s().machine.path_in_flight[path]) s().machine.path_in_flight[path]->Done(static_cast<s32>(e.word2));
        return 1;
    }
    case kVu1Packet: {
        // One program start's packets, up to the one marked last.
        State& st = s();
        for (;;) {
            const u32 head = st.vu1_head.load(std::memory_order_relaxed);
            if (head == st.vu1_seen_tail) {
                st.vu1_seen_tail = st.vu1_tail.load(std::memory_order_acquire);
                if (head == st.vu1_seen_tail) {
                    wait_for_vu1_packet(st, head);
                    continue;
                }
            }
            const Vu1Packet p = st.vu1_queue[head];
            st.vu1_head.store((head + 1) % kVu1QueueSize, std::memory_order_release);
            if (p.size != 0 && st.machine.path_buffer[0]) GSgifTransfer(st.machine.path_buffer[0] + p.offset, p.size / 16);
            if (st.machine.path_in_flight[0]) st.machine.path_in_flight[0]->Done(static_cast<s32>(p.size + p.extra));
            if (p.last) return 1;
        }
    }
    case kFifo: GSreadFIFO(static_cast<u8*>(e.pointer), e.word1); return 1;
    case kFunction: {
        std::unique_ptr<std::function<void()>> fn(static_cast<std::function<void()>*>(e.pointer));
        (*fn)();
        return 1;
    }
    default: return 1;
    }
}

// Runs what was posted beside the ring up to now; later posts wait for the next wake-up, so work that posts
// itself again cannot hold the ring back.
void run_side_queue() {
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard<std::mutex> lock(s().side_lock);
        batch.swap(s().side_queue);
    }
    for (std::function<void()>& fn : batch) fn();
}

void thread_entry() {
    SetCurrentThreadName("GS");
    // A new thread takes its starter's SSE control word, which on the VM thread is the EE's (round toward
    // zero, flush-to-zero): the GS computes with the power-on word, as it does in the library's own calls.
    _mm_setcsr(0x1F80);
    State& st = s();
    for (;;) {
        while (!(st.open_flag & 1)) {
            if (st.shutdown) return;
            st.work.WaitForWork();
        }
        if (st.shutdown) return;
        if (st.machine.priv_regs) std::memcpy(st.regs.get(), st.machine.priv_regs, 8192);
        const bool opened = GSopen(EmuConfig.GS, static_cast<u8>(EmuConfig.GS.Renderer), st.regs.get(),
                                   st.machine.vsync_mode, st.machine.allow_present_throttle);
        st.open_flag = opened ? 1 : 0;
        st.open_close.Post();
        if (!opened) continue;
        std::unique_lock<std::mutex> busy(st.ring_busy);
        for (;;) {
            if (st.run_idle && GSHasDisplayWindow()) {
                // Paused with a window: keep presenting the last picture. A check that finds work has taken
                // its notice, so it goes straight to the work instead of waiting for another.
                if (!st.work.CheckForWork()) {
                    GSPresentCurrentFrame();
                    GSThrottlePresentation();
                    continue;
                }
            } else {
                busy.unlock();
                st.work.WaitForWork();
                busy.lock();
            }
            if (!(st.open_flag & 1)) break;
            u32 r = st.read_pos.load(std::memory_order_relaxed);
            // write_pos is loaded again only when the entries seen are done, not at every entry: each load
            // takes the line from the producer.
            for (u32 w = st.write_pos.load(std::memory_order_acquire); r != w;) {
                const u32 used = execute(r);
                r = (r + used) & kMask;
                st.read_pos.store(r, std::memory_order_release);
                if (r == w) w = st.write_pos.load(std::memory_order_acquire);
                if (st.waits_for_space && st.space_threshold.fetch_sub(static_cast<s32>(used)) - static_cast<s32>(used) < 1) {
                    st.waits_for_space = false;
                    st.ring_space.Post();
                }
            }
            run_side_queue();
            if (st.waits_for_space.exchange(false)) {
                st.space_threshold = 0;
                st.ring_space.Post();
            }
            if (st.waits_for_frame.exchange(false)) st.frame_limit.Post();
        }
        st.read_pos.store(st.write_pos.load());
        st.work.MarkDead();
        busy.unlock();
        GSclose();
        st.open_close.Post();
        st.work.Reset();
    }
}

void require_open(const char* function) {
    if (!IsOpen()) ReportAssertionFailure("core/MTGS", __LINE__, function, "MTGS is running");
}

} // namespace

void SetMachine(const Machine& machine) { s().machine = machine; }

bool IsOpen() { return s().open_flag & 1; }

s32 GetQueuedVsyncCount() { return s().queued_vsyncs.load(); }

bool StartThread() {
    State& st = s();
    if (IsOpen()) return true;
    st.producer = std::this_thread::get_id();
    if (!st.thread_started) {
        st.work.Reset();
        st.thread_started = st.thread.Start(thread_entry);
        if (!st.thread_started) return false;
    }
    st.open_flag = 1;
    st.work.NotifyOfWork();
    st.open_close.Wait();
    if (!IsOpen()) {
        LogError("GS failed to open.");
        return false;
    }
    return true;
}

void CloseGS() {
    if (!IsOpen()) return;
    s().open_flag = 0;
    s().work.NotifyOfWork();
    s().open_close.Wait();
}

void ShutdownThread() {
    State& st = s();
    CloseGS();
    if (!st.thread_started) return;
    st.shutdown = true;
    st.work.NotifyOfWork();
    st.thread.Join();
    st.thread_started = false;
    st.shutdown = false;
    st.producer = std::thread::id();
    std::vector<std::function<void()>> dropped;
    std::lock_guard<std::mutex> lock(st.side_lock);
    dropped.swap(st.side_queue);
}

void ResetGS(bool hardware_reset) {
    State& st = s();
    if (!hardware_reset) {
        send_simple(s(), kReset, 0, 0, 0);
        return;
    }
    // Pending work is dropped, vsyncs too.
    {
        std::lock_guard<std::mutex> busy(st.ring_busy);
        st.read_pos.store(st.write_pos.load());
    }
    st.queued_vsyncs = 0;
    st.waits_for_frame = false;
    send_simple(s(), kReset, 1, 0, 0);
    wake();
}

void PostVsyncStart(bool registers_written) {
    State& st = s();
    wait_for_space(st, 19);
    const u32 w = st.local_write_pos;
    RingEntry& e = st.ring[w];
    e.command = kVsync;
    e.word1 = 17;
    u8 regs[0xF0] = {};
    if (st.machine.priv_regs) std::memcpy(regs, st.machine.priv_regs, 0xF0);
    ring_write((w + 1) & kMask, regs, 0xF0);
    u8 tail[32] = {};
    if (st.machine.priv_regs) {
        std::memcpy(tail, st.machine.priv_regs + 0x1000, 4);
        std::memcpy(tail + 4, st.machine.priv_regs + 0x1010, 4);
        std::memcpy(tail + 8, st.machine.priv_regs + 0x1080, 8);
    }
    const u32 flag = registers_written ? 1 : 0;
    std::memcpy(tail + 16, &flag, 4);
    ring_write((w + 16) & kMask, tail, 32);
    publish(st, 18);
    wake();
    if (st.queued_vsyncs.fetch_add(1) >= EmuConfig.GS.VsyncQueueSize) {
        st.waits_for_frame = true;
        wake();
        // The thread may have caught up before it saw the flag: then no one would post.
        if (st.queued_vsyncs.load() <= EmuConfig.GS.VsyncQueueSize && st.waits_for_frame.exchange(false)) return;
        st.frame_limit.Wait();
    }
}

void SendPathPacket(u32 offset, u32 size, u32 path) {
    // With the GS closed nothing takes the ring: a packet left there would be read at the next open, from
    // a path buffer that has been written again by then.
    if (!IsOpen()) return;
    State& st = s();
    if (st.machine.path_in_flight[path % 3]) st.machine.path_in_flight[path % 3]->Add(static_cast<s32>(size));
    send_simple(st, kPathPacket, offset, size, path);
    st.entries_since_wake += size / 16;
    if (st.entries_since_wake > kWakeAfter) wake();
}

void SendPathSkip(u32 size, u32 path) { SendPathPacket(0xFFFFFFFF, size, path); }

void ReadFIFO(u8* mem, u32 qwc) {
    if (EmuConfig.GS.HWDownloadMode > 2 && GSIsHardwareRenderer()) {
        const u64* r = s().machine.transfer_regs;
        if (EmuConfig.GS.HWDownloadMode == 3 && r) GSReadLocalMemoryUnsync(mem, qwc, r[0], r[1], r[2]);
        else std::memset(mem, 0, static_cast<size_t>(qwc) * 16);
        return;
    }
    send_pointer(kFifo, qwc, mem);
    wait_idle();
}

void WaitGS(bool sync_registers, bool weak, bool vu1) {
    if (!IsOpen()) return;
    if (weak && vu1) {
        const u32 before = VU1QueueSize();
        wake();
        while (IsOpen() && VU1QueueSize() == before) {
            std::lock_guard<std::mutex> busy(s().ring_busy);
        }
        return;
    }
    wait_idle();
    if (sync_registers && s().machine.priv_regs) std::memcpy(s().regs.get(), s().machine.priv_regs, 8192);
}

int Freeze(int mode, GSFreezeData* data) {
    if (!IsOpen()) ReportAssertionFailure("core/MTGS", __LINE__, "Freeze", "GS thread is open");
    if (mode == 0) WaitGS(true);
    FreezeRecord rec{*data, 0};
    send_pointer(kFreeze, static_cast<u32>(mode), &rec);
    wait_idle();
    *data = rec.data;
    return rec.result;
}

void RunOnGSThread(std::function<void()> func) {
    State& st = s();
    if (std::this_thread::get_id() == st.producer.load()) {
        // In the ring, so it keeps its place among the producer's packets.
        send_pointer(kFunction, 0, new std::function<void()>(std::move(func)));
        wake();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(st.side_lock);
        st.side_queue.push_back(std::move(func));
    }
    st.work.NotifyOfWork();
}

void GameChanged(std::string serial) {
    RunOnGSThread([serial = std::move(serial)]() mutable {
        GSTextureReplacements::SetGameSerial(std::move(serial));
        if (g_texture_cache) g_texture_cache->Replacements().GameChanged();
    });
}

void ApplySettings() {
    require_open("ApplySettings");
    ZamrixConfig::GSOptions options = EmuConfig.GS;
    RunOnGSThread([options] { GSUpdateConfig(options); });
    if (EmuConfig.GS.HWDownloadMode == 3 && IsOpen()) WaitGS(false);
}

void WaitForVU1Queue(bool vu1) { WaitGS(false, true, vu1); }

void SetVSyncMode(u8) {
    require_open("SetVSyncMode");
    const u8 mode = s().machine.vsync_mode;
    const bool throttle = s().machine.allow_present_throttle;
    RunOnGSThread([mode, throttle] { GSSetVSyncMode(mode, throttle); });
}

void SetSoftwareRendering(bool software, u8 interlace_mode, bool display_message) {
    require_open("SetSoftwareRendering");
    if (display_message)
        ImGuiManager::QueueOSDMessageString("SwitchRenderer",
                                      Host::TranslateStdString("GS", software ? "Switching to Software Renderer..."
                                                                              : "Switching to Hardware Renderer..."),
                                      2.5f);
    RunOnGSThread([software, interlace_mode] { GSSetSoftwareRendering(software, interlace_mode); });
    if (EmuConfig.GS.HWDownloadMode == 3 && IsOpen()) WaitGS(false);
}

void ToggleSoftwareRendering() {
    SetSoftwareRendering(GSIsHardwareRenderer(), EmuConfig.GS.deinterlace_mode, true);
}

void PresentCurrentFrame() {
    if (!s().run_idle) RunOnGSThread([] { GSPresentCurrentFrame(); });
}

void SetRunIdle(bool enabled) { s().run_idle = enabled; }

bool QueueVU1Packet(u32 offset, u32 size, u32 extra, bool last) {
    State& st = s();
    const u32 tail = st.vu1_tail.load(std::memory_order_relaxed), next = (tail + 1) % kVu1QueueSize;
    if (next == st.vu1_seen_head) {
        st.vu1_seen_head = st.vu1_head.load(std::memory_order_acquire);
        if (next == st.vu1_seen_head) return false;
    }
    st.vu1_queue[tail] = {offset, size, extra, last};
    st.vu1_tail.store(next, std::memory_order_release);
    // Pairs with the GS thread's flag and its last look at the tail before it sleeps (the heavy side).
    Threading::LightFence();
    if (st.vu1_asleep.load(std::memory_order_relaxed)) st.vu1_wake.Post();
    return true;
}

void SendVU1GSPacket() {
    // Without a GS thread the VU1 thread queued nothing for it either.
    State& st = s();
    if (!(st.open_flag & 1)) return;
    send_simple(st, kVu1Packet, 0, 0, 0);
    if (st.entries_since_wake > kWakeAfter) wake();
}

void WakeGSThread() {
    if (IsOpen()) s().work.NotifyOfWork();
}

u32 VU1QueueSize() {
    const u32 head = s().vu1_head.load(std::memory_order_acquire), tail = s().vu1_tail.load(std::memory_order_acquire);
    return (tail + kVu1QueueSize - head) % kVu1QueueSize;
}

bool SaveMemorySnapshot(u32 width, u32 height, bool apply_aspect, bool crop_borders, u32* out_width, u32* out_height,
                        std::vector<u32>* pixels) {
    bool result = false;
    RunOnGSThread([&] { result = GSSaveSnapshotToMemory(width, height, apply_aspect, crop_borders, out_width, out_height, pixels); });
    if (IsOpen()) wait_idle();
    return result;
}

} // namespace MTGS
