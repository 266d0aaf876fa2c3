#pragma once
// An open overlay for the layer's tests: the GS's ImGui manager over a headless device of a chosen size,
// with the build's fonts, and a frame begun so that the capture flags are those of a live context.
#include "GS/GSState/GSConfig.h"
#include "GS/ImGuiManager/ImGuiManager.h"
#include "GS/Renderers/Common/GSDevice.h"
#include "tests/GS/gs_overlay_fonts.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <vector>

namespace imgui_test {

class OverlayContext {
public:
    explicit OverlayContext(int width = 1280, int height = 720) {
        GSConfig = {};
        EmuConfig.GS = GSConfig;
        g_gs_device = std::make_unique<GSDevice>();
        g_gs_device->ResizeWindow(width, height, 1.0f);
        fonts_ = gs_test::use_overlay_fonts();
        ok_ = ImGuiManager::Initialize();
        if (ok_) {
            ImGui::GetStyle().AntiAliasedFill = ImGui::GetStyle().AntiAliasedLines = false;
            ImGuiManager::NewFrame();
        }
    }
    ~OverlayContext() {
        ImGuiManager::Shutdown(true);
        g_gs_device.reset();
    }
    bool ok() const { return ok_; }

private:
    std::vector<u8> fonts_;
    bool ok_ = false;
};

} // namespace imgui_test
