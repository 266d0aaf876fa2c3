#pragma once
// Pages that other units will draw, stood in for until they exist.

namespace FullscreenUI {

void DrawSettingsWindowStandIn();
void DrawAchievementsLoginWindowStandIn();

} // namespace FullscreenUI
