// The visible messages drawn as stacked boxes into the background draw list: they fade in and out and
// slide to their new height when a box above them goes.
#include "GS/ImGuiManager/ImGuiManagerState.h"
#include "GS/ImGuiManager/OSDState.h"

#include "GS/GSState/GSConfig.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace ImGuiManager {
namespace {

constexpr float kFadeInTime = 0.1f;
constexpr float kFadeOutTime = 0.4f;
constexpr float kMoveDuration = 0.5f;

bool anchored_bottom(u8 pos) { return pos >= 7 && pos <= 9; }

float slide(float from, float to, double seconds) {
    return std::floor(from - (from - to) * static_cast<float>(1.0 - std::exp2(-16.0 * seconds)));
}

} // namespace

u32 OSDMessageOpacity(float age, float duration) {
    float v;
    if (age < kFadeInTime) v = 255.0f * age / kFadeInTime;
    else if (age > duration - kFadeOutTime) v = 255.0f * std::min(1.0f, (duration - age) / kFadeOutTime);
    else v = 255.0f;
    return static_cast<u32>(std::clamp(v, 0.0f, 255.0f));
}

float CalcOSDMessagePosition(u8 position, float margin, float box_width, float window_width) {
    switch (position) {
    case 1: case 4: case 7: return margin;
    case 2: case 5: case 8: return (window_width - box_width) * 0.5f;
    case 3: case 6: case 9: return window_width - margin - box_width;
    default: return 0.0f;
    }
}

void CalcOSDOverlayPosition(u8 anchor, float margin, float box_width, float, float window_width, float y, float* out_x,
                            float* out_y) {
    const float m = std::abs(margin);
    switch (anchor) {
    case 1: case 4: case 7: *out_x = m; break;
    case 2: case 5: case 8: *out_x = (window_width - box_width) * 0.5f; break;
    default: *out_x = window_width - box_width - m; break;
    }
    *out_y = y;
}

namespace {

void draw_messages(Timer::Value now) {
    State& st = state();
    std::deque<OSDMessage>& active = ActiveOSDMessages();
    if (!st.context || !st.frame_open) {
        // Without a frame nothing is drawn, but lives still end.
        std::erase_if(active, [&](const OSDMessage& m) {
            return Timer::TicksToSeconds(now - std::min(now, m.created)) >= m.duration;
        });
        return;
    }
    const u8 pos = GSConfig.OsdMessagesPos;
    const float s = st.global_scale;
    const float margin = std::ceil(GSConfig.OsdMargin * s);
    const float padding = std::ceil(8.0f * s);
    const float font_size = std::ceil(12.0f * s);
    const float gap = std::ceil(5.0f * s);
    const float max_width = st.window_width - 2.0f * (padding + margin);
    float y = anchored_bottom(pos) ? st.window_height - margin : (pos >= 4 && pos <= 6) ? st.window_height * 0.5f : margin;
    if (active.empty() || !st.standard_font) return;

    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    for (auto it = active.begin(); it != active.end();) {
        OSDMessage& m = *it;
        const float age = static_cast<float>(Timer::TicksToSeconds(now - std::min(now, m.created)));
        if (age >= m.duration) {
            it = active.erase(it);
            continue;
        }
        const u32 opacity = OSDMessageOpacity(age, m.duration);
        float h;
        if (m.target_y != y) {
            if (m.last_y < 0.0f) h = y;
            else h = slide(m.last_y, m.target_y, Timer::TicksToSeconds(now - std::min(now, m.move_start)));
            m.last_y = h;
            m.move_start = now;
            m.target_y = y;
        } else if (m.last_y != m.target_y) {
            const double t = Timer::TicksToSeconds(now - std::min(now, m.move_start));
            if (t >= kMoveDuration) {
                h = m.last_y = m.target_y;
                m.move_start = now;
            } else {
                h = slide(m.last_y, m.target_y, t);
            }
        } else {
            h = m.last_y;
        }
        // The rest stay active and keep ageing below the window.
        if (h >= st.window_height) break;

        const ImVec2 text = st.standard_font->CalcTextSizeA(font_size, max_width, max_width, m.text.c_str(),
                                                            m.text.c_str() + m.text.size());
        const ImVec2 box(text.x + 2.0f * padding, text.y + 2.0f * padding);
        const float top = anchored_bottom(pos) ? h - box.y : h;
        const float left = CalcOSDMessagePosition(pos, margin, box.x, st.window_width);
        const ImVec2 p0(left, top), p1(left + box.x, top + box.y);
        dl->AddRectFilled(p0, p1, IM_COL32(0x21, 0x21, 0x21, opacity), gap);
        dl->AddRect(p0, p1, IM_COL32(0x48, 0x48, 0x48, opacity), gap, 0, 1.0f);
        const ImVec4 clip(p0.x + padding, p0.y + padding, p1.x - padding, p1.y - padding);
        dl->AddText(st.standard_font, font_size, ImVec2(left + padding, top + padding), IM_COL32(255, 255, 255, opacity),
                    m.text.c_str(), m.text.c_str() + m.text.size(), max_width, &clip);
        y = anchored_bottom(pos) ? y - (box.y + gap) : y + box.y + gap;
        ++it;
    }
}

} // namespace

void RenderOSD() {
    const Timer::Value now = Timer::GetCurrentValue();
    if (HasPendingOSDMessages()) DrainOSDMessages(now);
    const State& st = state();
    if (!st.context || !st.frame_open) return draw_messages(now);
    const FullscreenUIHooks& ui = GetFullscreenUIHooks();
    if (ui.render) ui.render();
    // A full-screen window covers the picture: neither the overlays nor the messages show under it. The
    // messages keep their creation times, so those that ran out meanwhile go at the next drawn frame.
    if (!(ui.has_active_window && ui.has_active_window())) {
        // The overlays first, so that the message boxes lie on top of them.
        if (GetOverlayHooks().draw_overlays) GetOverlayHooks().draw_overlays();
        draw_messages(now);
    }
    // The software cursors lie over everything, the full-screen interface included.
    if (GetOverlayHooks().draw_last) GetOverlayHooks().draw_last();
}

} // namespace ImGuiManager
