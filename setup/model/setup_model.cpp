/*
 * Holds the basic state changes of the setup screens: feeding in results, choosing an image,
 * starting a prepare and asking to close. Nothing here acts on the outside; requests are queued
 * until take_requests empties the queue. A change of screen is followed by refresh_focus, because
 * focus is an index into rows(), whose content depends on the screen.
 */
#include "setup/model/setup_model.h"

#include <algorithm>

namespace qor_setup {

const char* setup_screen_name(SetupScreen screen) {
    // Indexed by the enum value, so the order must match SetupScreen and kScreenSettings must stay
    // last.
    static constexpr const char* kNames[] = {"welcome", "checking", "decision", "preparing",
                                             "ready",   "resume",   "settings"};
    if (screen < 0 || screen > kScreenSettings) return "";
    return kNames[screen];
}

SetupModel::SetupModel() {
    refresh_focus();
}

// Queued requests, system facts, versions and the last progress report are kept.
void SetupModel::reset() {
    from_settings = false;
    updating = false;
    card_open = false;
    stop_confirm = 0;
    issues.clear();
    screen = kScreenWelcome;
    refresh_focus();
}

void SetupModel::push_request(ActionKind kind, std::string text) {
    requests.push_back({kind, std::move(text)});
}

std::vector<ActionRequest> SetupModel::take_requests() {
    std::vector<ActionRequest> taken;
    taken.swap(requests);
    return taken;
}

void SetupModel::set_screen(SetupScreen to) {
    screen = to;
    refresh_focus();
}

void SetupModel::refresh_focus() {
    const std::vector<SetupRow> list = rows();
    // Without a primary row the focus falls on row 0; with several, the last one wins.
    focus = 0;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].primary) focus = int32_t(i);
}

void SetupModel::set_system_info(const SystemInfo& info) {
    system = info;
    // The system's estimate stands in only until the first progress report, and not for a resumed
    // prepare.
    if (screen == kScreenPreparing && !have_progress && resume_from == 0) eta_seconds = system.estimate_seconds;
}

void SetupModel::set_found_discs(const std::vector<FoundDisc>& discs) {
    found_discs.clear();
    for (const FoundDisc& disc : discs)
        if (!disc.description.empty()) found_discs.push_back(disc);
    search_path.clear();
    // A found disc adds a row at the top, so the focus index must be worked out anew; other
    // screens keep theirs.
    if (welcome_without_card()) refresh_focus();
}

void SetupModel::set_search_status(const std::string& path, double fraction) {
    search_path = path;
    search_fraction = std::clamp(fraction, 0.0, 1.0);
    if (welcome_without_card()) refresh_focus();
}

void SetupModel::set_check_progress(double fraction, double seconds) {
    check_fraction = std::clamp(fraction, 0.0, 1.0);
    check_seconds = seconds > 0 ? seconds : 0;
}

void SetupModel::show_resume(int percent, double seconds) {
    reset();
    resume_percent = std::clamp(percent, 0, 99);
    resume_seconds = seconds;
    set_screen(kScreenResume);
}

void SetupModel::choose_image(const std::string& path) {
    // A path given while a card is open or a prepare runs is ignored, so it cannot replace the
    // image in use.
    if (path.empty() || card_open) return;
    if (screen != kScreenWelcome && screen != kScreenDecision && screen != kScreenResume) return;
    search_path.clear();
    image_path = path;
    check_fraction = 0;
    check_seconds = 5.0;
    set_screen(kScreenChecking);
    push_request(kActionCheckImage, path);
}

void SetupModel::open_browser() {
    push_request(kActionBrowseDiscs, "");
}

void SetupModel::start_prepare() {
    have_progress = false;
    resume_from = 0;
    eta_seconds = system.estimate_seconds;
    screen = kScreenPreparing;
    stop_confirm = 0;
    refresh_focus();
    push_request(kActionPrepare, check.image_key);
}

void SetupModel::request_close() {
    if (screen != kScreenPreparing || card_open) {
        push_request(kActionQuit, "");
        return;
    }
    // The first close during a prepare only asks for confirmation; a repeated close changes
    // nothing, and the stop row does the rest.
    if (stop_confirm != 1) {
        stop_confirm = 1;
        refresh_focus();
    }
}

} // namespace qor_setup
