// The hardware draw's shader variants and pipelines on GSDevice12: compiled through the shader cache and
// made through the pipeline cache on the first draw that names a selector, then kept for the device's
// life. A selector that failed keeps its failure, so it is never tried again.
#include "GS/Renderers/DX12/GSDevice12.h"

#include "GS/Renderers/DX11/GSDevice11.h"
#include "GS/Renderers/DX12/D3D12Builders.h"

namespace {

template <size_t N> ShaderMacroList dx12_macros(const std::array<D3D::TFX::Macro, N>& macros) {
    ShaderMacroList list;
    list.Add("DX12", 1);
    for (const D3D::TFX::Macro& m : macros) list.Add(m.name, m.value);
    return list;
}

} // namespace

const std::optional<std::vector<u8>>& GSDevice12::GetTFXVertexShader(GSHWDrawConfig::VSSelector sel) {
    return m_tfx_vs.Get(sel.key, [&] {
        ShaderMacroList m = dx12_macros(D3D::TFX::MakeVertexMacros(sel));
        return CompileShader(D3D::ShaderType::Vertex, m_tfx_source, m.Pointers(), D3D::TFX::VertexEntry(sel));
    });
}

const std::optional<std::vector<u8>>& GSDevice12::GetTFXPixelShader(const GSHWDrawConfig::PSSelector& sel) {
    return m_tfx_ps.Get(sel, [&] {
        // Direct3D 12 always bounds the depth output by the rasterised depth and never feeds depth back.
        ShaderMacroList m = dx12_macros(D3D::TFX::MakePixelMacros(sel, {true, false}));
        return CompileShader(D3D::ShaderType::Pixel, m_tfx_source, m.Pointers(), D3D::TFX::kPixelEntry);
    });
}

D3D12::PipelineStatePtr GSDevice12::CreateTFXPipeline(const D3D12TFXPipelineSelector& sel) {
    D3D12GraphicsPipelineBuilder gpb;
    const GSHWDrawConfig::PSSelector ps = D3D12DescribeTFXPipeline(sel, gpb);
    const std::optional<std::vector<u8>>& vs = GetTFXVertexShader(sel.vs);
    const std::optional<std::vector<u8>>& fs = GetTFXPixelShader(ps);
    if (!vs || !fs) return nullptr;
    gpb.SetRootSignature(m_tfx_root_signature.get());
    gpb.SetVertexShader(*vs);
    gpb.SetPixelShader(*fs);
    return gpb.Create(*m_device, m_shader_cache.get());
}

bool GSDevice12::BindTFXPipeline(const D3D12TFXPipelineSelector& sel) {
    auto [it, inserted] = m_tfx_pipelines.try_emplace(sel);
    if (inserted) it->second = CreateTFXPipeline(sel);
    if (!it->second) return false;
    SetPipeline(it->second.get());
    return ApplyTFXState();
}

void GSDevice12::DestroyTFXCaches() {
    m_tfx_pipelines.clear();
    m_tfx_vs.Clear([](std::optional<std::vector<u8>>&) {});
    m_tfx_ps.Clear([](std::optional<std::vector<u8>>&) {});
    m_vs_cb_cache = {};
    m_ps_cb_cache = {};
}
