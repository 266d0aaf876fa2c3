/*
 * Calls the game hooks directly on a made-up guest: arguments go into its registers, and results
 * are read back from V0 and guest RAM. A counting function stands in for the game's own code
 * wherever a hook may pass a call on. The hooks' flags, counters and kept functions are shared by
 * the whole process, so each test sets what it depends on before it calls.
 */
#include "host/game/game_flags.h"
#include "host/game/game_hooks.h"
#include "host/diag/guest_ram_hash.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

using namespace qor_host;

namespace {

struct Guest {
    std::vector<uint8_t> ram = std::vector<uint8_t>(kGuestRamBytes, 0);
    R5900Context ctx{};
    void args(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t ra = 0) {
        ctx.r[kRegA0].ud[0] = a0;
        ctx.r[kRegA1].ud[0] = a1;
        ctx.r[kRegA2].ud[0] = a2;
        ctx.r[kRegRa].ud[0] = ra;
        // Both halves of V0 start out as junk, so a hook that leaves either one unwritten shows up
        // in the checks.
        ctx.r[kRegV0].ud[0] = ctx.r[kRegV0].ud[1] = 0xDEADBEEF;
    }
};

int g_kept_calls = 0;
uint32_t g_seen_window_bits = 0;
// Reads the window word during the call, because the camera hook puts the old value back before it
// returns and the widened one can't be seen afterwards.
void kept(uint8_t* rdram, R5900Context* ctx, PS2Runtime*) {
    ++g_kept_calls;
    g_seen_window_bits = guest_word(rdram, ctx->r[kRegA1].uw[0]);
}

TEST(GameHooks, ConsoleWriteToAnotherDescriptorGoesToTheGame) {
    ::setenv("QOR_TTY", "1", 1);
    Guest g;
    kept_functions().tty_write = kept;
    g_kept_calls = 0;
    // Descriptor 3 is passed on to the kept function. 1 and 2, used below, are handled by the hook
    // itself, so the count stays at 1.
    g.args(3, 0x1000, 5);
    tty_write_hook(g.ram.data(), &g.ctx, nullptr);
    EXPECT_EQ(g_kept_calls, 1);

    g.args(1, 0x1000, 0);
    testing::internal::CaptureStderr();
    tty_write_hook(g.ram.data(), &g.ctx, nullptr);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_kept_calls, 1);
    EXPECT_EQ(g.ctx.r[kRegV0].sd[0], 0);
    EXPECT_EQ(g.ctx.r[kRegV0].ud[1], 0u);
    g.args(2, 0x1000, 0xFFFFFFFF);
    g.ctx.r[kRegA2].ud[0] = 0; // zero bytes, but the result is the count sign-extended
    tty_write_hook(g.ram.data(), &g.ctx, nullptr);
    EXPECT_EQ(g.ctx.r[kRegV0].sd[0], 0);
}

TEST(GameHooks, ConsoleLinesCarryOverBetweenWrites) {
    ::setenv("QOR_TTY", "1", 1);
    Guest g;
    // The first write prints "ab" and holds back "c", yet returns 4 because all its bytes were
    // taken. The second one completes the line to "cd", though it comes through descriptor 2: both
    // share one unfinished line.
    std::memcpy(&g.ram[0x1000], "ab\nc", 4);
    std::memcpy(&g.ram[0x1100], "d\n", 2);
    testing::internal::CaptureStderr();
    g.args(1, 0x1000, 4);
    tty_write_hook(g.ram.data(), &g.ctx, nullptr);
    EXPECT_EQ(g.ctx.r[kRegV0].sd[0], 4);
    g.args(2, 0x1100, 2);
    tty_write_hook(g.ram.data(), &g.ctx, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[qor-tty] ab\n[qor-tty] cd\n");
}

TEST(GameHooks, MultitapOnPortZeroOnlyWithFourPlayers) {
    Guest g;
    set_multitap_flag(true);
    g.args(0, 0x2000, 0x2004);
    // A 7 beforehand proves that the hook writes the zero itself.
    set_guest_word(g.ram.data(), 0x2004, 7);
    multitap_connection_hook(g.ram.data(), &g.ctx, nullptr);
    EXPECT_EQ(guest_word(g.ram.data(), 0x2000), 1u);
    EXPECT_EQ(guest_word(g.ram.data(), 0x2004), 0u);
    EXPECT_EQ(g.ctx.r[kRegV0].ud[0], 1u);
    g.args(1, 0x2000, 0);
    multitap_connection_hook(g.ram.data(), &g.ctx, nullptr);
    EXPECT_EQ(guest_word(g.ram.data(), 0x2000), 0u);
    set_multitap_flag(false);
    g.args(0, 0x2000, 0);
    multitap_connection_hook(g.ram.data(), &g.ctx, nullptr);
    EXPECT_EQ(guest_word(g.ram.data(), 0x2000), 0u);
    g.args(0, 0, 0);
    multitap_stub_hook(g.ram.data(), &g.ctx, nullptr);
    EXPECT_EQ(g.ctx.r[kRegV0].ud[0], 1u);
}

TEST(GameHooks, WidescreenWidensOnlyPerspectiveCamerasIn3dScenes) {
    Guest g;
    kept_functions().camera = kept;
    const uint32_t camera = 0x3000, window = 0x3100;
    const float width = 0.75f;
    uint32_t width_bits;
    // Guest memory holds plain words, so the float travels as its bits.
    std::memcpy(&width_bits, &width, 4);
    set_guest_word(g.ram.data(), window, width_bits);
    set_guest_word(g.ram.data(), camera + 0x14, 1);

    struct Case {
        bool widescreen, scene;
        uint32_t projection;
        bool widened;
    };
    // The first three rows each miss one condition: the widescreen flag, the 3D scene, projection
    // 1. Only the last has all three, and 0.75 becomes 0.75 * 1.3333333 = 1.0.
    const Case cases[] = {
        {false, true, 1, false}, {true, false, 1, false}, {true, true, 2, false}, {true, true, 1, true}};
    for (const auto& c : cases) {
        set_widescreen_flag(c.widescreen);
        scene_3d_flag() = c.scene ? 1 : 0;
        set_guest_word(g.ram.data(), camera + 0x14, c.projection);
        // The return address makes the call look like the one from the 3D scene code.
        g.args(camera, window, 0, kScene3dCameraReturn);
        camera_3d_count() = 0;
        widescreen_camera_hook(g.ram.data(), &g.ctx, nullptr);
        float seen;
        std::memcpy(&seen, &g_seen_window_bits, 4);
        EXPECT_FLOAT_EQ(seen, c.widened ? width * 1.3333333f : width);
        EXPECT_EQ(guest_word(g.ram.data(), window), width_bits); // put back
        // The count follows the widescreen flag alone: it also rises in the rows where the scene
        // or the projection keeps the window as it was.
        EXPECT_EQ(camera_3d_count().load(), c.widescreen ? 1u : 0u);
    }
    set_widescreen_flag(false);
}

TEST(GameHooks, GuestWordsWrapAtTheEndOfRam) {
    Guest g;
    // RAM ends after 0x1FFFFFF, so two bytes land at its end and two at its start. The read below
    // uses 0x21FFFFFE, whose low 25 bits are the same 0x1FFFFFE.
    set_guest_word(g.ram.data(), 0x1FFFFFE, 0x44332211);
    EXPECT_EQ(g.ram[0x1FFFFFE], 0x11);
    EXPECT_EQ(g.ram[0x1FFFFFF], 0x22);
    EXPECT_EQ(g.ram[0], 0x33);
    EXPECT_EQ(g.ram[1], 0x44);
    EXPECT_EQ(guest_word(g.ram.data(), 0x21FFFFFE), 0x44332211u);
}

TEST(GameHooks, MovieWordAndRamHash) {
    Guest g;
    EXPECT_FALSE(movie_playing());
    register_movie_ram(g.ram.data());
    EXPECT_FALSE(movie_playing());
    set_guest_word(g.ram.data(), kMoviePlayingWord, 1);
    EXPECT_TRUE(movie_playing());
    // The registered pointer belongs to this test's guest, so it is withdrawn before the guest
    // goes away.
    register_movie_ram(nullptr);

    const uint64_t h = guest_ram_hash(g.ram.data());
    EXPECT_EQ(h, guest_ram_hash(g.ram.data()));
    g.ram[12345] ^= 1;
    const uint64_t changed = guest_ram_hash(g.ram.data());
    EXPECT_NE(changed, h);
    // Flips the bit back, so that the comparison below starts from the earlier contents.
    g.ram[12345] ^= 1;
    // Swapping two 64-bit words changes it too.
    set_guest_word(g.ram.data(), 0, 1);
    const uint64_t first = guest_ram_hash(g.ram.data());
    set_guest_word(g.ram.data(), 0, 0);
    // The same two values in the other order: a plain sum or xor of the words would not notice.
    set_guest_word(g.ram.data(), 8, 1);
    EXPECT_NE(guest_ram_hash(g.ram.data()), first);
}

} // namespace
