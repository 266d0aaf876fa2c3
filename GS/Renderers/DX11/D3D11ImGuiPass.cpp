/*
 * Copies each overlay list into the shared vertex and index streams, then draws its commands from
 * wherever the data landed. Draw sets the common state once; for each list, place_vertices gives
 * the first vertex and UploadIndices sets the first index, and both are added to the offsets of
 * the list's commands.
 */
#include "GS/Renderers/DX11/D3D11ImGuiPass.h"

#include <cstring>

namespace D3D11 {

bool ImGuiPass::place_vertices(const ImGuiList& list, u32& first_vertex) {
    const u64 bytes = u64(list.vertex_count) * kImGuiVertexSize;
    if (bytes > kVertexStreamSize) return false;
    const u32 pos = m_cache.VertexStreamPosition();
    // Rounded up to a whole vertex, since the buffer is bound at offset 0 and draws address it by
    // vertex number. From position 64, three vertices start at vertex 4 (byte 80) and end at byte
    // 140, rounded up to 160.
    u64 start = (u64(pos) + kImGuiVertexSize - 1) / kImGuiVertexSize;
    u64 end = (start * kImGuiVertexSize + bytes + 31) / 32 * 32;
    bool discard = false;
    if (end > kVertexStreamSize) {
        // Too little room is left, so writing restarts at 0 with a discard, as earlier draws may
        // still be reading the old contents.
        start = 0;
        end = (bytes + 31) / 32 * 32;
        discard = true;
    }
    Buffer* const stream = m_cache.Streams().vertex;
    u8* const dst = static_cast<u8*>(m_ctx.MapWrite(stream, discard));
    if (!dst) return false;
    std::memcpy(dst + start * kImGuiVertexSize, list.vertices, size_t(bytes));
    m_ctx.Unmap(stream);
    m_cache.SetVertexStreamPosition(u32(end));
    first_vertex = u32(start);
    return true;
}

void ImGuiPass::Draw(const ImGuiObjects& o, const std::vector<ImGuiList>& lists, float window_w, float window_h) {
    if (lists.empty()) return;
    const std::array<float, 16> projection = ImGuiProjection(window_w, window_h);
    // Only the matrix is compared, so callers must keep passing the same constants buffer.
    if (projection != m_projection) {
        m_projection = projection;
        m_ctx.UpdateBuffer(o.constants, m_projection.data());
    }
    // Bound directly, outside the mirror, and put back at the end.
    m_ctx.IASetVertexBuffer(m_cache.Streams().vertex, kImGuiVertexSize);
    m_cache.IASetInputLayout(o.layout);
    m_cache.IASetPrimitiveTopology(kTopologyTriangleList);
    m_cache.VSSetShader(o.vs, o.constants);
    m_cache.PSSetShader(o.ps, nullptr);
    m_cache.OMSetBlendState(o.blend, 0);
    m_cache.OMSetDepthStencilState(o.depth, 0);
    m_cache.PSSetSampler(o.linear);

    for (const ImGuiList& list : lists) {
        u32 first_vertex = 0;
        if (!place_vertices(list, first_vertex)) continue;
        if (!m_cache.UploadIndices(list.indices, list.index_count)) continue;
        const u32 first_index = m_cache.Draw().start_index;
        for (const ImGuiCommand& cmd : list.commands) {
            if (!ImGuiClipVisible(cmd.clip)) continue;
            m_cache.RSSetScissor({s32(cmd.clip.left), s32(cmd.clip.top), s32(cmd.clip.right), s32(cmd.clip.bottom)});
            m_cache.PSSetShaderResource(0, cmd.texture);
            m_cache.CommitPixelInputs();
            // Indices stay relative to their list: with first_vertex 4 and a vertex_offset of 10,
            // index 0 reads vertex 14.
            m_ctx.DrawIndexed(cmd.element_count, cmd.index_offset + first_index, s32(cmd.vertex_offset + first_vertex));
        }
        m_cache.CountDrawCalls(list.commands.size());
    }
    m_cache.RestoreVertexStream();
}

} // namespace D3D11
