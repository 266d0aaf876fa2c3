/*
 * Draws the small status overlays on Dear ImGui's background draw list. ComputeOverlayLayout
 * gathers the scaled sizes and the font once, and the draw functions take that layout with no
 * measurements of their own kept between calls. The functions that take a y stack downwards: each
 * returns where the next may begin, or the same y if it drew nothing, so the caller must pass the
 * result on. The settings codes and the shader notice are placed from the bottom edge instead.
 * Only the shader notice keeps state from one frame to the next.
 */
#include "core/ImGui/StatusOverlays.h"

#include "GS/GSCapture/GSCapture.h"
#include "GS/GSState/GSConfig.h"
#include "GS/ImGuiManager/ImGuiManager.h"
#include "GS/Renderers/HW/GSRendererHW/GSRendererHW.h"
#include "GS/Renderers/HW/GSTextureCache/GSTextureReplacements.h"
#include "GS/Renderers/Vulkan/VKShaderCompileStats.h"
#include "common/Config.h"
#include "common/Host.h"
#include "common/Timer.h"
#include "core/ImGui/StatusOverlayTexts.h"
#include "core/Patch/Patch.h"
#include "core/Recording/InputRecording.h"
#include "core/Recording/InputRecordingStatus.h"
#include "core/VMManager/VMManager.h"
#include "core/VMManager/VMSpeed.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace ImGuiOverlays {
namespace {

constexpr u32 kShadow = kOverlayShadow;
constexpr u32 kWhite = kOverlayWhite;
constexpr u32 kRed = IM_COL32(255, 0, 0, 255);
constexpr u32 kGreen = IM_COL32(97, 240, 84, 255);
constexpr u32 kRecordingText = IM_COL32(117, 255, 241, 255);

// FLT_MAX and a wrap width of 0 measure the text unwrapped on its natural width, which the right
// alignment depends on.
ImVec2 measure(const OverlayLayout& l, const std::string& text) {
    return l.font->CalcTextSizeA(l.f, FLT_MAX, 0.0f, text.c_str(), text.c_str() + text.size());
}

// The shadow goes down first, shifted by the shadow offset on both axes, so that the text in its
// own colour lies on top of it.
void draw_text(ImDrawList* dl, const OverlayLayout& l, const std::string& text, ImVec2 pos, u32 color) {
    const char* b = text.c_str();
    dl->AddText(l.font, l.f, ImVec2(pos.x + l.d, pos.y + l.d), kShadow, b, b + text.size());
    dl->AddText(l.font, l.f, pos, color, b, b + text.size());
}

// Right-aligned one margin from the right edge; answers the y below it.
float right_line(const OverlayLayout& l, const std::string& text, u32 color, float y) {
    // An empty text leaves y as it is, without the spacing, so callers can pass optional lines
    // without leaving gaps in the stack.
    if (text.empty()) return y;
    const ImVec2 size = measure(l, text);
    draw_text(ImGui::GetBackgroundDrawList(), l, text, ImVec2(l.w - l.m - size.x, y), color);
    return y + size.y + l.p;
}

std::string tr(const char* text) { return std::string(Host::TranslateView("ImGuiOverlays", text)); }

// Remembers across frames whether the shader notice is showing and at which ImGui time, in
// seconds, it appeared. The fade-in is counted from that time.
struct NoticeState {
    bool visible = false;
    double since = 0.0;
};

// The function-local static outlives the frame. Nothing locks its fields, so it must stay with the
// one thread that draws.
NoticeState& notice() {
    static NoticeState n;
    return n;
}

} // namespace

OverlayLayout ComputeOverlayLayout() {
    OverlayLayout l;
    l.s = ImGuiManager::GetGlobalScale();
    // Rounding up keeps the distances in whole pixels and at least one pixel at small scales: at
    // scale 1.25 the spacing is ceil(6.25) = 7 and the shadow offset ceil(1.25) = 2.
    l.m = std::ceil(GSConfig.OsdMargin * l.s);
    l.p = std::ceil(5.0f * l.s);
    l.d = std::ceil(1.0f * l.s);
    l.w = ImGuiManager::GetWindowWidth();
    l.h = ImGuiManager::GetWindowHeight();
    l.f = ImGuiManager::GetOSDFontSize();
    // Falls back to the standard font while there is no OSD font. The result can still be null,
    // which is why each draw function tests l.font before it measures.
    l.font = ImGuiManager::GetOSDFont() ? ImGuiManager::GetOSDFont() : ImGuiManager::GetStandardFont();
    return l;
}

float DrawStatusIndicator(const OverlayLayout& l, float y) {
    if (!GSConfig.OsdShowIndicators || !l.font) return y;
    const std::string text = StatusIndicatorText(VMManager::GetState() == VMState::Paused, VMManager::GetTargetSpeed(),
                                                 EmuConfig.Framerate, VMManager::IsSpeedSyncedToHost());
    return right_line(l, text, kWhite, y);
}

float DrawVideoCaptureLine(const OverlayLayout& l, float y) {
    if (!GSConfig.OsdShowVideoCapture || !l.font || !GSCapture::IsCapturing()) return y;
    // The leading space is part of the measured text and makes the gap between the record symbol
    // and the time.
    const std::string text = " " + GSCapture::FormatElapsedTime();
    const std::string symbol = kIconRecord;
    // Symbol and time are measured apart because they have different colours. The time ends at the
    // right margin and the symbol ends where the time starts.
    const ImVec2 ts = measure(l, text), ss = measure(l, symbol);
    const float x = l.w - l.m - ts.x;
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    // Both shadows first, so neither part darkens the other.
    dl->AddText(l.font, l.f, ImVec2(x - ss.x + l.d, y + l.d), kShadow, symbol.c_str());
    dl->AddText(l.font, l.f, ImVec2(x + l.d, y + l.d), kShadow, text.c_str());
    dl->AddText(l.font, l.f, ImVec2(x - ss.x, y), kRed, symbol.c_str());
    dl->AddText(l.font, l.f, ImVec2(x, y), kWhite, text.c_str());
    return y + std::max(ss.y, ts.y) + l.p;
}

float DrawInputRecordingBlock(const OverlayLayout& l, float y) {
    if (!GSConfig.OsdShowInputRec || !l.font || !InputRecording::IsActive()) return y;
    const InputRecordingStatusOverlay& st = GetInputRecordingStatusOverlay();
    // The text is translated before it is formatted, so a translation can put the icon where it
    // likes; fmt::runtime is needed because the format string is not known at compile time.
    if (st.recording) y = right_line(l, fmt::format(fmt::runtime(tr("{} Recording Input")), kIconRecord), kRed, y);
    else y = right_line(l, fmt::format(fmt::runtime(tr("{} Replaying")), kIconPlay), kGreen, y);
    // Lines that are empty take no room, since right_line then returns y unchanged.
    for (const std::string* text : {&st.active_text, &st.frame_text, &st.undo_text}) y = right_line(l, *text, kRecordingText, y);
    return y;
}

float DrawTextureCounters(const OverlayLayout& l, float y) {
    const auto& g = GSConfig;
    if (!g.OsdShowTextureReplacements || !l.font || !(g.LoadTextureReplacements || g.DumpReplaceableTextures)) return y;
    // The counts stay 0 when there is no texture cache or when the matching option is off, so the
    // cache is asked only for what is enabled.
    int replaced = 0, dumped = 0;
    if (g_texture_cache) {
        GSTextureReplacements& r = g_texture_cache->Replacements();
        if (g.LoadTextureReplacements) replaced = r.GetLoadedTextureCount();
        if (g.DumpReplaceableTextures) dumped = r.GetDumpedTextureCount();
    }
    return right_line(l, TextureCounterText(g.LoadTextureReplacements, g.DumpReplaceableTextures, replaced, dumped),
                      kWhite, y);
}

void DrawSettingsCodes(const OverlayLayout& l) {
    if (!GSConfig.OsdShowSettings || !l.font) return;
    const PatchCounts patches{Patch::GetGameDbPatchCount(), Patch::GetGamePatchCount(), Patch::GetCheatPatchCount()};
    const std::string text = BuildSettingsCodes(EmuConfig, GSConfig, GSIsHardwareRenderer(), patches);
    if (text.empty()) return;
    const ImVec2 size = measure(l, text);
    // Anchored to the bottom margin by the font size, which allows for a single line of text.
    const ImVec2 pos(l.w - l.m - size.x, l.h - l.m - l.f);
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    draw_text(dl, l, text, pos, kWhite);
    // A second copy 0.6 pixels to the right thickens the strokes; it has no shadow of its own.
    if (GSConfig.OsdBoldText) dl->AddText(l.font, l.f, ImVec2(pos.x + 0.6f, pos.y), kWhite, text.c_str());
}

void DrawShaderCompileNotice(const OverlayLayout& l) {
    NoticeState& n = notice();
    const VKShaderCompileStats& stats = GetShaderCompileStats();
    const u32 count = stats.count.load(std::memory_order_relaxed);
    const u64 last = stats.last_end_ticks.load(std::memory_order_relaxed);
    const u64 now_ticks = Timer::GetCurrentValue();
    // With no compile recorded, or an end time later than the clock value read here, the age
    // becomes 1e9 seconds, which hides the notice below. Without the comparison the unsigned
    // subtraction would wrap round.
    const double since_last = last != 0 && now_ticks >= last ? Timer::TicksToSeconds(now_ticks - last) : 1e9;
    if (!GSConfig.OsdShowGPU || !l.font || count == 0 || last == 0 || since_last >= kShaderNoticeSeconds) {
        // Clearing the flag makes the next appearance start a new fade-in; further compiles while
        // the notice is up leave the start time alone.
        n.visible = false;
        return;
    }
    const double now = ImGui::GetTime();
    if (!n.visible) {
        n.visible = true;
        n.since = now;
    }
    const float a = ShaderCompileAlpha(static_cast<float>(now - n.since), static_cast<float>(since_last));
    const std::string text =
        ShaderCompileText(count, static_cast<double>(stats.total_ns.load(std::memory_order_relaxed)) / 1e6);
    const float r = std::ceil(10.0f * l.s);
    // The spinner's centre sits one radius inside the margins and moves up by one font height when
    // the settings codes are enabled, so the two do not overlap.
    const ImVec2 c(l.w - l.m - r, l.h - l.m - r - (GSConfig.OsdShowSettings ? l.f : 0.0f));
    const ImVec2 size = measure(l, text);
    const ImVec2 pos(c.x - r - std::ceil(6.0f * l.s) - size.x, c.y - l.f / 2.0f);
    const float one = std::ceil(l.s);
    const int alpha = static_cast<int>(std::lround(255.0f * a));
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    dl->AddText(l.font, l.f, ImVec2(pos.x + one, pos.y + one), IM_COL32(0, 0, 0, std::lround(100.0f * a)), text.c_str());
    dl->AddText(l.font, l.f, pos, IM_COL32(255, 255, 255, alpha), text.c_str());
    if (GSConfig.OsdBoldText) dl->AddText(l.font, l.f, ImVec2(pos.x + 0.6f, pos.y), IM_COL32(255, 255, 255, alpha), text.c_str());
    const float thickness = std::ceil(2.5f * l.s);
    dl->AddCircle(c, r, IM_COL32(255, 255, 255, std::lround(45.0f * a)), 32, std::max(1.0f, 0.65f * thickness));
    // The angle grows by 10 radians per second, about 1.6 turns. The bright arc spans 3.5185838
    // radians, or 0.56 of a turn, over the faint full ring.
    const float start = static_cast<float>(10.0 * now);
    dl->PathArcTo(c, r, start, start + 3.5185838f, 24);
    dl->PathStroke(IM_COL32(255, 255, 255, alpha), 0, thickness);
}

} // namespace ImGuiOverlays
