// The VU1 thread on the EE machine with its GIF unit and a running GS thread: VIF1 streams and VU1
// programs queued to the thread give the same VU memory, VIF1 rows, GS memory and SIGNAL/LABEL as the
// same work run on the EE's thread; the ring's wrap, the busy estimate, and waits, resets and save
// states while the thread runs.
#include "tests/core/vu1_thread/vu1_programs.h"

#include "common/Config.h"
#include "core/Gif/GifUnit.h"
#include "core/GSPrivRegs/GSPrivRegs.h"
#include "core/MTGS/MTGS.h"
#include "core/SaveState/SaveState.h"
#include "core/ee/gif/EeGif.h"
#include "core/vu1_thread/VU1Thread.h"
#include "tests/core/core_test_machine.h"

#include <thread>

namespace {

using namespace vu1_test;
using qor::vu::vu1Thread;

constexpr u32 kCsr = 0x1000, kSiglblid = 0x1080;

// Unpacks that use and change the rows: offsets, accumulation, masks with rows and columns, a V3 shape.
Stream row_work() {
    Stream st;
    st << STROW;
    st.add({0x100, 0x200, 0x300, 0x400}) << STCOL;
    st.add({7, 8, 9, 10}) << STMASK << 0x1B1B1B1B << STCYCL(1, 1) << STMOD(2);
    st << UNPACK(13, true, false, 6, 0x20);
    for (u32 i = 0; i < 12; i++) st << (0x00010001u * i + 0x00030005u);
    st << STMOD(1) << UNPACK(8, false, false, 5, 0x40);
    for (u32 i = 0; i < 15; i++) st << i * 0x01010101u;
    st << STMOD(3) << UNPACK(2, false, true, 4, 0x60) << 0x04030201u;
    st.align();
    return st;
}

struct Outcome {
    std::vector<u8> vu_data;
    std::vector<u32> pixels;
    u32 rows[4] = {};
    u64 csr = 0, siglblid = 0;
};

// VU1's back end is the interpreter or the VU recompiler, inline and on the thread alike.
class Vu1Thread : public VifMachine, public ::testing::WithParamInterface<bool> {
protected:
    // The GS thread takes what it was handed before it ends.
    void stop_gs() {
        qor::vu::VU1ThreadWaitVU1();
        MTGS::WaitGS(false);
        MTGS::ShutdownThread();
        gs_running = false;
    }
    void TearDown() override {
        if (gs_running) stop_gs();
        qor::vu::VU1ThreadWaitVU1();
        EmuConfig.Speedhacks = ZamrixConfig::SpeedhackOptions();
        EmuConfig.Cpu.Recompiler = ZamrixConfig::RecompilerOptions();
        qor::vu::VuSelectBackEnds(false, false);
        ASSERT_TRUE(EeMachineReset(false));
    }
    void boot(bool thread, bool with_gs) {
        if (gs_running) stop_gs();
        EmuConfig.Cpu.Recompiler.EnableVU1 = true;
        EmuConfig.Speedhacks.vuThread = thread;
        ASSERT_TRUE(qor::vu::VuSelectBackEnds(false, GetParam()));
        ASSERT_TRUE(EeMachineReset(false));
        ASSERT_EQ(qor::vu::VU1ThreadInUse(), thread);
        ASSERT_EQ(qor::vu::VuRecompilerChosen(1), GetParam());
        EeGifReset();
        std::memset(GSPrivRegs::Page(), 0, 8192);
        if (with_gs) {
            ASSERT_TRUE(core_test::start_gs_thread(EeGifUnit()));
            gs_running = true;
        }
        VtlbWrite32(DmacReg::D_CTRL, 1);
        ASSERT_EQ(EeGifUnit().Vu1ThreadMode(), thread);
    }
    Outcome run(bool thread, const Stream& st, bool with_gs) {
        boot(thread, with_gs);
        feed(1, st.w, 1 << 20);
        return outcome(with_gs);
    }
    // VU1 finished, then VIF1's rows, VU1's data memory and, with the GS thread, the image and signals.
    Outcome outcome(bool with_gs) {
        Outcome o;
        qor::vu::vu1WaitFinish(true);
        EXPECT_FALSE(qor::vu::Vu1Running());
        for (u32 i = 0; i < 4; i++) o.rows[i] = Vif1ReadRegister(kVif1Base + kRow0 + 16 * i);
        o.vu_data.assign(vu_data(1), vu_data(1) + 0x4000);
        if (with_gs) {
            for (u32 y = 0; y < 4; y++)
                for (u32 x = 0; x < 8; x++) o.pixels.push_back(core_test::gs_pixel(x, y, 0));
            std::memcpy(&o.csr, GSPrivRegs::Page() + kCsr, 8);
            std::memcpy(&o.siglblid, GSPrivRegs::Page() + kSiglblid, 8);
        }
        return o;
    }
    bool gs_running = false;
};
INSTANTIATE_TEST_SUITE_P(BackEnds, Vu1Thread, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Recompiler" : "Interpreter"; });

TEST_P(Vu1Thread, ATransformAndKickDrawsTheSameWithTheThreadOnAndOff) {
    const Stream st = load_and_start(transform_and_kick(), packet(0x55, 0x1234));
    const Outcome inline_run = run(false, st, true);
    const Outcome threaded = run(true, st, true);
    EXPECT_EQ(inline_run.vu_data, threaded.vu_data);
    EXPECT_EQ(inline_run.pixels, threaded.pixels);
    EXPECT_EQ(threaded.pixels[0], std::bit_cast<u32>(-6.0f)) << "the first pixel doubled";
    EXPECT_EQ(threaded.pixels[31], std::bit_cast<u32>(25.0f));
    EXPECT_EQ(inline_run.csr & 3, 3u) << "SIGNAL and FINISH seen";
    EXPECT_EQ(threaded.csr & 3, 3u);
    EXPECT_EQ(inline_run.siglblid, threaded.siglblid);
    EXPECT_EQ(threaded.siglblid, 0x55ull | 0x1234ull << 32);
    EXPECT_EQ(EeGifUnit().Path(0).InFlight().load(), 0);
}

// The GS thread reaches a program start's entry long before the program kicks: it stops spinning and
// sleeps, and the packet wakes it.
TEST_P(Vu1Thread, AKickLongAfterItsStartWakesTheSleepingGsThread) {
    boot(true, true);
    feed(1, load_and_start(transform_and_kick(0x7FFF), packet(0x66, 0x77)).w, 1 << 20);
    // Straight to the GS thread, without waiting for VU1 first.
    MTGS::WaitGS(false);
    EXPECT_EQ(core_test::gs_pixel(0, 0, 0), std::bit_cast<u32>(-6.0f));
    EXPECT_EQ(core_test::gs_pixel(7, 3, 0), std::bit_cast<u32>(25.0f));
    qor::vu::vu1WaitFinish(true); // the EE takes the thread's SIGNAL and LABEL news
    u64 siglblid = 0;
    std::memcpy(&siglblid, GSPrivRegs::Page() + kSiglblid, 8);
    EXPECT_EQ(siglblid, 0x66ull | 0x77ull << 32);
}

// A settings change between programs takes the thread into use, or leaves it, without a reset: VIF1's rows
// go on from where the unpacks before the change left them, and a program after it draws as before.
TEST_P(Vu1Thread, TheThreadFollowsTheSettingsBetweenProgramsWithoutAReset) {
    const Stream first = row_work();
    Stream then;
    then << STCYCL(1, 1) << STMOD(2) << UNPACK(12, false, false, 2, 0x80);
    for (u32 i = 0; i < 8; i++) then << 0x10u * i + 1;
    then << STMOD(0);
    then.add(load_and_start(transform_and_kick(), packet(0x33, 0x44)).w);
    const auto changed = [&](bool before, bool after) {
        boot(before, true);
        feed(1, first.w, 1 << 20);
        qor::vu::vu1WaitFinish(true);
        EmuConfig.Speedhacks.vuThread = after;
        qor::vu::VU1ThreadFollowSettings();
        EXPECT_EQ(qor::vu::VU1ThreadInUse(), after);
        EXPECT_EQ(EeGifUnit().Vu1ThreadMode(), after);
        feed(1, then.w, 1 << 20);
        return outcome(true);
    };
    const Outcome unchanged = changed(false, false);
    EXPECT_EQ(unchanged.pixels[0], std::bit_cast<u32>(-6.0f));
    for (const auto& [before, after] : {std::pair{false, true}, std::pair{true, false}}) {
        SCOPED_TRACE(before ? "thread left" : "thread taken into use");
        const Outcome o = changed(before, after);
        EXPECT_EQ(o.vu_data, unchanged.vu_data);
        for (u32 i = 0; i < 4; i++) EXPECT_EQ(o.rows[i], unchanged.rows[i]) << "row " << i;
        EXPECT_EQ(o.pixels, unchanged.pixels);
        EXPECT_EQ(o.siglblid, unchanged.siglblid);
    }
}

TEST_P(Vu1Thread, UnpacksOnTheThreadLeaveTheSameMemoryAndRows) {
    const Stream st = row_work();
    const Outcome inline_run = run(false, st, false);
    const Outcome threaded = run(true, st, false);
    EXPECT_EQ(inline_run.vu_data, threaded.vu_data);
    for (u32 i = 0; i < 4; i++) EXPECT_EQ(inline_run.rows[i], threaded.rows[i]) << "row " << i;
    EXPECT_NE(inline_run.rows[0], 0x100u) << "MODE 2 and 3 changed the rows";
}

// The producer stores only the unpack header's words the thread reads: whatever the others hold from an
// earlier lap, the thread's unpacks give the same memory and rows.
TEST_P(Vu1Thread, UnpacksOnTheThreadDoNotReadTheHeaderWordsLeftUnwritten) {
    Stream st = row_work();
    // Bytes of both signs, unpacked signed and unsigned, and CL < WL fills.
    st << STMOD(0) << STCYCL(1, 1) << UNPACK(14, false, false, 2, 0xA0) << 0x80FF7F01u << 0xFE81C040u;
    st << UNPACK(14, false, true, 2, 0xB0) << 0x80FF7F01u << 0xFE81C040u;
    st << STCYCL(1, 2) << UNPACK(5, false, false, 4, 0xC0) << 0x8001FFFFu << 0x7FFF8000u;
    // Near the end of the memory, where no generated routine fits and the interpreter loops run.
    st << UNPACK(5, false, false, 4, 0x3FE) << 0x8001FFFFu << 0x7FFF8000u;
    st.align();
    const Outcome inline_run = run(false, st, false);
    for (const u32 stale : {0xFFFFFFFFu, 0x80008000u, 0x00000001u}) {
        SCOPED_TRACE(stale);
        boot(true, false);
        ASSERT_TRUE(qor::vu::VU1ThreadWaitVU1());
        const s32 at = vu1Thread.writePos.load();
        for (s32 i = at; i < at + 0x1000; i++) vu1Thread.ring[i] = stale;
        feed(1, st.w, 1 << 20);
        const Outcome threaded = outcome(false);
        EXPECT_EQ(inline_run.vu_data, threaded.vu_data);
        for (u32 i = 0; i < 4; i++) EXPECT_EQ(inline_run.rows[i], threaded.rows[i]) << "row " << i;
    }
}

TEST_P(Vu1Thread, ASecondSignalWaitsInTheGifUnitWhileTheFirstIsUnanswered) {
    const std::vector<u32> prog = transform_and_kick();
    boot(true, true);
    feed(1, load_and_start(prog, packet(0x11, 1)).w, 1 << 20);
    qor::vu::vu1WaitFinish(true);
    u64 csr;
    std::memcpy(&csr, GSPrivRegs::Page() + kCsr, 8);
    ASSERT_EQ(csr & 1, 1u);
    EXPECT_FALSE(EeGifUnit().Signal().queued);
    // The same program again, its packet with another SIGNAL id, before CSR.SIGNAL is written back.
    feed(1, feed_and_start(packet(0x22, 2)).w, 1 << 20);
    qor::vu::vu1WaitFinish(true);
    EXPECT_TRUE(EeGifUnit().Signal().queued);
    EXPECT_EQ(EeGifUnit().Signal().data, 0x22u);
    u32 sigid;
    std::memcpy(&sigid, GSPrivRegs::Page() + kSiglblid, 4);
    EXPECT_EQ(sigid, 0x11u) << "the first SIGNAL's id stays until it is answered";
}

// From a producer near the ring's end: a 64-byte data write at 0x100, which wraps, run by the thread.
std::vector<u8> queue_write_past_the_end() {
    std::vector<u8> bytes(64);
    for (u32 i = 0; i < bytes.size(); i++) bytes[i] = static_cast<u8>(i * 7 + 1);
    qor::vu::VU1ThreadQueueWriteDataMem(0x100, bytes.data(), static_cast<u32>(bytes.size()));
    EXPECT_TRUE(qor::vu::VU1ThreadWaitVU1());
    return bytes;
}

TEST_P(Vu1Thread, ACommandPastTheRingsEndWrapsToWordZero) {
    boot(true, false);
    ASSERT_TRUE(qor::vu::VU1ThreadWaitVU1());
    // Idle, so the positions can be moved near the end.
    constexpr s32 kNearEnd = 0x3FFFF0;
    vu1Thread.readPos = kNearEnd;
    vu1Thread.writePos = kNearEnd;
    vu1Thread.localWritePos = kNearEnd;
    const std::vector<u8> bytes = queue_write_past_the_end();
    EXPECT_EQ(vu1Thread.ring[kNearEnd], qor::vu::kVu1CmdWrap);
    EXPECT_EQ(vu1Thread.ring[0], qor::vu::kVu1CmdWriteData);
    EXPECT_EQ(vu1Thread.readPos.load(), 3 + 16);
    EXPECT_EQ(std::memcmp(vu_data(1) + 0x100, bytes.data(), bytes.size()), 0);
}

// A program start hands over up to the end of its ring line: the next command starts on a line of its
// own, and the thread skips what is left of the line and runs what follows.
TEST_P(Vu1Thread, AProgramStartEndsItsRingLineAndTheThreadSkipsItsRest) {
    boot(true, false);
    feed(1, load_and_start(transform_and_kick(), packet(1, 1, false)).w, 1 << 20);
    ASSERT_TRUE(qor::vu::VU1ThreadWaitVU1());
    for (u32 bytes : {4u, 8u, 40u, 64u}) {
        SCOPED_TRACE(bytes);
        std::vector<u8> data(bytes);
        for (u32 i = 0; i < bytes; i++) data[i] = static_cast<u8>(bytes + i);
        qor::vu::VU1ThreadQueueWriteDataMem(0x300, data.data(), bytes);
        feed(1, feed_and_start(packet(1, 1, false)).w, 1 << 20);
        EXPECT_EQ(vu1Thread.localWritePos % 16, 0);
        EXPECT_EQ(vu1Thread.writePos.load(), vu1Thread.localWritePos);
        std::vector<u8> after(16, static_cast<u8>(bytes));
        qor::vu::VU1ThreadQueueWriteDataMem(0x3F00, after.data(), 16);
        ASSERT_TRUE(qor::vu::VU1ThreadWaitVU1());
        EXPECT_EQ(vu1Thread.readPos.load(), vu1Thread.localWritePos);
        EXPECT_EQ(std::memcmp(vu_data(1) + 0x300, data.data(), bytes), 0);
        EXPECT_EQ(std::memcmp(vu_data(1) + 0x3F00, after.data(), 16), 0);
    }
}

// Program starts handed over just after the thread fell asleep: the first wakes it, and those that come while
// it wakes up need no wake of their own. Each round waits for the thread to have read everything (not for
// its idle state, which a lost wake would give at once) and finds the round's work done.
TEST_P(Vu1Thread, EveryHandOverAfterTheThreadFellAsleepRuns) {
    boot(true, true);
    feed(1, load_and_start(transform_and_kick(), packet(1, 1, false)).w, 1 << 20);
    ASSERT_TRUE(qor::vu::VU1ThreadWaitVU1());
    for (u32 round = 1; round <= 40; round++) {
        SCOPED_TRACE(round);
        while (vu1Thread.consumerAwake.load() ||
               vu1Thread.workSemaphore.GetState() != Threading::WorkSemaphore::STATE_SLEEPING)
            std::this_thread::yield();
        for (u32 start = 0; start < round % 5 + 1; start++) feed(1, feed_and_start(packet(1, 1, false)).w, 1 << 20);
        qor::vu::VU1ThreadQueueWriteDataMem(0x3F00, &round, 4);
        feed(1, feed_and_start(packet(1, 1, false)).w, 1 << 20);
        while (vu1Thread.readPos.load() != vu1Thread.writePos.load()) std::this_thread::yield();
        u32 seen = 0;
        std::memcpy(&seen, vu_data(1) + 0x3F00, 4);
        ASSERT_EQ(seen, round);
        ASSERT_EQ(vu1Thread.writePos.load(), vu1Thread.localWritePos) << "everything handed over";
    }
    qor::vu::vu1WaitFinish(true);
    MTGS::WaitGS(false);
    EXPECT_EQ(core_test::gs_pixel(0, 0, 0), std::bit_cast<u32>(-6.0f));
    EXPECT_EQ(EeGifUnit().Path(0).InFlight().load(), 0);
}

// A word the thread does not know as a command: it skips the rest of what was handed over with it, and
// the work handed over after that still runs.
TEST_P(Vu1Thread, AnUnknownRingCommandSkipsItsHandOverAndLaterWorkRuns) {
    boot(true, false);
    const u32 first = 1;
    qor::vu::VU1ThreadQueueWriteDataMem(0x40, &first, 4); // the thread started
    ASSERT_TRUE(qor::vu::VU1ThreadWaitVU1());
    const s32 at = vu1Thread.localWritePos;
    vu1Thread.ring[at] = 0x77;
    vu1Thread.localWritePos = at + 1;
    ASSERT_TRUE(qor::vu::VU1ThreadWaitVU1());
    EXPECT_EQ(vu1Thread.readPos.load(), at + 1);
    const u32 value = 0xC0FFEE;
    qor::vu::VU1ThreadQueueWriteDataMem(0x40, &value, 4);
    ASSERT_TRUE(qor::vu::VU1ThreadWaitVU1());
    EXPECT_EQ(vu1Thread.readPos.load(), vu1Thread.writePos.load());
    u32 seen = 0;
    std::memcpy(&seen, vu_data(1) + 0x40, 4);
    EXPECT_EQ(seen, value);
}

// The thread a whole lap behind: at the wrap it has read nothing from word 0 on, so the producer waits for it
// before it writes there, and the lap's work is done, not overwritten.
TEST_P(Vu1Thread, AWrapWaitsForAThreadStillAtWordZeroOfTheLap) {
    boot(true, false);
    ASSERT_TRUE(qor::vu::VU1ThreadWaitVU1());
    std::memset(vu_data(1), 0, 0x4000);
    // The lap: one data write whose record reaches the ring's end, of which VU1 takes what fits at 0x200.
    constexpr s32 kNearEnd = 0x3FFFF0;
    vu1Thread.ring[0] = qor::vu::kVu1CmdWriteData;
    vu1Thread.ring[1] = 0x200;
    vu1Thread.ring[2] = (kNearEnd - 3) * 4;
    for (s32 i = 3; i < kNearEnd; i++) vu1Thread.ring[i] = 0xA5000000u | static_cast<u32>(i);
    vu1Thread.readPos = 0;
    vu1Thread.localWritePos = kNearEnd;
    vu1Thread.writePos = kNearEnd;
    const std::vector<u8> bytes = queue_write_past_the_end();
    EXPECT_EQ(vu1Thread.readPos.load(), 3 + 16);
    EXPECT_EQ(std::memcmp(vu_data(1) + 0x100, bytes.data(), bytes.size()), 0);
    const u32* lap = reinterpret_cast<const u32*>(vu_data(1) + 0x200);
    for (u32 i = 0; i < (0x4000 - 0x200) / 4; i++) ASSERT_EQ(lap[i], 0xA5000000u | (i + 3)) << i;
}

// XGKICK of the packet at 0, `kicks` times in one program.
std::vector<u32> kick_loop(u32 kicks) {
    using enc::IADDIU, enc::IBNE, enc::ISUBIU, enc::LNOP, enc::XGKICK;
    constexpr u32 nop = enc::NOP;
    return words_of({
        {IADDIU(3, 0, kicks), nop}, {XGKICK(0), nop}, {ISUBIU(3, 3, 1), nop}, {IBNE(3, 0, -3), nop},
        {LNOP, nop}, {LNOP, nop | enc::kE}, {LNOP, nop},
    });
}

// The thread and then the GS thread are done, and every start's packets reached the GS.
void expect_every_start_taken(u32 starts) {
    ASSERT_TRUE(qor::vu::VU1ThreadWaitVU1());
    MTGS::WaitGS(false);
    EXPECT_EQ(MTGS::VU1QueueSize(), 0u);
    EXPECT_EQ(EeGifUnit().Path(0).InFlight().load(), 0);
    EXPECT_EQ(EeGifUnit().Vu1PacketCount(), starts);
}

// Programs that kick more packets than the GS thread's VU1 queue holds, in fewer starts than make the EE
// wake the GS thread on its own: the thread waits for room in the queue, the wait for the thread ends, and
// every packet reaches the GS.
TEST_P(Vu1Thread, AWaitForTheThreadEndsWhileItWaitsForRoomInTheGsQueue) {
    constexpr u32 kKicks = 3000, kStarts = 100;
    const std::vector<u32> prog = kick_loop(kKicks);
    Stream st;
    st << MPG(0, static_cast<u32>(prog.size() / 2));
    st.add(prog) << STCYCL(1, 1) << UNPACK(12, false, false, 1, 0);
    st.add({0, 1u << 15, 0, 0}); // a tag alone: NLOOP 0, EOP
    for (u32 i = 0; i < kStarts; i++) st << MSCAL(0);
    boot(true, true);
    feed(1, st.w, 1 << 20);
    expect_every_start_taken(kStarts);
}

// Kicks that pass the end of PATH1's buffer while the GS thread sleeps with packets it was sent but not woken
// for, and the EE waits for the thread: the thread must wake the GS thread to get its buffer back.
TEST_P(Vu1Thread, AWaitForTheThreadEndsWhileItsKicksFillThePathBuffer) {
    constexpr u32 kKicks = 100, kStarts = 30, kImageQw = 255;
    const std::vector<u32> prog = kick_loop(kKicks);
    // A 4 KiB packet: an IMAGE tag and its quadwords.
    std::vector<u32> packet4k(4 * (kImageQw + 1), 0);
    packet4k[0] = kImageQw | 1u << 15;
    packet4k[1] = 2u << 26;
    Stream st;
    st << MPG(0, static_cast<u32>(prog.size() / 2));
    st.add(prog) << STCYCL(1, 1) << UNPACK(12, false, false, kImageQw + 1, 0);
    st.add(packet4k);
    for (u32 i = 0; i < kStarts; i++) st << MSCAL(0);
    boot(true, true);
    // 12 MiB of PATH1 data, of which the 8 MiB buffer holds two thirds.
    feed(1, st.w, 1 << 20);
    expect_every_start_taken(kStarts);
}

// Work that starts no program reaches the thread with the next start or when the EE looks at VU1: each of
// the EE's looks sees a data write queued just before it.
TEST_P(Vu1Thread, EveryLookAtVu1SeesTheWorkQueuedBeforeIt) {
    struct Look {
        const char* name;
        void (*look)();
    };
    const Look looks[] = {
        {"a load from VU1's data memory", [] { (void)VtlbRead32(0x1100C000); }},
        {"the finish wait", [] { qor::vu::vu1WaitFinish(true); }},
        {"VU1's registers saved", [] {
             std::vector<u8> saved;
             memSavingState s(saved);
             ASSERT_TRUE(qor::vu::FreezeVuMicroRegs(s));
         }},
        {"the thread's block saved", [] {
             std::vector<u8> saved;
             memSavingState s(saved);
             ASSERT_TRUE(qor::vu::FreezeVU1Thread(s));
         }},
        {"VIF1's rows read", [] { (void)Vif1ReadRegister(kVif1Base + kRow0); }},
        {"the thread's end", [] { qor::vu::VU1ThreadShutdown(); }},
        {"a reset", [] { qor::vu::VU1ThreadReset(); }},
    };
    boot(true, false);
    u32 value = 0x1234;
    for (const Look& l : looks) {
        SCOPED_TRACE(l.name);
        ASSERT_TRUE(qor::vu::VU1ThreadWaitVU1());
        ++value;
        qor::vu::VU1ThreadQueueWriteDataMem(0x3F0, &value, 4);
        l.look();
        u32 seen = 0;
        std::memcpy(&seen, vu_data(1) + 0x3F0, 4);
        EXPECT_EQ(seen, value);
    }
}

// The GIF's last transfer type, as its freeze block holds it: the thread's kicks count as the program's, so
// the block holds what the same work inline leaves, and a later transfer of the EE's is not overwritten.
TEST_P(Vu1Thread, TheGifBlocksLastTransferTypeIsTheSameWithTheThreadOnAndOff) {
    constexpr size_t kLastType = 1 + 4 + 12 + 2; // mode, STAT, queued SIGNAL, FINISH state
    const Stream kick = load_and_start(transform_and_kick(), packet(1, 1, false));
    Stream direct = kick;
    direct << DIRECT(2);
    direct.add({1 | 1u << 15, 1u << 28, 0xF, 0, 0, 0, 0, 0}); // one A+D quadword to the NOP register, EOP
    const struct {
        const char* name;
        const Stream& st;
        u32 type;
    } cases[] = {{"a program that kicks", kick, Gif::kPath1Inject}, {"a DIRECT after the start", direct, Gif::kPath2Direct}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool thread : {false, true}) {
            SCOPED_TRACE(thread ? "thread" : "inline");
            run(thread, c.st, false);
            const std::vector<u8> block = EeGifUnit().Freeze();
            u32 type = 0;
            std::memcpy(&type, block.data() + kLastType, 4);
            EXPECT_EQ(type, c.type);
        }
    }
}

TEST_P(Vu1Thread, TheBusyEstimateIsTheMeanOfFourProgramsAndTheEeBookingIsCapped) {
    boot(true, false);
    EmuConfig.Speedhacks.vu1Instant = false;
    EmuConfig.Speedhacks.EECycleSkip = 1;
    // A program that ends at once.
    const std::vector<u32> end_now = words_of({{enc::LNOP, enc::NOP | enc::kE}, {enc::LNOP, enc::NOP}});
    struct Case {
        u32 cycles, estimate, booked;
    };
    for (const Case c : {Case{2, 4, 4}, Case{10000, 10000, 3000}}) {
        SCOPED_TRACE(c.cycles);
        ASSERT_TRUE(qor::vu::VU1ThreadWaitVU1());
        std::memcpy(vu_micro(1), end_now.data(), end_now.size() * 4);
        for (std::atomic<u32>& v : vu1Thread.vuCycles) v = c.cycles;
        qor::vu::VU1ThreadUpdateBusyEstimate();
        EXPECT_EQ(qor::vu::VU1ThreadBusyEstimate(), c.estimate);
        const u64 before = cpuRegs.cycle;
        qor::vu::vu1ExecMicro(0);
        // The start's own cycles may already have replaced one of the four: the booking is capped either way.
        EXPECT_EQ(cpuRegs.cycle - before, c.booked);
        EXPECT_TRUE(qor::vu::Vu1Running()) << "busy for the estimate";
        EXPECT_TRUE(cpuRegs.pendingEvents & (1u << EeEventVu1ThreadBusy));
        if (c.estimate > 3000) EXPECT_GT(cpuRegs.eventDelta[EeEventVu1ThreadBusy], 3000);
        else EXPECT_EQ(cpuRegs.eventDelta[EeEventVu1ThreadBusy], static_cast<s32>(c.estimate));
        ASSERT_TRUE(run_events_until([] { return !qor::vu::Vu1Running(); }, 1000));
    }
}

TEST_P(Vu1Thread, SavingWaitsForARunningProgramAndLoadingRestartsTheThreadFromTheState) {
    const Stream st = load_and_start(transform_and_kick(0x7FFF), packet(1, 1));
    const Outcome inline_run = run(false, st, false);
    std::vector<u8> inline_regs(sizeof(qor::vu::vu1Regs.VF));
    std::memcpy(inline_regs.data(), qor::vu::vu1Regs.VF, inline_regs.size());

    boot(true, false);
    feed(1, st.w, 1 << 20);
    // Straight after the start: the save must wait for the program's end before it reads VU1.
    std::vector<u8> saved;
    {
        memSavingState s(saved);
        ASSERT_TRUE(qor::vu::FreezeVuMicroRegs(s));
        ASSERT_TRUE(qor::vu::FreezeVU1Thread(s));
    }
    EXPECT_EQ(std::memcmp(qor::vu::vu1Regs.VF, inline_regs.data(), inline_regs.size()), 0);
    EXPECT_EQ(std::memcmp(vu_data(1), inline_run.vu_data.data(), 0x4000), 0);
    const u32 estimate = qor::vu::VU1ThreadBusyEstimate();

    // Another program changes the estimate and the memory; loading the state puts both back.
    const std::vector<u8> mem(vu_data(1), vu_data(1) + 0x4000);
    feed(1, load_and_start(transform_and_kick(), packet(2, 2)).w, 1 << 20);
    qor::vu::vu1WaitFinish(true);
    ASSERT_NE(qor::vu::VU1ThreadBusyEstimate(), estimate);
    std::memcpy(vu_data(1), mem.data(), mem.size()); // what the state's memory entry restores
    {
        memLoadingState s(saved);
        ASSERT_TRUE(qor::vu::FreezeVuMicroRegs(s));
        ASSERT_TRUE(qor::vu::FreezeVU1Thread(s));
    }
    ASSERT_TRUE(qor::vu::VU1ThreadWaitVU1());
    EXPECT_EQ(qor::vu::VU1ThreadBusyEstimate(), estimate);
    EXPECT_EQ(std::memcmp(vu_data(1), inline_run.vu_data.data(), 0x4000), 0);
    EXPECT_EQ(vu1Thread.readPos.load(), vu1Thread.writePos.load());
}

TEST_P(Vu1Thread, AResetWhileAProgramRunsWaitsAndEmptiesTheRing) {
    boot(true, false);
    feed(1, load_and_start(transform_and_kick(0x7FFF), packet(1, 1)).w, 1 << 20);
    qor::vu::VU1ThreadReset();
    EXPECT_EQ(vu1Thread.readPos.load(), 0);
    EXPECT_EQ(vu1Thread.writePos.load(), 0);
    EXPECT_EQ(vu1Thread.localWritePos, 0);
    EXPECT_EQ(qor::vu::VU1ThreadBusyEstimate(), 4u);
    // The thread goes on taking work.
    feed(1, load_and_start(transform_and_kick(), packet(1, 1)).w, 1 << 20);
    qor::vu::vu1WaitFinish(true);
    EXPECT_EQ(reinterpret_cast<const u32*>(vu_data(1))[4 * 9], std::bit_cast<u32>(-6.0f));
}

// A T-bit stop on the thread reaches the EE as VPU_STAT bit 10 and VU1's interrupt once the EE looks.
TEST_P(Vu1Thread, AT_BitStopOnTheThreadReachesTheEeWhenItLooks) {
    boot(true, false);
    const std::vector<u32> stop = words_of({{enc::LNOP, enc::NOP | enc::kT}, {enc::LNOP, enc::NOP}});
    qor::vu::VU1ThreadQueueWriteMicroMem(0, stop.data(), static_cast<u32>(stop.size() * 4));
    DmacHw32(DmacReg::INTC_STAT) &= ~(1u << 7);
    qor::vu::VU1ThreadExecuteVU(0, 0, 0, 0x800); // TE1: VU1's T bit interrupts
    ASSERT_TRUE(qor::vu::VU1ThreadWaitVU1());
    qor::vu::VU1ThreadGetChanges();
    EXPECT_EQ(qor::vu::VuVpuStat() & 0xFF00u, 0x400u) << "VU1 stopped by its T bit";
    EXPECT_NE(DmacHw32(DmacReg::INTC_STAT) & (1u << 7), 0u) << "INTC's VU1 bit";
    EXPECT_EQ(vu1Thread.interrupts.load() & qor::vu::kVu1IntTBit, 0u) << "taken";
    // The stop's news and the program's end, taken in one look or in two (as the thread's timing gives
    // them): the stop stays either way.
    ASSERT_TRUE(qor::vu::VU1ThreadWaitVU1());
    for (const bool one_look : {true, false}) {
        SCOPED_TRACE(one_look);
        qor::vu::VuVpuStat() &= ~0xFF00u;
        vu1Thread.interrupts.fetch_or(qor::vu::kVu1IntTBit);
        if (!one_look) qor::vu::VU1ThreadGetChanges();
        vu1Thread.interrupts.fetch_or(qor::vu::kVu1IntEnd);
        qor::vu::VU1ThreadGetChanges();
        EXPECT_EQ(qor::vu::VuVpuStat() & 0xFF00u, 0x400u);
    }
}

// VU0's reads of VU1's registers (its data memory's window on them) wait for the thread's program, on
// VU0's recompiler as on its interpreter.
TEST_P(Vu1Thread, Vu0ReadsOfVu1RegistersWaitForTheThreadsProgram) {
    using enc::ADD, enc::IADDIU, enc::IBNE, enc::ISUBIU, enc::LNOP, enc::LQ, enc::SQ, enc::XYZW;
    constexpr u32 nop = enc::NOP;
    boot(true, false);
    for (bool vu0_rec : {false, true}) {
        SCOPED_TRACE(vu0_rec ? "VU0 recompiled" : "VU0 interpreted");
        ASSERT_TRUE(qor::vu::VU1ThreadWaitVU1());
        ASSERT_TRUE(qor::vu::VuSelectBackEnds(vu0_rec, GetParam()));
        qor::vu::vu1Regs.VF[5] = {};
        // VU1: about two million cycles of nested loops, then VF5 = VF0 + VF0 = (0, 0, 0, 2).
        const std::vector<u32> vu1 = words_of({{IADDIU(2, 0, 200), nop}, {IADDIU(1, 0, 0x0D00), nop},
                                               {ISUBIU(1, 1, 1), nop}, {IBNE(1, 0, -2), nop},
                                               {LNOP, nop}, {ISUBIU(2, 2, 1), nop},
                                               {IBNE(2, 0, -6), nop}, {LNOP, nop},
                                               {LNOP, ADD(XYZW, 5, 0, 0)}, {LNOP, nop | enc::kE},
                                               {LNOP, nop}});
        Stream st;
        st << MPG(0, static_cast<u32>(vu1.size() / 2));
        st.add(vu1) << MSCAL(0) << NOP;
        feed(1, st.w, 1 << 20);
        // VU0: VF1 = VU1's VF5 (quadword 0x405 of its window), stored at quadword 0 of its own memory.
        const std::vector<u32> vu0 = words_of({{IADDIU(1, 0, 0x405), nop}, {LQ(XYZW, 1, 1, 0), nop},
                                               {SQ(XYZW, 1, 0, 0), nop}, {LNOP, nop | enc::kE},
                                               {LNOP, nop}});
        std::memcpy(vu_micro(0), vu0.data(), vu0.size() * 4);
        std::memset(vu_data(0), 0, 16);
        qor::vu::vu0ExecMicro(0);
        for (int i = 0; i < 100 && qor::vu::Vu0Running(); i++) qor::vu::VuCpuExecuteBlock(*qor::vu::CpuVU0, true);
        ASSERT_FALSE(qor::vu::Vu0Running());
        float w = 0;
        std::memcpy(&w, vu_data(0) + 12, 4);
        EXPECT_EQ(w, 2.0f) << "VU0 read VU1's VF5 before the thread's program had written it";
        ASSERT_TRUE(qor::vu::VU1ThreadWaitVU1());
        EXPECT_EQ(qor::vu::vu1Regs.VF[5].f[3], 2.0f) << "VU1's program ran to its end";
    }
}

} // namespace

namespace {

// The EE's own stores into VU1's windows: with the thread running they travel through its queue behind the
// work already there (the EE never writes under a running program), each at the width stored; a read waits
// until the thread has drained what was queued.
TEST_P(Vu1Thread, EeStoresIntoVu1MemoryAreQueuedAndLoadsWaitForThem) {
    boot(true, false);
    ASSERT_TRUE(qor::vu::VU1ThreadWaitVU1());
    std::memset(vu_data(1), 0, 0x4000);
    std::memset(vu_micro(1), 0, 0x4000);
    struct Case {
        u32 address;
        u32 bytes;
        u32 command;
        u32 offset; // within the memory, after the window's mirror and the width's alignment
    } cases[] = {
        {0x1100C104, 4, qor::vu::kVu1CmdWriteData, 0x104},
        {0x1100FFFE, 2, qor::vu::kVu1CmdWriteData, 0x3FFE},
        {0x11008013, 1, qor::vu::kVu1CmdWriteMicro, 0x13},
        {0x1100A020, 16, qor::vu::kVu1CmdWriteMicro, 0x2020},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const s32 at = vu1Thread.writePos.load();
        switch (c.bytes) {
        case 1: VtlbWrite8(c.address, 0x5A); break;
        case 2: VtlbWrite16(c.address, 0x5A5A); break;
        case 4: VtlbWrite32(c.address, 0x5A5A5A5A); break;
        default: VtlbWrite128(c.address, u128{0x5A5A5A5A5A5A5A5Aull, 0x5A5A5A5A5A5A5A5Aull}); break;
        }
        EXPECT_EQ(vu1Thread.ring[at], c.command);
        EXPECT_EQ(vu1Thread.ring[at + 1], c.offset);
        EXPECT_EQ(vu1Thread.ring[at + 2], c.bytes);
        // The EE's load of the same place waits for the thread and sees the store.
        EXPECT_EQ(VtlbRead8(c.address), 0x5A);
        const u8* memory = c.command == qor::vu::kVu1CmdWriteData ? vu_data(1) : vu_micro(1);
        for (u32 i = 0; i < c.bytes; i++) EXPECT_EQ(memory[c.offset + i], 0x5A) << i;
        EXPECT_EQ(memory[c.offset + c.bytes], 0) << "nothing past the width stored";
    }
}

} // namespace
