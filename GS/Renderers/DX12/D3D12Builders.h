#pragma once
// Builders that fill a Direct3D 12 description step by step and then make the object: graphics and compute
// pipelines (through the device's pipeline cache) and root signatures (version 1, no static samplers). The
// setters are plain assignments; Clear gives the defaults every pipeline starts from. The builders point into
// blobs and root signatures that the caller keeps alive until Create returns.

#include "GS/Renderers/DX12/D3D12Api.h"

#include <array>
#include <vector>

class GSShaderCache12;

class D3D12GraphicsPipelineBuilder {
public:
    static constexpr u32 kMaxInputElements = 16;

    D3D12GraphicsPipelineBuilder() { Clear(); }
    D3D12GraphicsPipelineBuilder(const D3D12GraphicsPipelineBuilder&) = delete;
    D3D12GraphicsPipelineBuilder& operator=(const D3D12GraphicsPipelineBuilder&) = delete;

    // Every field zero, then all samples, one sample per pixel, node 1.
    void Clear();

    void SetRootSignature(D3D12::RootSignature* rs) { m_desc.root_signature = rs; }
    void SetVertexShader(const std::vector<u8>& blob) { m_desc.vs = {blob.data(), blob.size()}; }
    void SetPixelShader(const std::vector<u8>& blob) { m_desc.ps = {blob.data(), blob.size()}; }
    void AddInputElement(const char* semantic_name, u32 semantic_index, u32 format, u32 input_slot, u32 offset);
    void SetTopologyType(D3D12::TopologyType type) { m_desc.primitive_topology_type = type; }
    void SetRasterizer(u32 fill_mode, u32 cull_mode, bool front_counter_clockwise);
    void SetRasterizerNoCull() { SetRasterizer(D3D12::Fill::Solid, D3D12::Cull::None, false); }
    void SetDepth(bool enable, u32 write_mask, u32 comparison);
    void SetDepthDisabled() { SetDepth(false, D3D12::DepthWriteMask::Zero, D3D12::Compare::Always); }
    void SetStencil(bool enable, u8 read_mask, u8 write_mask, const D3D12::StencilOpDesc& front,
                    const D3D12::StencilOpDesc& back);
    void SetStencilDisabled() { SetStencil(false, 0, 0, {}, {}); }
    // A target other than 0 also turns on independent blending.
    void SetRenderTargetBlend(u32 rt, bool enable, u32 src, u32 dst, u32 op, u32 src_alpha, u32 dst_alpha,
                              u32 op_alpha, u8 write_mask);
    void SetRenderTargetWriteMask(u32 rt, u8 mask) { m_desc.blend_state.render_target[rt].write_mask = mask; }
    void SetBlendDisabled();
    void ClearRenderTargetFormats();
    void SetRenderTargetFormat(u32 rt, u32 format);
    void SetDepthStencilFormat(u32 format) { m_desc.dsv_format = format; }

    // Through the pipeline cache (compiled anew without one); a pipeline that comes back clears the builder
    // when asked, so one without clearing can change a field and make the next pipeline.
    D3D12::PipelineStatePtr Create(D3D12::Device& device, GSShaderCache12* cache, bool clear = true);

    const D3D12::GraphicsPipelineDesc& Desc() const { return m_desc; }

private:
    D3D12::GraphicsPipelineDesc m_desc;
    std::array<D3D12::InputElementDesc, kMaxInputElements> m_input_elements{};
};

class D3D12ComputePipelineBuilder {
public:
    D3D12ComputePipelineBuilder() { Clear(); }
    void Clear() { m_desc = {}; }
    void SetRootSignature(D3D12::RootSignature* rs) { m_desc.root_signature = rs; }
    void SetComputeShader(const void* code, size_t length) { m_desc.cs = {code, length}; }
    D3D12::PipelineStatePtr Create(D3D12::Device& device, GSShaderCache12* cache, bool clear = true);
    const D3D12::ComputePipelineDesc& Desc() const { return m_desc; }

private:
    D3D12::ComputePipelineDesc m_desc;
};

class D3D12RootSignatureBuilder {
public:
    static constexpr u32 kMaxParameters = 16, kMaxRanges = 16;

    D3D12RootSignatureBuilder() { Clear(); }
    D3D12RootSignatureBuilder(const D3D12RootSignatureBuilder&) = delete;
    D3D12RootSignatureBuilder& operator=(const D3D12RootSignatureBuilder&) = delete;

    void Clear();
    void AllowInputLayout() { m_desc.flags |= D3D12::RootSignatureFlag::AllowInputAssemblerInputLayout; }
    // Each Add returns the index of the parameter it appended.
    u32 AddRootConstants(u32 shader_reg, u32 num_values, D3D12::ShaderVisibility visibility);
    u32 AddRootCBV(u32 shader_reg, D3D12::ShaderVisibility visibility);
    u32 AddRootSRV(u32 shader_reg, D3D12::ShaderVisibility visibility);
    u32 AddTable(D3D12::RangeType rt, u32 start_shader_reg, u32 num_shader_regs, D3D12::ShaderVisibility visibility);
    u32 AddTable(u32 num_ranges, const D3D12::RangeType* rt, const u32* start_shader_reg, const u32* num_shader_regs,
                 D3D12::ShaderVisibility visibility);

    D3D12::RootSignaturePtr Create(D3D12::Device& device, bool clear = true);

    const D3D12::RootSignatureDesc& Desc() const { return m_desc; }
    const D3D12::RootParameter& Parameter(u32 i) const { return m_params[i]; }

private:
    D3D12::RootSignatureDesc m_desc;
    std::array<D3D12::RootParameter, kMaxParameters> m_params{};
    std::array<D3D12::DescriptorRange, kMaxRanges> m_ranges{};
    u32 m_num_descriptor_ranges = 0;
};

// The two root signatures of the device: the utility passes' and the hardware draws'.
D3D12::RootSignaturePtr CreateUtilityRootSignature(D3D12::Device& device);
D3D12::RootSignaturePtr CreateTFXRootSignature(D3D12::Device& device);
