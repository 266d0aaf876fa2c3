/*
 * The constructor decides from the height stored earlier whether the rows are drawn, and the
 * destructor stores the new height, so a block must live exactly around its rows.
 */
#include "core/ImGui/settings/row_blocks.h"

#include "core/ImGui/FullscreenRowObserver.h"

#include <imgui.h>

namespace FullscreenUI {

bool BlockNearView(float top, float height, float scroll, float view) {
    // With scroll 1000 and view 500, a block 300 high counts as near for tops from 200 to 2000.
    return top + height >= scroll - view && top <= scroll + 2.0f * view;
}

RowBlock::RowBlock(const char* id) : m_id(ImGui::GetID(id)), m_top(ImGui::GetCursorPosY()) {
    // Never measured yet: drawn, so that the next frame knows its height.
    const float height = ImGui::GetStateStorage()->GetFloat(m_id, -1.0f);
    if (height < 0.0f || ImGuiFullscreen::GetRowObserver()) return;
    if (BlockNearView(m_top, height, ImGui::GetScrollY(), ImGui::GetWindowHeight())) return;
    m_draw = false;
    // Moves past the skipped rows so that later rows keep their positions.
    ImGui::SetCursorPosY(m_top + height);
}

RowBlock::~RowBlock() {
    if (m_draw) ImGui::GetStateStorage()->SetFloat(m_id, ImGui::GetCursorPosY() - m_top);
}

} // namespace FullscreenUI
