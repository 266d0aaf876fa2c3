// The overlay of each presented frame: Dear ImGui's draw lists drawn into the swap-chain buffer inside the
// frame's render pass, with the utility root signature. A frame that runs out of ring space or descriptors
// drops the rest of its overlay rather than submitting in the middle of the present.
#include "GS/Renderers/DX12/GSDevice12.h"

#include "GS/ImGuiManager/ImGuiManager.h"
#include "GS/ImGuiManager/Textures/ImGuiTextures.h"
#include "GS/Renderers/DX12/GSTexture12.h"

#include "common/Console.h"

#include <imgui.h>

#include <cstring>

// Flattens ImGui's draw data into ImGuiDrawList records and hands them to DrawImGuiLists. The
// records hold pointers into ImGui's own vertex and index buffers, not copies, so they must be
// consumed before the next ImGui frame, which happens within this call. Texture updates come
// first, and run even when there is no draw data or surface.
void GSDevice12::RenderImGui() {
    UpdateImGuiTextures();
    const ImDrawData* dd = ImGuiManager::RenderDrawData();
    if (!dd || dd->CmdListsCount == 0 || !HasSurface()) return;
    std::vector<ImGuiDrawList> lists;
    lists.reserve(static_cast<size_t>(dd->CmdListsCount));
    for (int n = 0; n < dd->CmdListsCount; ++n) {
        const ImDrawList* l = dd->CmdLists[n];
        ImGuiDrawList list;
        list.vertices = l->VtxBuffer.Data;
        list.vertex_count = static_cast<u32>(l->VtxBuffer.Size);
        list.indices = l->IdxBuffer.Data;
        list.index_count = static_cast<u32>(l->IdxBuffer.Size);
        for (const ImDrawCmd& c : l->CmdBuffer) {
            // User callbacks are skipped, not called, so an overlay that depends on one loses that
            // step.
            if (c.UserCallback || c.ElemCount == 0) continue;
            // Draw commands name the overlay's texture record; the record holds the device's texture.
            const auto* record = static_cast<const ImGuiManager::TextureData*>(c.TextureId);
            // A null record, or a backend pointer that is not a GSTexture12, gives a null texture;
            // DrawImGuiLists then binds the null texture in its place.
            auto* tex = record ? dynamic_cast<GSTexture12*>(static_cast<GSTexture*>(record->backend_data)) : nullptr;
            // Clip rectangles are in ImGui's display space, so the display origin is subtracted to
            // reach surface pixels: a left edge of 110 with the origin at 100 becomes 10.
            list.commands.push_back({{c.ClipRect.x - dd->DisplayPos.x, c.ClipRect.y - dd->DisplayPos.y,
                                      c.ClipRect.z - dd->DisplayPos.x, c.ClipRect.w - dd->DisplayPos.y},
                                     tex, c.ElemCount, c.IdxOffset, c.VtxOffset});
        }
        lists.push_back(std::move(list));
    }
    DrawImGuiLists(lists, static_cast<float>(m_window_info.surface_width),
                   static_cast<float>(m_window_info.surface_height));
}

void GSDevice12::DrawImGuiLists(const std::vector<ImGuiDrawList>& lists, float w, float h) {
    SetUtilityRootSignature();
    // Maps pixels to clip space with y flipped. For a width of 640, x = 320 gives 320 * 2 / 640 -
    // 1 = 0, and y = 0 gives +1, the top edge.
    const float projection[16] = {2.0f / w, 0, 0, 0, 0, -2.0f / h, 0, 0, 0, 0, 0.5f, 0, -1.0f, 1.0f, 0.5f, 1.0f};
    SetUtilityPushConstants(projection, 16);
    SetPipeline(m_imgui_pipeline.get());
    SetPrimitiveTopology(D3D12::Topology::TriangleList);

    // The linear sampler through the frame's table.
    auto& table = m_frames.CurrentFrame().sampler_table;
    // The table remembers samplers already copied for this frame, so the linear sampler takes one
    // heap slot per frame however often it is needed. The cached CPU handle changes only after a
    // slot is found, so a failed allocation leaves it describing the old binding.
    if (m_utility_sampler_cpu != m_linear_sampler.cpu_handle) {
        if (const auto it = table.find(m_linear_sampler.index); it != table.end()) {
            m_utility_sampler_gpu = it->second;
        } else if (m_frames.GetSamplerAllocator().Allocate(1, &m_utility_sampler_gpu)) {
            m_device->CopyDescriptorsSimple(m_utility_sampler_gpu.cpu_handle, m_linear_sampler.cpu_handle,
                                            D3D12::DescriptorHeapType::Sampler);
            table.emplace(m_linear_sampler.index, m_utility_sampler_gpu);
        } else {
            LogWarning("D3D12: Skipping ImGui draw because of no descriptors");
            return;
        }
        m_utility_sampler_cpu = m_linear_sampler.cpu_handle;
        m_dirty_flags |= 1u << 9;
    }

    u32 drawn = 0;
    for (const ImGuiDrawList& list : lists) {
        const u32 size = list.vertex_count * kImGuiVertexSize;
        // Aligning to the vertex size makes the division for first_vertex exact. On failure the
        // lists already recorded stay and the rest are dropped.
        if (!m_vertex_stream_buffer.ReserveMemory(size, kImGuiVertexSize)) {
            LogWarning("D3D12: Skipping ImGui draw because of no vertex buffer space");
            break;
        }
        const u32 first_vertex = m_vertex_stream_buffer.GetCurrentOffset() / kImGuiVertexSize;
        std::memcpy(m_vertex_stream_buffer.GetCurrentHostPointer(), list.vertices, size);
        m_vertex_stream_buffer.CommitMemory(size);
        const VertexView vv{m_vertex_stream_buffer.GetGPUPointer(), m_vertex_stream_buffer.GetSize(), kImGuiVertexSize};
        if (!(vv == m_vertex_view)) {
            m_vertex_view = vv;
            m_dirty_flags |= 1u << 13;
        }
        if (!UploadIndices(list.indices, list.index_count)) break;
        for (const ImGuiDrawCommand& c : list.commands) {
            // Empty or inverted clip rectangles draw nothing, so they are skipped before any state
            // or descriptor is spent on them.
            if (c.clip[2] <= c.clip[0] || c.clip[3] <= c.clip[1]) continue;
            const GSVector4i scissor{static_cast<int>(c.clip[0]), static_cast<int>(c.clip[1]),
                                     static_cast<int>(c.clip[2]), static_cast<int>(c.clip[3])};
            if (!(scissor == m_scissor)) {
                m_scissor = scissor;
                m_dirty_flags |= kDirtyScissor;
            }
            GSTexture12* tex = c.texture ? c.texture : m_null_texture.get();
            if (c.texture) {
                if (c.texture->GetResourceState() != GSTexture12::ResourceState::PixelShaderResource) {
                    EndRenderPass();
                    c.texture->TransitionToState(GSTexture12::ResourceState::PixelShaderResource);
                }
                c.texture->SetUseFenceCounter(m_frames.GetCurrentFenceValue());
            }
            // Consecutive commands with one texture share a descriptor; a new one is taken only
            // when the texture changes.
            if (m_utility_texture_cpu != tex->GetSRVDescriptor().cpu_handle) {
                if (!m_frames.GetDescriptorAllocator().Allocate(1, &m_utility_texture_gpu)) {
                    LogWarning("D3D12: Skipping ImGui draw because of no descriptors");
                    // This return leaves both loops and bypasses the count at the end, so the
                    // draws recorded so far are added here.
                    AddPerfCount(GSPerfCounters::DrawCalls, drawn);
                    return;
                }
                m_utility_texture_cpu = tex->GetSRVDescriptor().cpu_handle;
                m_device->CopyDescriptorsSimple(m_utility_texture_gpu.cpu_handle, m_utility_texture_cpu,
                                                D3D12::DescriptorHeapType::CbvSrvUav);
                m_dirty_flags |= 1u << 10;
            }
            ApplyUtilityState();
            // ImGui's offsets are relative to their list, so the list's place in the rings is
            // added: with first_vertex 100 and a vertex offset of 20, the base vertex is 120.
            m_frames.GetCommandList()->DrawIndexedInstanced(c.element_count, 1, c.index_offset + m_index.start,
                                                            static_cast<s32>(c.vertex_offset + first_vertex), 0);
            drawn++;
        }
    }
    AddPerfCount(GSPerfCounters::DrawCalls, drawn);
}
