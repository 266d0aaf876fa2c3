/*
 * Forwards rows to one installed observer; the overload taking separate fields builds a record and
 * passes it to the other.
 */
#include "core/ImGui/FullscreenRowObserver.h"

#include <cstring>

namespace ImGuiFullscreen {

namespace {
RowObserver* g_observer = nullptr;
}

void SetRowObserver(RowObserver* observer) { g_observer = observer; }
RowObserver* GetRowObserver() { return g_observer; }

// The observer is called before `enabled` is tested, so disabled rows are reported too but never
// pressed.
bool ObserveRow(const RowRecord& row) { return g_observer && g_observer->OnRow(row) && row.enabled; }

bool ObserveRow(RowKind kind, const char* title, const char* summary, const char* value, bool enabled, bool selected) {
    if (!g_observer) return false;
    RowRecord row;
    row.kind = kind;
    if (title) {
        // "Save##1" is recorded as "Save".
        const char* id = std::strstr(title, "##");
        row.title.assign(title, id ? static_cast<size_t>(id - title) : std::strlen(title));
    }
    if (summary) row.summary = summary;
    if (value) row.value = value;
    row.enabled = enabled;
    row.selected = selected;
    return ObserveRow(row);
}

} // namespace ImGuiFullscreen
