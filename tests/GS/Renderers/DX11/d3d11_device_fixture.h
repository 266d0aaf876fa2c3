/*
 * Runs a GSDevice11 without a GPU by giving it a platform that writes its calls to a ledger, which
 * the tests then read. SetUp fills the ledger's shader sources and redirects the folders, a test
 * may change the ledger or the options, and create() then builds the device. TearDown destroys the
 * device before it restores the global state.
 */
#pragma once
// GSDevice11 made over the recording platform in a private cache folder, with a Win32 window of the
// recording swap chain's size; the device is destroyed and the options put back after each test.

#include "GS/GSState/GSConfig.h"
#include "GS/ImGuiManager/ImGuiManager.h"
#include "GS/Renderers/DX11/GSDevice11.h"
#include "common/EmuFolders.h"
#include "common/RenderWindow.h"
#include "tests/GS/Renderers/DX11/d3d11_recording_device.h"
#include "tests/common/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

extern std::vector<std::pair<std::string, std::string>> g_reported_errors;

namespace d3d11_test {

inline const char* const kSources[] = {
    "shaders/dx11/tfx.fx",        "shaders/dx11/convert.fx",   "shaders/dx11/present.fx",
    "shaders/dx11/merge.fx",      "shaders/dx11/interlace.fx", "shaders/dx11/shadeboost.fx",
    "shaders/dx11/cas.hlsl",      "shaders/common/cas_common.h", "shaders/common/cas.h",
    "shaders/dx11/imgui.fx",      "shaders/common/fxaa.fx",
};

struct DeviceTest : ::testing::Test {
    TempDir dir{"qor-d3d11-device"};
    DeviceLedger ledger;
    // Declared after the ledger, so it is destroyed first; its platform was made over that ledger.
    std::unique_ptr<GSDevice11> device;
    // Saved when the fixture is constructed, so a test that calls SetUp again does not replace the
    // saved values with changed ones.
    ZamrixConfig::GSOptions saved = GSConfig;
    std::string saved_cache = EmuFolders::Cache, saved_logs = EmuFolders::Logs;

    void SetUp() override {
        for (const char* name : kSources) ledger.sources[name] = std::string("// ") + name + "\n";
        // The CAS source replaces its placeholder because its two includes have to be resolved.
        ledger.sources["shaders/dx11/cas.hlsl"] = "#include \"cas_common.h\"\n#include \"cas.h\"\n";
        EmuFolders::Cache = dir.path().string();
        EmuFolders::Logs = dir.path().string();
        RenderWindowInfo w;
        w.type = RenderWindowInfo::Type::Win32;
        w.window_handle = &ledger;
        Host::StoreRenderWindow(w);
        ImGuiManager::ClearOSDMessages();
        g_reported_errors.clear();
    }
    void TearDown() override {
        if (device) device->Destroy();
        device.reset();
        Host::StoreRenderWindow(std::nullopt);
        GSConfig = saved;
        EmuFolders::Cache = saved_cache;
        EmuFolders::Logs = saved_logs;
        ImGuiManager::ClearOSDMessages();
    }
    bool create(u8 vsync = 1) {
        // The device is kept even when Create fails, so that a test can destroy a half-made one.
        device = std::make_unique<GSDevice11>(std::make_unique<RecordingPlatform>(ledger));
        return device->Create(vsync, false);
    }
    // Tests note calls.size() before a step and pass it here to see that step's calls alone.
    std::vector<std::string> calls_from(size_t first) const {
        return {ledger.calls.begin() + long(first), ledger.calls.end()};
    }
    bool has(const std::vector<std::string>& calls, const std::string& line) const {
        return std::find(calls.begin(), calls.end(), line) != calls.end();
    }
};

} // namespace d3d11_test
