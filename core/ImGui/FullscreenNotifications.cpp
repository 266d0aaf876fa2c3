/*
 * Keeps one process-wide state object for progress entries, notification boxes and a toast, and
 * paints it with ImGui. Callers only change that state; the draw functions read it each frame,
 * work out ages from timer values and drop boxes and toasts whose time is up. Progress entries sit
 * behind a mutex and are matched by a hash of their name. Notification and toast state has no
 * lock, so adding, clearing and drawing those must stay on one thread. The dialog is a modal ImGui
 * window, while boxes and toast go straight onto the foreground draw list.
 */
#include "core/ImGui/FullscreenNotifications.h"

#include "common/Assertions.h"
#include "core/ImGui/FullscreenFrame.h"
#include "core/ImGui/FullscreenLayout.h"
#include "core/ImGui/FullscreenTextures.h"
#include "core/ImGui/FullscreenTheme.h"
#include "core/ImGui/FullscreenWidgets.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace ImGuiFullscreen {
namespace {

struct Feedback {
    // Guards `progress` only.
    std::mutex progress_lock;
    std::vector<ProgressDialogData> progress;
    std::vector<Notification> notifications;
    // By default the stack starts at the left edge, 15% down the display, and grows downwards.
    float horizontal = 0.0f, vertical = 0.15f, direction = 1.0f;
    std::string toast_title, toast_message;
    Timer::Value toast_start = 0;
    float toast_duration = 0.0f;
};

// The static is built on first use, and the language makes that thread-safe, so a progress call
// from any thread may be the first to arrive.
Feedback& feedback() {
    static Feedback f;
    return f;
}

// Entries store this hash instead of the pointer, so the caller's name need not outlive the call.
u32 name_id(const char* name) { return ImHashStr(name, 0, 0); }

// A start later than `now` counts as age zero instead of giving a negative or wrapped difference.
float seconds_since(Timer::Value then, Timer::Value now) {
    return static_cast<float>(Timer::TicksToSeconds(now - std::min(now, then)));
}

// `wrap` has to be the width the text was measured with, or its lines break differently from the
// box sized around them.
void shadowed(ImDrawList* dl, ImFont* font, float size, const ImVec2& pos, u32 col, u32 shadow, const std::string& text,
              float wrap) {
    DrawShadowedText(dl, font, size, pos, col, text.c_str(), text.c_str() + text.size(), wrap, nullptr, shadow, false);
}

} // namespace

void OpenProgressDialog(const char* name, std::string message, s32 min, s32 max, s32 value) {
    Feedback& f = feedback();
    std::lock_guard lock(f.progress_lock);
    // Names are not checked for duplicates: a second open adds a second entry, and updates and
    // closes reach the older one first.
    f.progress.push_back({std::move(message), name_id(name), min, max, value});
}

void UpdateProgressDialog(const char* name, std::string message, s32 min, s32 max, s32 value) {
    Feedback& f = feedback();
    std::lock_guard lock(f.progress_lock);
    const u32 id = name_id(name);
    for (ProgressDialogData& d : f.progress) {
        if (d.id != id) continue;
        d.message = std::move(message);
        d.range_min = min;
        d.range_max = max;
        d.value = value;
        // The message has been moved from, so the search must end at the first match.
        return;
    }
    ReportAssertionFailure("core/ImGui/FullscreenNotifications.cpp", __LINE__, "UpdateProgressDialog",
                           "Updating unknown progress entry.");
}

void CloseProgressDialog(const char* name) {
    Feedback& f = feedback();
    std::lock_guard lock(f.progress_lock);
    const u32 id = name_id(name);
    const auto it = std::find_if(f.progress.begin(), f.progress.end(), [id](const ProgressDialogData& d) { return d.id == id; });
    if (it == f.progress.end()) {
        ReportAssertionFailure("core/ImGui/FullscreenNotifications.cpp", __LINE__, "CloseProgressDialog",
                               "Closing unknown progress entry.");
        return;
    }
    // Erasing keeps the order of the rest, so closing the front entry brings up the next oldest.
    f.progress.erase(it);
}

std::vector<ProgressDialogData> GetProgressDialogs() {
    Feedback& f = feedback();
    std::lock_guard lock(f.progress_lock);
    // The copy is made while the lock is held, so the caller can read it without locking.
    return f.progress;
}

float ProgressFraction(s32 min, s32 max, s32 value, double time) {
    // Equal bounds would divide by zero below, so they select the ramp: at time 3.0 the remainder
    // is 1.0 and the bar is half full.
    if (min == max) return static_cast<float>(std::fmod(time, 2.0) / 2.0);
    // With 10 to 60 and value 35 this is 25 / 50 = 0.5. A value outside the bounds gives a
    // fraction outside 0..1.
    return static_cast<float>(static_cast<double>(value - min) / static_cast<double>(max - min));
}

void DrawProgressDialogs() {
    Feedback& f = feedback();
    // Held for the whole draw because `d` refers into the vector, which another thread's open or
    // close could reallocate or shift. Those threads wait until the dialog is submitted.
    std::lock_guard lock(f.progress_lock);
    if (f.progress.empty()) return;
    // Only the oldest entry is shown; later ones wait behind it.
    const ProgressDialogData& d = f.progress.front();
    const UIColors& c = Colors();
    const std::string name = fmt::format("##progress_dialog_{}", d.id);
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    // A height of zero lets ImGui fit the window to its content.
    ImGui::SetNextWindowSize(ImVec2(LayoutScale(600.0f), 0.0f));
    // The pivot of 0.5 centres the window on this point. On a display 1080 high at scale 1 that is
    // y = 523, the middle of what remains above a 34-unit strip.
    ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, (display.y - LayoutScale(34.0f)) * 0.5f), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    ImGui::PushFont(LargeFont().font);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, LayoutScale(20.0f, 20.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, LayoutScale(8.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, LayoutScale(15.0f, 10.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
    ImGui::PushStyleColor(ImGuiCol_Text, c.primary_text);
    ImGui::PushStyleColor(ImGuiCol_TitleBg, c.primary_dark);
    ImGui::PushStyleColor(ImGuiCol_TitleBgActive, c.primary);
    ImGui::PushStyleColor(ImGuiCol_PopupBg, c.background);
    ImGui::PushStyleColor(ImGuiCol_PlotHistogram, c.secondary);
    // Requested on each frame that has an entry, so no separate "already open" flag is needed;
    // ImGui keeps a popup that is already open.
    ImGui::OpenPopup(name.c_str());
    if (ImGui::BeginPopupModal(name.c_str(), nullptr,
                               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse)) {
        BeginMenuButtonList(0, 0.0f, 15.0f, 10.0f, 26.0f);
        ImGui::TextUnformatted(d.message.c_str());
        ImGui::Dummy(ImVec2(0.0f, LayoutScale(20.0f)));
        ImGui::ProgressBar(ProgressFraction(d.range_min, d.range_max, d.value, ImGui::GetTime()),
                           ImVec2(-1.0f, LayoutScale(30.0f)));
        EndMenuButtonList();
        ImGui::EndPopup();
    }
    // The pops run whether or not the popup was drawn, and their counts must match the five
    // colours and four style variables pushed above.
    ImGui::PopStyleColor(5);
    ImGui::PopStyleVar(4);
    ImGui::PopFont();
}

// The sign of `direction` picks which way the stack grows, and its size scales the step between
// boxes. Boxes already on screen slide to their new places at the next draw.
void SetNotificationPosition(float horizontal, float vertical, float direction) {
    Feedback& f = feedback();
    f.horizontal = horizontal;
    f.vertical = vertical;
    f.direction = direction;
}

void AddNotification(std::string key, float duration, std::string title, std::string text, std::string image_path) {
    Feedback& f = feedback();
    const Timer::Value now = Timer::GetCurrentValue();
    // A non-empty key updates its existing box in place, keeping its stack position and slide
    // state. An empty key never matches, so it adds a new box.
    if (!key.empty()) {
        for (Notification& n : f.notifications) {
            if (n.key != key) continue;
            n.duration = duration;
            n.title = std::move(title);
            n.text = std::move(text);
            n.image_path = std::move(image_path);
            // A box past its fade-in stays fully visible and runs its new time from here.
            const double back = std::min(0.2, Timer::TicksToSeconds(now - std::min(now, n.start_time)));
            // A box 3 s old restarts at age 0.2 s, where the fade-in is over; one 0.1 s old keeps
            // that age and finishes fading in.
            n.start_time = now - std::min<Timer::Value>(now, Timer::SecondsToTicks(back));
            return;
        }
    }
    // The two -1 values mark a box not yet placed, which NotificationSlideY puts straight at its
    // target.
    f.notifications.push_back({std::move(key), std::move(title), std::move(text), std::move(image_path), now, now,
                               duration, -1.0f, -1.0f});
}

// This refers to the live list, so a later add, clear or draw can invalidate references to its
// elements.
const std::vector<Notification>& GetNotifications() { return feedback().notifications; }
void ClearNotifications() { feedback().notifications.clear(); }

u32 NotificationAlpha(float elapsed, float duration) {
    // Tested first, so fade-in wins where a short duration makes the two fades overlap. At 0.1 s
    // the result is 127.
    if (elapsed < 0.2f) return static_cast<u32>(elapsed / 0.2f * 255.0f);
    if (elapsed > duration - 0.8f) {
        const float r = (duration - elapsed) / 0.8f;
        // Both bounds matter: rounding can push the ratio just over 1, and an age past the
        // duration would make it negative before the unsigned conversion.
        return r > 1.0f ? 255u : static_cast<u32>(std::max(0.0f, r) * 255.0f);
    }
    return 255u;
}

float NotificationSlideY(Notification& n, float target, Timer::Value now) {
    // A new target restarts the slide clock. `last_y` is the slide's starting point and stays
    // fixed until the slide ends.
    if (target != n.target_y) {
        n.move_time = now;
        n.target_y = target;
        if (n.last_y < 0.0f) n.last_y = target;
        return n.last_y;
    }
    if (n.last_y != n.target_y) {
        const float t = seconds_since(n.move_time, now);
        if (t >= 0.5f) {
            n.last_y = n.target_y;
            n.move_time = now;
            return n.last_y;
        }
        // The remaining distance halves every 1/16 s: from 100 to 200, 0.125 s in, a quarter
        // remains and y is 175. At 0.5 s only 1/256 is left, so the snap above is barely visible.
        return n.last_y - (n.last_y - n.target_y) * (1.0f - std::exp2(-16.0f * t));
    }
    return n.last_y;
}

void DrawNotifications() {
    Feedback& f = feedback();
    if (f.notifications.empty()) return;
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const float m = LayoutScale(10.0f);
    // This is the left edge, right edge or centre line of the boxes, depending on `horizontal`;
    // `left` below is derived accordingly.
    const float base_x = f.horizontal <= 0.0f ? m : f.horizontal >= 1.0f ? display.x - m : display.x * f.horizontal;
    float y = f.vertical < 0.5f ? display.y * f.vertical + m : display.y * f.vertical - m;
    const Timer::Value now = Timer::GetCurrentValue();
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    const FontPair large = LargeFont(), medium = MediumFont();
    const float pad_x = LayoutScale(20.0f), pad_y = LayoutScale(10.0f), round = LayoutScale(4.0f);
    for (auto it = f.notifications.begin(); it != f.notifications.end();) {
        Notification& n = *it;
        const float elapsed = seconds_since(n.start_time, now);
        if (elapsed >= n.duration) {
            // Expired boxes leave before they take any space, so the ones after them get new
            // targets in this same frame.
            it = f.notifications.erase(it);
            continue;
        }
        const bool image = !n.image_path.empty();
        const float image_size = image ? LayoutScale(48.0f) : 0.0f, gap = image ? LayoutScale(10.0f) : 0.0f;
        // Text width left inside an 800-unit box: at scale 1 with an image, 800 - 40 - 48 - 10 =
        // 702.
        const float limit = LayoutScale(800.0f) - 2.0f * pad_x - image_size - gap;
        const ImVec2 ts = large.font->CalcTextSizeA(large.size, limit, limit, n.title.c_str(), n.title.c_str() + n.title.size());
        const ImVec2 xs = medium.font->CalcTextSizeA(medium.size, limit, limit, n.text.c_str(), n.text.c_str() + n.text.size());
        const u32 alpha = NotificationAlpha(elapsed, n.duration);
        const float w = std::max(LayoutScale(200.0f), std::ceil(std::max(ts.x, xs.x)) + image_size + gap + 2.0f * pad_x);
        const float h = std::max(image_size + 2.0f * pad_y, std::ceil(ts.y) + std::ceil(xs.y) + LayoutScale(4.0f) + 2.0f * pad_y);
        // When the stack grows upwards, `y` is the box's bottom edge, so the top lies one height
        // above it.
        const float target = f.direction < 0.0f ? y - h : y;
        // Call this once per box and frame, since it advances the slide state.
        const float top = NotificationSlideY(n, target, now);
        const float left = f.horizontal >= 1.0f ? base_x - w : f.horizontal > 0.0f ? base_x - w / 2.0f : base_x;
        const float four = LayoutScale(4.0f);
        // Drawn first so that the box covers it; its alpha follows the box's, 180 at full
        // strength.
        dl->AddRectFilled(ImVec2(left + four, top + four), ImVec2(left + w + four, top + h + four),
                          IM_COL32(20, 20, 20, alpha * 180 / 255), round);
        dl->AddRectFilled(ImVec2(left, top), ImVec2(left + w, top + h), IM_COL32(33, 33, 33, alpha), round);
        dl->AddRect(ImVec2(left, top), ImVec2(left + w, top + h), IM_COL32(72, 72, 72, alpha), round, 0, LayoutScale(1.0f));
        if (image) {
            // An image not yet cached is loaded right here, within the frame. If the result is
            // null the slot stays blank and the text keeps its offset.
            if (FullscreenTexture* tex = GetTexture(n.image_path)) {
                const ImVec2 p0(left + pad_x, top + (h - image_size) / 2.0f);
                dl->AddImage(tex->GetID(), p0, ImVec2(p0.x + image_size, p0.y + image_size), ImVec2(0, 0), ImVec2(1, 1),
                             IM_COL32(255, 255, 255, alpha));
            }
        }
        const float tx = left + pad_x + image_size + gap, ty = top + pad_y;
        const u32 shadow = IM_COL32(0, 0, 0, alpha * 64 / 255), white = IM_COL32(255, 255, 255, alpha);
        shadowed(dl, large.font, large.size, ImVec2(tx, ty), white, shadow, n.title, limit);
        shadowed(dl, medium.font, medium.size, ImVec2(tx, ty + ts.y + LayoutScale(4.0f)), white, shadow, n.text, limit);
        // The step uses the box's height, not its sliding position, so later boxes head for their
        // final places at once. A box 68 high at scale 1 moves `y` by 82.
        y = y + (h + LayoutScale(4.0f) + LayoutScale(10.0f)) * f.direction;
        ++it;
    }
}

// A new toast replaces the current one at once and restarts the fade; nothing is queued.
void ShowToast(std::string title, std::string message, float duration) {
    Feedback& f = feedback();
    f.toast_title = std::move(title);
    f.toast_message = std::move(message);
    f.toast_start = Timer::GetCurrentValue();
    f.toast_duration = duration;
}

ToastInfo GetToast() {
    const Feedback& f = feedback();
    return {f.toast_title, f.toast_message, f.toast_duration};
}

// With a duration of 3, age 0.1 gives 0.4 and age 2.5 gives 0.5. A toast of 0.5 s never gets past
// 0.4, reached at age 0.1.
float ToastFade(float elapsed, float duration) { return std::min({1.0f, duration - elapsed, 4.0f * elapsed}); }

void DrawToast() {
    Feedback& f = feedback();
    if (f.toast_title.empty() && f.toast_message.empty()) return;
    const float elapsed = seconds_since(f.toast_start, Timer::GetCurrentValue());
    // Leaving here keeps ToastFade from going negative, and clearing both texts is what marks the
    // toast as gone for GetToast and later frames.
    if (elapsed >= f.toast_duration) {
        f.toast_title.clear();
        f.toast_message.clear();
        f.toast_start = 0;
        f.toast_duration = 0.0f;
        return;
    }
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    // Footer text lifts the toast by another 34 units.
    const float b = GetFooterText().empty() ? LayoutScale(20.0f) : LayoutScale(54.0f);
    const float p = LayoutScale(20.0f), max_w = LayoutScale(600.0f);
    const bool has_title = !f.toast_title.empty(), has_message = !f.toast_message.empty();
    const float spacing = has_title && has_message ? LayoutScale(10.0f) : 0.0f;
    const FontPair large = LargeFont(), medium = MediumFont();
    const ImVec2 ts = has_title ? large.font->CalcTextSizeA(large.size, FLT_MAX, max_w, f.toast_title.c_str()) : ImVec2();
    const float title_part = has_title ? ts.x + spacing : 0.0f;
    // Title and message sit side by side, so the message wraps in what the title leaves: 600 - 210
    // = 390 for a title 200 wide plus spacing. The floor of 100 keeps it readable beside a very
    // wide title.
    const float message_limit = std::max(max_w - title_part, LayoutScale(100.0f));
    const ImVec2 ms = has_message ? medium.font->CalcTextSizeA(medium.size, message_limit, message_limit, f.toast_message.c_str())
                                  : ImVec2();
    const float fade = ToastFade(elapsed, f.toast_duration);
    // The taller text sets the height, and each is centred vertically within it when drawn.
    const ImVec2 content(title_part + ms.x, std::max(ts.y, ms.y));
    const ImVec2 box(content.x + 2.0f * p, content.y + 2.0f * p);
    const ImVec2 pos((display.x - box.x) / 2.0f, display.y - b - box.y);
    const UIColors& c = Colors();
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    dl->AddRectFilled(pos, ImVec2(pos.x + box.x, pos.y + box.y), PackColor(c.primary, fade), LayoutScale(20.0f));
    const u32 shadow = IM_COL32(0, 0, 0, static_cast<int>(64.0f * fade)), text = PackColor(c.primary_text, fade);
    if (has_title)
        shadowed(dl, large.font, large.size, ImVec2(pos.x + p, pos.y + p + (content.y - ts.y) / 2.0f), text, shadow,
                 f.toast_title, max_w);
    if (has_message)
        shadowed(dl, medium.font, medium.size, ImVec2(pos.x + p + title_part, pos.y + p + (content.y - ms.y) / 2.0f), text,
                 shadow, f.toast_message, message_limit);
}

} // namespace ImGuiFullscreen
