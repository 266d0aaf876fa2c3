/*
 * Builds a complete small host around the interface for each test and takes it down again
 * afterwards. The test thread plays the CPU thread: it sends work to the GS thread and waits for
 * it, while tasks coming back collect in a queue until drain runs them. The interface's state is
 * touched here only from the GS thread, so tests need no locks of their own.
 */
#include "tests/core/ImGui/fullscreen_state/fullscreen_ui_fixture.h"

#include "GS/ImGuiManager/ImGuiManager.h"
#include "GS/Renderers/Common/GSDevice.h"
#include "core/GSPrivRegs/GSPrivRegs.h"
#include "core/MTGS/MTGS.h"
#include "core/VMManager/VMManager.h"
#include "core/VMManager/VMNeighbours.h"

#include "common/Config.h"
#include "common/EmuFolders.h"
#include "tests/GS/gs_overlay_fonts.h"
#include "tests/core/core_test_settings.h"
#include "tests/support/command.h"

#include <filesystem>
#include <fstream>

namespace fsui_test {
namespace {

// The GS thread's machine description points at these three, so they live at file level and
// outlast every fixture. Nothing here clears them between tests.
alignas(16) u8 g_priv[8192];
InFlightCount g_in_flight;
u64 g_transfer_regs[3];

void write_svg(const std::filesystem::path& path, int w, int h) {
    // The temporary stream closes at the end of the statement, so the file is complete when the
    // function returns.
    std::ofstream(path) << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << w << "\" height=\"" << h
                        << "\"><rect width=\"" << w << "\" height=\"" << h << "\" fill=\"#3366cc\"/></svg>\n";
}

// The interface's images, made here: a placeholder, the banner and the six rating stars.
void make_resources(const std::filesystem::path& root) {
    std::filesystem::create_directories(root / "fullscreenui");
    std::filesystem::create_directories(root / "icons");
    ASSERT_TRUE(qor_test::run("convert -size 8x8 xc:'#808080' PNG32:" + qor_test::quoted(root / "fullscreenui/placeholder.png")));
    write_svg(root / "icons/AppBanner.svg", 500, 76);
    for (int i = 0; i < 6; ++i) write_svg(root / ("icons/star-" + std::to_string(i) + ".svg"), 64, 16);
    // The real fonts and shaders are linked rather than copied, while the generated images stay in
    // the test's own folder.
    std::filesystem::create_directory_symlink(std::filesystem::path(QOR_GS_RESOURCES) / "fonts", root / "fonts");
    std::filesystem::create_directory_symlink(std::filesystem::path(QOR_GS_RESOURCES) / "shaders", root / "shaders");
}

} // namespace

void FullscreenUIFixture::reset_settings() {
    core_test::base_settings().Clear();
    core_test::base_settings().SetIntValue("VizIroz/GS", "Renderer", 11);
}

void FullscreenUIFixture::SetUp() {
    reset_settings();
    make_resources(dir_ / "resources");
    EmuFolders::DataRoot = dir_.path().string();
    EmuFolders::GameSettings = (dir_ / "gamesettings").string();
    std::filesystem::create_directories(EmuFolders::GameSettings);
    cpu_.SetDrainingThread();
    Host::InstallCPUThreadQueue(&cpu_);

    EmuConfig.GS = ZamrixConfig::GSOptions();
    EmuConfig.GS.Renderer = 11; // null
    MTGS::Machine m;
    m.priv_regs = g_priv;
    m.path_in_flight[2] = &g_in_flight;
    m.transfer_regs = g_transfer_regs;
    MTGS::SetMachine(m);
    ASSERT_TRUE(MTGS::StartThread());
    bool ok = false;
    // An assertion inside the lambda would leave only the lambda, so the result is carried out in
    // ok and checked on the test thread.
    on_gs([&] {
        g_gs_device->ResizeWindow(1280, 720, 1.0f);
        fonts_ = gs_test::use_overlay_fonts();
        EmuFolders::Resources = (dir_ / "resources").string();
        ok = ImGuiManager::Initialize();
    });
    ASSERT_TRUE(ok) << "no overlay context on the GS thread";
    FullscreenUI::InstallHooks(nullptr);
}

void FullscreenUIFixture::TearDown() {
    // The overlay goes first, while its thread still runs, and the drain then takes what the
    // shutdown posted. The queue is uninstalled before the fixture's cpu_ member is destroyed, so
    // no pointer to it remains.
    on_gs([] { ImGuiManager::Shutdown(true); });
    drain();
    FullscreenUI::RemoveHooks();
    MTGS::ShutdownThread();
    Host::InstallCPUThreadQueue(nullptr);
    VMManager::Internal::SetStateDirectly(VMState::None);
    core_test::base_settings().Clear();
}

// Because the call waits, the work may capture the caller's locals by reference.
void FullscreenUIFixture::on_gs(std::function<void()> work) {
    MTGS::RunOnGSThread(std::move(work));
    MTGS::WaitGS(false);
}

// Tasks may post to the GS thread and the reverse, so each round waits for it first and then runs
// the queue, until a round finds nothing. One queued pause gives 1, then 0, and the answer is 1.
size_t FullscreenUIFixture::drain() {
    size_t ran = 0;
    for (;;) {
        if (MTGS::IsOpen()) MTGS::WaitGS(false);
        const size_t n = cpu_.RunPending();
        if (n == 0) return ran;
        ran += n;
    }
}

void FullscreenUIFixture::frame() {
    on_gs([] {
        FullscreenUI::Render();
        ImGuiManager::RenderDrawData();
        // Starting the new frame last leaves one open for the next call's Render to draw into.
        ImGuiManager::NewFrame();
    });
}

bool FullscreenUIFixture::initialize() {
    bool ok = false;
    on_gs([&] { ok = ImGuiManager::InitializeFullscreenUI() && FullscreenUI::IsInitialized(); });
    return ok;
}

FullscreenUI::FullscreenWindow FullscreenUIFixture::window() {
    FullscreenUI::FullscreenWindow w{};
    on_gs([&] { w = FullscreenUI::S().current_window; });
    return w;
}

void FullscreenUIFixture::set_window(FullscreenUI::FullscreenWindow w) {
    on_gs([w] { FullscreenUI::S().current_window = w; });
}

void FullscreenUIFixture::set_vm(u32 state) {
    VMManager::Internal::SetStateDirectly(static_cast<VMState>(state));
}

} // namespace fsui_test
