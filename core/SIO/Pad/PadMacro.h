#pragma once
// Macro buttons: sixteen per slot, each pressing a set of the pad's inputs while its trigger is held (or
// toggled on), held or pulsed every few frames.

#include "core/SIO/Pad/PadTypes.h"

#include <string>
#include <vector>

class SettingsInterface;

namespace Pad {

constexpr u32 NUM_MACRO_BUTTONS_PER_CONTROLLER = 16;

// Every macro of every slot empty again.
void ResetMacroButtons();
void LoadMacroButtonConfig(const SettingsInterface& si, u32 unified_slot, const PadControllerTypeInfo* info,
                           const std::string& section);
void SetMacroTriggerState(InputBindingKey key, u32 unified_slot, u32 macro, bool pressed);
void TickMacroButtons();
void PushMacroButtons(u32 unified_slot, u32 macro);

// What one macro holds, for its tests and the settings pages.
struct MacroView {
    std::vector<u32> buttons;
    u16 frequency;
    float pressure;
    bool toggle;
    bool trigger_state;
    bool toggle_state;
};
MacroView GetMacroButton(u32 unified_slot, u32 macro);

} // namespace Pad
