#include "GS/Renderers/DX12/GSDevice12.h"

#include "common/Assertions.h"

D3D12::SamplerDesc GSDevice12::SamplerDescOf(u8 selector) {
    // D3D12_FILTER by min-linear (1), mag-linear (2) and mip-linear (4).
    static constexpr u32 kFilters[8] = {0, 0x10, 4, 0x14, 1, 0x11, 5, 0x15};
    const bool biln = (selector >> 2) & 1;
    const u32 triln = (selector >> 3) & 7;
    const bool lodclamp = (selector >> 6) & 1;
    const bool mag_linear = biln;
    const bool min_linear = triln < 2 ? biln : triln >= 4;
    const bool mip_linear = triln == 3 || triln == 5;
    D3D12::SamplerDesc d;
    d.filter = kFilters[(min_linear ? 1 : 0) | (mag_linear ? 2 : 0) | (mip_linear ? 4 : 0)];
    d.address_u = (selector & 1) ? D3D12::AddressMode::Wrap : D3D12::AddressMode::Clamp;
    d.address_v = (selector & 2) ? D3D12::AddressMode::Wrap : D3D12::AddressMode::Clamp;
    d.address_w = D3D12::AddressMode::Clamp;
    d.max_lod = (lodclamp || triln < 2) ? 0.25f : D3D12::kFloat32Max;
    return d;
}

bool GSDevice12::GetSampler(D3D12DescriptorHandle* handle, u8 selector) {
    if (const auto it = m_samplers.find(selector); it != m_samplers.end()) {
        *handle = it->second;
        return true;
    }
    D3D12DescriptorHandle h;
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
