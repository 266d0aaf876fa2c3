#pragma once
// The overlay's draw lists drawn into the bound back buffer: its vertices placed straight into the shared
// vertex stream (20-byte vertices, each list ending on a 32-byte boundary), its indices by the index
// stream's rule, one indexed draw per command with the command's clip rectangle as scissor.

#include "GS/Renderers/DX11/D3D11StateCache.h"
#include "GS/Renderers/DX11/D3D11UtilityRules.h"

#include <array>
#include <vector>

namespace D3D11 {

inline constexpr u32 kImGuiVertexSize = 20;

// One list of Dear ImGui's draw data, as the pass reads it.
struct ImGuiCommand {
    FloatRect clip;
    ShaderResourceView* texture = nullptr;
    u32 element_count = 0, index_offset = 0, vertex_offset = 0;
};
struct ImGuiList {
    const void* vertices = nullptr; // vertex_count x 20 bytes
    u32 vertex_count = 0;
    const u16* indices = nullptr;
    u32 index_count = 0;
    std::vector<ImGuiCommand> commands;
};

struct ImGuiObjects {
    InputLayout* layout = nullptr;
    VertexShader* vs = nullptr;
    PixelShader* ps = nullptr;
    BlendState* blend = nullptr;
    DepthStencilState* depth = nullptr;
    SamplerState* linear = nullptr;
    Buffer* constants = nullptr; // 64 bytes: the projection
};

class ImGuiPass {
public:
    ImGuiPass(Context& context, StateCache& cache) : m_ctx(context), m_cache(cache) {}
    void Draw(const ImGuiObjects& objects, const std::vector<ImGuiList>& lists, float window_w, float window_h);
    // The projection last uploaded (uploads happen only when it changes).
    const std::array<float, 16>& Projection() const { return m_projection; }

private:
    bool place_vertices(const ImGuiList& list, u32& first_vertex);
    Context& m_ctx;
    StateCache& m_cache;
    std::array<float, 16> m_projection{};
};

} // namespace D3D11
