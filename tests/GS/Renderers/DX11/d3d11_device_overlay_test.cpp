// The on-screen messages through GSDevice11: the overlay opened with the packaged fonts over the device,
// a queued message drawn at the end of a presented frame into the back buffer.
#include "GS/GSState/GSConfig.h"
#include "GS/ImGuiManager/ImGuiManager.h"
#include "GS/Renderers/DX11/GSDevice11.h"
#include "common/EmuFolders.h"
#include "common/RenderWindow.h"
#include "common/Timer.h"
#include "tests/GS/Renderers/DX11/d3d11_recording_device.h"
#include "tests/GS/gs_overlay_fonts.h"
#include "tests/common/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace d3d11_test;

TEST(DeviceOverlay, AQueuedMessageIsDrawnBeforeThePresent) {
    TempDir dir("qor-d3d11-overlay");
    DeviceLedger ledger;
    for (const char* name : {"shaders/dx11/tfx.fx", "shaders/dx11/convert.fx", "shaders/dx11/present.fx",
                             "shaders/dx11/merge.fx", "shaders/dx11/interlace.fx", "shaders/dx11/shadeboost.fx",
                             "shaders/common/cas_common.h", "shaders/common/cas.h", "shaders/dx11/imgui.fx"})
        ledger.sources[name] = std::string("// ") + name + "\n";
    ledger.sources["shaders/dx11/cas.hlsl"] = "#include \"cas_common.h\"\n#include \"cas.h\"\n";
    const std::string saved_cache = EmuFolders::Cache, saved_logs = EmuFolders::Logs;
    EmuFolders::Cache = EmuFolders::Logs = dir.path().string();
    GSConfig = {};
    RenderWindowInfo w;
    w.type = RenderWindowInfo::Type::Win32;
    w.window_handle = &ledger;
    Host::StoreRenderWindow(w);

    g_gs_device = std::make_unique<GSDevice11>(std::make_unique<RecordingPlatform>(ledger));
    auto* device = static_cast<GSDevice11*>(g_gs_device.get());
    ASSERT_TRUE(device->Create(1, false));
    const std::vector<u8> font = gs_test::use_overlay_fonts();
    ImGuiManager::ClearOSDMessages();
    ASSERT_TRUE(ImGuiManager::Initialize());
    ImGuiManager::NewFrame();
    ImGuiManager::QueueOSDMessageString("overlay", "A message over the picture", 5.0f);

    // A message fades in: frames are presented until one draws it (bounded for a stuck overlay).
    std::vector<std::string> calls;
    const Timer::Value start = Timer::GetCurrentValue();
    while (Timer::TicksToSeconds(Timer::GetCurrentValue() - start) < 20) {
        ASSERT_EQ(device->BeginPresent(false), GSDevice::PresentResult::OK);
        ImGuiManager::RenderOSD();
        const size_t first = ledger.calls.size();
        device->EndPresent();
        calls.assign(ledger.calls.begin() + long(first), ledger.calls.end());
        ImGuiManager::NewFrame();
        if (std::any_of(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("DrawIndexed", 0) == 0; }))
            break;
    }

    // The font atlas went up as a device texture, and the overlay's shaders drew indexed triangles into
    // the bound back buffer before the present.
    const auto at = [&](const std::string& prefix) {
        return std::find_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
    };
    EXPECT_TRUE(std::any_of(ledger.calls.begin(), ledger.calls.end(),
                            [](const std::string& c) { return c.rfind("UpdateSubresource tex", 0) == 0; }));
    const auto shader = at("PSSetShader " + ledger.names.of(device->ImGuiResources().ps));
    const auto draw = at("DrawIndexed");
    const auto present = at("Present");
    ASSERT_NE(shader, calls.end());
    ASSERT_NE(draw, calls.end());
    ASSERT_NE(present, calls.end());
    EXPECT_LT(shader, draw);
    EXPECT_LT(draw, present);
    EXPECT_NE(at("UpdateSubresource buf"), calls.end()); // the projection

    ImGuiManager::Shutdown(true);
    g_gs_device->Destroy();
    g_gs_device.reset();
    Host::StoreRenderWindow(std::nullopt);
    ImGuiManager::ClearOSDMessages();
    EmuFolders::Cache = saved_cache;
    EmuFolders::Logs = saved_logs;
    EXPECT_TRUE(ledger.balanced());
}

} // namespace
