/*
 * Samplers are made on first request, kept in a map by their 8-bit selector, and handed out as
 * copies of the descriptor handle. The device's own point, linear and draw handles are such
 * copies, so they are cleared and fetched again whenever the map is emptied.
 */
#include "GS/Renderers/DX12/GSDevice12.h"

#include "common/Assertions.h"

D3D::SamplerDesc GSDevice12::SamplerDescOf(u8 selector) {
    return D3D::TFX::MakeSamplerDesc(GSHWDrawConfig::SamplerSelector(selector));
}

bool GSDevice12::GetSampler(D3D12DescriptorHandle* handle, u8 selector) {
    if (const auto it = m_samplers.find(selector); it != m_samplers.end()) {
        *handle = it->second;
        return true;
    }
    D3D12DescriptorHandle h;
    // Nothing is cached on failure, so a later call with this selector tries again.
    if (!m_sampler_heap_manager.Allocate(&h)) return false;
    m_device->CreateSampler(SamplerDescOf(selector), h.cpu_handle);
    m_samplers.emplace(selector, h);
    *handle = h;
    return true;
}

bool GSDevice12::InitializeSamplers() {
    if (!GetSampler(&m_point_sampler, 0) || !GetSampler(&m_linear_sampler, 4) ||
        !GetSampler(&m_tfx_sampler, m_tfx_sampler_sel)) {
        ReportAssertionFailure(__FILE__, __LINE__, "InitializeSamplers", "Failed to initialize samplers");
        return false;
    }
    return true;
}

void GSDevice12::DestroySamplers() {
    for (auto& [selector, handle] : m_samplers) m_sampler_heap_manager.Free(&handle);
    m_samplers.clear();
    // These tables are found by descriptor index, and a freed index may later belong to a
    // different sampler, which would then get the old sampler's table.
    m_frames.ClearSamplerTables();
    m_point_sampler.Clear();
    m_linear_sampler.Clear();
    m_tfx_sampler.Clear();
}

void GSDevice12::ClearSamplerCache() {
    EndRenderPass();
    ExecuteCommandList(false);
    InvalidateCachedState();
    // The samplers may still be read by the frames in flight only through their per-frame copies.
    DestroySamplers();
    InitializeSamplers();
    m_dirty_flags |= kDirtyTFXSampler;
}
