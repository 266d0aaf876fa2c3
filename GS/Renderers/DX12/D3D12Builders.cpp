/*
 * Fills Direct3D 12 descriptions field by field and turns them into pipeline states and root
 * signatures. Setters write into the builder's own description, and Create hands that description
 * to the pipeline cache or straight to the device. Input elements, root parameters and descriptor
 * ranges live in fixed arrays inside the builder, and the description points into them, so the
 * builder must stay in place until Create returns. Failures are reported as a null pointer and
 * leave the description as it was. The two functions at the end use the root signature builder to
 * lay out fixed binding schemes.
 */
#include "GS/Renderers/DX12/D3D12Builders.h"

#include "GS/Renderers/DX12/GSShaderCache12.h"

#include "common/Console.h"

void D3D12GraphicsPipelineBuilder::Clear() {
    m_desc = {};
    m_input_elements = {};
    // A zero mask would discard the output for all samples, so the zeroed description can't be
    // used as it stands.
    m_desc.sample_mask = 0xFFFFFFFFu;
    m_desc.sample_count = 1;
    m_desc.node_mask = 1;
}

void D3D12GraphicsPipelineBuilder::AddInputElement(const char* semantic_name, u32 semantic_index, u32 format,
                                                   u32 input_slot, u32 offset) {
    // The current count doubles as the next free slot, so elements end up in call order. The array
    // holds kMaxInputElements entries and the index isn't checked here.
    D3D12::InputElementDesc& e = m_input_elements[m_desc.num_input_elements];
    e.semantic_name = semantic_name;
    e.semantic_index = semantic_index;
    e.format = format;
    e.input_slot = input_slot;
    e.aligned_byte_offset = offset;
    e.input_slot_class = 0; // per vertex
    e.instance_data_step_rate = 0;
    m_desc.num_input_elements++;
    // Clear wipes this pointer along with the rest of the description, so it is set again with
    // each element; a pipeline without elements keeps the cleared value.
    m_desc.input_elements = m_input_elements.data();
}

void D3D12GraphicsPipelineBuilder::SetRasterizer(u32 fill_mode, u32 cull_mode, bool front_counter_clockwise) {
    m_desc.rasterizer_state.fill_mode = fill_mode;
    m_desc.rasterizer_state.cull_mode = cull_mode;
    m_desc.rasterizer_state.front_counter_clockwise = front_counter_clockwise;
}

void D3D12GraphicsPipelineBuilder::SetDepth(bool enable, u32 write_mask, u32 comparison) {
    m_desc.depth_stencil_state.depth_enable = enable;
    m_desc.depth_stencil_state.depth_write_mask = write_mask;
    m_desc.depth_stencil_state.depth_func = comparison;
}

void D3D12GraphicsPipelineBuilder::SetStencil(bool enable, u8 read_mask, u8 write_mask,
                                              const D3D12::StencilOpDesc& front, const D3D12::StencilOpDesc& back) {
    m_desc.depth_stencil_state.stencil_enable = enable;
    m_desc.depth_stencil_state.stencil_read_mask = read_mask;
    m_desc.depth_stencil_state.stencil_write_mask = write_mask;
    m_desc.depth_stencil_state.front_face = front;
    m_desc.depth_stencil_state.back_face = back;
}

void D3D12GraphicsPipelineBuilder::SetRenderTargetBlend(u32 rt, bool enable, u32 src, u32 dst, u32 op, u32 src_alpha,
                                                        u32 dst_alpha, u32 op_alpha, u8 write_mask) {
    D3D12::RenderTargetBlendDesc& b = m_desc.blend_state.render_target[rt];
    b.blend_enable = enable;
    b.src_blend = src;
    b.dest_blend = dst;
    b.blend_op = op;
    b.src_blend_alpha = src_alpha;
    b.dest_blend_alpha = dst_alpha;
    b.blend_op_alpha = op_alpha;
    b.write_mask = write_mask;
    // Without this flag Direct3D applies target 0's blend state to all targets and ignores the
    // others. Later calls for target 0 leave it on; SetBlendDisabled and Clear turn it off.
    if (rt > 0) m_desc.blend_state.independent_blend_enable = true;
}

// Only target 0 is rewritten. With independent blending off its state governs all bound targets,
// so stale settings in the other entries have no effect. One and Zero pass the source through, and
// the mask 0xF writes all four channels.
void D3D12GraphicsPipelineBuilder::SetBlendDisabled() {
    using namespace D3D12::Blend;
    SetRenderTargetBlend(0, false, One, Zero, OpAdd, One, Zero, OpAdd, 0xF);
    m_desc.blend_state.independent_blend_enable = false;
}

// Needed before reusing the description with fewer targets, because SetRenderTargetFormat only
// ever raises the count.
void D3D12GraphicsPipelineBuilder::ClearRenderTargetFormats() {
    m_desc.num_render_targets = 0;
    m_desc.rtv_formats.fill(0);
}

void D3D12GraphicsPipelineBuilder::SetRenderTargetFormat(u32 rt, u32 format) {
    m_desc.rtv_formats[rt] = format;
    // The count covers the highest target set. Setting target 2 first gives a count of 3, with
    // targets 0 and 1 left at format 0 (unknown) until they are set.
    if (m_desc.num_render_targets < rt + 1) m_desc.num_render_targets = rt + 1;
}

namespace {

// Through the pipeline cache, or made directly without one (its failure logged as the cache would).
template <typename Desc, typename FromCache, typename Direct>
D3D12::PipelineStatePtr make_pipeline(GSShaderCache12* cache, const Desc& desc, FromCache from_cache, Direct direct,
                                      const char* what) {
    // The callback dereferences the cache, so it may run only behind this test.
    if (cache) return from_cache(desc);
    s32 result = D3D12::kOk;
    D3D12::PipelineStatePtr ps = direct(desc, result);
    if (!ps) LogError("Creating cached %sPSO failed: %08X", what, static_cast<u32>(result));
    return ps;
}

} // namespace

D3D12::PipelineStatePtr D3D12GraphicsPipelineBuilder::Create(D3D12::Device& device, GSShaderCache12* cache,
                                                             bool clear) {
    D3D12::PipelineStatePtr ps = make_pipeline(
        cache, m_desc, [&](const D3D12::GraphicsPipelineDesc& d) { return cache->GetPipelineState(device, d); },
        [&](const D3D12::GraphicsPipelineDesc& d, s32& r) { return device.CreateGraphicsPipelineState(d, r); }, "");
    // A failed creation keeps the description even when clearing was asked for, so the caller can
    // still inspect it through Desc.
    if (ps && clear) Clear();
    return ps;
}

D3D12::PipelineStatePtr D3D12ComputePipelineBuilder::Create(D3D12::Device& device, GSShaderCache12* cache,
                                                            bool clear) {
    D3D12::PipelineStatePtr ps = make_pipeline(
        cache, m_desc, [&](const D3D12::ComputePipelineDesc& d) { return cache->GetComputePipelineState(device, d); },
        [&](const D3D12::ComputePipelineDesc& d, s32& r) { return device.CreateComputePipelineState(d, r); },
        "compute ");
    if (ps && clear) Clear();
    return ps;
}

// Starts an empty signature. Parameter and range counts go back to zero together, since tables
// hold pointers into the range array.
void D3D12RootSignatureBuilder::Clear() {
    m_desc = {};
    m_params = {};
    m_ranges = {};
    m_num_descriptor_ranges = 0;
    // Resetting the description dropped this pointer. The array never moves, so setting it once
    // here serves all later Add calls.
    m_desc.parameters = m_params.data();
}

u32 D3D12RootSignatureBuilder::AddRootConstants(u32 shader_reg, u32 num_values, D3D12::ShaderVisibility visibility) {
    // The index returned is the root parameter index used when binding on a command list, so the
    // order of Add calls is part of the contract with the drawing code.
    const u32 index = m_desc.num_parameters++;
    D3D12::RootParameter& p = m_params[index];
    p.type = D3D12::RootParameterType::Constants32Bit;
    p.shader_register = shader_reg;
    p.register_space = 0;
    p.num_32bit_values = num_values;
    p.visibility = visibility;
    return index;
}

u32 D3D12RootSignatureBuilder::AddRootCBV(u32 shader_reg, D3D12::ShaderVisibility visibility) {
    const u32 index = m_desc.num_parameters++;
    D3D12::RootParameter& p = m_params[index];
    p.type = D3D12::RootParameterType::Cbv;
    p.shader_register = shader_reg;
    p.visibility = visibility;
    return index;
}

u32 D3D12RootSignatureBuilder::AddRootSRV(u32 shader_reg, D3D12::ShaderVisibility visibility) {
    const u32 index = m_desc.num_parameters++;
    D3D12::RootParameter& p = m_params[index];
    p.type = D3D12::RootParameterType::Srv;
    p.shader_register = shader_reg;
    p.visibility = visibility;
    return index;
}

u32 D3D12RootSignatureBuilder::AddTable(D3D12::RangeType rt, u32 start_shader_reg, u32 num_shader_regs,
                                        D3D12::ShaderVisibility visibility) {
    return AddTable(1, &rt, &start_shader_reg, &num_shader_regs, visibility);
}

u32 D3D12RootSignatureBuilder::AddTable(u32 num_ranges, const D3D12::RangeType* rt, const u32* start_shader_reg,
                                        const u32* num_shader_regs, D3D12::ShaderVisibility visibility) {
    const u32 index = m_desc.num_parameters++;
    D3D12::RootParameter& p = m_params[index];
    p.type = D3D12::RootParameterType::DescriptorTable;
    p.num_ranges = num_ranges;
    // Taken before the loop advances the counter, so it addresses this table's first range, and
    // the loop places the rest right behind it. In CreateTFXRootSignature the three tables start
    // at ranges 0, 1 and 2, and the last one takes ranges 2 and 3.
    p.ranges = &m_ranges[m_num_descriptor_ranges];
    p.visibility = visibility;
    for (u32 i = 0; i < num_ranges; i++) {
        D3D12::DescriptorRange& r = m_ranges[m_num_descriptor_ranges++];
        r.range_type = rt[i];
        r.num_descriptors = num_shader_regs[i];
        r.base_shader_register = start_shader_reg[i];
        r.register_space = 0;
        // Append places a range directly after the previous one in the table: three SRVs followed
        // by two UAVs occupy descriptors 0 to 2 and 3 to 4.
        r.offset_in_descriptors_from_table_start = D3D12::kDescriptorRangeOffsetAppend;
    }
    return index;
}

// Works in two steps: the description is serialized to a blob, then the device builds the
// signature from that blob. Either failure logs and returns null before the clearing step.
D3D12::RootSignaturePtr D3D12RootSignatureBuilder::Create(D3D12::Device& device, bool clear) {
    std::vector<u8> blob;
    std::string error_text;
    const s32 hr = device.SerializeRootSignature(m_desc, blob, error_text);
    // Negative result codes mean failure; the serializer may also supply a readable message,
    // logged only when there is one.
    if (hr < 0) {
        LogError("D3D12SerializeRootSignature() failed: %08X", static_cast<u32>(hr));
        if (!error_text.empty()) LogError("%s", error_text.c_str());
        return nullptr;
    }
    s32 result = D3D12::kOk;
    D3D12::RootSignaturePtr rs = device.CreateRootSignature(blob, result);
    if (!rs) {
        LogError("D3D12: CreateRootSignature() failed: %08X", static_cast<u32>(result));
        return nullptr;
    }
    if (clear) Clear();
    return rs;
}

// Parameter 0 is 24 constants (96 bytes) at b0, 1 is the texture table at t0, and 2 is the sampler
// table at s0. Samplers need a table of their own because Direct3D keeps them in a separate heap
// type.
D3D12::RootSignaturePtr CreateUtilityRootSignature(D3D12::Device& device) {
    using V = D3D12::ShaderVisibility;
    D3D12RootSignatureBuilder rsb;
    rsb.AllowInputLayout();
    rsb.AddRootConstants(0, 24, V::All);
    rsb.AddTable(D3D12::RangeType::Srv, 0, 1, V::Pixel);
    rsb.AddTable(D3D12::RangeType::Sampler, 0, 1, V::Pixel);
    return rsb.Create(device);
}

// Parameters in order: 0 and 1 are constant buffers b0 and b1, 2 and 3 are vertex buffers views t0
// and t5, 4 is the table t0 to t1, 5 the sampler s0, 6 the mixed table, 7 the constants at b2.
// Vertex and pixel stages can both use t0 because their visibilities don't overlap.
D3D12::RootSignaturePtr CreateTFXRootSignature(D3D12::Device& device) {
    using V = D3D12::ShaderVisibility;
    using R = D3D12::RangeType;
    D3D12RootSignatureBuilder rsb;
    rsb.AllowInputLayout();
    rsb.AddRootCBV(0, V::All);
    rsb.AddRootCBV(1, V::Pixel);
    rsb.AddRootSRV(0, V::Vertex);
    rsb.AddRootSRV(5, V::Vertex);
    rsb.AddTable(R::Srv, 0, 2, V::Pixel);
    rsb.AddTable(R::Sampler, 0, 1, V::Pixel);
    // Parallel arrays, one entry per range: t2 to t4, then u0 to u1. The table therefore needs
    // five consecutive descriptors.
    const R types[] = {R::Srv, R::Uav};
    const u32 bases[] = {2, 0};
    const u32 counts[] = {3, 2};
    rsb.AddTable(2, types, bases, counts, V::Pixel);
    rsb.AddRootConstants(2, 4, V::Vertex);
    return rsb.Create(device);
}
