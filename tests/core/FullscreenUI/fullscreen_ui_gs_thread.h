#pragma once
// The emulator's GS thread, running for the whole test program, so that work the interface posts to it
// (toasts, cache resets) runs where it would in the emulator; MTGS::WaitGS makes a test see it done.
#include "GS/GSState/GSConfig.h"
#include "core/MTGS/MTGS.h"

#include <gtest/gtest.h>

namespace fullscreen_ui_test {

class GsThreadEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        EmuConfig.GS = ZamrixConfig::GSOptions();
        EmuConfig.GS.Renderer = 13;
        MTGS::SetMachine(MTGS::Machine{});
        ASSERT_TRUE(MTGS::StartThread());
    }
    void TearDown() override { MTGS::ShutdownThread(); }
};

// Everything posted so far has run on the GS thread.
inline void drain_gs_thread() { MTGS::WaitGS(false); }

} // namespace fullscreen_ui_test
