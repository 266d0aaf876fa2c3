/*
 * Exercises the adapter through which the IOP side reaches EE memory, scratch blocks, host files
 * and the log. Reads and writes made on the EE side act at once, while writes from a thread
 * flagged as the IOP's are queued until flushDeferred applies them. The fixture builds an
 * initialised runtime for each test, and the adapter under test works on that runtime's RDRAM.
 */
#include "runtime/core/ps2_iop_host_adapter.h"

#include "runtime/iop_link/iop_thread_flag.h"
#include "tests/runtime/runtime_fixture.h"
#include "tests/support/temp_dir.h"

#include "runtime/sdk/rpc/rpc_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

using qor_runtime::PS2IopHostAdapter;
namespace fs = std::filesystem;

namespace {

// Registered during static initialisation, so it is in place before the tests run. GoogleTest
// takes ownership of the object.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ValidModuleEnvironment);

class IopHostAdapter : public testing::Test {
protected:
    void SetUp() override {
        runtime.setHostOwnsWindow(true);
        ASSERT_TRUE(runtime.initialize());
        rdram = runtime.memory().rdram();
    }
    // Runs f as the IOP thread would.
    template <class F> void on_iop_thread(F f) {
        // The flag is set inside the new thread, ahead of f. Joining before the return is what
        // lets f capture the caller's locals by reference.
        std::thread([&] {
            qor_runtime::set_on_iop_thread(true);
            f();
        }).join();
    }

    // The adapter keeps a pointer to the runtime, so the runtime is declared first and destroyed
    // last.
    PS2Runtime runtime;
    PS2IopHostAdapter adapter{&runtime};
    uint8_t* rdram = nullptr;
};

} // namespace

TEST_F(IopHostAdapter, RangesResolveWholeOrNotAtAll) {
    struct Case {
        uint32_t address;
        uint64_t length;
        bool ok;
    };
    // 0x70003FF0 + 0x20 ends at 0x70004010, past the 16 KB scratchpad, and 0x01FFFFF8 + 16 ends 8
    // bytes past the 32 MB of main RAM. The two zero-length cases show that the address is still
    // checked when there are no bytes to move.
    const Case cases[] = {
        {0x00100000, 16, true},
        {0x20100000, 16, true},  // uncached mirror
        {0x80100000, 16, true},  // kseg0
        {0x70000000, 0x4000, true},
        {0x70003FF0, 0x20, false}, // scratchpad into what follows it
        {0x01FFFFF8, 16, false},   // wraps inside main RAM
        {0xFFFFFFF8, 16, false},   // past 32 bits
        {0x40000000, 4, false},
        {0xC0000000, 4, false},
        {0x00100000, 0, true},
        {0x50000000, 0, false},
    };
    uint8_t buffer[0x4000] = {};
    for (const Case& c : cases) {
        EXPECT_EQ(adapter.readGuest(c.address, buffer, c.length), c.ok) << std::hex << c.address;
        EXPECT_EQ(adapter.writeGuest(c.address, buffer, c.length), c.ok) << std::hex << c.address;
        EXPECT_EQ(adapter.clearGuest(c.address, c.length), c.ok) << std::hex << c.address;
    }
    EXPECT_FALSE(adapter.readGuest(0x100000, nullptr, 1));
    // Both sides of the wrap are marked, so a clear that stopped at the end of RAM and one that
    // went round to address 0 would each be seen.
    std::memset(rdram + 0x1FFFFF8, 0xAA, 8);
    std::memset(rdram, 0xBB, 8);
    EXPECT_FALSE(adapter.clearGuest(0x01FFFFF8, 16));
    EXPECT_EQ(rdram[0x1FFFFF8], 0xAA) << "nothing of a failed range is written";
    EXPECT_EQ(rdram[0], 0xBB);
}

TEST_F(IopHostAdapter, EeAddressTranslation) {
    struct Case {
        uint32_t address;
        bool ok;
        uint32_t offset;
    };
    // Main RAM repeats every 32 MB, so 0x02000010 becomes 0x10. The scratchpad is refused here,
    // although readGuest accepts it, because it has no offset in main RAM.
    const Case cases[] = {
        {0x00123456, true, 0x123456}, {0x02000010, true, 0x10},       {0x20123456, true, 0x123456},
        {0x80123456, true, 0x123456}, {0xA0123456, true, 0x123456},   {0x70000010, false, 0},
        {0xF0000010, false, 0},       {0x40001000, false, 0},         {0xC0001000, false, 0},
    };
    for (const Case& c : cases) {
        // The odd starting value shows that a failed translation also writes the output, as 0.
        uint32_t offset = 0xDEAD;
        EXPECT_EQ(adapter.translateEeAddress(c.address, offset), c.ok) << std::hex << c.address;
        EXPECT_EQ(offset, c.offset) << std::hex << c.address;
    }
}

TEST_F(IopHostAdapter, IopThreadWritesWaitForTheHandOver) {
    std::memset(rdram + 0x200000, 0x11, 8);
    on_iop_thread([&] {
        // This array is gone before the flush, so the queue has to hold its own copy of the bytes.
        const uint8_t bytes[4] = {1, 2, 3, 4};
        EXPECT_TRUE(adapter.writeGuest(0x200000, bytes, 4));
        EXPECT_TRUE(adapter.clearGuest(0x200002, 4));
        EXPECT_TRUE(adapter.writeGuest(0x200004, bytes, 0)) << "length 0 queues nothing";
        uint8_t seen[4];
        EXPECT_TRUE(adapter.readGuest(0x200000, seen, 4));
        EXPECT_EQ(seen[0], 0x11) << "the old bytes until the EE side flushes";
        // Calls that must answer at once cannot be queued, so on this thread they return their
        // failure values.
        EXPECT_EQ(adapter.allocateGuest(16, 16), 0u);
        EXPECT_EQ(adapter.memoryCard({0, {}}), -1);
    });
    EXPECT_EQ(rdram[0x200000], 0x11);
    adapter.flushDeferred();
    // The write gives 1 2 3 4, then the clear zeroes bytes 2 to 5. In the reverse order bytes 2
    // and 3 would still be 3 and 4.
    const uint8_t expect[8] = {1, 2, 0, 0, 0, 0, 0x11, 0x11};
    EXPECT_EQ(std::memcmp(rdram + 0x200000, expect, 8), 0) << "applied in queue order";
    std::memset(rdram + 0x200000, 0x22, 8);
    adapter.flushDeferred();
    EXPECT_EQ(rdram[0x200000], 0x22) << "each entry applies once";
}

TEST_F(IopHostAdapter, ScratchRingsAndCallScopes) {
    rpc_pool_reset(); // the pools are the process's, shared with SifBindRpc
    // Argument 1 draws 64-byte blocks from 0xC0000, and 1024 of them end at 0xD0000. Arguments 0
    // and 7 draw from there in steps of 128 bytes.
    const uint32_t first = adapter.allocateScratch(1);
    EXPECT_EQ(first, 0xC0000u);
    EXPECT_EQ(adapter.allocateScratch(1), 0xC0040u);
    for (int i = 2; i < 1024; ++i) adapter.allocateScratch(1);
    // Dirtying the first block shows that it is zeroed again when the ring hands it out a second
    // time.
    std::memset(rdram + first, 0x5A, 64);
    EXPECT_EQ(adapter.allocateScratch(1), first) << "the 1025th block is the first again";
    EXPECT_EQ(rdram[first + 63], 0);
    EXPECT_EQ(adapter.allocateScratch(0), 0xD0000u);
    EXPECT_EQ(adapter.allocateScratch(7), 0xD0080u);

    auto outer = qor_runtime::lock_iop_host(adapter, rdram);
    EXPECT_EQ(outer.token, 1u);
    auto inner = qor_runtime::lock_iop_host(adapter, rdram);
    EXPECT_EQ(adapter.callToken(), 2u);
    // Bindings nest, so they are released in the reverse order of locking: the current token goes
    // 1, 2, 1, 0.
    qor_runtime::unlock_iop_host(inner);
    EXPECT_EQ(adapter.callToken(), 1u) << "the innermost binding is the current one";
    qor_runtime::unlock_iop_host(outer);
    EXPECT_EQ(adapter.callToken(), 0u);
}

TEST_F(IopHostAdapter, HostFilesAndLog) {
    const qor_test::TempDir tmp;
    const fs::path file = tmp / "adapter.bin";
    std::ofstream(file, std::ios::binary) << "0123456789";
    const uint64_t handle = adapter.openHostFile(file.string());
    ASSERT_NE(handle, 0u);
    uint64_t size = 0, count = 7;
    EXPECT_TRUE(adapter.hostFileSize(handle, size));
    EXPECT_EQ(size, 10u);
    char buffer[8] = {};
    // Only 4 of the 10 bytes remain after offset 6, so a request for 8 succeeds with a short
    // count.
    EXPECT_TRUE(adapter.readHostFile(handle, 6, buffer, 8, count));
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(std::string(buffer, 4), "6789");
    EXPECT_TRUE(adapter.readHostFile(handle, 50, buffer, 8, count)) << "past the end is an empty read";
    EXPECT_EQ(count, 0u);
    adapter.closeHostFile(handle);
    EXPECT_FALSE(adapter.hostFileSize(handle, size));
    // Closing a handle that is already closed has to be harmless.
    adapter.closeHostFile(handle);
    EXPECT_FALSE(adapter.readHostFile(99, 0, buffer, 1, count));
    EXPECT_EQ(adapter.openHostFile(""), 0u);
    fs::remove(file);

    int32_t result = 5;
    EXPECT_FALSE(adapter.unsupportedCall(1, 2, 3, 4, 5, 6, &result));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(adapter.memoryCard({15, {}}), -1);

    testing::internal::CaptureStderr();
    // Levels 2 and 3 have their own prefixes; the others, including the out-of-range 4, use the
    // plain one.
    for (int level : {0, 1, 2, 3, 4}) adapter.log(level, "x");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[kiroIOP] x\n[kiroIOP] x\n[kiroIOP:warning] x\n[kiroIOP:error] x\n[kiroIOP] x\n");
}
