/*
 * Keeps one table of macros for all slots and turns key events and ticks into Set calls on the
 * emulated pad. LoadMacroButtonConfig fills the table, SetMacroTriggerState switches a macro on or
 * off, and TickMacroButtons pulses those with a frequency. Loading leaves a macro with no valid
 * binds as it was, so ResetMacroButtons has to come first when old ones must go.
 */
#include "core/SIO/Pad/PadMacro.h"

#include "core/Input/InputManager.h"
#include "core/SIO/Pad/PadConfig.h"
#include "core/SIO/Pad/PadSlots.h"

#include "common/Console.h"
#include "common/HostSettings.h"
#include "common/SettingsInterface.h"

#include <array>
#include <fmt/format.h>
#include <memory>
#include <unordered_map>

namespace Pad {

namespace {

// trigger_state says whether the macro is on, toggle_state whether its inputs are pressed right
// now; the two differ during the off half of a pulse. An empty buttons list marks a macro that
// isn't set up.
struct PadMacro {
    std::vector<u32> buttons;
    std::unordered_map<u64, bool> key_states;
    float pressure = 1.0f;
    u16 frequency = 0;
    u16 counter = 0;
    bool toggle_state = false;
    bool trigger_state = false;
    bool trigger_toggle = false;
};

using MacroSet = std::array<std::array<PadMacro, NUM_MACRO_BUTTONS_PER_CONTROLLER>, NUM_CONTROLLER_PORTS>;

// Returned by reference so that ResetMacroButtons can swap the whole set, which ends the life of
// any PadMacro reference taken before.
std::unique_ptr<MacroSet>& macros() {
    static std::unique_ptr<MacroSet> set = std::make_unique<MacroSet>();
    return set;
}

void send(u32 unified_slot, const PadMacro& m) {
    PadBase* pad = GetPadDevice(unified_slot);
    if (!pad) return;
    const float value = m.toggle_state ? m.pressure : 0.0f;
    for (u32 index : m.buttons)
        pad->Set(index, value);
}

} // namespace

void ResetMacroButtons() {
    macros() = std::make_unique<MacroSet>();
}

void LoadMacroButtonConfig(const SettingsInterface& si, u32 unified_slot, const PadControllerTypeInfo* info,
                           const std::string& section) {
    if (unified_slot >= NUM_CONTROLLER_PORTS || !info) return;
    for (u32 b = 0; b < NUM_MACRO_BUTTONS_PER_CONTROLLER; ++b) {
        const u32 n = b + 1;
        std::string binds;
        if (!si.GetStringValue(section.c_str(), fmt::format("Macro{}Binds", n).c_str(), &binds)) continue;
        u32 frequency = 0;
        si.GetUIntValue(section.c_str(), fmt::format("Macro{}Frequency", n).c_str(), &frequency);
        float pressure = 1.0f;
        si.GetFloatValue(section.c_str(), fmt::format("Macro{}Pressure", n).c_str(), &pressure);
        bool toggle = false;
        si.GetBoolValue(section.c_str(), fmt::format("Macro{}Toggle", n).c_str(), &toggle);

        std::vector<u32> buttons;
        for (const std::string_view piece : InputManager::SplitChordParts(binds)) {
            bool found = false;
            for (const InputBindingInfo& bi : info->bindings) {
                if (piece == bi.name) {
                    buttons.push_back(bi.bind_index);
                    found = true;
                    break;
                }
            }
            if (!found)
                LogError("Invalid bind '%.*s' in macro button %u for pad %u", static_cast<int>(piece.size()),
                         piece.data(), b, unified_slot);
        }
        if (buttons.empty()) continue;
        PadMacro& m = (*macros())[unified_slot][b];
        m.buttons = std::move(buttons);
        // Limited before narrowing: 65536 cast straight to u16 would become 0, which means hold
        // instead of pulse.
        m.frequency = static_cast<u16>(std::min<u32>(frequency, 65535));
        m.pressure = pressure;
        m.trigger_toggle = toggle;
    }
}

void SetMacroTriggerState(InputBindingKey key, u32 unified_slot, u32 macro, bool pressed) {
    if (key.bits == 0 || unified_slot >= NUM_CONTROLLER_PORTS || macro >= NUM_MACRO_BUTTONS_PER_CONTROLLER) return;
    PadMacro& m = (*macros())[unified_slot][macro];
    if (m.buttons.empty()) return;

    // The total number of keys in the macro's bindings. For a two-key chord the first press leaves
    // one entry in key_states, so nothing happens until the second key has reported too.
    size_t key_count = 0;
    const std::string section = GetConfigSectionName(unified_slot);
    for (const std::string& binding :
         Host::GetStringListSetting(section.c_str(), fmt::format("Macro{}", macro + 1).c_str()))
        key_count += InputManager::SplitChordParts(binding).size();

    // emplace doesn't overwrite an existing key, so without the erase the old state would stay.
    m.key_states.erase(key.bits);
    m.key_states.emplace(key.bits, pressed);
    if (m.key_states.size() != key_count) return;
    if (key_count >= 2 && pressed) {
        for (const auto& [k, down] : m.key_states)
            if (!down) return;
    }
    // With trigger_toggle a press flips the state and a release keeps it, so the release stops at
    // the check below.
    const bool state = m.trigger_toggle ? (pressed ? !m.trigger_state : m.trigger_state) : pressed;
    if (state == m.trigger_state) return;
    m.counter = m.frequency;
    m.trigger_state = state;
    // When a pulsing macro is let go during its off half, the inputs are already released and
    // nothing is sent.
    if (m.toggle_state != state) {
        m.toggle_state = state;
        PushMacroButtons(unified_slot, macro);
    }
}

void TickMacroButtons() {
    for (u32 slot = 0; slot < NUM_CONTROLLER_PORTS; ++slot) {
        for (PadMacro& m : (*macros())[slot]) {
            if (!m.trigger_state || m.frequency == 0) continue;
            // Testing the value before the decrement makes a frequency of 3 flip the inputs on the
            // third tick, so a full press and release takes six.
            const u16 before = m.counter;
            m.counter = static_cast<u16>(m.counter - 1);
            if (before != 1) continue;
            m.counter = m.frequency;
            m.toggle_state = !m.toggle_state;
            send(slot, m);
        }
    }
}

void PushMacroButtons(u32 unified_slot, u32 macro) {
    if (unified_slot >= NUM_CONTROLLER_PORTS || macro >= NUM_MACRO_BUTTONS_PER_CONTROLLER) return;
    send(unified_slot, (*macros())[unified_slot][macro]);
}

MacroView GetMacroButton(u32 unified_slot, u32 macro) {
    // Numbers past the end wrap round: macro 16 reads macro 0.
    const PadMacro& m = (*macros())[unified_slot % NUM_CONTROLLER_PORTS][macro % NUM_MACRO_BUTTONS_PER_CONTROLLER];
    return {m.buttons, m.frequency, m.pressure, m.trigger_toggle, m.trigger_state, m.toggle_state};
}

} // namespace Pad
