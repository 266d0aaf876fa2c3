// The overlay of each presented frame: Dear ImGui's draw lists drawn into the back buffer.
#include "GS/Renderers/DX11/GSDevice11.h"

#include "GS/ImGuiManager/ImGuiManager.h"
#include "GS/ImGuiManager/Textures/ImGuiTextures.h"
#include "GS/Renderers/DX11/GSTexture11.h"

#include <imgui.h>

using namespace D3D11;

void GSDevice11::render_imgui() {
    // The overlay's textures go up before it draws.
    UpdateImGuiTextures();
    const ImDrawData* dd = ImGuiManager::RenderDrawData();
    if (!dd || dd->CmdListsCount == 0 || !m_imgui.ps || !m_surface) return;
    std::vector<ImGuiList> lists;
    lists.reserve(size_t(dd->CmdListsCount));
    for (int n = 0; n < dd->CmdListsCount; ++n) {
        const ImDrawList* l = dd->CmdLists[n];
        ImGuiList list;
        list.vertices = l->VtxBuffer.Data;
        list.vertex_count = u32(l->VtxBuffer.Size);
        list.indices = l->IdxBuffer.Data;
        list.index_count = u32(l->IdxBuffer.Size);
        for (const ImDrawCmd& c : l->CmdBuffer) {
            if (c.UserCallback || c.ElemCount == 0) continue;
            // Draw commands name the overlay's texture record; the record holds the device's texture.
            const auto* record = static_cast<const ImGuiManager::TextureData*>(c.TextureId);
            auto* tex = record ? dynamic_cast<GSTexture11*>(static_cast<GSTexture*>(record->backend_data)) : nullptr;
            if (!tex) continue;
            list.commands.push_back({{c.ClipRect.x - dd->DisplayPos.x, c.ClipRect.y - dd->DisplayPos.y,
                                      c.ClipRect.z - dd->DisplayPos.x, c.ClipRect.w - dd->DisplayPos.y},
                                     tex->GetShaderResourceView(), c.ElemCount, c.IdxOffset, c.VtxOffset});
        }
        lists.push_back(std::move(list));
    }
    m_imgui_pass->Draw(m_imgui, lists, float(m_surface->Width()), float(m_surface->Height()));
}
