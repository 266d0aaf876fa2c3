/*
 * Draws the emulator's on-screen display once per frame. RenderOverlays passes a running y from
 * the status lines down into the performance block, so the order of those calls is the stacking
 * order on screen. The performance block splits building from drawing: its texts are rebuilt at
 * most every 0.1 seconds into one static cache, and every drawn frame paints from that cache. Only
 * the frame-time graph reads its history anew on each frame, while the cache carries its eased
 * scales from one frame to the next. The cache has no lock, so all of this must stay on one
 * thread.
 */
#include "core/ImGui/ImGuiOverlays.h"

#include "GS/GS/GS.h"
#include "GS/GS/GSStatsText.h"
#include "GS/GSCapture/GSCapture.h"
#include "GS/GSState/GSConfig.h"
#include "GS/ImGuiManager/ImGuiManager.h"
#include "GS/Renderers/Common/GSDevice.h"
#include "common/Config.h"
#include "common/ProcessorSummary.h"
#include "common/Timer.h"
#include "core/ImGui/InputOverlay.h"
#include "core/ImGui/OverlayTexts.h"
#include "core/ImGui/StatusOverlays.h"
#include "core/ImGui/SaveStateSelector.h"
#include "core/MTGS/MTGS.h"
#include "core/PerformanceMetrics/PerformanceMetrics.h"
#include "core/VMManager/VMManager.h"
#include "core/VMManager/VMSpeed.h"
#include "core/ee/counters/Counters.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>

#ifndef QOR_VERSION
// Applies only when the build passes no version of its own; the text ends up in the main line.
#define QOR_VERSION "0.1.0"
#endif

namespace ImGuiOverlays {
namespace {

constexpr u32 kShadow = kOverlayShadow;
constexpr u32 kWhite = kOverlayWhite;
constexpr u32 kFrameTimeColor = IM_COL32(100, 200, 255, 230);
constexpr u32 kFPSColor = IM_COL32(100, 255, 100, 230);

// What must outlive a frame: the finished texts, the times they were built and the current graph
// scales. An empty string means the line is not drawn and takes no room.
struct Cached {
    std::string main;
    u32 main_color = kWhite;
    std::string stats, memory, queued, resolution, cpu, gpu, ee, gs, vu, capture, gpu_usage, heaps, shader_stats;
    std::vector<std::string> sw;
    Timer::Value last_update = 0, last_cpu_update = 0;
    // False until the processor line has been built once, so the first build does not wait for the
    // five-second interval.
    bool cpu_ever = false;
    // The scales as eased so far, in milliseconds and in frames per second. The starting values
    // are the same ranges the target functions answer when they find no samples.
    GraphRange frame_range{0.0f, 20.0f}, fps_range{0.0f, 100.0f};
};

// Built on first use and kept until the program ends, so texts and scales survive while the
// overlay is hidden or the VM is paused.
Cached& cached() {
    static Cached c;
    return c;
}

// Adds to the shared layout what only the performance block needs: the height of one text line and
// the screen position, where 0 means off.
struct Layout : OverlayLayout {
    float line = 0.0f;
    u8 pos = 0;
};

// Draws one line with its shadow and returns the y for the next one. An empty text or a missing
// font returns y unchanged, so callers can pass optional lines without checking and no gap
// appears.
float draw_line(ImDrawList* dl, const Layout& l, const std::string& text, u32 color, float y) {
    if (text.empty() || !l.font) return y;
    const ImVec2 size = l.font->CalcTextSizeA(l.f, FLT_MAX, 0.0f, text.c_str(), text.c_str() + text.size());
    // The width is measured for each line, because centred and right-aligned positions depend on
    // it.
    const float x = OverlayLineX(l.pos, l.w, size.x, l.m);
    dl->AddText(l.font, l.f, ImVec2(x + l.d, y + l.d), kShadow, text.c_str(), text.c_str() + text.size());
    dl->AddText(l.font, l.f, ImVec2(x, y), color, text.c_str(), text.c_str() + text.size());
    // There is no separate bold font here: the emphasised part is painted again in place and once
    // more 0.6 pixels to the right, which thickens the strokes. Its x comes from measuring the
    // text before it.
    for (const auto& [start, len] : BoldParts(text)) {
        if (!GSConfig.OsdBoldText) break;
        const float at = x + l.font->CalcTextSizeA(l.f, FLT_MAX, 0.0f, text.c_str(), text.c_str() + start).x;
        const char* b = text.c_str() + start;
        dl->AddText(l.font, l.f, ImVec2(at, y), color, b, b + len);
        dl->AddText(l.font, l.f, ImVec2(at + 0.6f, y), color, b, b + len);
    }
    return y + size.y + l.p;
}

// Refreshes only the texts whose option is on; the others keep their last content. That is
// harmless as long as the drawing code tests the same options, so a new line needs its test in
// both places.
void rebuild_texts() {
    Cached& c = cached();
    const auto& g = GSConfig;
    const float speed = PerformanceMetrics::GetSpeed();
    c.main = BuildMainLine({static_cast<bool>(g.OsdShowFPS), static_cast<bool>(g.OsdShowVPS),
                            static_cast<bool>(g.OsdShowSpeed), static_cast<bool>(g.OsdShowVersion)},
                           static_cast<u32>(PerformanceMetrics::GetInternalFPSMethod()), PerformanceMetrics::GetInternalFPS(),
                           PerformanceMetrics::GetVPS(), speed, VMManager::GetTargetSpeed(), QOR_VERSION);
    c.main_color = SpeedColor(speed);
    if (g.OsdShowGSStats) {
        c.stats = GSGetStatsText();
        c.memory = GSGetMemoryUsageText();
        c.queued = fmt::format("{} QF | Min: {:.2f}ms | Avg: {:.2f}ms | Max: {:.2f}ms", MTGS::GetQueuedVsyncCount() - 1,
                               PerformanceMetrics::GetMinimumFrameTime(), PerformanceMetrics::GetAverageFrameTime(),
                               PerformanceMetrics::GetMaximumFrameTime());
    }
    if (g.OsdShowResolution) {
        int w = 0, h = 0;
        GSGetInternalResolution(&w, &h);
        c.resolution = fmt::format("{}x{} {} {}", w, h, GetVideoModeName(), GetInterlaceModeName());
    }
    if (g.OsdShowHardwareInfo) {
        const Timer::Value now = Timer::GetCurrentValue();
        // The processor line has its own slower clock of five seconds inside the 0.1-second
        // rebuild. The elapsed time is checked only when a rebuild runs with this option on.
        if (!c.cpu_ever || Timer::TicksToSeconds(now - c.last_cpu_update) >= 5.0) {
            c.cpu_ever = true;
            c.last_cpu_update = now;
            const ProcessorSummary& cpu = GetProcessorSummary();
            c.cpu = fmt::format("CPU: {}{}", cpu.Name.empty() ? "Unknown" : cpu.Name,
                                CPUSuffix(cpu.PerformanceCores, cpu.EfficiencyCores, cpu.Processors));
        }
        // The device can be absent, in which case the API name reads None.
        const char* api = g_gs_device ? GSDevice::GetRenderAPIName(g_gs_device->GetRenderAPI()) : "None";
        c.gpu = fmt::format("GPU: {}{}", api, GPUSuffix(g.Renderer == static_cast<s8>(GSRendererType::SW), g.HWROV, g.UseDebugDevice));
    }
    if (g.OsdShowCPU) {
        c.ee = EELabel(EmuConfig.Speedhacks.EECycleRate, EmuConfig.Speedhacks.EECycleSkip) +
               FormatUsage(PerformanceMetrics::GetCPUThreadUsage(), PerformanceMetrics::GetCPUThreadAverageTime());
        c.gs = "GS: " + FormatUsage(PerformanceMetrics::GetGSThreadUsage(), PerformanceMetrics::GetGSThreadAverageTime());
        c.vu = "VU: " + FormatUsage(PerformanceMetrics::GetVUThreadUsage(), PerformanceMetrics::GetVUThreadAverageTime());
        const u32 n = PerformanceMetrics::GetGSSWThreadCount();
        // The list grows but never shrinks, so after the thread count drops the tail holds old
        // texts. The drawing loop therefore limits itself to the current count.
        if (c.sw.size() < n) c.sw.resize(n);
        for (u32 i = 0; i < n; ++i)
            c.sw[i] = fmt::format("SW-{}: ", i) +
                      FormatUsage(PerformanceMetrics::GetGSSWThreadUsage(i), PerformanceMetrics::GetGSSWThreadAverageTime(i));
        c.capture = "CAP: " + FormatUsage(PerformanceMetrics::GetCaptureThreadUsage(),
                                          PerformanceMetrics::GetCaptureThreadAverageTime());
    }
    if (g.OsdShowGPU) c.gpu_usage = "GPU: " + FormatUsage(PerformanceMetrics::GetGPUUsage(), PerformanceMetrics::GetGPUAverageTime());
    // Only a device with descriptor heaps (Direct3D 12) has this line.
    c.heaps.clear();
    // The text was cleared just before, so another API, a missing device or an absent usage answer
    // leaves it empty and the line vanishes instead of showing old numbers.
    if (g.OsdShowGPUDebug && g_gs_device && g_gs_device->GetRenderAPI() == RenderAPI::D3D12)
        if (const auto usage = g_gs_device->GetDescriptorHeapUsage()) c.heaps = DescriptorHeapLine(usage->used, usage->capacity);
    if (g.OsdShowGPUStats)
        c.shader_stats = fmt::format("VSI: {} | PSI: {}", FormatCount(PerformanceMetrics::GetAverageVSI()),
                                     FormatCount(PerformanceMetrics::GetAveragePSI()));
}

// Plots frame times and the frame rates derived from them over each other in one window, each with
// its own scale: milliseconds labelled on the left, frames per second on the right. Needs a font,
// which the caller has checked.
void draw_frame_times(const Layout& l, float y) {
    Cached& c = cached();
    const float* history = PerformanceMetrics::GetFrameTimeHistory();
    const u32 pos = PerformanceMetrics::GetFrameTimeHistoryPos();
    // The curves use the history with its gaps filled, while the millisecond scale below is taken
    // from the raw history, where empty slots are skipped.
    const auto filled = FillFrameTimeGaps(history, pos);
    const auto fps = FPSSeries(filled);
    // Runs once per drawn frame, so the scale glides instead of jumping: a high of 20 with a
    // target of 40 becomes 25, then 28.75, and so on.
    c.frame_range = SmoothRange(c.frame_range, FrameTimeTargetRange(history, pos));
    c.fps_range = SmoothRange(c.fps_range, FPSTargetRange(fps, pos));
    // Keeps at least 1 ms and 10 fps between bottom and top for this drawing, so a plot never gets
    // a flat scale. The eased values in the cache stay as they are.
    const GraphRange ft{c.frame_range.low, std::max(c.frame_range.low + 1.0f, c.frame_range.high)};
    const GraphRange fr{c.fps_range.low, std::max(c.fps_range.low + 10.0f, c.fps_range.high)};
    const std::string top_ft = fmt::format("{:.1f}", ft.high), top_fps = fmt::format("{:.0f}", fr.high);
    // The widths of the two top labels reserve the margins left and right of the plot.
    const float a = l.font->CalcTextSizeA(l.f, FLT_MAX, 0.0f, top_ft.c_str()).x;
    const float b = l.font->CalcTextSizeA(l.f, FLT_MAX, 0.0f, top_fps.c_str()).x;
    // The plot takes 200 by 60 scaled units; the rest is for the side labels and the two legend
    // rows. With scale 1, font size 16 and labels 24 and 18 wide, the window is 258 by 106.
    const ImVec2 size(200.0f * l.s + a + b + 16.0f * l.s, 60.0f * l.s + 2.0f * l.f + 14.0f * l.s);
    ImGui::SetNextWindowPos(ImVec2(OverlayLineX(l.pos, l.w, size.x, l.m), y));
    ImGui::SetNextWindowSize(size);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0.0f, 0.0f, 0.0f, 0.45f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 4.0f * l.s);
    // With no padding the cursor starts in the window's corner, which the plot rectangle and the
    // window size both count on.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushFont(l.font);
    if (ImGui::Begin("##frame_times", nullptr,
                     ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar |
                         ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoNav)) {
        ImDrawList* dl = ImGui::GetWindowDrawList();
        const ImVec2 cur = ImGui::GetCursorScreenPos();
        const ImVec2 p0(cur.x + a + 8.0f * l.s, cur.y + 4.0f * l.s), p1(p0.x + 200.0f * l.s, p0.y + 60.0f * l.s);
        dl->AddRectFilled(p0, p1, IM_COL32(0, 0, 0, 60));
        // As many scale steps as fit with 1.1 font heights each, at most 8. With scale 1 and font
        // size 16 that is 60 / 17.6, so 3 steps and 4 labelled lines. Below two steps only the
        // bottom and top remain, which also keeps the division by n valid.
        int n = static_cast<int>(60.0f * l.s / (1.1f * l.f));
        n = std::min(n, 8);
        if (n < 2) n = 1;
        for (int k = 0; k <= n; ++k) {
            const float frac = static_cast<float>(k) / static_cast<float>(n);
            // Screen y grows downwards, so step 0 is the bottom edge and step n the top.
            const float ly = p1.y - (p1.y - p0.y) * frac;
            dl->AddLine(ImVec2(p0.x, ly), ImVec2(p1.x, ly), IM_COL32(255, 255, 255, 40), 1.0f);
            const std::string lt = fmt::format("{:.1f}", ft.low + (ft.high - ft.low) * frac);
            const std::string rt = fmt::format("{:.0f}", fr.low + (fr.high - fr.low) * frac);
            const float lw = l.font->CalcTextSizeA(l.f, FLT_MAX, 0.0f, lt.c_str()).x;
            // The left label ends just before the plot and the right one starts just after it;
            // both are centred on their grid line.
            const ImVec2 lp(p0.x - 2.0f * l.s - lw, ly - l.f / 2.0f), rp(p1.x + 2.0f * l.s, ly - l.f / 2.0f);
            dl->AddText(l.font, l.f, ImVec2(lp.x + l.d, lp.y + l.d), kShadow, lt.c_str());
            dl->AddText(l.font, l.f, lp, kFrameTimeColor, lt.c_str());
            dl->AddText(l.font, l.f, ImVec2(rp.x + l.d, rp.y + l.d), kShadow, rt.c_str());
            dl->AddText(l.font, l.f, rp, kFPSColor, rt.c_str());
        }
        ImGui::SetCursorScreenPos(p0);
        // Both plots share one rectangle, so their frames must be transparent or the second would
        // cover the first and the grid.
        ImGui::PushStyleColor(ImGuiCol_FrameBg, ImVec4(0, 0, 0, 0));
        ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(0, 0, 0, 0));
        ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
        ImGui::PushStyleColor(ImGuiCol_PlotLines, ImGui::ColorConvertU32ToFloat4(kFrameTimeColor));
        // The offset pos makes the plot start at the oldest sample of the ring, so the newest is
        // at the right edge.
        ImGui::PlotLines("##frame_time_plot", filled.data(), static_cast<int>(filled.size()), static_cast<int>(pos),
                         nullptr, ft.low, ft.high, ImVec2(p1.x - p0.x, p1.y - p0.y));
        ImGui::PopStyleColor();
        // The first plot moved the cursor on, so it is set back for the second to land on the same
        // spot.
        ImGui::SetCursorScreenPos(p0);
        ImGui::PushStyleColor(ImGuiCol_PlotLines, ImGui::ColorConvertU32ToFloat4(kFPSColor));
        ImGui::PlotLines("##vps_plot", fps.data(), static_cast<int>(fps.size()), static_cast<int>(pos), nullptr, fr.low,
                         fr.high, ImVec2(p1.x - p0.x, p1.y - p0.y));
        // Takes off the second line colour together with the border and frame background pushed
        // before the first plot. The first line colour is already gone.
        ImGui::PopStyleColor(3);
        ImGui::PopStyleVar();
        const std::string t1 = fmt::format("Frame: {:.2f} ms", PerformanceMetrics::GetAverageFrameTime());
        const std::string t2 = fmt::format("V-Blank: {:.2f}", PerformanceMetrics::GetVPS());
        const float sq = 0.65f * l.f, gap = 4.0f * l.s;
        const float tw = std::max(l.font->CalcTextSizeA(l.f, FLT_MAX, 0.0f, t1.c_str()).x,
                                  l.font->CalcTextSizeA(l.f, FLT_MAX, 0.0f, t2.c_str()).x);
        const ImVec2 wpos = ImGui::GetWindowPos();
        // Centres colour square, gap and the wider of the two texts as one group, so both legend
        // rows start at the same x.
        const float bx = wpos.x + (size.x - (sq + gap + tw)) / 2.0f;
        const float rows[2] = {p1.y + 2.0f * l.s, p1.y + 2.0f * l.s + l.f + 2.0f * l.s};
        const std::string* texts[2] = {&t1, &t2};
        const u32 colors[2] = {kFrameTimeColor, kFPSColor};
        for (int r = 0; r < 2; ++r) {
            const float sy = rows[r] + (l.f - sq) / 2.0f;
            dl->AddRectFilled(ImVec2(bx, sy), ImVec2(bx + sq, sy + sq), colors[r]);
            const ImVec2 tp(bx + sq + gap, rows[r]);
            dl->AddText(l.font, l.f, ImVec2(tp.x + l.d, tp.y + l.d), kShadow, texts[r]->c_str());
            dl->AddText(l.font, l.f, tp, kWhite, texts[r]->c_str());
        }
    }
    // Dear ImGui wants End after every Begin, even when Begin returned false, so this and the pops
    // below stay outside the block. Their counts must match the pushes made before Begin.
    ImGui::End();
    ImGui::PopFont();
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor();
}

} // namespace

float DrawPerformanceOverlay(float y) {
    const auto& g = GSConfig;
    if (g.OsdPerformancePos == 0) return y;
    Layout l;
    // Copies only the shared part of the layout; the line height and position are filled in
    // separately.
    static_cast<OverlayLayout&>(l) = ComputeOverlayLayout();
    l.pos = g.OsdPerformancePos;
    if (!l.font) return y;
    l.line = l.font->CalcTextSizeA(l.f, FLT_MAX, 0.0f, "A").y;
    // Top positions continue below the status lines, while middle and bottom ones replace y with a
    // start of their own.
    y = PerformanceStartY(l.pos, l.h, l.m, l.line, l.p, y);
    // While paused nothing is drawn or rebuilt, but the start position is still returned.
    if (VMManager::GetState() == VMState::Paused) return y;
    Cached& c = cached();
    const Timer::Value now = Timer::GetCurrentValue();
    // Limits the formatting to about ten times a second, which also keeps the numbers readable.
    // Zero marks a cache that was never filled.
    if (c.last_update == 0 || Timer::TicksToSeconds(now - c.last_update) >= 0.1) {
        c.last_update = now;
        rebuild_texts();
    }
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    if (g.OsdShowFPS || g.OsdShowVPS || g.OsdShowSpeed || g.OsdShowVersion) y = draw_line(dl, l, c.main, c.main_color, y);
    if (g.OsdShowGSStats) {
        y = draw_line(dl, l, c.stats, kWhite, y);
        y = draw_line(dl, l, c.memory, kWhite, y);
        y = draw_line(dl, l, c.queued, kWhite, y);
    }
    if (g.OsdShowResolution) y = draw_line(dl, l, c.resolution, kWhite, y);
    if (g.OsdShowHardwareInfo) {
        y = draw_line(dl, l, c.cpu, kWhite, y);
        y = draw_line(dl, l, c.gpu, kWhite, y);
    }
    if (g.OsdShowCPU) {
        y = draw_line(dl, l, c.ee, kWhite, y);
        y = draw_line(dl, l, c.gs, kWhite, y);
        // The VU line needs both the VU1 recompiler and the VU thread option, though its text is
        // built either way.
        if (EmuConfig.Cpu.Recompiler.EnableVU1 && EmuConfig.Speedhacks.vuThread) y = draw_line(dl, l, c.vu, kWhite, y);
        // The thread count can change between two rebuilds, so the loop stops at whichever is
        // smaller, the current count or the number of lines built.
        const size_t n = std::min<size_t>(PerformanceMetrics::GetGSSWThreadCount(), c.sw.size());
        for (size_t i = 0; i < n; ++i) y = draw_line(dl, l, c.sw[i], kWhite, y);
        if (GSCapture::IsCapturing()) y = draw_line(dl, l, c.capture, kWhite, y);
    }
    if (g.OsdShowGPU) y = draw_line(dl, l, c.gpu_usage, kWhite, y);
    if (g.OsdShowGPUDebug) y = draw_line(dl, l, c.heaps, kWhite, y);
    if (g.OsdShowGPUStats) y = draw_line(dl, l, c.shader_stats, kWhite, y);
    if (g.OsdShowFrameTimes) draw_frame_times(l, y);
    return y;
}

// Does nothing without a valid VM. The calls after the performance block take no y and place
// themselves, so they can be reordered without moving the lines above.
void RenderOverlays() {
    if (!VMManager::IsVMValid()) return;
    const OverlayLayout l = ComputeOverlayLayout();
    float y = l.m;
    y = DrawStatusIndicator(l, y);
    y = DrawVideoCaptureLine(l, y);
    y = DrawInputRecordingBlock(l, y);
    y = DrawTextureCounters(l, y);
    DrawPerformanceOverlay(y);
    DrawSettingsCodes(l);
    DrawShaderCompileNotice(l);
    if (GSConfig.OsdShowInputs) DrawInputOverlay(l.m, l.p, l.d, l.f);
    if (SaveStateSelectorUI::IsOpen()) SaveStateSelectorUI::Draw();
}

} // namespace ImGuiOverlays
