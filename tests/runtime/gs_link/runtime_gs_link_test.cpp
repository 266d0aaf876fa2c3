// The runtime's GS packet path: without a GS host the host's own front end draws the game's DMA traffic;
// with one, the packets go to the host and the front end stays untouched.
#include "runtime/gscpu/gs_local_memory.h"
#include "runtime/kernel/ee_kernel_host.h"
#include "runtime/module/game_module_loader.h"
#include "runtime/gs_link/gs_link.h"
#include "runtime/module/module_library.h"
#include "runtime/core/ps2_runtime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The runtime needs a game module loaded: the runtime's valid fixture module.
class FixtureModule : public ::testing::Environment {
public:
    void SetUp() override {
        std::string error;
        // A fatal failure in a global environment's SetUp keeps GoogleTest from running the tests,
        // so none of them starts without the module.
        ASSERT_TRUE(
            load_game_module(std::string(QOR_TEST_MODULE_DIR) + "/valid/" + kGameModuleFileName, error))
            << error;
    }
};
// Registration has to come before RUN_ALL_TESTS, which a namespace-scope initializer ensures.
// GoogleTest owns the object and deletes it.
const auto* const kFixture = ::testing::AddGlobalTestEnvironment(new FixtureModule);

// A+D list that clears a 64-pixel frame and draws a 4 x 4 red sprite at (2, 2).
std::vector<uint64_t> sprite_packet() {
    // One tag with NLOOP 6 and a single A+D descriptor, seven quadwords in all. The list ends with
    // only the first corner, (2, 2) in 1/16 pixel units, so nothing is drawn until another list
    // brings the second vertex.
    return {6 | (1ull << 15) | (1ull << 60),
            0xE,
            1ull << 16,
            0x4C, // FRAME_1: FBW 1
            (63ull << 16) | (63ull << 48),
            0x40, // SCISSOR_1
            (1ull << 16) | (1ull << 17),
            0x47, // TEST_1: ZTST ALWAYS
            6,
            0x00, // PRIM sprite
            0xFF | (0x80ull << 24) | (0x3F800000ull << 32),
            0x01,
            (2 * 16) | (uint64_t(2 * 16) << 16),
            0x05};
}

// Joins both lists at 0x100000 and sends them as one transfer on the GIF channel. The sprite list
// and a one-register list make 14 + 4 = 18 words, so the count register gets 9 quadwords.
void start_gif_dma(PS2Memory& mem, const std::vector<uint64_t>& packet, const std::vector<uint64_t>& second) {
    std::vector<uint64_t> all = packet;
    all.insert(all.end(), second.begin(), second.end());
    std::memcpy(mem.rdram() + 0x100000, all.data(), all.size() * 8);
    mem.writeHardwareRegister(0x1000A010, 0x100000);
    mem.writeHardwareRegister(0x1000A020, static_cast<uint32_t>(all.size() / 2));
    // The control register comes last: its start bit sets off the transfer, which needs the
    // address and count already in place.
    mem.writeHardwareRegister(0x1000A000, 0x101);
}

// Completes the sprite with the corner (6, 6). Right and bottom edges are excluded, so pixels 2 to
// 5 are covered in both directions.
const std::vector<uint64_t> kSecondVertex = {1 | (1ull << 15) | (1ull << 60), 0xE,
                                             (6 * 16) | (uint64_t(6 * 16) << 16), 0x05};

} // namespace

TEST(RuntimeGsLink, WithoutAHostTheFrontEndDraws) {
    PS2Runtime rt;
    rt.setHostOwnsWindow(true);
    ASSERT_TRUE(rt.initialize());
    start_gif_dma(rt.memory(), sprite_packet(), kSecondVertex);
    const auto rd = qor_runtime::gs_read_function(qor_runtime::PSMCT32);
    EXPECT_EQ(rd(rt.memory().gsLocalMemory(), 0, 1, 2, 2), 0x800000FFu);
    // (5, 5) is the last pixel covered and (6, 6) the first one outside; together they pin down
    // the edge rule.
    EXPECT_EQ(rd(rt.memory().gsLocalMemory(), 0, 1, 5, 5), 0x800000FFu);
    EXPECT_EQ(rd(rt.memory().gsLocalMemory(), 0, 1, 6, 6), 0u);
}

TEST(RuntimeGsLink, WithoutAHostAnUploadCutBetweenTwoVifTransfersLandsWhole) {
    PS2Runtime rt;
    rt.setHostOwnsWindow(true);
    ASSERT_TRUE(rt.initialize());
    PS2Memory& mem = rt.memory();
    // NOP NOP NOP DIRECT 10: BITBLTBUF, TRXPOS, TRXREG, TRXDIR, then an IMAGE of four quadwords (4 x 4
    // PSMCT32 pixels at block 64). The first VIF1 transfer ends after two of the image's quadwords.
    std::vector<uint64_t> q = {0,
                               uint64_t(0x5000000A) << 32,
                               4 | (1ull << 60),
                               0xE,
                               uint64_t(64) << 32 | uint64_t(1) << 48,
                               0x50,
                               0,
                               0x51,
                               4 | (uint64_t(4) << 32),
                               0x52,
                               0,
                               0x53,
                               4 | (1ull << 15) | (2ull << 58),
                               0};
    // Each 64-bit word holds two equal pixels, so pixel i must read back as 0x01010101 times (i /
    // 2 + 1); pixel 5, for example, comes from the third word.
    for (uint64_t i = 0; i < 8; ++i)
        q.push_back(0x0101010101010101ull * (i + 1));
    q.push_back(0);
    q.push_back(0); // four VIF NOPs after the DIRECT
    std::memcpy(mem.rdram() + 0x100000, q.data(), q.size() * 8);
    // The same three steps as for the GIF channel, on VIF1's registers: address, quadword count,
    // then the start bit.
    auto vif1 = [&mem](uint32_t address, uint32_t qwc) {
        mem.writeHardwareRegister(0x10009010, address);
        mem.writeHardwareRegister(0x10009020, qwc);
        mem.writeHardwareRegister(0x10009000, 0x101);
    };
    // Nine quadwords are the VIF codes, the first tag, its four register writes, the image tag and
    // half of the image.
    vif1(0x100000, 9);
    // The second transfer begins with bare image data, without a VIF code or tag in front. It
    // lands properly only if both the DIRECT count and the open IMAGE tag carry over from the
    // first.
    vif1(0x100000 + 9 * 16, 3);
    const auto rd = qor_runtime::gs_read_function(qor_runtime::PSMCT32);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(rd(mem.gsLocalMemory(), 64, 1, i % 4, i / 4), 0x01010101u * (i / 2 + 1)) << "pixel " << i;
}

TEST(RuntimeGsLink, WithoutAHostTheGsResetDropsATagCutShort) {
    PS2Runtime rt;
    rt.setHostOwnsWindow(true);
    ASSERT_TRUE(rt.initialize());
    PS2Memory& mem = rt.memory();
    // An IMAGE tag that announces 100 quadwords and brings one: the front end waits for the rest.
    const std::vector<uint64_t> cut = {100 | (2ull << 58), 0, 0x1111, 0x2222};
    std::memcpy(mem.rdram() + 0x200000, cut.data(), cut.size() * 8);
    mem.writeHardwareRegister(0x1000A010, 0x200000);
    mem.writeHardwareRegister(0x1000A020, 2);
    mem.writeHardwareRegister(0x1000A000, 0x101);
    // Without this reset the sprite list would be swallowed as part of the 99 image quadwords
    // still awaited, and the pixel below would stay 0.
    mem.write32(0x12001000, 0x200); // CSR RESET
    start_gif_dma(mem, sprite_packet(), kSecondVertex);
    const auto rd = qor_runtime::gs_read_function(qor_runtime::PSMCT32);
    EXPECT_EQ(rd(mem.gsLocalMemory(), 0, 1, 2, 2), 0x800000FFu);
}

TEST(RuntimeGsLink, WithAHostThePacketsGoThere) {
    struct Seen {
        std::vector<uint32_t> paths;
        uint32_t bytes = 0;
        int resets = 0;
    } seen;
    qor_runtime::GsHostCallbacks host;
    host.context = &seen;
    // The callbacks are plain function pointers, so the lambdas can't capture; `seen` reaches them
    // through the context pointer.
    host.gif = [](void* u, uint32_t path, const uint8_t*, uint32_t n) {
        static_cast<Seen*>(u)->paths.push_back(path);
        static_cast<Seen*>(u)->bytes += n;
    };
    host.reset = [](void* u) { ++static_cast<Seen*>(u)->resets; };
    PS2Runtime rt;
    rt.setHostOwnsWindow(true);
    ASSERT_TRUE(rt.initialize());
    rt.setHostHooks(&host);
    // DISPLAY1 through A+D reaches the privileged mirror on the way.
    std::vector<uint64_t> display = {1 | (1ull << 15) | (1ull << 60), 0xE, 0xABCD, 0x5A};
    start_gif_dma(rt.memory(), sprite_packet(), display);
    // One DMA transfer arrives as one packet on path 3, not one packet for each tag: seven
    // quadwords of the sprite list plus two of the DISPLAY1 write.
    EXPECT_EQ(seen.paths, std::vector<uint32_t>{3});
    EXPECT_EQ(seen.bytes, 9u * 16);
    EXPECT_EQ(rt.memory().gsPrivileged(kGsDisplay1), 0xABCDu);
    const auto rd = qor_runtime::gs_read_function(qor_runtime::PSMCT32);
    EXPECT_EQ(rd(rt.memory().gsLocalMemory(), 0, 1, 2, 2), 0u);
    // Passing null gives the packets back to the front end. The whole sprite list is sent again,
    // because the front end decoded nothing of the earlier one, and the host's record must not
    // grow.
    rt.setHostHooks(nullptr);
    start_gif_dma(rt.memory(), sprite_packet(), kSecondVertex);
    EXPECT_EQ(seen.paths.size(), 1u);
    EXPECT_EQ(rd(rt.memory().gsLocalMemory(), 0, 1, 2, 2), 0x800000FFu);
}

// The per-blank hook stands for the host's picture only while the runtime's own back end draws.
TEST(RuntimeGsLink, BlankHookRunsOnlyWithoutAHost) {
    struct Seen {
        int blanks = 0, vsyncs = 0;
    } seen;
    qor_runtime::GsHostCallbacks host;
    host.context = &seen;
    host.gif = [](void*, uint32_t, const uint8_t*, uint32_t) {};
    host.vsync = [](void* u, const uint64_t*, int) { ++static_cast<Seen*>(u)->vsyncs; };
    PS2Runtime rt;
    rt.setHostOwnsWindow(true);
    ASSERT_TRUE(rt.initialize());
    // Set just once: it falls silent while a host is installed and runs again after the host is
    // removed, without being set anew.
    rt.setNoHostBlankHook([](void* u) { ++static_cast<Seen*>(u)->blanks; }, &seen);
    rt.kernelHost().publishVsync();
    EXPECT_EQ(seen.blanks, 1);
    rt.setHostHooks(&host);
    rt.kernelHost().publishVsync();
    EXPECT_EQ(seen.blanks, 1);
    EXPECT_EQ(seen.vsyncs, 1);
    rt.setHostHooks(nullptr);
    rt.kernelHost().publishVsync();
    EXPECT_EQ(seen.blanks, 2);
    EXPECT_EQ(seen.vsyncs, 1);
}

TEST(RuntimeGsLink, TheBlankDeliversQueuedPacketsBeforeTheHostsVsync) {
    // Declared before the runtime, like `host`, so that both outlive it and the callbacks never
    // write to a dead object.
    std::vector<std::string> events;
    qor_runtime::GsHostCallbacks host;
    host.context = &events;
    host.gif = [](void* u, uint32_t path, const uint8_t*, uint32_t) {
        static_cast<std::vector<std::string>*>(u)->push_back("packet on path " + std::to_string(path));
    };
    host.vsync = [](void* u, const uint64_t*, int) {
        static_cast<std::vector<std::string>*>(u)->push_back("vsync");
    };
    PS2Runtime rt;
    rt.setHostOwnsWindow(true);
    ASSERT_TRUE(rt.initialize());
    rt.setHostHooks(&host);
    const std::vector<uint64_t> packet = {1 | (1ull << 15) | (1ull << 60), 0xE, 0x1234, 0x5F};
    rt.memory().submitGifPacket(2, reinterpret_cast<const uint8_t*>(packet.data()), 32, false, false);
    EXPECT_TRUE(events.empty()); // queued for the next flush
    rt.kernelHost().publishVsync();
    // The order is the point: a host that shows its picture on vsync must already have the packets
    // sent before the blank.
    EXPECT_EQ(events, (std::vector<std::string>{"packet on path 2", "vsync"}));
    rt.setHostHooks(nullptr);
}

TEST(RuntimeGsLink, PadProviderThroughTheRuntime) {
    PS2Runtime rt;
    qor_runtime::PadInputProvider p;
    // Two ports with one slot each, so port 1, slot 0 used below is the last valid place.
    p.ports = 2;
    p.slots[0] = p.slots[1] = 1;
    p.query = [](void*, int, int, qor_runtime::PadInputState* s) {
        s->connected = 1;
        // Buttons are active low: the cleared bit 0 is one pressed button, and the low byte turns
        // up as 0xFE in byte 2 of the block.
        s->buttons = 0xFFFE;
    };
    rt.setPadInputProvider(&p);
    uint8_t block[32];
    EXPECT_EQ(qor_runtime::pad_read_block(rt.padInput(), 1, 0, block, 32), 1);
    EXPECT_EQ(block[2], 0xFE);
    rt.setPadInputProvider(nullptr);
    // With no provider the read reports 0, so a caller must check the result before using the
    // block.
    EXPECT_EQ(qor_runtime::pad_read_block(rt.padInput(), 1, 0, block, 32), 0);
}
