/*
 * Sends a recording message to the log and the screen, translating it once so both show the same
 * text, and has the GS thread redraw when it is open.
 */
#include "core/Recording/RecordingMessages.h"

#include "core/MTGS/MTGS.h"
#include "core/Recording/RecordingLogs.h"

#include "GS/ImGuiManager/ImGuiManager.h"
#include "common/Host.h"

void RecordingMessages::Report(std::string_view context, std::string_view text, float duration) {
    if (text.empty()) return;
    const std::string_view translated = Host::TranslateView(context, text);
    RecordingLogs::Log(translated);
    ImGuiManager::QueueOSDMessage("input_rec_log", "\u21D4", translated, duration);
}

void RecordingMessages::PresentFrame() {
    if (MTGS::IsOpen()) MTGS::PresentCurrentFrame();
}
