/*
 * Runs apply_game_hooks against the real function table and reads the table back to see which
 * hooks went in. Four addresses must hold a function beforehand, because applying the hooks keeps
 * what it finds there as the original and ends the process if there is none. The table and the
 * environment are shared by the whole process, so the tests fill the slots and set or clear the
 * trace variables before they apply anything.
 */
#include "host/game/game_hooks.h"
#include "runtime/module/function_table.h"
#include "runtime/core/ps2_runtime.h"

#include <cstdlib>
#include <gtest/gtest.h>

using namespace qor_host;

namespace {

// Does nothing; the tests only compare its address.
void original(uint8_t*, R5900Context*, PS2Runtime*) {}

// Also clears out hooks from an earlier test, which would otherwise be kept as if they were the
// originals.
void fill_kept_slots() {
    for (uint32_t a :
         {kTtyWriteAddress, kFrameFunctionAddress, kBlankFunctionAddress, kCameraViewWindowAddress})
        replaceFunction(a, original);
}

TEST(GameHooksApply, ReplacesTheListedFunctionsAndKeepsTheOriginals) {
    // Variables left over from the caller's shell would install the counters or change the
    // messages checked below.
    for (const char* v :
         {"QOR_TRACE_FRAMES", "QOR_TRACE_THREADS", "QOR_TRACE_IOP", "QOR_TRACE_STATE", "QOR_PLAY_MOVIES"})
        ::unsetenv(v);
    fill_kept_slots();
    // The runtime object needs a loaded module; the hooks only need the function table.
    PS2Runtime* runtime = nullptr;
    testing::internal::CaptureStderr();
    apply_game_hooks(runtime);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lookup_guest_function(runtime, kTtyWriteAddress), &tty_write_hook);
    EXPECT_EQ(lookup_guest_function(runtime, kCameraViewWindowAddress), &widescreen_camera_hook);
    EXPECT_EQ(lookup_guest_function(runtime, kMultitapQueryAddress), &multitap_connection_hook);
    EXPECT_EQ(lookup_guest_function(runtime, kMultitapOpenAddress), &multitap_stub_hook);
    // No trace asked: the frame counters stay out.
    EXPECT_EQ(lookup_guest_function(runtime, kFrameFunctionAddress), &original);
    EXPECT_EQ(kept_functions().tty_write, &original);
    EXPECT_EQ(kept_functions().camera, &original);
    EXPECT_NE(state_hash_function(), nullptr);
    EXPECT_NE(movie_predicate(), nullptr);
    EXPECT_NE(err.find("[qor] videos play; press Start to skip one"), std::string::npos);
    EXPECT_NE(err.find("[qor] override applied\n"), std::string::npos);
    // No such message means that each address replaced here is in the list.
    EXPECT_EQ(err.find("is not in config/native_overrides.txt"), std::string::npos);
}

TEST(GameHooksApply, TraceSwitchInstallsBothCounters) {
    ::setenv("QOR_TRACE_STATE", "", 1);
    ::setenv("QOR_PLAY_MOVIES", "1", 1);
    fill_kept_slots();
    // The runtime object needs a loaded module; the hooks only need the function table.
    PS2Runtime* runtime = nullptr;
    testing::internal::CaptureStderr();
    apply_game_hooks(runtime);
    const std::string err = testing::internal::GetCapturedStderr();
    // QOR_TRACE_STATE is set but empty, so its presence alone is enough to install the counters.
    EXPECT_EQ(lookup_guest_function(runtime, kFrameFunctionAddress), &frame_counter_hook);
    EXPECT_EQ(lookup_guest_function(runtime, kBlankFunctionAddress), &vsync_counter_hook);
    EXPECT_NE(err.find("[qor] QOR_PLAY_MOVIES=1: the game's own video player runs"), std::string::npos);
    ::unsetenv("QOR_TRACE_STATE");
    ::unsetenv("QOR_PLAY_MOVIES");
}

TEST(GameHooksApply, UnlistedTargetIsNamed) {
    testing::internal::CaptureStderr();
    // The result is still true: an address outside the list is reported, not refused.
    EXPECT_TRUE(replace_listed_function(nullptr, 0x00100000, original));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[qor] replaceFunction target 0x00100000 is not in config/native_overrides.txt\n");
}

TEST(GameHooksApplyDeathTest, MissingOriginalEndsTheProcess) {
    PS2Runtime* none = nullptr;
    // The block runs in a child process, so the emptied slot and the exit don't reach the other
    // tests. The address in the message is the slot emptied here.
    EXPECT_DEATH(
        {
            replaceFunction(kTtyWriteAddress, nullptr);
            apply_game_hooks(none);
        },
        "no recompiled function at 0x0010C868 to keep as the original");
}

} // namespace
