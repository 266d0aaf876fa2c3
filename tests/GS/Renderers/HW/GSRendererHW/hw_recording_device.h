#pragma once
// A device that keeps every draw record it is handed instead of drawing, answers texture requests with
// host-memory textures, takes its capability flags from the test and fails the n-th texture creation on
// request: the hardware renderer's decisions are read from here.

#include "GS/Renderers/Common/GSDevice.h"
#include "GS/Renderers/Common/GSHWDrawConfig.h"

#include <functional>
#include <vector>

class HwRecordingDevice final : public GSDevice {
public:
    struct Draw {
        GSHWDrawConfig config;
        std::vector<GSVertex> vertices;
        std::vector<u16> indices;
    };

    FeatureSupport& features() { return m_features; }

    GSTexture* CreateSurface(u8 type, int width, int height, int levels, GSTexture::Format format) override {
        ++creations;
        if (fail_from != 0 && creations >= fail_from) return nullptr;
        return GSDevice::CreateSurface(type, width, height, levels, format);
    }
    void RenderHW(GSHWDrawConfig& config) override {
        Draw d;
        d.config = config;
        const auto* v = static_cast<const GSVertex*>(config.verts);
        if (v) d.vertices.assign(v, v + config.nverts);
        if (config.indices) d.indices.assign(config.indices, config.indices + config.nindices);
        draws.push_back(std::move(d));
        if (on_render) on_render();
    }

    std::vector<Draw> draws;
    // Called for each record while the renderer's draw is still under way (its queries see the draw).
    std::function<void()> on_render;
    u32 creations = 0;
    // Creations from this number on (counted from the device's making) fail; 0 never.
    u32 fail_from = 0;
};
