#pragma once
// Binding rows of the controller and hotkey pages and the capture they start: for five seconds the next
// input (or chord) the input manager reports is taken by an intercept hook, turned into a binding text and
// written into the row's key; a right click or the west face button clears the row instead.
//
// The capture's state is shared by the hook (on the thread that delivers input) and the GS thread, so it
// lives behind its own mutex; the lock order is the input manager's hook lock, the settings lock, then it.

#include "common/Types.h"
#include "core/Input/InputBindingKey.h"

#include <string>
#include <string_view>
#include <vector>

class SettingsInterface;

namespace FullscreenUI {

inline constexpr double kBindingCaptureSeconds = 5.0;

// The capture's rules on one stream of events, without the hook or the store.
class BindingCapture {
public:
    enum class Step : u8 { Continue, Commit };
    void Reset();
    Step Input(InputBindingKey key, float value);
    const std::vector<InputBindingKey>& Keys() const { return m_keys; }

private:
    struct Range {
        InputBindingKey key;
        float first, lowest;
    };
    std::vector<InputBindingKey> m_keys;
    std::vector<Range> m_ranges;
};

void DrawInputBindingSetting(SettingsInterface* bsi, InputBindingInfo::Type type, const char* section, const char* key,
                             const char* display_name, const char* icon_name, bool show_type);
void BeginInputBinding(SettingsInterface* bsi, InputBindingInfo::Type type, std::string_view section,
                       std::string_view key, std::string_view display_name);
void DrawBindingCaptureWindow();
// The window's time-out step, with the seconds the capture has run: true when it ended the capture.
bool ExpireInputBinding(double elapsed_seconds);
// Whether a capture runs (the hook may end one at any time).
bool IsInputBindingActive();
// What the capture window shows, copied under the lock.
struct BindingCaptureText {
    std::string section, display_name;
};
BindingCaptureText GetInputBindingText();

} // namespace FullscreenUI
