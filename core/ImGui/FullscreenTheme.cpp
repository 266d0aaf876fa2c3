#include "core/ImGui/FullscreenTheme.h"

#include <array>
#include <algorithm>
#include <cmath>

namespace ImGuiFullscreen {
namespace {

struct ThemeRow {
    std::string_view name;
    // background, background text, line, highlight, popup background, disabled, primary, primary light,
    // primary dark, primary text, secondary, toggle on
    std::array<u32, 12> rgb;
};

constexpr ThemeRow kThemes[] = {
    {"Dark", {0x212121, 0xFFFFFF, 0xF0F0F0, 0x4B4B4B, 0x212121, 0xAAAAAA, 0x2E2E2E, 0x484848, 0x000000, 0xFFFFFF, 0x0D47A1, 0x63A4FF}},
    {"Light", {0xC8C8C8, 0x000000, 0xE1E2E1, 0xE1E2E1, 0xD8D8D8, 0x999999, 0x2A3E78, 0x235CD9, 0x1D2953, 0xFFFFFF, 0x2A3E78, 0x464DB1}},
    {"Black", {0x0A0A0A, 0xFFFFFF, 0xF0F0F0, 0x0C0C0C, 0x212121, 0x8D8D8D, 0x0A0A0A, 0xB5B5B5, 0x0A0A0A, 0xFFFFFF, 0x969696, 0x191919}},
    {"Cobalt", {0x2B3760, 0xFFFFFF, 0xF0F0F0, 0x3B54AC, 0x2B3760, 0x8D8D8D, 0x202E5A, 0xB5B5B5, 0x222C4D, 0xFFFFFF, 0x969696, 0x245DDA}},
    {"ZAMRIXBlue", {0x819AF0, 0x000000, 0x89A5FF, 0xFEFFFE, 0xB4CFFE, 0x4B4B4B, 0x92B6FE, 0x89A5FF, 0x7C8EF3, 0x000000, 0x92B6FE, 0x0C53C5}},
    {"Grey", {0x353944, 0xFFFFFF, 0xF0F0F0, 0x484D57, 0x212121, 0x8D8D8D, 0x292D35, 0xB5B5B5, 0x212121, 0xFFFFFF, 0x969696, 0x191919}},
    {"Pastel", {0xF1D9EE, 0x000000, 0xE05885, 0xE05885, 0xEBA0B9, 0x4B4B4B, 0xFFAEC9, 0xE05885, 0xC3859A, 0x000000, 0xE05885, 0xDC6C68}},
    {"Brown", {0xD9C9BA, 0x000000, 0xF0F0F0, 0xAA5A36, 0xEFAD42, 0x4B4B4B, 0xE9BB93, 0xF9E7AC, 0xEFAD42, 0x000000, 0x969696, 0xAF1C2F}},
    {"Violet", {0x6E1E7D, 0xFFFFFF, 0x862C9C, 0x862C9C, 0x502657, 0x969696, 0x321846, 0x9833D6, 0x70269E, 0xFFFFFF, 0xE200CB, 0xFF00E6}},
    {"Scarlet", {0x782C44, 0xFFFFFF, 0xF0F0F0, 0xA73E5F, 0x88475D, 0x969696, 0x4F2C44, 0xB5B5B5, 0x632438, 0xFFFFFF, 0x969696, 0xC80000}},
    {"Lagoon", {0x9DB1BB, 0x000000, 0xF0F0F0, 0x1B7F7F, 0x488C8C, 0x4B4B4B, 0xA2C2BC, 0xADCFC8, 0x488C8C, 0x000000, 0x969696, 0x2A5151}},
};

constexpr std::array<std::string_view, std::size(kThemes)> kNames = [] {
    std::array<std::string_view, std::size(kThemes)> names{};
    for (size_t i = 0; i < names.size(); ++i) names[i] = kThemes[i].name;
    return names;
}();

ImVec4 rgb(u32 v, float alpha = 1.0f) {
    return ImVec4(static_cast<float>((v >> 16) & 0xFF) / 255.0f, static_cast<float>((v >> 8) & 0xFF) / 255.0f,
                  static_cast<float>(v & 0xFF) / 255.0f, alpha);
}

UIColors from_row(const ThemeRow& row) {
    const auto& t = row.rgb;
    return {rgb(t[0]), rgb(t[1]), rgb(t[2]), rgb(t[3]), rgb(t[4], 242.0f / 255.0f), rgb(t[5]), rgb(t[6]),
            rgb(t[7]), rgb(t[8]), rgb(t[9]), rgb(t[10]), rgb(t[11]), rgb(t[1])};
}

} // namespace

UIColors& Colors() {
    static UIColors colors = from_row(kThemes[0]);
    return colors;
}

bool SetTheme(std::string_view name) {
    for (const ThemeRow& row : kThemes) {
        if (row.name != name) continue;
        Colors() = from_row(row);
        return true;
    }
    return false;
}

std::span<const std::string_view> ThemeNames() { return kNames; }

u32 PackColor(const ImVec4& c, float a) {
    const auto byte = [](float v) { return static_cast<u32>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return byte(c.x) | (byte(c.y) << 8) | (byte(c.z) << 16) | (byte(c.w * a) << 24);
}

} // namespace ImGuiFullscreen
