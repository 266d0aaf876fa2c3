#include "core/ImGui/settings/settings_pages.h"

// Stands in until the page is built.
namespace FullscreenUI {

void DrawEmulationSettingsPage() {}

} // namespace FullscreenUI
