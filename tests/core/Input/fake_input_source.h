/*
 * Replaces a real input device, so the path from a device event to a binding and back to the
 * motors can run without hardware. A test fills the script; the next poll sends its events through
 * InputManager::ProcessInputEvent and empties it. In the other direction, single and paired motor
 * commands land in separate lists. The counters and the initialized flag are plain public state,
 * which a test reads or sets while the manager calls the source.
 */
#pragma once
// A device source for tests: it parses "SDL-N/ButtonM", "SDL-N/+AxisM", "SDL-N/-AxisM", "SDL-N/MotorM" and
// the older form "SDL-N/OldButtonM" (marked for migration), reports a scripted list of events on each poll
// and records the motor commands it receives.

#include "core/Input/InputBindingTable.h"
#include "core/Input/InputSource.h"

#include <charconv>
#include <string>
#include <vector>

namespace input_test {

class FakeSource final : public InputSource {
public:
    struct Event {
        InputBindingKey key;
        float value;
        GenericInputBinding generic = GenericInputBinding::Unknown;
    };
    // Holds the key's raw bits, so the defaulted comparison works on plain numbers and whole lists
    // of calls can be compared at once.
    struct MotorCall {
        u64 key;
        float intensity;
        bool operator==(const MotorCall&) const = default;
    };

    bool initialized = true;
    // Initialize both returns this and stores it in initialized; set it to false to play a device
    // that fails to start.
    bool initialize_result = true;
    u32 initialize_calls = 0, update_calls = 0, shutdown_calls = 0, polls = 0;
    std::vector<Event> script;
    std::vector<MotorCall> motor_calls;
    std::vector<std::pair<MotorCall, MotorCall>> pair_calls;

    bool Initialize(SettingsInterface&, Host::SettingsLock&) override {
        ++initialize_calls;
        initialized = initialize_result;
        return initialize_result;
    }
    void UpdateSettings(SettingsInterface&, Host::SettingsLock&) override { ++update_calls; }
    bool ReloadDevices() override { return false; }
    void Shutdown() override {
        ++shutdown_calls;
        initialized = false;
    }
    bool IsInitialized() override { return initialized; }
    void PollEvents() override {
        ++polls;
        // Events go out in script order. A handler run from here must not add to the script, since
        // growing the vector would invalidate the loop's iterators.
        for (const Event& e : script)
            InputManager::ProcessInputEvent(e.key, e.value, e.generic);
        script.clear();
    }
    // The device number becomes the source index and the start of the binding text picks the key
    // builder: "SDL-0" with "-Axis1" gives axis 1 of index 0 with the Negate modifier. An unknown
    // prefix or a missing number gives nullopt.
    std::optional<InputBindingKey> ParseKeyString(std::string_view device, std::string_view binding) override {
        if (!device.starts_with("SDL-")) return std::nullopt;
        u32 index = 0;
        if (std::from_chars(device.data() + 4, device.data() + device.size(), index).ec != std::errc()) return std::nullopt;
        auto number = [](std::string_view s) -> std::optional<s32> {
            s32 n = 0;
            if (s.empty() || std::from_chars(s.data(), s.data() + s.size(), n).ec != std::errc()) return std::nullopt;
            return n;
        };
        if (binding.starts_with("OldButton")) {
            if (auto n = number(binding.substr(9))) {
                InputBindingKey key = MakeButtonKey(InputSourceType::SDL, index, *n);
                // The button number is kept and the key prints in the new form: "OldButton6"
                // becomes "SDL-0/Button6" in ConvertKeyToString.
                key.migrate = 1;
                return key;
            }
        } else if (binding.starts_with("Button")) {
            if (auto n = number(binding.substr(6))) return MakeButtonKey(InputSourceType::SDL, index, *n);
        } else if (binding.starts_with("Motor")) {
            if (auto n = number(binding.substr(5))) return MakeMotorKey(InputSourceType::SDL, index, *n);
        } else if (binding.size() > 5 && (binding[0] == '+' || binding[0] == '-') && binding.substr(1, 4) == "Axis") {
            if (auto n = number(binding.substr(5))) {
                InputBindingKey key = MakeAxisKey(InputSourceType::SDL, index, *n);
                key.modifier = binding[0] == '-' ? InputModifier::Negate : InputModifier::None;
                return key;
            }
        }
        return std::nullopt;
    }
    SmallString64 ConvertKeyToString(InputBindingKey key, bool, bool) override {
        SmallString64 s;
        s.append("SDL-");
        s.append(std::to_string(key.source_index).c_str());
        // An axis gets its slash here together with the sign, so the word appended next has none:
        // "/-", "Axis" and 1 make "/-Axis1".
        if (key.source_subtype == InputSubtype::Axis) s.append(key.modifier == InputModifier::Negate ? "/-" : "/+");
        s.append(key.source_subtype == InputSubtype::Button ? "/Button" : key.source_subtype == InputSubtype::Motor ? "/Motor" : "Axis");
        s.append(std::to_string(key.data).c_str());
        return s;
    }
    SmallString64 ConvertKeyToDisplayString(InputBindingKey) override { return {}; }
    std::vector<std::pair<std::string, std::string>> EnumerateDevices() override {
        return {{"SDL-0", "Fake Pad"}};
    }
    std::vector<InputBindingKey> EnumerateMotors() override { return {}; }
    bool GetGenericBindingMapping(std::string_view, GenericInputBindingMapping*) override { return false; }
    InputLayout GetControllerLayout(u32) override { return InputLayout::Playstation; }
    // Replaces the base version, which forwards to UpdateMotorState, so a test can tell one paired
    // command from two single ones.
    void UpdateMotorStatePair(InputBindingKey large_key, InputBindingKey small_key, float large_intensity,
                              float small_intensity) override {
        pair_calls.push_back({{large_key.bits, large_intensity}, {small_key.bits, small_intensity}});
    }
    void UpdateMotorState(InputBindingKey key, float intensity) override {
        motor_calls.push_back({key.bits, intensity});
    }
};

} // namespace input_test
