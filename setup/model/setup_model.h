#pragma once
// The state of the setup screens before the game is prepared: screen, check and progress, cards, rows and
// focus, and the queue of requests for the driver. It holds no window, thread or file; one thread uses it.
#include "setup/records/progress.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qor_setup {

enum SetupScreen : int32_t {
    kScreenWelcome = 0,
    kScreenChecking = 1,
    kScreenDecision = 2,
    kScreenPreparing = 3,
    kScreenReady = 4,
    kScreenResume = 5,
    kScreenSettings = 6,
};
// The screen's own name, also used in screenshot names; "" for a value of no screen.
const char* setup_screen_name(SetupScreen screen);

struct SystemInfo {
    uint64_t free_bytes = 0;
    uint64_t needed_bytes = 0; // 0: unknown, no space check
    std::string location;
    int32_t threads = 0;
    uint64_t memory_bytes = 0; // carried, not read by the model
    bool cpu_ok = true;
    bool on_battery = false;
    bool low_memory = false;
    bool has_disc_drive = false;
    double estimate_seconds = 0;
    double estimate_spread = 0;
};

struct ImageCheck {
    bool ok = false;
    std::string image_key;
    std::string variant;
    int32_t kind = 0; // carried, not read by the model
    uint16_t code = 0;
    std::string detail;
};

struct FoundDisc {
    std::string path;
    std::string description;
};

struct SetupCard {
    std::string id;
    std::string title;
    std::string body;
    std::string advice;
    std::string button;
    bool operator==(const SetupCard&) const = default;
};

enum ActionKind : int32_t {
    kActionChooseDisc = 0,
    kActionBrowseDiscs = 1,
    kActionReadDiscDrive = 2,
    kActionCheckImage = 3,
    kActionPrepare = 4,
    kActionContinuePrepare = 5,
    kActionStopPrepare = 6,
    kActionPlay = 7,
    kActionQuit = 8,
    kActionCopyReport = 9,
    kActionCancelCheck = 10,
    kActionBack = 11,
    kActionChooseVersion = 12,
    kActionFreeUpSpace = 13,
    kActionRemoveGameData = 14,
    kActionRepair = 15,
};

struct ActionRequest {
    ActionKind kind = kActionChooseDisc;
    std::string text;
};

struct SetupRow {
    std::string label; // also the key of the row's action
    bool primary = false;
    bool enabled = true;
    std::string detail;
    bool operator==(const SetupRow&) const = default;
};

enum NavCommand : int32_t {
    kNavUp = 0,
    kNavDown = 1,
    kNavLeft = 2,
    kNavRight = 3,
    kNavActivate = 4,
    kNavBack = 5,
};

using Placeholders = std::vector<std::pair<std::string, std::string>>;

// Each "{key}" of the text replaced by its value, in list order; inserted values are not searched again.
std::string fill_placeholders(std::string text, const Placeholders& placeholders);
SetupCard make_card(uint32_t code, const Placeholders& placeholders);
// The percent a progress report shows: at most 99 until step 4, which shows 100.
int progress_percent(const Progress& progress);

class SetupModel {
public:
    SetupModel();

    void reset();
    void push_request(ActionKind kind, std::string text);
    std::vector<ActionRequest> take_requests();
    void set_screen(SetupScreen screen);
    void refresh_focus();

    // Fed by the driver from the back end.
    void set_system_info(const SystemInfo& info);
    void set_found_discs(const std::vector<FoundDisc>& discs);
    void set_search_status(const std::string& path, double fraction);
    void set_check_progress(double fraction, double seconds);
    void show_resume(int percent, double seconds);
    void apply_check_result(const ImageCheck& result);
    void apply_progress(const Progress& report);
    void show_error(uint32_t code, const Placeholders& placeholders);
    void show_card(SetupCard card);

    // Started by the user.
    void choose_image(const std::string& path);
    void open_browser();
    void start_prepare();
    void request_close();

    // Rows and actions.
    std::vector<SetupRow> rows() const;
    int next_enabled_row(int from, int step) const;
    void navigate(NavCommand command);
    void focus_row(int index);
    void activate_row(int index);
    void activate_label(const std::string& label);
    void go_back();
    void close_card();
    void press_card_button();
    void cycle_version(int step);
    void stop_for_later();

    // The space check of the decision screen and the welcome screen.
    std::string space_message() const;
    bool space_short() const;
    // The version text shown on the settings screen.
    std::string current_version() const;

    SetupScreen screen = kScreenWelcome;
    int32_t stop_confirm = 0;
    int32_t step = 0;
    int32_t focus = 0;
    SystemInfo system;
    ImageCheck check;
    Progress progress;
    bool have_progress = false;
    double eta_seconds = 0;
    int32_t eta_step = 0;
    double check_fraction = 0;
    double check_seconds = 5.0;
    std::string image_path;
    std::string current_disc;
    std::string update_detail;
    std::vector<FoundDisc> found_discs;
    std::string search_path;
    double search_fraction = 0;
    bool from_settings = false;
    bool updating = false;
    std::vector<std::string> versions;
    int32_t version_index = 0;
    uint64_t storage_bytes = 0;
    int32_t resume_percent = 0;
    int32_t resume_from = 0;
    double resume_seconds = 0;
    std::vector<uint16_t> issues;
    SetupCard issue_card;
    bool card_open = false;
    SetupCard card;
    int32_t card_focus = 0;
    SetupScreen card_return = kScreenWelcome;
    std::vector<ActionRequest> requests;

private:
    void next_issue();
    void choose_another_disc();
    bool welcome_without_card() const { return screen == kScreenWelcome && !card_open; }
    Placeholders check_placeholders() const;
    Placeholders issue_placeholders() const;
};

} // namespace qor_setup
