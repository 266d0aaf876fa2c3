#pragma once
// Small services of the pages and the widget layer's dialogs: the footer hints of a selection list, the
// file selector and the text entry; the printable form of a time; a texture drawn as an image.

#include "core/ImGui/FullscreenTextures.h"

#include <imgui.h>

#include <ctime>
#include <string>

namespace FullscreenUI {

void BuildSelectionFooter(std::string& dest, bool back);
void SetSelectionFooter(bool back);
void BuildChoiceDialogFooter(std::string& dest);
void BuildFileSelectorFooter(std::string& dest);
void BuildInputDialogFooter(std::string& dest);

// Local time in the C library's "%c" form, at most 64 characters.
std::string TimeToPrintableString(std::time_t t);

// The far texture coordinate of a texture drawn at a size: one texel per pixel, except the placeholder,
// which stretches.
ImVec2 TextureImageUV(ImGuiFullscreen::FullscreenTexture* texture, const ImVec2& size);
void DrawTextureImage(ImGuiFullscreen::FullscreenTexture* texture, const ImVec2& size);
void AddTextureImage(ImDrawList* dl, ImGuiFullscreen::FullscreenTexture* texture, const ImVec2& min, const ImVec2& max);

} // namespace FullscreenUI
