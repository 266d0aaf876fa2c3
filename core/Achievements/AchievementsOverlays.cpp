/*
 * Draws the in-game overlays for active challenges, measured progress and leaderboard trackers,
 * and the list of challenges for the pause menu. DrawGameOverlays turns the configured position
 * into an anchor and a direction; each group is placed at the anchor and then moves it on, so the
 * groups follow one another without overlapping. Indicators fade by their own timers, and the
 * in-game drawing also removes them from the shared state once they have faded out. Both draw
 * functions hold the client lock while they use that state.
 */
#include "core/Achievements/AchievementsState.h"

#include "core/ImGui/FullscreenTextures.h"

#include "GS/ImGuiManager/ImGuiManager.h"

#include "common/Console.h"
#include "common/Host.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace Achievements {

namespace {

constexpr float kFadeInSeconds = 0.1f, kFadeOutSeconds = 0.5f;

// Rounds up to whole pixels: 10 units at a scale of 1.25 give 13.
float scaled(float units) {
    return std::ceil(units * ImGuiManager::GetGlobalScale());
}

ImU32 colour(float r, float g, float b, float a) {
    return ImGui::GetColorU32(ImVec4(r, g, b, a));
}

// Null when there is no path or no texture to be had; callers then skip the image but keep its
// space.
void* texture_of(const std::string& path) {
    if (path.empty()) return nullptr;
    ImGuiFullscreen::FullscreenTexture* t = ImGuiFullscreen::GetCachedTexture(path);
    return t ? t->GetID() : nullptr;
}

// The first corner of a group at the anchor and the direction the groups follow each other in.
void anchor_of(u8 position, float w, float h, float p, ImVec2* at, ImVec2* step) {
    static const float kX[] = {0, 0.5f, 1, 0, 0.5f, 1, 0, 0.5f, 1}, kY[] = {0, 0, 0, 0.5f, 0.5f, 0.5f, 1, 1, 1};
    // Values above 8 are treated as 8, the bottom right, which keeps the table index in range.
    const u32 i = std::min<u32>(position, 8);
    at->x = kX[i] == 0 ? p : kX[i] == 1 ? w - p : w * 0.5f;
    at->y = kY[i] == 0 ? p : kY[i] == 1 ? h - p : h * 0.5f;
    // Groups at the top follow each other downwards, those at the bottom and in the centre
    // upwards, and those at the middle left and right move inwards.
    if (i <= 2) *step = ImVec2(0, 1);
    else if (i == 3) *step = ImVec2(1, 0);
    else if (i == 5) *step = ImVec2(-1, 0);
    else *step = ImVec2(0, -1);
}

// A box of size sz placed at the anchor for position, the anchor then moved past it.
ImVec2 place(u8 position, ImVec2* at, const ImVec2& step, const ImVec2& sz, float p) {
    const u32 i = std::min<u32>(position, 8);
    const bool right = i == 2 || i == 5 || i == 8, centre_x = i == 1 || i == 4 || i == 7;
    const bool bottom = i >= 6, centre_y = i == 3 || i == 4 || i == 5;
    ImVec2 min(right ? at->x - sz.x : centre_x ? at->x - sz.x * 0.5f : at->x,
               bottom ? at->y - sz.y : centre_y ? at->y - sz.y * 0.5f : at->y);
    // For position 2 in a window 1280 wide with p = 10, the anchor starts at (1270, 10). A box of
    // 100 by 50 gets its corner at (1170, 10), and the anchor moves down by 50 + 10 to (1270, 70).
    at->x += step.x * (sz.x + p);
    at->y += step.y * (sz.y + p);
    return min;
}

template <typename List, typename Name>
void drop_faded(List& list, Name name) {
    for (auto it = list.begin(); it != list.end();) {
        // The opacity reaches 0.01 after 0.495 of the 0.5 seconds, so an entry goes when it can
        // hardly be seen any more.
        if (!it->active && IndicatorOpacity(static_cast<float>(it->show_timer.GetTimeSeconds()), false) <= 0.01f) {
            LogDev("%s", name);
            it = list.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace

// The seconds must count from the last change of active. An active indicator is at 0.05 / 0.1 =
// 0.5 after 0.05 s; an inactive one is at 1 - 0.25 / 0.5 = 0.5 after 0.25 s. The cap at 1 keeps a
// finished fade at fully shown or fully gone.
float IndicatorOpacity(float seconds, bool active) {
    const float t = std::min(seconds / (active ? kFadeInSeconds : kFadeOutSeconds), 1.0f);
    return active ? t : 1.0f - t;
}

void DrawGameOverlays() {
    ModuleState& s = S();
    auto lock = LockClient();
    if (!HasActiveGame() || (!EmuConfig.Achievements.Overlays && !EmuConfig.Achievements.LBOverlays)) return;
    const float p = scaled(10.0f);
    const u8 position = EmuConfig.Achievements.OverlayPosition;
    ImVec2 at, step;
    anchor_of(position, ImGuiManager::GetWindowWidth(), ImGuiManager::GetWindowHeight(), p, &at, &step);
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    ImFont* font = ImGuiManager::GetStandardFont();
    const float font_size = font ? font->FontSize : 16.0f;

    if (EmuConfig.Achievements.Overlays && !s.active_challenge_indicators.empty()) {
        const float badge = scaled(50.0f);
        const u32 i = std::min<u32>(position, 8);
        const float direction = (i == 2 || i == 5 || i == 8) ? -1.0f : 1.0f;
        const float count = static_cast<float>(s.active_challenge_indicators.size());
        const ImVec2 row(badge * count + p * (count - 1), badge);
        ImVec2 min = place(position, &at, step, row, p);
        // At the right edge the row fills from right to left, so the first indicator stays at the
        // edge. Three badges of 50 with gaps of 10 make a row of 170, and x starts at min.x + 120,
        // then goes to min.x + 60 and min.x.
        float x = direction > 0 ? min.x : min.x + row.x - badge;
        for (const ChallengeIndicator& c : s.active_challenge_indicators) {
            const float opacity = IndicatorOpacity(static_cast<float>(c.show_timer.GetTimeSeconds()), c.active);
            if (void* tex = texture_of(c.badge_path))
                dl->AddImage(tex, ImVec2(x, min.y), ImVec2(x + badge, min.y + badge), ImVec2(0, 0), ImVec2(1, 1),
                             colour(1, 1, 1, opacity));
            x += direction * (badge + p);
        }
        // Runs after the loop, so the list does not change while it is being drawn; the remaining
        // badges close the gap on the next frame.
        drop_faded(s.active_challenge_indicators, "Achievements: Remove challenge indicator");
    }

    if (EmuConfig.Achievements.Overlays && s.active_progress_indicator) {
        AchievementProgressIndicator& ind = *s.active_progress_indicator;
        const float opacity = IndicatorOpacity(static_cast<float>(ind.show_timer.GetTimeSeconds()), ind.active);
        const float badge = scaled(32.0f);
        const char* text = ind.achievement ? ind.achievement->measured_progress : "";
        const ImVec2 text_size = font ? font->CalcTextSizeA(font_size, FLT_MAX, 0.0f, text) : ImVec2(0, 0);
        // The width has three paddings: left, between badge and text, and right. A badge of 32 and
        // a text of 40 by 16 with p = 10 make a box of 102 by 52.
        const ImVec2 box(badge + text_size.x + p * 3, std::max(badge, text_size.y) + p * 2);
        const ImVec2 min = place(position, &at, step, box, p), max(min.x + box.x, min.y + box.y);
        dl->AddRectFilled(min, max, colour(0.13f, 0.13f, 0.13f, opacity * 0.5f), scaled(10.0f));
        dl->AddRect(min, max, colour(0.8f, 0.8f, 0.8f, opacity), scaled(10.0f));
        if (void* tex = texture_of(ind.badge_path))
            dl->AddImage(tex, ImVec2(min.x + p, min.y + p), ImVec2(min.x + p + badge, min.y + p + badge), ImVec2(0, 0),
                         ImVec2(1, 1), colour(1, 1, 1, opacity));
        if (font)
            dl->AddText(font, font_size, ImVec2(min.x + p * 2 + badge, min.y + p), colour(1, 1, 1, opacity), text);
        // Comes last because the reset ends the life of the indicator that ind refers to.
        if (!ind.active && opacity <= 0.01f) {
            LogDev("Achievements: Remove progress indicator");
            s.active_progress_indicator.reset();
        }
    }

    if (EmuConfig.Achievements.LBOverlays && !s.active_leaderboard_trackers.empty()) {
        for (const LeaderboardTrackerIndicator& t : s.active_leaderboard_trackers) {
            const float opacity = IndicatorOpacity(static_cast<float>(t.show_timer.GetTimeSeconds()), t.active);
            // Measured on zeros, so that changing digits keep the box's width.
            const std::string measure = "\xef\x8b\xb2" + std::string(t.text.size(), '0');
            const ImVec2 text_size =
                font ? font->CalcTextSizeA(font_size, FLT_MAX, 0.0f, measure.c_str()) : ImVec2(0, 0);
            const ImVec2 box(text_size.x + p * 2, text_size.y + p * 2);
            const ImVec2 min = place(position, &at, step, box, p), max(min.x + box.x, min.y + box.y);
            dl->AddRectFilled(min, max, colour(0.13f, 0.13f, 0.13f, opacity * 0.5f), scaled(10.0f));
            dl->AddRect(min, max, colour(0.8f, 0.8f, 0.8f, opacity), scaled(10.0f));
            if (font) {
                dl->AddText(font, font_size, ImVec2(min.x + p, min.y + p), colour(1, 1, 1, opacity), "\xef\x8b\xb2");
                // The value is aligned to the right padding, so one narrower than the zeros it was
                // measured on leaves its slack beside the icon.
                const ImVec2 value = font->CalcTextSizeA(font_size, FLT_MAX, 0.0f, t.text.c_str());
                dl->AddText(font, font_size, ImVec2(max.x - p - value.x, min.y + p), colour(1, 1, 1, opacity),
                            t.text.c_str());
            }
        }
        drop_faded(s.active_leaderboard_trackers, "Achievements: Remove tracker indicator");
    }
}

void DrawPauseMenuOverlays() {
    ModuleState& s = S();
    auto lock = LockClient();
    if (!HasActiveGame() || s.active_challenge_indicators.empty()) return;
    const float p = scaled(10.0f), badge = scaled(26.0f), width = scaled(300.0f + 26.0f + 3 * 10.0f);
    ImFont* font = ImGuiManager::GetStandardFont();
    const float font_size = font ? font->FontSize : 16.0f;
    const float rows = static_cast<float>(s.active_challenge_indicators.size());
    // With p = 10, a font size of 16 and two badges of 26, this gives 20 + 16 + 10 + 2 * 36 = 118.
    const float height = p * 2 + font_size + p + rows * (badge + p);
    const float right = ImGuiManager::GetWindowWidth() - p;
    const ImVec2 min(right - width, p), max(right, p + height);
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    dl->AddRectFilled(min, max, IM_COL32(33, 33, 33, 200), scaled(10.0f));
    // The panel itself needs no font; without one it stays empty.
    if (!font) return;
    dl->AddText(font, font_size, ImVec2(min.x + p, min.y + p), IM_COL32(255, 255, 255, 255),
                Host::TranslateCStr("Achievements", "Active Challenge Achievements"));
    float y = min.y + p * 2 + font_size;
    const float text_room = width - badge - p * 3;
    // Unlike the in-game overlays, these rows are drawn at full opacity whatever their timers say,
    // and nothing is removed here.
    for (const ChallengeIndicator& c : s.active_challenge_indicators) {
        if (void* tex = texture_of(c.badge_path))
            dl->AddImage(tex, ImVec2(min.x + p, y), ImVec2(min.x + p + badge, y + badge));
        std::string title = c.achievement ? c.achievement->title : "";
        while (!title.empty() && font->CalcTextSizeA(font_size, FLT_MAX, 0.0f, (title + "...").c_str()).x > text_room &&
               font->CalcTextSizeA(font_size, FLT_MAX, 0.0f, title.c_str()).x > text_room)
            title.pop_back();
        if (c.achievement && title.size() < std::string(c.achievement->title).size()) title += "...";
        dl->AddText(font, font_size, ImVec2(min.x + p * 2 + badge, y), IM_COL32(255, 255, 255, 255), title.c_str());
        y += badge + p;
    }
}

} // namespace Achievements
