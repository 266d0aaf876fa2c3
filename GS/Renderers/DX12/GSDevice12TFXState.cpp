// The hardware draw's bindings on GSDevice12: its seven view places, the uniform blocks uploaded only on
// change, the descriptor groups copied into the frame's heaps, and the draw calls by vertex expansion.
#include "GS/Renderers/DX12/GSDevice12.h"

#include "GS/Renderers/Common/GSHWDrawConfig.h"
#include "GS/Renderers/DX12/GSTexture12.h"

#include "common/Assertions.h"
#include "common/Console.h"

#include <cstring>

namespace {

constexpr u32 bit(u32 n) {
    return 1u << n;
}
// The low bits work in two stages. Bits 0 to 4 say that source data changed and has to be uploaded
// or copied into the frame's heaps. Doing that raises the matching bit among 5, 6 and 9 to 11,
// which says that a root argument has to be set. For example, kDirtyVSUniform (1) leads to
// kDirtyVSCBV (32) once the block has its new address.
constexpr u32 kDirtyVSUniform = bit(0), kDirtyPSUniform = bit(1), kDirtyTextureGroup = bit(2),
              kDirtySamplerGroup = bit(3), kDirtyTargetGroup = bit(4), kDirtyVSCBV = bit(5), kDirtyPSCBV = bit(6),
              kDirtyVertexSRV = bit(7), kDirtyVSResourceSRV = bit(8), kDirtySamplerTable = bit(9),
              kDirtyTextureTable = bit(10), kDirtyTargetTable = bit(11), kDirtyExpandConstants = bit(12),
              kDirtyPipeline = bit(19);

} // namespace

void GSDevice12::ResetTFXBindings() {
    for (u32 i = 0; i < kTFXTextureSlots; i++)
        m_tfx_textures[i] = i >= 5 ? m_null_texture->GetUAVDescriptor() : m_null_texture->GetSRVDescriptor();
    m_tfx_sampler_sel = 0;
    // The constants a draw sends end in two zeros, so all ones can never match them and the next
    // expanded draw sends its own.
    m_tfx_expand_constants = {~0u, ~0u, ~0u, ~0u};
}

// The kind picks the view: 0 is a shader resource, 1 prefers the feedback alias where legacy
// barriers are used and the texture has one, 2 is an unordered access view. With check_state false
// the texture keeps its state and any pending clear, so the caller must have dealt with both.
void GSDevice12::SetTFXTexture(u32 slot, GSTexture12* texture, bool check_state, u32 kind) {
    using RS = GSTexture12::ResourceState;
    RS wanted = RS::PixelShaderResource;
    if (kind == 2) {
        wanted = RS::PixelUnorderedAccess;
    } else if (kind > 2) {
        ReportAssertionFailure(__FILE__, __LINE__, "GSDevice12::SetTFXTexture", "Impossible.");
        return;
    }
    GSTexture12* t = texture ? texture : m_null_texture.get();
    if (texture && check_state) {
        // Barriers do not belong inside a render pass, so an open one is closed before the state
        // changes.
        if (texture->GetResourceState() != wanted && m_in_render_pass) EndRenderPass();
        // The clear goes first because it moves the texture to a target state itself; the
        // transition then starts from that state.
        texture->CommitClear();
        texture->TransitionToState(wanted);
        // Marks the texture as used by this frame, so that GetCommandBufferForUpdate records a
        // later upload in the main list, behind this draw.
        texture->SetUseFenceCounter(m_frames.GetCurrentFenceValue());
    }
    const D3D12DescriptorHandle& view = kind == 2 ? t->GetUAVDescriptor()
                                        : kind == 1 && !m_frames.UsesEnhancedBarriers() && !t->GetFBLDescriptor().IsEmpty()
                                            ? t->GetFBLDescriptor()
                                            : t->GetSRVDescriptor();
    if (m_tfx_textures[slot].index == view.index && m_tfx_textures[slot].cpu_handle == view.cpu_handle) return;
    m_tfx_textures[slot] = view;
    // The split matches the two groups in ApplyTFXState: slots 0 and 1, then 2 to 6. A change in
    // slot 3 has the five target descriptors copied again and leaves the texture pair alone.
    m_dirty_flags |= slot < 2 ? kDirtyTextureGroup : kDirtyTargetGroup;
}

// Both pointers must reach as many bytes as their cache holds. An unchanged block takes no new
// ring space.
void GSDevice12::SetTFXUniforms(const void* vs, const void* ps) {
    if (std::memcmp(m_vs_cb_cache.data(), vs, m_vs_cb_cache.size()) != 0) {
        std::memcpy(m_vs_cb_cache.data(), vs, m_vs_cb_cache.size());
        m_dirty_flags |= kDirtyVSUniform;
    }
    if (std::memcmp(m_ps_cb_cache.data(), ps, m_ps_cb_cache.size()) != 0) {
        std::memcpy(m_ps_cb_cache.data(), ps, m_ps_cb_cache.size());
        m_dirty_flags |= kDirtyPSUniform;
    }
}

void GSDevice12::SetTFXSampler(u8 selector) {
    // The selector alone is not enough: DestroySamplers empties the handle but leaves the selector
    // as it was.
    if (m_tfx_sampler_sel == selector && !m_tfx_sampler.IsEmpty()) return;
    D3D12DescriptorHandle h;
    // On failure the earlier sampler and its selector stay in place, so the next call asks for the
    // new one again.
    if (!GetSampler(&h, selector)) return;
    m_tfx_sampler = h;
    m_tfx_sampler_sel = selector;
    m_dirty_flags |= kDirtySamplerGroup;
}

// Uploads and copies come first, root arguments second. All steps that can run out of space lie
// before the first command recorded here, so a retry can submit the frame without leaving half-set
// bindings behind. The already_flushed argument marks the second attempt and limits the recursion
// to one level: if space is still short right after a submission, the call returns false.
bool GSDevice12::ApplyTFXState(bool already_flushed) {
    if (m_root_kind == RootSignatureKind::TFX && m_dirty_flags == 0) return true;
    u32 flags = m_dirty_flags;
    m_dirty_flags = 0;
    auto retry = [&](const char* reason) {
        // What was taken before the submission is gone with its frame: everything is applied again.
        m_dirty_flags |= flags;
        ExecuteCommandListAndRestartRenderPass(false, reason);
        return ApplyTFXState(true);
    };

    struct Uniform {
        u32 dirty, cbv;
        D3D12StreamBuffer& ring;
        const void* data;
        u32 size;
        u64& gpu;
        const char* reason;
        const char* failure;
    };
    const Uniform uniforms[] = {
        {kDirtyVSUniform, kDirtyVSCBV, m_vertex_constant_buffer, m_vs_cb_cache.data(), 48, m_tfx_constant_gpu[0],
         "Ran out of vertex uniform space", "D3D12: Failed to reserve vertex uniform space"},
        {kDirtyPSUniform, kDirtyPSCBV, m_pixel_constant_buffer, m_ps_cb_cache.data(), 272, m_tfx_constant_gpu[1],
         "Ran out of pixel uniform space", "D3D12: Failed to reserve pixel uniform space"},
    };
    for (const Uniform& u : uniforms) {
        if (!(flags & u.dirty)) continue;
        // A constant buffer view has to start at a multiple of 256 bytes. After a 272-byte block
        // at offset 0, the next one can start at 512.
        if (!u.ring.ReserveMemory(u.size, 256)) {
            if (already_flushed) {
                LogError("%s", u.failure);
                return false;
            }
            return retry(u.reason);
        }
        std::memcpy(u.ring.GetCurrentHostPointer(), u.data, u.size);
        // The address is read before CommitMemory, which gives up the current position.
        u.gpu = u.ring.GetCurrentGPUPointer();
        u.ring.CommitMemory(u.size);
        flags |= u.cbv;
    }

    if (flags & kDirtySamplerGroup) {
        auto& table = m_frames.CurrentFrame().sampler_table;
        // A sampler is copied into a frame's heap once. Switching back and forth between two
        // samplers takes two places in that frame, not one per switch.
        if (const auto it = table.find(m_tfx_sampler.index); it != table.end()) {
            m_tfx_sampler_table = it->second;
        } else {
            if (!m_frames.GetSamplerAllocator().Allocate(1, &m_tfx_sampler_table))
                return already_flushed ? false : retry("Ran out of sampler groups");
            m_device->CopyDescriptorsSimple(m_tfx_sampler_table.cpu_handle, m_tfx_sampler.cpu_handle,
                                            D3D12::DescriptorHeapType::Sampler);
            table.emplace(m_tfx_sampler.index, m_tfx_sampler_table);
        }
        flags |= kDirtySamplerTable;
    }
    struct Group {
        u32 dirty, table_dirty, first, count;
        D3D12DescriptorHandle& table;
        const char* reason;
    };
    const Group groups[] = {
        {kDirtyTextureGroup, kDirtyTextureTable, 0, 2, m_tfx_textures_table, "Ran out of TFX texture descriptor groups"},
        {kDirtyTargetGroup, kDirtyTargetTable, 2, 5, m_tfx_targets_table, "Ran out of TFX RT descriptor descriptor groups"},
    };
    for (const Group& g : groups) {
        if (!(flags & g.dirty)) continue;
        if (!m_frames.GetDescriptorAllocator().Allocate(g.count, &g.table))
            return already_flushed ? false : retry(g.reason);
        const u32 increment = m_descriptor_heap_manager.GetIncrementSize();
        // The copied descriptors must lie next to each other, as a root table names only the
        // first. In the target group, i = 2 copies slot 4 to two increments past the table's
        // start.
        for (u32 i = 0; i < g.count; i++)
            m_device->CopyDescriptorsSimple(g.table.cpu_handle + u64{increment} * i, m_tfx_textures[g.first + i].cpu_handle,
                                            D3D12::DescriptorHeapType::CbvSrvUav);
        flags |= g.table_dirty;
    }

    D3D12::CommandList* list = m_frames.GetCommandList();
    if (m_root_kind != RootSignatureKind::TFX) {
        m_root_kind = RootSignatureKind::TFX;
        list->SetGraphicsRootSignature(m_tfx_root_signature.get());
        flags |= 0xFE0u | kDirtyPipeline; // bits 5 to 12 and the pipeline
    }
    if (flags & kDirtyVSCBV) list->SetGraphicsRootConstantBufferView(0, m_tfx_constant_gpu[0]);
    if (flags & kDirtyPSCBV) list->SetGraphicsRootConstantBufferView(1, m_tfx_constant_gpu[1]);
    if ((flags & kDirtyExpandConstants) && m_features.vs_expand)
        list->SetGraphicsRoot32BitConstants(7, 4, m_tfx_expand_constants.data(), 0);
    if (flags & kDirtyVertexSRV) list->SetGraphicsRootShaderResourceView(2, m_vertex_stream_buffer.GetGPUPointer());
    if (flags & kDirtyVSResourceSRV)
        list->SetGraphicsRootShaderResourceView(3, m_vertex_shader_resource_buffer.GetGPUPointer());
    if (flags & kDirtyTextureTable) list->SetGraphicsRootDescriptorTable(4, m_tfx_textures_table.gpu_handle);
    if (flags & kDirtySamplerTable) list->SetGraphicsRootDescriptorTable(5, m_tfx_sampler_table.gpu_handle);
    if (flags & kDirtyTargetTable) list->SetGraphicsRootDescriptorTable(6, m_tfx_targets_table.gpu_handle);
    // The rest as the utility state applies it; the tables above are the hardware draw's.
    m_dirty_flags = flags & 0x3FE000u;
    m_root_kind = RootSignatureKind::TFX;
    ApplyBaseState();
    return true;
}

void GSDevice12::DrawIndexedPrimitive(u8 expand, u32 offset, u32 count) {
    using Expand = GSHWDrawConfig::VSExpand;
    AddPerfCount(GSPerfCounters::DrawCalls);
    D3D12::CommandList* list = m_frames.GetCommandList();
    auto set_constants = [&](std::array<u32, 4> c) {
        if (c == m_tfx_expand_constants) return;
        m_tfx_expand_constants = c;
        list->SetGraphicsRoot32BitConstants(7, 4, c.data(), 0);
    };
    // Take a vertex start of 100, an index start of 30 and an offset of 6. Without expansion the
    // draw begins at index 36 with base vertex 100. TriangleAA1 draws without the index buffer, 13
    // vertices per index, so a count of 3 gives 39, and the constants carry 100 and 36. The other
    // expansions still begin at index 36, but with base vertex 0 and the 100 in the constants.
    switch (static_cast<Expand>(expand)) {
    case Expand::None:
        list->DrawIndexedInstanced(count, 1, m_index.start + offset, static_cast<s32>(m_vertex.start), 0);
        break;
    case Expand::TriangleAA1:
        set_constants({m_vertex.start, m_index.start + offset, 0, 0});
        list->DrawInstanced(13 * count, 1, 0, 0);
        break;
    default:
        set_constants({m_vertex.start, 0, 0, 0});
        list->DrawIndexedInstanced(count, 1, m_index.start + offset, 0, 0);
        break;
    }
}
