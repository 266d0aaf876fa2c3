/*
 * Turns the current state of pads and USB devices into text rows and paints them at the bottom
 * left. The two row builders touch no device: they walk a binding list and ask a callback for each
 * value, and BuildInputOverlayRows supplies callbacks that read the real slots and ports. Rows are
 * built afresh for every drawn frame, with no cache between.
 */
#include "core/ImGui/InputOverlay.h"

#include "GS/ImGuiManager/ImGuiManager.h"
#include "common/Config.h"
#include "core/SIO/Pad/PadBase.h"
#include "core/SIO/Pad/PadSlots.h"
#include "core/USB/USB.h"

#include <fmt/format.h>
#include <imgui.h>

#include <cmath>

namespace ImGuiOverlays {
namespace {

// Limits for axis values, in steps of 1/255: from 254/255 an input counts as fully pressed and
// shows its label alone, and below one step it counts as idle.
constexpr float kFull = 254.0f / 255.0f, kMinimum = 1.0f / 255.0f;

// The display name is optional; the plain name stands in when it is null.
const char* binding_label(const InputBindingInfo& b) { return b.display_name ? b.display_name : b.name; }

bool is_axis(const InputBindingInfo& b) {
    return b.bind_type == InputBindingInfo::Type::Axis || b.bind_type == InputBindingInfo::Type::HalfAxis;
}

const char* name_or_warning(const char* name) { return name && *name ? name : kIconWarning; }

} // namespace

// Inputs at rest are left out, and so are bindings that are neither axis nor button.
std::string PadOverlayRow(u32 slot, const char* type_name, std::span<const InputBindingInfo> bindings,
                          const BindingValue& value) {
    std::string row = fmt::format("{} {} \u2022 {} |", kIconGamepad, slot + 1, name_or_warning(type_name));
    for (u32 i = 0; i < bindings.size(); ++i) {
        const InputBindingInfo& b = bindings[i];
        if (is_axis(b)) {
            const float v = value(b, i);
            // Tests the magnitude, so both directions count. An axis at -0.5 prints as -0.50,
            // while one at -1 shows only its label.
            if (std::fabs(v) >= kFull) row += fmt::format(" {}", binding_label(b));
            else if (std::fabs(v) >= kMinimum) row += fmt::format(" {}: {:.2f}", binding_label(b), v);
        } else if (b.bind_type == InputBindingInfo::Type::Button) {
            const float v = value(b, i);
            // Buttons use the 0 to 255 scale: 128 prints the number after the label, 254 and above
            // the label alone.
            if (v >= 254.0f) row += fmt::format(" {}", binding_label(b));
            else if (v > 0.0f) row += fmt::format(" {}: {:.0f}", binding_label(b), v);
        }
    }
    return row;
}

std::string UsbOverlayRow(u32 port, const char* device_name, std::span<const InputBindingInfo> bindings,
                          const BindingValue& value) {
    std::string row = fmt::format("{} {} \u2022 {} | ", kIconUsb, port + 1, name_or_warning(device_name));
    for (u32 i = 0; i < bindings.size(); ++i) {
        const InputBindingInfo& b = bindings[i];
        if (is_axis(b)) {
            const float v = value(b, i);
            // No absolute value here, unlike the pad row, so a negative axis value matches neither
            // test.
            if (v >= kFull) row += fmt::format(" {}", binding_label(b));
            else if (v > kMinimum) row += fmt::format(" {}: {:.2f}", binding_label(b), v);
        } else if (b.bind_type == InputBindingInfo::Type::Button) {
            // Brings the 0 to 1 value onto the button scale of the pad row: 0.4 prints as 102.
            const float v = 255.0f * value(b, i);
            if (v >= 254.0f) row += fmt::format(" {}", binding_label(b));
            else if (v > 0.0f) row += fmt::format(" {}: {:.0f}", binding_label(b), v);
        }
    }
    return row;
}

std::vector<std::string> BuildInputOverlayRows() {
    std::vector<std::string> rows;
    for (u32 slot = 0; slot < 8; ++slot) {
        const PadBase* pad = Pad::GetPadDevice(slot);
        if (!pad || pad->GetType() == Pad::ControllerType::NotConnected) continue;
        const PadControllerTypeInfo& info = pad->GetInfo();
        // The callback gets the position in the binding list, which is also the index the pad is
        // asked for. It holds the bare pad pointer and is used only during this call.
        rows.push_back(PadOverlayRow(slot, info.GetTranslatedName(), info.bindings,
                                     [pad](const InputBindingInfo&, u32 i) { return pad->GetEffectiveInput(i); }));
    }
    for (u32 port = 0; port < 2; ++port) {
        // A negative device type means the port has no device and gets no row.
        if (EmuConfig.USB.Ports[port].DeviceType < 0) continue;
        const std::string type = USBGetDeviceTypeName(EmuConfig.USB.Ports[port].DeviceType);
        // A type named None is passed on as an empty name, which the row shows as the warning
        // sign.
        const std::string name = type == "None" ? std::string() : USBGetDeviceDisplayName(type);
        // USB values are looked up by the binding's own bind_index, not by its position in the
        // list.
        rows.push_back(UsbOverlayRow(port, name.c_str(), USBGetPortBindings(port), [port](const InputBindingInfo& b, u32) {
            return USBGetPortBindingValue(port, b.bind_index);
        }));
    }
    return rows;
}

void DrawInputOverlay(float m, float p, float d, float f) {
    const std::vector<std::string> rows = BuildInputOverlayRows();
    ImFont* font = ImGuiManager::GetStandardFont();
    if (rows.empty() || !font) return;
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const float r = font->CalcTextSizeA(f, FLT_MAX, 0.0f, "A").y + p;
    const float x = m;
    // Places the block so that its last row ends one margin above the bottom edge; the last row
    // needs no spacing below it, hence the minus p. Height 720, margin 10, spacing 4 and two rows
    // of 20 give 674.
    float y = std::floor(display.y - m - (static_cast<float>(rows.size()) * r - p));
    // Cuts long rows off at the right margin instead of wrapping them.
    const ImVec4 clip(x, y, display.x - m, display.y);
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    for (const std::string& row : rows) {
        const char* b = row.c_str();
        const char* e = b + row.size();
        dl->AddText(font, f, ImVec2(x + d, y + d), IM_COL32(0, 0, 0, 100), b, e, 0.0f, &clip);
        dl->AddText(font, f, ImVec2(x, y), IM_COL32(255, 255, 255, 255), b, e, 0.0f, &clip);
        y += r;
    }
}

} // namespace ImGuiOverlays
