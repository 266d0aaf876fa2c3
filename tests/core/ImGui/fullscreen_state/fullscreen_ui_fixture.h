#pragma once
// The interface as the core runs it: a GS thread (null renderer, headless device) holding the overlay's
// context, the test thread as the CPU thread draining the installed CPU-thread queue, the VM manager's
// state for the VM, and a private resources folder with the interface's images.
#include "core/ImGui/fullscreen_state/FullscreenUI.h"

#include "common/HostCPUThreadQueue.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace fsui_test {

class FullscreenUIFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the work on the GS thread and waits for it.
    void on_gs(std::function<void()> work);
    // Everything posted either way has run; answers how many CPU-thread tasks ran.
    size_t drain();
    // One presented frame of the interface.
    void frame();
    bool initialize();
    FullscreenUI::FullscreenWindow window();
    void set_window(FullscreenUI::FullscreenWindow w);
    // An empty base layer but for the null renderer, so that applying settings keeps it.
    void reset_settings();
    // The VM as the manager holds it: none, running or paused.
    void set_vm(u32 state);

    qor_test::TempDir dir_{"qor-fullscreen-ui"};
    Host::CPUThreadQueue cpu_;
    std::vector<u8> fonts_;
};

} // namespace fsui_test
