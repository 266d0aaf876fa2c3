/*
 * Turns check results, progress reports and error codes into cards, decision screens and the
 * estimate of time left. A check result leads either to an error card or to a list of issues,
 * which next_issue shows one by one until the list is empty and the prepare starts. Cards built by
 * make_card get the {key} parts of their texts from placeholder lists, and show_card opens them.
 */
#include "setup/model/setup_model.h"

#include "setup/catalogue/setup_error_table.h"
#include "setup/texts/setup_texts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qor_setup {
namespace {

constexpr uint16_t kCodeUnknownData = 17;
constexpr uint16_t kCodeNoSpace = 30;
constexpr uint16_t kCodeLowMemory = 36;
constexpr uint16_t kCodeBattery = 39;
constexpr uint16_t kCodeOldCpu = 42;
constexpr uint16_t kCodeStepFailed = 53;
constexpr double kGiB = 1073741824.0;

std::string gib_text(unsigned long long bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", double(bytes) / kGiB);
    return text;
}

void or_generic(std::string& text, const char* generic) {
    if (text.empty()) text = generic;
}

} // namespace

std::string fill_placeholders(std::string text, const Placeholders& placeholders) {
    for (const auto& [key, value] : placeholders) replace_all(text, "{" + key + "}", value);
    return text;
}

SetupCard make_card(uint32_t code, const Placeholders& placeholders) {
    const SetupErrorEntry& entry = find_setup_error(code);
    return {entry.id, fill_placeholders(entry.title, placeholders), fill_placeholders(entry.body, placeholders),
            fill_placeholders(entry.advice, placeholders), entry.button};
}

int progress_percent(const Progress& report) {
    if (report.step == kStepDone) return 100;
    const double x = std::max(report.fraction, 0.0);
    // Written as a negation so that NaN also gives 99.
    if (!(x < 1)) return 99;
    // 0.29 * 100 comes out just below 29 in floating point; the small addend keeps it at 29.
    return std::min(int(std::floor(x * 100 + 1e-9)), 99);
}

void SetupModel::show_card(SetupCard shown) {
    or_generic(shown.id, "E-APP-1");
    or_generic(shown.title, "Something went wrong");
    or_generic(shown.body, "The program could not finish this step.");
    or_generic(shown.advice, "Try again. If it fails again, copy the report.");
    or_generic(shown.button, "TRY AGAIN");
    card = std::move(shown);
    // Remembered because closing the card or pressing its button acts by the screen it was opened
    // on.
    card_return = screen;
    card_open = true;
    card_focus = 0;
}

void SetupModel::show_error(uint32_t code, const Placeholders& placeholders) {
    if (find_setup_error(code).button[0] == '\0') return;
    show_card(make_card(code, placeholders));
}

Placeholders SetupModel::check_placeholders() const {
    Placeholders list = {{"name", file_name_of(image_path)}};
    // A reading stopped by the drive tells how far it got and why: "37 % (input/output error ...)".
    const size_t cut = check.detail.find(" % (");
    // For "37 % (bad sector)" cut is 2, so percent is "37", and reason starts at 6 and leaves out
    // the closing bracket.
    if (cut != std::string::npos && check.detail.back() == ')') {
        list.emplace_back("percent", check.detail.substr(0, cut));
        list.emplace_back("reason", check.detail.substr(cut + 4, check.detail.size() - cut - 5));
    }
    // The first entry of a key wins, since no {key} is left for a second one; the whole detail is
    // therefore used only where no exact value was added above.
    for (const char* key : {"serial", "file", "percent", "reason", "container"}) list.emplace_back(key, check.detail);
    unsigned long long have = 0, total = 0;
    int used = -1;
    // %n gives the number of characters read, so text after the second number rejects the match.
    // "1073741824 of 4294967296" gives 1.0 and 4.0.
    if (std::sscanf(check.detail.c_str(), "%llu of %llu%n", &have, &total, &used) == 2 &&
        used == int(check.detail.size())) {
        list.emplace_back("have", gib_text(have));
        list.emplace_back("total", gib_text(total));
    }
    return list;
}

Placeholders SetupModel::issue_placeholders() const {
    return {{"gb", gb_up(system.needed_bytes)}, {"name", file_name_of(image_path)}};
}

void SetupModel::apply_check_result(const ImageCheck& result) {
    // A result that arrives after the check was cancelled is dropped.
    if (screen != kScreenChecking) return;
    check = result;
    issues.clear();
    const Placeholders placeholders = check_placeholders();
    // Unknown data is not an error here: it goes on as an issue the user can accept.
    if (!check.ok && check.code != kCodeUnknownData) {
        show_error(check.code == 0 ? kCodeNotDiscImage : check.code, placeholders);
        return;
    }
    if (!system.cpu_ok) {
        show_error(kCodeOldCpu, {});
        return;
    }
    // The order pushed is the order shown: unknown data on battery power gives {17, 39}, two
    // decisions and then the prepare.
    if (check.code == kCodeUnknownData) issues.push_back(kCodeUnknownData);
    if (space_short()) issues.push_back(kCodeNoSpace);
    if (system.on_battery) issues.push_back(kCodeBattery);
    if (system.low_memory) issues.push_back(kCodeLowMemory);
    next_issue();
}

void SetupModel::next_issue() {
    if (issues.empty()) {
        start_prepare();
        return;
    }
    issue_card = make_card(issues.front(), issue_placeholders());
    set_screen(kScreenDecision);
}

void SetupModel::apply_progress(const Progress& report) {
    if (screen != kScreenPreparing) return;
    const double s = report.seconds_left;
    if (s < 0) {
        eta_seconds = -1;
    } else if (have_progress && eta_step == report.step && eta_seconds >= 0) {
        // Within a step the estimate may rise by at most a fifth per report: after 100 s, a report
        // of 300 shows 120 and one of 80 shows 80. Below 1 s the cap is fixed at 1.2, otherwise
        // the estimate could not grow from 0.
        const double cap = eta_seconds < 1 ? 1.2 : 1.2 * eta_seconds;
        eta_seconds = std::min(s, cap);
    } else {
        eta_seconds = s;
    }
    eta_step = report.step;
    have_progress = true;
    progress = report;
    // On failure step keeps the last good step, while progress holds the failed report that
    // close_card looks for.
    if (report.step != kStepFailed) {
        step = report.step;
        if (report.step == kStepDone) {
            stop_confirm = 0;
            set_screen(kScreenReady);
        }
        return;
    }
    SetupCard failed = make_card(kCodeStepFailed, {});
    if (!report.text.empty()) failed.body = sanitize_text(report.text);
    show_card(std::move(failed));
}

bool SetupModel::space_short() const {
    return system.needed_bytes != 0 && system.free_bytes < system.needed_bytes;
}

std::string SetupModel::space_message() const {
    if (!space_short()) return "";
    return "Not enough space: needs " + gb_up(system.needed_bytes) + " GB on " + system.location + ", " +
           gb_down(system.free_bytes) + " GB free.";
}

} // namespace qor_setup
