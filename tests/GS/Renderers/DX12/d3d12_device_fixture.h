/*
 * Gives each device test a fresh device whose work is recorded in a ledger, so that a test can set
 * up failures or features first and read the results afterwards. SetUp fills the shader sources,
 * the folders and the window but makes no device: a test adjusts the ledger and then calls create.
 * The settings, folders, window and error list are shared by the whole process, so TearDown or the
 * next SetUp puts them back.
 */
#pragma once
// GSDevice12 made over a recording platform that holds every shader file, in a private cache folder, with
// a window to present into.

#include "GS/GSState/GSConfig.h"
#include "GS/Renderers/DX12/GSDevice12.h"
#include "GS/Renderers/DX12/GSTexture12.h"
#include "common/EmuFolders.h"
#include "common/RenderWindow.h"
#include "tests/GS/Renderers/DX12/d3d12_recording_device.h"
#include "tests/common/test_support.h"

#include <gtest/gtest.h>

extern std::vector<std::pair<std::string, std::string>> g_reported_errors;

namespace d3d12_test {

using RS = D3D12ResourceState;

// The ledger is declared before the device, so it outlives it on destruction. The saved settings
// are copied when the fixture is constructed, before SetUp changes the folders.
struct DeviceTest : ::testing::Test {
    TempDir dir{"qor-d3d12-device"};
    PlatformLedger ledger;
    std::unique_ptr<GSDevice12> device;
    GSPerfCounters perf;
    ZamrixConfig::GSOptions saved = GSConfig;
    std::string saved_cache = EmuFolders::Cache, saved_logs = EmuFolders::Logs;

    void SetUp() override {
        for (const char* name : {"shaders/dx11/tfx.fx", "shaders/dx11/convert.fx", "shaders/dx11/present.fx",
                                 "shaders/dx11/merge.fx", "shaders/dx11/interlace.fx", "shaders/dx11/shadeboost.fx",
                                 "shaders/common/cas_common.h", "shaders/common/cas.h", "shaders/dx11/imgui.fx",
                                 "shaders/common/fxaa.fx"})
            ledger.sources[name] = std::string("// ") + name + "\n";
        ledger.sources["shaders/dx11/cas.hlsl"] = "#include \"cas_common.h\"\n#include \"cas.h\"\n";
        EmuFolders::Cache = EmuFolders::Logs = dir.path().string();
        RenderWindowInfo w;
        w.type = RenderWindowInfo::Type::Win32;
        w.window_handle = &ledger;
        Host::StoreRenderWindow(w);
        g_reported_errors.clear();
    }
    void TearDown() override {
        // Some tests destroy the device themselves, so a second Destroy must be harmless. The
        // device goes before the settings are restored.
        if (device) device->Destroy();
        device.reset();
        Host::StoreRenderWindow(std::nullopt);
        GSConfig = saved;
        EmuFolders::Cache = saved_cache;
        EmuFolders::Logs = saved_logs;
    }
    // May be called again in one test; the new device then replaces the old one. The counters are
    // attached before Create.
    bool create(u8 vsync = 1) {
        device = std::make_unique<GSDevice12>(std::make_unique<RecordingPlatform>(ledger));
        device->SetPerfCounters(&perf);
        return device->Create(vsync, false);
    }
    // Refers to the current list only. After a submission, ask again.
    RecordingCommandList& main_list() {
        return *static_cast<RecordingCommandList*>(device->Frames().GetCommandList());
    }
    // Each frame owns two lists in a row, the init list first, so frame 1 has its init list at
    // index 2.
    RecordingCommandList& init_list(u32 frame) { return *ledger.device->lists[frame * 2]; }
    // Gives null when the device cannot make the surface.
    std::unique_ptr<GSTexture12> texture(u8 type, GSTexture::Format format, int w = 64, int h = 64, int levels = 1) {
        return std::unique_ptr<GSTexture12>(
            static_cast<GSTexture12*>(device->CreateSurface(type, w, h, levels, format)));
    }
};

} // namespace d3d12_test
