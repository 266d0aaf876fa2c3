/*
 * Computes the wording, colours, positions and graph scales of the overlays from plain values,
 * without drawing or keeping state. The text functions produce segments joined by " | ", and
 * BoldParts relies on that separator to find what to emphasise, so the two must change together.
 * The graph functions read a ring buffer whose oldest sample is at pos and newest just before it.
 * Gaps are filled first, frame rates are derived from the result, and the ranges look only at a
 * window of sixty samples.
 */
#include "core/ImGui/OverlayTexts.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace ImGuiOverlays {
namespace {

// Sixty consecutive slots starting 90 after pos, wrapped at the end of the ring. They end just
// before pos, at the newest sample, when the ring has 150 slots; another length needs another
// offset.
std::array<size_t, 60> newest(u32 pos) {
    std::array<size_t, 60> idx{};
    for (size_t j = 0; j < 60; ++j) idx[j] = (pos + 90 + j) % kFrameTimeHistory;
    return idx;
}

bool is_digits(std::string_view s) {
    // An empty text is not a number. The cast matters because isdigit is undefined for negative
    // char values.
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// The emphasised part of one segment, relative to its start.
std::pair<size_t, size_t> bold_part(std::string_view seg) {
    if (seg.empty()) return {0, 0};
    // A label with a colon is emphasised up to and including the colon: "VPS: 59.94" gives start
    // 0, length 4.
    if (const size_t colon = seg.find(':'); colon != std::string_view::npos) return {0, colon + 1};
    const char c = seg.front();
    // Without a colon, a segment that does not begin like a number is emphasised as a whole.
    if (!std::isdigit(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {0, seg.size()};
    // A resolution: digits x digits, a space, then the mode names (a trailing group in brackets left out).
    const size_t x = seg.find_first_of("xX"), space = seg.find(' ');
    // For "640x448 PAL (Frame)" the x is at 3 and the space at 7, both sides are digits, and the
    // bracket group is cut, so the result is start 8, length 3.
    if (x != std::string_view::npos && space != std::string_view::npos && x < space && is_digits(seg.substr(0, x)) &&
        is_digits(seg.substr(x + 1, space - x - 1)) && space + 1 < seg.size()) {
        std::string_view rest = seg.substr(space + 1);
        if (rest.back() == ')') {
            const size_t open = rest.rfind(" (");
            if (open != std::string_view::npos) rest = rest.substr(0, open);
        }
        return {space + 1, rest.size()};
    }
    // A number followed by a unit emphasises the unit: "2 QF" gives start 2, length 2. A last word
    // with anything but letters leaves the segment plain.
    const size_t last = seg.rfind(' ');
    if (last != std::string_view::npos) {
        const std::string_view word = seg.substr(last + 1);
        if (!word.empty() && std::all_of(word.begin(), word.end(), [](char ch) { return std::isalpha(static_cast<unsigned char>(ch)); }))
            return {last + 1, word.size()};
    }
    return {0, 0};
}

} // namespace

// The precision counts significant digits, not decimals: 1234567 becomes 1.2346M.
std::string FormatCount(double v) {
    if (v >= 1e9) return fmt::format("{:.5}B", v / 1e9);
    if (v >= 1e6) return fmt::format("{:.5}M", v / 1e6);
    if (v >= 1e3) return fmt::format("{:.5}K", v / 1e3);
    return fmt::format("{:.5}", v);
}

std::string BuildMainLine(const MainLineItems& items, u32 fps_method, float fps, float vps, float speed, float target,
                          std::string_view version) {
    std::string text;
    // Empty for the first item shown, so the line never starts with a separator whichever items
    // are on.
    const auto sep = [&text] { return text.empty() ? "" : " | "; };
    if (items.fps) {
        if (fps_method == 2) text += fmt::format("FPS: {:.2f} [B]", fps);
        else if (fps_method == 1) text += fmt::format("FPS: {:.2f} [P]", fps);
        else text += "FPS: N/A";
    }
    if (items.vps) text += fmt::format("{}VPS: {:.2f}", sep(), vps);
    if (items.speed) {
        // The speed is already in percent, while the target is a factor: 99.6 and 1.5 give "Speed:
        // 100% (T: 150%)". A target of 0 stands for no limit.
        text += fmt::format("{}Speed: {}%", sep(), static_cast<long>(std::lround(speed)));
        text += target != 0.0f ? fmt::format(" (T: {:.0f}%)", target * 100.0f) : std::string(" (T: Max)");
    }
    if (items.version) text += fmt::format("{}ZAMRIX {}", sep(), version);
    return text;
}

// Colours are packed as alpha, blue, green, red from the high byte down: reddish below 95,
// greenish above 105, and white for both limits and all between.
u32 SpeedColor(float speed) {
    if (speed < 95.0f) return 0xFF6464FFu;
    if (speed > 105.0f) return 0xFF64FF64u;
    return 0xFFFFFFFFu;
}

std::string FormatUsage(double usage, double time_ms) {
    // From 99.95 one decimal would round to 100.0, so the short form takes over; it also holds
    // higher readings at 100%.
    if (usage >= 99.95) return fmt::format("100% ({:.2f}ms)", time_ms);
    return fmt::format("{:.1f}% ({:.2f}ms)", usage, time_ms);
}

std::string EELabel(s32 cycle_rate, u32 cycle_skip) {
    if (cycle_rate != 0 || cycle_skip != 0) return fmt::format("EE[{}/{}]: ", cycle_rate, cycle_skip);
    return "EE: ";
}

std::string CPUSuffix(u32 p, u32 e, u32 t) {
    // The thread count is shown only when it differs from the sum of cores: 8, 16 and 32 give
    // (8P/16E/32T), but 8, 16 and 24 give (8P/16E).
    if (e != 0 && p + e != t) return fmt::format(" ({}P/{}E/{}T)", p, e, t);
    if (e != 0) return fmt::format(" ({}P/{}E)", p, e);
    return fmt::format(" ({}C/{}T)", p, t);
}

std::string GPUSuffix(bool software, bool rov, bool debug) {
    if (software) return {};
    if (rov) return debug ? " (Debug & ROV)" : " (ROV)";
    return debug ? " (Debug)" : "";
}

std::string DescriptorHeapLine(const std::array<u32, 3>& used, const std::array<u32, 3>& capacity) {
    return fmt::format("D3D12 Descriptor Heaps | SRV/UAV: {}/{} | RTV: {}/{} | DSV {}/{}", used[0], capacity[0], used[1],
                       capacity[1], used[2], capacity[2]);
}

float PerformanceStartY(u8 pos, float h, float m, float line, float p, float running_y) {
    if (pos >= 7 && pos <= 9) return h - m - (15.0f * line + 14.0f * p);
    if (pos >= 4 && pos <= 6) return (h - 8.0f * line) / 2.0f;
    return running_y;
}

float OverlayLineX(u8 pos, float w, float width, float m) {
    // Positions number a 3 by 3 grid row by row, so the column repeats every three; any other
    // value falls to the right edge.
    if (pos == 1 || pos == 4 || pos == 7) return m;
    if (pos == 2 || pos == 5 || pos == 8) return (w - width) / 2.0f;
    return w - width - m;
}

std::vector<std::pair<size_t, size_t>> BoldParts(std::string_view line) {
    std::vector<std::pair<size_t, size_t>> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = line.find(" | ", start);
        const std::string_view seg = line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        const auto [off, len] = bold_part(seg);
        // Offsets are made relative to the whole line. "FPS: 60.00 [P] | VPS: 59.94" yields (0, 4)
        // and (17, 4).
        if (len) parts.emplace_back(start + off, len);
        if (end == std::string_view::npos) break;
        start = end + 3;
    }
    return parts;
}

GraphRange FrameTimeTargetRange(const float* history, u32 pos) {
    GraphRange r{1e30f, -1e30f};
    bool any = false;
    for (size_t i : newest(pos)) {
        // Slots without a measurement hold zero or less and would pull the low end down.
        if (history[i] <= 0.0f) continue;
        any = true;
        r.low = std::min(r.low, history[i]);
        r.high = std::max(r.high, history[i]);
    }
    if (!any) r = {0.0f, 20.0f};
    // Widens a nearly steady run so that small jitter does not fill the graph: samples all at 16.7
    // give 14 to 19.
    if (r.high - r.low < 4.0f) {
        r.low = std::max(0.0f, std::floor(r.low) - 2.0f);
        r.high = std::floor(r.high) + 3.0f;
    }
    r.high = std::max(r.low + 1.0f, r.high);
    return r;
}

std::array<float, kFrameTimeHistory> FillFrameTimeGaps(const float* history, u32 pos) {
    std::array<float, kFrameTimeHistory> out{};
    std::copy(history, history + kFrameTimeHistory, out.begin());
    // Looks back from the newest sample for a value to put into gaps at the oldest end, which have
    // nothing before them.
    float last = 0.0f;
    for (size_t k = 0; k < kFrameTimeHistory; ++k) {
        const float v = history[(pos + kFrameTimeHistory - 1 - k) % kFrameTimeHistory];
        if (v > 0.0f) {
            last = v;
            break;
        }
    }
    // Walks from oldest to newest, repeating the last value in each gap: 0, 16, 0, 20 becomes 20,
    // 16, 16, 20. A history without any measurement stays zero.
    for (size_t k = 0; k < kFrameTimeHistory; ++k) {
        float& v = out[(pos + k) % kFrameTimeHistory];
        if (v <= 0.0f) v = last;
        else last = v;
    }
    return out;
}

std::array<float, kFrameTimeHistory> FPSSeries(const std::array<float, kFrameTimeHistory>& t) {
    std::array<float, kFrameTimeHistory> fps{};
    // Times under 0.01 ms count as no frame, which also avoids dividing by zero; the rest is
    // capped at 10000.
    for (size_t i = 0; i < t.size(); ++i) fps[i] = t[i] >= 0.01f ? std::min(10000.0f, 1000.0f / t[i]) : 0.0f;
    return fps;
}

GraphRange FPSTargetRange(const std::array<float, kFrameTimeHistory>& fps, u32 pos) {
    GraphRange r{1e30f, -1e30f};
    bool any = false;
    for (size_t i : newest(pos)) {
        if (fps[i] <= 0.0f) continue;
        any = true;
        r.low = std::min(r.low, fps[i]);
        r.high = std::max(r.high, fps[i]);
    }
    if (!any) return {0.0f, 100.0f};
    // A narrow span grows to multiples of 50 with 5 to spare: 59 to 61 becomes 45 to 105.
    if (r.high - r.low < 10.0f) {
        r.low = std::max(0.0f, std::floor(r.low / 50.0f) * 50.0f - 5.0f);
        r.high = std::max(r.low + 10.0f, std::ceil(r.high / 50.0f) * 50.0f + 5.0f);
    }
    return r;
}

// Moves both ends a quarter of the remaining way, so the speed of the easing depends on how often
// it is called.
GraphRange SmoothRange(GraphRange c, GraphRange t) {
    return {c.low + (t.low - c.low) * 0.25f, c.high + (t.high - c.high) * 0.25f};
}

} // namespace ImGuiOverlays
