/*
 * Steps the audio output volume and toggles its mute, then shows the outcome as an on-screen
 * message. Both actions do nothing without a valid VM, and both try the mute change first: when
 * SPU2SetOutputMuted refuses it, they report that the sound is muted in the settings and stop
 * there.
 */
#include "core/Hotkeys/Hotkeys.h"

#include "core/VMManager/VMManager.h"
#include "core/VMManager/VMNeighbours.h"

#include "GS/ImGuiManager/ImGuiManager.h"
#include "common/Host.h"

#include <algorithm>
#include <fmt/format.h>

namespace {

constexpr const char* kContext = "Hotkeys_Volume";
constexpr const char* kMutedIcon = "\uF6A9";
constexpr const char* kVolumeOffIcon = "\uF026";
constexpr const char* kVolumeLowIcon = "\uF027";
constexpr const char* kVolumeHighIcon = "\uF028";

void show(const char* icon, const std::string& text) {
    // One key, so that a new step replaces the previous message.
    ImGuiManager::QueueOSDMessageString("VolumeChanged", fmt::format("{} {}", icon, text), 2.0f);
}

std::string translated(const char* text) {
    return Host::TranslateStdString(kContext, text);
}

} // namespace

void Hotkeys::StepVolume(s32 delta) {
    if (!VMManager::IsVMValid()) return;
    if (!SPU2SetOutputMuted(false)) {
        show(kMutedIcon, translated("Volume: Muted in Settings"));
        return;
    }
    // The volume is unsigned, so it is made signed before the step is added: 5 with a step of -10
    // becomes -5 and is raised to 0 instead of wrapping round.
    const s32 current = static_cast<s32>(SPU2GetOutputVolume());
    s32 next = current + delta;
    if (next < 1) next = 0;
    next = std::min(next, 200);
    if (next != current) SPU2SetOutputVolume(static_cast<u32>(next));
    // A step that lands on an end and a step made while already there both come here: 195 or 200
    // with a step of 10 reports the maximum at 200%.
    if (next == 0 || next == 200) {
        const bool minimum = delta < 0;
        show(minimum ? kVolumeOffIcon : kVolumeHighIcon,
             fmt::format(fmt::runtime(Host::TranslateView(kContext, "Volume: {} {}% Reached")),
                         translated(minimum ? "Minimum" : "Maximum"), next));
        return;
    }
    show(next < 100 ? kVolumeLowIcon : kVolumeHighIcon,
         fmt::format(fmt::runtime(Host::TranslateView(kContext, "Volume: {} to {}%")),
                     translated(delta < 0 ? "Decreased" : "Increased"), next));
}

void Hotkeys::ToggleMute() {
    if (!VMManager::IsVMValid()) return;
    if (!SPU2SetOutputMuted(!SPU2IsOutputMuted())) {
        show(kMutedIcon, translated("Volume: Muted in Settings"));
        return;
    }
    // The state is read back after the switch, so the message tells what the output now does.
    if (SPU2IsOutputMuted()) {
        show(kMutedIcon, translated("Volume: Muted"));
        return;
    }
    const u32 volume = SPU2GetOutputVolume();
    show(volume >= 100 ? kVolumeHighIcon
         : volume > 0  ? kVolumeLowIcon
                       : kVolumeOffIcon,
         fmt::format(fmt::runtime(Host::TranslateView(kContext, "Volume: Unmuted to {}%")), volume));
}
