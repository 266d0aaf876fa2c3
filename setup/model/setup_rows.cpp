/*
 * Works out which rows each screen or card offers and what happens when one is activated. rows()
 * builds the list anew from the present state; navigate and activate_row find a row in it by
 * index, and activate_label then chooses the action by the row's text. An open card takes over the
 * rows, activation and going back until it is closed. Actions change the model's own state at once
 * and leave outside work as queued requests, which are taken in the order pushed.
 */
#include "setup/model/setup_model.h"

#include "setup/texts/setup_texts.h"

#include <algorithm>

namespace qor_setup {
namespace {

// These texts are keys as well as labels: activate_label and press_card_button compare against
// them, so the button text of an error card must match exactly to have its effect.
constexpr const char* kUseThisDisc = "USE THIS DISC";
constexpr const char* kChooseDiscImage = "CHOOSE DISC IMAGE\xE2\x80\xA6";
constexpr const char* kChooseAnother = "CHOOSE ANOTHER DISC";
constexpr const char* kReadDrive = "READ FROM DISC DRIVE";
constexpr const char* kQuit = "QUIT";
constexpr const char* kBack = "BACK";
constexpr const char* kCancel = "CANCEL";
constexpr const char* kCopyReport = "COPY REPORT";
constexpr const char* kKeepPreparing = "KEEP PREPARING";
constexpr const char* kStopAndClose = "STOP AND CLOSE";
constexpr const char* kStopForLater = "STOP \xE2\x80\x94 CONTINUE LATER";
constexpr const char* kWrongDisc = "WRONG DISC? CHOOSE ANOTHER";
constexpr const char* kPlay = "PLAY";
constexpr const char* kContinuePreparing = "CONTINUE PREPARING";
constexpr const char* kStartOver = "START OVER WITH ANOTHER DISC";
constexpr const char* kGameVersion = "GAME VERSION \xE2\x97\x82\xE2\x96\xB8";
constexpr const char* kAddAnother = "ADD ANOTHER DISC\xE2\x80\xA6";
constexpr const char* kFreeUpSpace = "FREE UP SPACE";
constexpr const char* kRemoveGameData = "REMOVE GAME DATA";
constexpr const char* kRepair = "REPAIR";
// Must stay equal to the no-space code that apply_check_result puts in issues.
constexpr uint16_t kIssueSpace = 30;

bool starts_with(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

SetupRow row(std::string label, bool primary = false, bool enabled = true) {
    return {std::move(label), primary, enabled, ""};
}

} // namespace

std::string SetupModel::current_version() const {
    if (versions.empty()) return "";
    const int32_t last = int32_t(versions.size()) - 1;
    return versions[size_t(std::clamp(version_index, 0, last))];
}

std::vector<SetupRow> SetupModel::rows() const {
    std::vector<SetupRow> list;
    if (card_open) {
        // The card's button is row 0, where show_card puts card_focus.
        list.push_back(row(card.button, true));
        list.push_back(row(kCopyReport));
        return list;
    }
    switch (screen) {
    case kScreenWelcome:
        if (!found_discs.empty()) list.push_back(row(kUseThisDisc, true));
        list.push_back(row(kChooseDiscImage, found_discs.empty()));
        if (system.has_disc_drive) list.push_back(row(kReadDrive));
        list.push_back(row(from_settings ? kBack : kQuit));
        break;
    case kScreenChecking:
        list.push_back(row(kCancel, true));
        break;
    case kScreenDecision:
        // With too little space the row is disabled until set_system_info brings in enough. rows()
        // asks space_short() each time, so 10 bytes free of 20 needed disables it and 20 of 20
        // enables it.
        list.push_back(row(issue_card.button, true, !(!issues.empty() && issues.front() == kIssueSpace && space_short())));
        list.push_back(row(kChooseAnother));
        break;
    case kScreenPreparing:
        if (stop_confirm == 1) {
            list.push_back(row(kKeepPreparing, true));
            list.push_back(row(kStopAndClose));
        } else {
            list.push_back(row(kStopForLater, true));
            if (!updating) list.push_back(row(kWrongDisc));
        }
        break;
    case kScreenReady:
        list.push_back(row(kPlay, true));
        break;
    case kScreenResume:
        // The time left is part of the label, so activate_label matches this row by its beginning
        // only.
        list.push_back(row(std::string(kContinuePreparing) + " \xC2\xB7 " + time_left_text(resume_seconds, true), true));
        list.push_back(row(kStartOver));
        break;
    case kScreenSettings: {
        SetupRow version = row(kGameVersion, true, !versions.empty());
        version.detail = current_version();
        list.push_back(std::move(version));
        for (const char* label : {kAddAnother, kFreeUpSpace, kRemoveGameData, kRepair}) list.push_back(row(label));
        break;
    }
    }
    return list;
}

int SetupModel::next_enabled_row(int from, int step) const {
    const std::vector<SetupRow> list = rows();
    const int n = int(list.size());
    for (int k = 1; k <= n; ++k) {
        // % can give a negative result, hence the second round: from 0 with step -1 and three rows
        // gives (-1 + 3) % 3 = 2. At k = n the search is back at from itself.
        const int at = (((from + k * step) % n) + n) % n;
        if (list[size_t(at)].enabled) return at;
    }
    return from;
}

void SetupModel::navigate(NavCommand command) {
    const int in_use = card_open ? card_focus : focus;
    switch (command) {
    case kNavUp:
    case kNavDown:
        focus = next_enabled_row(in_use, command == kNavUp ? -1 : 1);
        if (card_open) card_focus = focus;
        break;
    case kNavLeft:
    case kNavRight:
        // Left and right act only on the version row, which is row 0 of the settings.
        if (!card_open && in_use == 0 && screen == kScreenSettings) cycle_version(command == kNavLeft ? -1 : 1);
        break;
    case kNavActivate: {
        const std::vector<SetupRow> list = rows();
        // refresh_focus may put the focus on a disabled primary row, so enabled is checked here
        // before activating.
        if (in_use >= 0 && in_use < int(list.size()) && list[size_t(in_use)].enabled)
            activate_label(list[size_t(in_use)].label);
        break;
    }
    case kNavBack:
        go_back();
        break;
    }
}

void SetupModel::focus_row(int index) {
    const std::vector<SetupRow> list = rows();
    if (index < 0 || index >= int(list.size()) || !list[size_t(index)].enabled) return;
    focus = index;
    if (card_open) card_focus = index;
}

void SetupModel::activate_row(int index) {
    const std::vector<SetupRow> list = rows();
    if (index < 0 || index >= int(list.size()) || !list[size_t(index)].enabled) return;
    activate_label(list[size_t(index)].label);
}

void SetupModel::activate_label(const std::string& label) {
    // With a card open, any label other than the report's presses the card's button.
    if (card_open) {
        if (label == kCopyReport) push_request(kActionCopyReport, "");
        else press_card_button();
        return;
    }
    if (label == kUseThisDisc) {
        if (!found_discs.empty()) choose_image(found_discs.front().path);
    } else if (starts_with(label, "CHOOSE") || label == kAddAnother || label == kStartOver) {
        // The prefix test lets one branch take both CHOOSE DISC IMAGE and CHOOSE ANOTHER DISC.
        choose_another_disc();
    } else if (label == kReadDrive) {
        push_request(kActionReadDiscDrive, "");
    } else if (label == kQuit) {
        push_request(kActionQuit, "");
    } else if (label == kBack) {
        push_request(kActionBack, "");
    } else if (label == kCancel) {
        push_request(kActionCancelCheck, "");
        set_screen(kScreenWelcome);
    } else if (screen == kScreenDecision && label == issue_card.button) {
        if (!issues.empty()) issues.erase(issues.begin());
        next_issue();
    } else if (starts_with(label, kContinuePreparing)) {
        start_prepare();
        // start_prepare resets both values, so they can only be set after it; the percent is kept
        // for a stop that comes before the first report.
        resume_from = resume_percent;
        eta_seconds = resume_seconds;
    } else if (label == kStopForLater) {
        stop_for_later();
    } else if (label == kWrongDisc) {
        push_request(kActionStopPrepare, "");
        set_screen(kScreenWelcome);
        push_request(kActionChooseDisc, "");
    } else if (label == kKeepPreparing) {
        stop_confirm = 0;
        refresh_focus();
    } else if (label == kStopAndClose) {
        // The stop goes first: requests are handled in order, so the running prepare is cancelled
        // before the quit is noted.
        push_request(kActionStopPrepare, "");
        push_request(kActionQuit, "");
    } else if (label == kPlay) {
        push_request(kActionPlay, "");
    } else if (label == kGameVersion) {
        cycle_version(0);
    } else if (label == kFreeUpSpace) {
        push_request(kActionFreeUpSpace, "");
    } else if (label == kRemoveGameData) {
        push_request(kActionRemoveGameData, "");
    } else if (label == kRepair) {
        push_request(kActionRepair, "");
    }
}

void SetupModel::choose_another_disc() {
    if (screen != kScreenWelcome) {
        if (screen == kScreenSettings) {
            const std::string remembered = current_version();
            reset();
            // reset() clears from_settings, so it is set afterwards; with it the welcome screen
            // offers BACK instead of QUIT.
            from_settings = true;
            current_disc = remembered;
        } else {
            set_screen(kScreenWelcome);
        }
    }
    issues.clear();
    push_request(kActionChooseDisc, "");
}

void SetupModel::go_back() {
    if (card_open) {
        close_card();
        return;
    }
    switch (screen) {
    case kScreenWelcome:
        push_request(from_settings ? kActionBack : kActionQuit, "");
        break;
    case kScreenChecking:
        push_request(kActionCancelCheck, "");
        set_screen(kScreenWelcome);
        break;
    case kScreenDecision:
        issues.clear();
        set_screen(kScreenWelcome);
        break;
    case kScreenPreparing:
        // Going back twice returns to the running prepare; it does not stop it.
        if (stop_confirm != 1) stop_confirm = 1;
        else stop_confirm = 0;
        refresh_focus();
        break;
    default:
        break;
    }
}

void SetupModel::close_card() {
    card_open = false;
    // A card over a failed prepare or over a check leads to the welcome screen; otherwise the
    // screen below stays as it was.
    if (card_return == kScreenPreparing && have_progress && progress.step == kStepFailed) {
        stop_confirm = 0;
        set_screen(kScreenWelcome);
    } else if (card_return == kScreenChecking) {
        push_request(kActionCancelCheck, "");
        set_screen(kScreenWelcome);
    }
}

void SetupModel::press_card_button() {
    // Closed before anything else, because choose_image refuses while a card is open and
    // refresh_focus would work on the card's rows.
    card_open = false;
    const std::string& button = card.button;
    if (button == kQuit) {
        push_request(kActionQuit, "");
    } else if (button == "CONTINUE" || button == kKeepPreparing) {
        // start_prepare is not called, so the shown progress stays; a card from another screen
        // just closes.
        if (card_return == kScreenPreparing) push_request(kActionContinuePrepare, "");
    } else if (button == "TRY AGAIN" || button == "PREPARE AGAIN") {
        if (card_return == kScreenChecking && !image_path.empty()) {
            // choose_image does not accept a path on the checking screen, so the model passes
            // through the welcome screen first.
            set_screen(kScreenWelcome);
            choose_image(image_path);
        } else if (card_return == kScreenPreparing) {
            start_prepare();
        } else {
            set_screen(kScreenWelcome);
            push_request(kActionChooseDisc, "");
        }
    } else if (button == kChooseAnother) {
        issues.clear();
        set_screen(kScreenWelcome);
        push_request(kActionChooseDisc, "");
    } else if (button == kPlay) {
        push_request(kActionPlay, "");
    } else if (button == kRepair) {
        push_request(kActionRepair, "");
    }
}

void SetupModel::cycle_version(int step_by) {
    const int n = int(versions.size());
    if (n < 2) return;
    if (step_by == 0) step_by = 1;
    // With three versions, index 0 and step -1 this gives (3 - 1) % 3 = 2, so it wraps both ways.
    // A step of 0, sent by activating the row, counts as 1.
    version_index = (n + (step_by + version_index) % n) % n;
    push_request(kActionChooseVersion, versions[size_t(version_index)]);
}

void SetupModel::stop_for_later() {
    // Before the first report the resume percent is used, so a prepare resumed at 40 and stopped
    // at once still shows 40 and not 0.
    const int keep_percent = have_progress ? progress_percent(progress) : resume_from;
    const double keep_seconds = eta_seconds;
    push_request(kActionStopPrepare, "");
    stop_confirm = 0;
    // Stopping an update leads to a play request instead of the resume screen.
    if (updating) {
        updating = false;
        set_screen(kScreenWelcome);
        push_request(kActionPlay, "");
        return;
    }
    show_resume(keep_percent, keep_seconds);
}

} // namespace qor_setup
