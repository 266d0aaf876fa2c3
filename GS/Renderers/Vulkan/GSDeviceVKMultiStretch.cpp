// Batched stretches: the rectangles of a run that shares source, filtering and channels go to the GPU as
// one indexed strip.
#include "GS/Renderers/Vulkan/GSDeviceVK.h"

#include "GS/Renderers/Vulkan/GSTextureVK.h"
#include "common/Console.h"

#include <algorithm>
#include <vector>

namespace {

// 16-bit indices reach four vertices per rectangle of at most this many.
constexpr u32 kMaxRectsPerDraw = 0x10000 / 4;

// A batch takes its source, filter and mask from its first rectangle, so these must agree
// throughout. Only the low bit of linear and the low four bits of wmask count: masks 0x1F and 0x0F
// match.
bool same_batch(const GSDevice::MultiStretchRect& a, const GSDevice::MultiStretchRect& b) {
    return a.src == b.src && (a.linear & 1) == (b.linear & 1) && (a.wmask & 0xF) == (b.wmask & 0xF);
}

} // namespace

// Prepares all sources, then cuts the list into runs of neighbours that can share a draw.
// Rectangles are never reordered, so overlapping ones keep their order: sources A, B, A make three
// draws. A zero count or a null target does nothing.
void GSDeviceVK::DrawMultiStretchRects(const MultiStretchRect* rects, u32 count, GSTexture* dTex,
                                       ShaderConvertRequest request) {
    if (!count || !dTex) return;
    // Layout changes end the pass, so they all come before the first batch opens one.
    for (u32 i = 0; i < count; ++i) {
        GSTextureVK* src = static_cast<GSTextureVK*>(rects[i].src);
        if (!src) continue;
        src->CommitPendingClear();
        if (src->GetLayout() != GSTextureVK::Layout::ShaderReadOnly) {
            // A layout barrier for a sampled image cannot go inside an ordinary render pass, so
            // any open pass ends first.
            EndRenderPass();
            src->TransitionLayout(GSTextureVK::Layout::ShaderReadOnly);
        }
    }
    u32 first = 0;
    // The loop runs one step past the end to flush the last run. For sources A, A, B, step 2 draws
    // rectangles 0 and 1, and step 3 draws rectangle 2.
    for (u32 i = 1; i <= count; ++i) {
        if (i < count && same_batch(rects[first], rects[i]) && i - first < kMaxRectsPerDraw) continue;
        DoMultiStretchRects(rects + first, i - first, static_cast<GSTextureVK*>(dTex), request);
        first = i;
    }
}

// Builds one vertex and index list for the run and issues a single indexed draw. The caller
// guarantees a count of at least 1, matching rectangles and sources already in a readable layout.
// If the pipeline or the stream space is missing, the run is logged and dropped before any target
// is bound.
void GSDeviceVK::DoMultiStretchRects(const MultiStretchRect* rects, u32 count, GSTextureVK* dTex,
                                     ShaderConvertRequest request) {
    const ShaderConvert shader = request.Shader();
    const bool filter = (rects[0].linear & 1) != 0;
    // The colour-to-depth shaders blend in the shader, never in the sampler, as the one-at-a-time form does.
    const bool filter_variant = ShaderTakesFilterVariant(shader);
    const ShaderConvertRequest req =
        request.WithMask(GetShaderWriteMask(shader, rects[0].wmask & 0xF)).WithFilter(filter_variant && filter);
    const VkPipeline pipeline = ConvertPipeline(req.bits, dTex->GetFormat());
    if (!pipeline) {
        LogError("VK: no conversion pipeline for shader %u, mask %u", req.bits & 0xFF, req.Mask());
        return;
    }

    const int w = dTex->GetWidth(), h = dTex->GetHeight();
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    // Each vertex takes 8 floats, the 32-byte stride passed below. Only 6 are filled: position and
    // texture coordinates; the last two stay zero.
    std::vector<float> vertices(static_cast<size_t>(count) * 4 * 8, 0.0f);
    std::vector<u16> indices;
    indices.reserve(static_cast<size_t>(count) * 6);
    for (u32 k = 0; k < count; ++k) {
        const GSVector4& s = rects[k].src_rect;
        const GSVector4& d = rects[k].dst_rect;
        // Turns target pixels into clip space from -1 to 1, with y flipped so that row 0 is at +1.
        // On a 640x480 target, x = 160 gives -0.5 and y = 120 gives 0.5.
        const float l = 2.0f * d.x / fw - 1.0f, r = 2.0f * d.z / fw - 1.0f;
        const float t = 1.0f - 2.0f * d.y / fh, b = 1.0f - 2.0f * d.w / fh;
        const float quad[4][6] = {{l, t, 0.5f, 1.0f, s.x, s.y},
                                  {r, t, 0.5f, 1.0f, s.z, s.y},
                                  {l, b, 0.5f, 1.0f, s.x, s.w},
                                  {r, b, 0.5f, 1.0f, s.z, s.w}};
        for (int v = 0; v < 4; ++v) std::copy(quad[v], quad[v] + 6, &vertices[(k * 4 + v) * 8]);
        // One strip: the repeated last and first vertices join the quads with empty triangles.
        const u16 i = static_cast<u16>(k * 4);
        // Two rectangles give 0 1 2 3 3 4 4 5 6 7 7. The second quad starts at position 6, an even
        // one, so its triangles keep the same winding as the first quad's.
        if (k) indices.push_back(i);
        for (u16 j = 0; j < 4; ++j) indices.push_back(static_cast<u16>(i + j));
        indices.push_back(static_cast<u16>(i + 3));
    }
    if (!IASetVertexBuffer(vertices.data(), 32, count * 4) ||
        !UploadIndices(m_index_stream_buffer, indices.data(), static_cast<u32>(indices.size()))) {
        LogError("VK: no stream buffer space for %u stretched rectangles", count);
        return;
    }
    SetIndexBuffer(m_index_stream_buffer.GetBuffer());

    const bool depth = dTex->IsDepthStencil();
    BindRenderTargets(depth ? nullptr : dTex, depth ? dTex : nullptr, GSVector4i{0, 0, w, h}, 0);
    dTex->SetUseFenceCounter(GetCurrentFenceCounter());
    // An open pass is reused, so later runs to the same target can share it; a target still marked
    // as cleared gets a pass begun for it.
    if (!InRenderPass() || dTex->GetState() == GSTexture::State::Cleared)
        BeginUtilityRenderPass(dTex, {0, 0, w, h}, {0, 0, w, h}, false);
    GSTextureVK* src = static_cast<GSTextureVK*>(rects[0].src);
    if (src) src->SetUseFenceCounter(GetCurrentFenceCounter());
    // Linear sampling is used only when the shader has no filter variant of its own; otherwise
    // filtering would be applied twice.
    SetUtilityTexture(src, filter && !filter_variant ? m_linear_sampler : m_point_sampler);
    SetPipeline(pipeline);
    PushConvertConstants(dTex);
    ApplyUtilityDrawState();
    vkCmdDrawIndexed(m_current_command_buffer, m_index_count, 1, m_index_first, static_cast<s32>(m_vertex_first), 0);
    ++m_utility_draw_count;
}
