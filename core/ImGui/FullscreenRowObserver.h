#pragma once
// The rows as the widget layer draws them, for a host or test that reads and presses rows without pixels.
// With no observer installed the layer draws as always. GS thread.

#include "common/Types.h"

#include <string>

namespace ImGuiFullscreen {

enum class RowKind : u8 { Button, Toggle, Heading, Selectable, NavButton, NavTitle };

struct RowRecord {
    RowKind kind = RowKind::Button;
    std::string title;   // as drawn: the part before any "##" identifier suffix
    std::string summary; // empty when the row has none
    std::string value;   // a value row's text; "On"/"Off" for switches, "Unset" for a switch's third state
    bool enabled = true;
    bool selected = false; // a selectable or navigation button drawn as the current one
};

class RowObserver {
public:
    virtual ~RowObserver() = default;
    // Every row reports here as it is drawn, scrolled into view or not; true presses it in this frame.
    virtual bool OnRow(const RowRecord& row) = 0;
};

void SetRowObserver(RowObserver* observer);
RowObserver* GetRowObserver();
// Reports one row; true when the observer pressed it (enabled rows only).
bool ObserveRow(const RowRecord& row);
bool ObserveRow(RowKind kind, const char* title, const char* summary, const char* value, bool enabled,
                bool selected = false);

} // namespace ImGuiFullscreen
