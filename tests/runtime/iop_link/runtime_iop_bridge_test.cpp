/*
 * Drives a real guest IOP module through the runtime's bridge, first by calling the bridge
 * directly and then through the SDK's SIF handlers. A request and its data sit in EE memory, the
 * IOP side runs the server, and the reply lands in the receive buffer. The cases repeat with the
 * IOP inline and on its own thread, so their expectations hold for both. The last case checks the
 * order in which the IOP thread and the game thread shut down around a sound device.
 */
#include "runtime/iop_link/runtime_iop_bridge.h"

#include "runtime/base/runtime_paths.h"
#include "runtime/kernel/ee_context.h"
#include "runtime/sdk/sif/iop_side.h"
#include "runtime/syscalls/ps2_syscalls.h"
#include "runtime/syscalls/sif_module_registry.h"
#include "iop/cpu/iop_spu2_device.h"
#include "runtime/gs_link/gs_packet_sink.h"
#include "tests/runtime/runtime_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

using qor_runtime::RuntimeIopBridge;
namespace fs = std::filesystem;

namespace {

constexpr uint32_t kRpcSid = 0x12340001;
constexpr uint32_t kSend = 0x180000, kRecv = 0x181000;

// Each case runs with the IOP inline and on its own thread.
class IopBridge : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        const fs::path module = fs::path(QOR_IOP_GUEST_DIR) / "rpc_server.irx";
        if (!fs::exists(module)) GTEST_SKIP() << "no IOP guest modules built";
        tmp_ = std::make_unique<qor_test::TempDir>("qor-iopbridge");
        folder_ = tmp_->path();
        // Upper-case names on disk leave the path lookup to deal with the case, separators and
        // version suffix that the tests pass in.
        fs::create_directories(folder_ / "MODULES");
        fs::copy_file(module, folder_ / "MODULES" / "RPC_SERVER.IRX");
        saved_ = runtime_paths();
        RuntimePaths paths = saved_;
        paths.hostRoot = folder_;
        runtime_apply_string6(paths);
        // Set before the runtime exists, because the IOP's mode is fixed once it has started
        // running.
        if (GetParam()) setenv("QOR_IOP_THREAD", "1", 1);
        else unsetenv("QOR_IOP_THREAD");
        runtime = std::make_unique<PS2Runtime>();
        runtime->setHostOwnsWindow(true);
        ASSERT_TRUE(runtime->initialize());
        rdram = runtime->memory().rdram();
    }
    void TearDown() override {
        // The runtime goes first, while its folder, paths and environment are still in place.
        runtime.reset();
        unsetenv("QOR_IOP_THREAD");
        // An empty folder path means SetUp skipped before saving the paths.
        if (!folder_.empty()) runtime_apply_string6(saved_);
    }
    uint32_t word(uint32_t a) const {
        uint32_t v;
        std::memcpy(&v, rdram + a, 4);
        return v;
    }
    void put(uint32_t a, uint32_t v) { std::memcpy(rdram + a, &v, 4); }
    kiro::iop::IopRpcResult call(uint32_t sid, uint32_t function, uint32_t sendSize, uint32_t receiveSize) {
        // Not const: the bridge writes the token of the call into the request, which is checked
        // after it returns.
        kiro::iop::IopRpcCall request{0, sid, function, 0, kSend, sendSize, kRecv, receiveSize};
        const kiro::iop::IopRpcResult r = runtime->iop().iopCallRpc(rdram, request);
        EXPECT_NE(request.callToken, 0u) << "the request carries the call's token";
        return r;
    }

    std::unique_ptr<PS2Runtime> runtime;
    uint8_t* rdram = nullptr;

private:
    std::unique_ptr<qor_test::TempDir> tmp_;
    fs::path folder_;
    RuntimePaths saved_;
};

} // namespace

TEST_P(IopBridge, GuestModuleAndServicesAnswerTheEeSide) {
    RuntimeIopBridge& iop = runtime->iop();
    const kiro::iop::IrxLoadResult load = iop.iopLoadModule("host0:MODULES\\RPC_SERVER.IRX;1", nullptr, 0);
    ASSERT_GT(load.id, 0);
    EXPECT_EQ(word(0x100000), 0x11111111u) << "the module's SIF DMA reached EE memory";
    EXPECT_TRUE(iop.iopHasRpcServer(kRpcSid));
    // Nobody serves this id yet. It appears once DBCMAN is loaded further down.
    EXPECT_FALSE(iop.iopHasRpcServer(0x80001300));

    for (int round = 0; round < 3; ++round) {
        // With a thread of its own the IOP may still be inside this batch, so the call has to wait
        // for it before touching IOP state.
        iop.runIop(4096); // a batch in flight when the next call comes
        put(kSend, 10 + round);
        put(kSend + 4, 20);
        const kiro::iop::IopRpcResult r = call(kRpcSid, 1, 8, 12);
        // Round 0 sends 10 and 20 and receives 2, 20, 40; round 2 sends 12 and 20 and receives 2,
        // 24, 40.
        EXPECT_EQ(r.handled, 1);
        EXPECT_EQ(word(kRecv), 2u);
        EXPECT_EQ(word(kRecv + 4), uint32_t(2 * (10 + round)));
        EXPECT_EQ(word(kRecv + 8), 40u);
    }

    // The folder holds no such file, so a positive id can only come from a service built into the
    // host.
    EXPECT_GT(iop.iopLoadModule("host0:MODULES/DBCMAN.IRX", nullptr, 0).id, 0) << "a high-level stand-in";
    EXPECT_TRUE(iop.iopHasRpcServer(0x80001300));
    EXPECT_EQ(call(0x80001300, 0x80001363, 0, 16).handled, 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(word(kRecv + 4 * i), 0x310u);

    iop.iopLoadModule("rom0:MCSERV", nullptr, 0);
    EXPECT_EQ(call(0x80000400, 18, 1044, 4).handled, 1);
    EXPECT_EQ(word(kRecv), 1024u);

    kiro::iop::IopStatusRecord status;
    iop.readStatus(status);
    // Three loads were asked for, but only the guest module counts; the high-level services do
    // not.
    EXPECT_EQ(status.moduleCount, 1u);
    EXPECT_EQ(status.sifCount, 1u);
    EXPECT_GT(status.iopCycles, 0u);
    EXPECT_EQ(iop.threadMode(), GetParam());

    uint8_t bytes[4] = {1, 2, 3, 4}, back[4] = {};
    EXPECT_TRUE(iop.iopWriteMemory(0x1F0000, bytes, 4));
    EXPECT_TRUE(iop.iopReadMemory(0x1F0000, back, 4));
    EXPECT_EQ(back[3], 4);
    // 0x1FFFFE + 4 passes the end of the 2 MB of IOP memory, so the whole read is refused.
    EXPECT_FALSE(iop.iopReadMemory(0x1FFFFE, back, 4));
    EXPECT_TRUE(iop.iopStopModule(load.id));
    EXPECT_FALSE(iop.iopHasRpcServer(kRpcSid));
}

// The game's module and RPC calls: the SDK's handlers reach the IOP through the runtime.
TEST_P(IopBridge, TheSdksModuleAndRpcPathsReachTheIop) {
    constexpr uint32_t kPathAddress = 0x190000, kResult = 0x190100;
    // Calls a handler as translated code would: arguments in a0 to a3 of a fresh context, the
    // result in v0. Reading it as signed makes the error codes negative.
    auto handler = [&](void (*fn)(uint8_t*, R5900Context*, PS2Runtime*), uint32_t a0, uint32_t a1, uint32_t a2,
                       uint32_t a3) {
        R5900Context c{};
        const uint32_t args[4] = {a0, a1, a2, a3};
        for (unsigned i = 0; i < 4; ++i) ee_ctx::set_gpr_s32(c, ee_ctx::kA0 + i, int32_t(args[i]));
        fn(rdram, &c, runtime.get());
        return int32_t(ee_ctx::gpr_u32(c, ee_ctx::kV0));
    };
    std::strcpy(reinterpret_cast<char*>(rdram + kPathAddress), "host0:MODULES\\RPC_SERVER.IRX;1");
    const int32_t id = handler(ps2_syscalls::SifLoadModule, kPathAddress, 0, 0, 0);
    ASSERT_GT(id, 0);
    SifModuleRecord record;
    ASSERT_TRUE(sif_module_find(id, record));
    // The table keeps a normalised name: lower case, forward slashes and no version suffix.
    EXPECT_EQ(record.name, "host0:modules/rpc_server.irx");
    EXPECT_EQ(record.references, 1);

    IopSide& side = *runtime->iopSide();
    ASSERT_TRUE(side.iopHasRpcServer(kRpcSid));
    put(kSend, 21);
    put(kSend + 4, 1);
    kiro::iop::IopRpcCall request{0, kRpcSid, 1, 0, kSend, 8, kRecv, 12};
    EXPECT_EQ(side.iopCallRpc(rdram, request).handled, 1);
    EXPECT_EQ(word(kRecv + 4), 42u);
    // A server id nobody registered is reported as not handled, which leaves the answer to the
    // caller.
    kiro::iop::IopRpcCall unknown{0, 0x7777, 1, 0, kSend, 8, kRecv, 12};
    EXPECT_EQ(side.iopCallRpc(rdram, unknown).handled, 0);

    // The second argument is the length of the module's arguments, and this one is too long. The
    // next call passes a null path.
    EXPECT_EQ(handler(ps2_syscalls::SifLoadModule, kPathAddress, 0x10001, kSend, 0), -1);
    EXPECT_EQ(handler(ps2_syscalls::SifLoadModule, 0, 0, 0, 0), -1);
    // A value that is neither 0 nor -1 shows that the stop really writes the result word.
    put(kResult, 0x5555);
    EXPECT_EQ(handler(ps2_syscalls::SifStopModule, uint32_t(id), 0, 0, kResult), 0);
    EXPECT_EQ(word(kResult), 0u);
    EXPECT_FALSE(side.iopHasRpcServer(kRpcSid));
    ASSERT_TRUE(sif_module_find(id, record));
    // The record outlives the module with its loaded mark cleared, which is how a second stop can
    // still find the id.
    EXPECT_FALSE(record.loaded);
    // Known to the table though the IOP no longer has it: still an answer of 0.
    EXPECT_EQ(handler(ps2_syscalls::SifStopModule, uint32_t(id), 0, 0, kResult), 0);
    EXPECT_EQ(handler(ps2_syscalls::SifStopModule, 0x7FFF, 0, 0, kResult), -1);
    EXPECT_EQ(int32_t(word(kResult)), -1);
}

namespace {

// A sound device that records who opened and closed it; the game thread's hooks drive one IOP batch.
struct SoundWatch {
    PS2Runtime* runtime = nullptr;
    kiro::iop::IopSpu2Device table{};
    // Counted on the IOP thread and read on others, hence atomic.
    std::atomic<int> opens{0}, closes{0};
    std::thread::id opener, closer;
    // Starting at -1 makes a thread_end hook that never ran fail in both modes, since the expected
    // values are 0 and 1.
    int opensAtEnd = -1, closesAtEnd = -1;
    bool closedByOpener = false;

    static SoundWatch& of(void* context) { return *static_cast<SoundWatch*>(context); }
    SoundWatch() {
        // The table points back at this object, so a SoundWatch must not be moved or copied once
        // it is built.
        table.context = this;
        table.write16 = [](void*, uint32_t, uint16_t) {};
        table.read16 = [](void*, uint32_t) -> uint16_t { return 0; };
        table.dmaWrite = [](void*, uint32_t, const uint8_t*, uint32_t) {};
        table.dmaRead = [](void*, uint32_t, uint8_t*, uint32_t) {};
        table.advance = [](void*, uint64_t) {};
        table.pollEvent = [](void*, int32_t*, uint64_t*) { return 0; };
        table.threadBegin = [](void* c) {
            of(c).opener = std::this_thread::get_id();
            ++of(c).opens;
        };
        table.threadEnd = [](void* c) {
            of(c).closer = std::this_thread::get_id();
            ++of(c).closes;
        };
    }
};

} // namespace

// The game thread's end hook removes the sound device: by then the IOP thread must have closed it and gone.
TEST_P(IopBridge, TheIopThreadClosesTheSoundDeviceBeforeTheGameThreadEnds) {
    SoundWatch watch;
    watch.runtime = runtime.get();
    qor_runtime::GsHostCallbacks hooks;
    hooks.context = &watch;
    hooks.gif = [](void*, uint32_t, const uint8_t*, uint32_t) {};
    hooks.thread_begin = [](void* user) {
        SoundWatch& w = SoundWatch::of(user);
        // The device has to be in place before the first batch, because that batch is what brings
        // up the IOP thread that opens it.
        kiro::iop::set_iop_spu2_device(&w.table);
        w.runtime->iop().runIop(1000);
        w.runtime->requestStop();
    };
    hooks.thread_end = [](void* user) {
        SoundWatch& w = SoundWatch::of(user);
        // The counts are taken inside the hook. Read after stop() they could include a close that
        // came too late.
        w.opensAtEnd = w.opens.load();
        w.closesAtEnd = w.closes.load();
        // The device must be closed by the thread that opened it, and that thread must not be the
        // game's.
        w.closedByOpener = w.closer == w.opener && w.closer != std::this_thread::get_id();
        kiro::iop::set_iop_spu2_device(nullptr);
    };
    runtime->setHostHooks(&hooks);
    ASSERT_TRUE(runtime->startExecution());
    runtime->stop();
    // The hooks and the watch are locals, while the runtime lives until TearDown, so both
    // registrations are dropped here.
    runtime->setHostHooks(nullptr);
    kiro::iop::set_iop_spu2_device(nullptr);

    const int expected = GetParam() ? 1 : 0; // only a thread of its own opens the device
    EXPECT_EQ(watch.opensAtEnd, expected);
    EXPECT_EQ(watch.closesAtEnd, expected) << "the IOP thread still held the device when the game thread ended";
    if (GetParam()) {
        EXPECT_TRUE(watch.closedByOpener);
    }
    // Equal to the counts taken in the hook: nothing opened or closed the device after the game
    // thread's end.
    EXPECT_EQ(watch.opens.load(), expected);
    EXPECT_EQ(watch.closes.load(), expected);
}

INSTANTIATE_TEST_SUITE_P(Modes, IopBridge, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "IopThread" : "Inline"; });
