/*
 * Turns the setup model into a plain View value and keeps no state between calls. build_setup_view
 * fills the fields the current screen needs and hands the preparing screen to build_preparing;
 * untouched fields keep their defaults, so a percent or bar_fraction of -1 stays distinct from a
 * real zero. An open card then replaces the finished view with a reduced one. wrap_words stands
 * apart and breaks text into lines with a measuring function from its caller.
 */
#include "setup/view/setup_view.h"

#include "setup/texts/setup_texts.h"

namespace qor_setup {
namespace {

// A hex escape takes in every hex digit after it, so a digit or a letter from a to f typed right
// behind one of these would change the character.
constexpr const char* kTick = "\xE2\x9C\x93 ";
constexpr const char* kDot = " \xC2\xB7 ";
constexpr const char* kEllipsis = "\xE2\x80\xA6";
constexpr const char* kStepNames[] = {"Copy game files", "Translate the game's code", "Build for this PC",
                                      "Final check"};
constexpr const char* kStageNames[] = {"1 Your disc", "2 Prepare", "3 Play"};

// Finished is tested first and wins when i is also current. With current and finished both 2,
// items 0 and 1 are finished, 2 is active and 3 is upcoming.
StepState mark(int i, int current, int finished) {
    if (i < finished) return kStepFinished;
    if (i == current) return kStepActive;
    return kStepUpcoming;
}

void fill_stepper(View& view, int current, int finished) {
    for (int i = 0; i < 3; ++i) view.stepper.push_back({mark(i, current, finished), kStageNames[i], ""});
}

// Until the first progress report arrives, the percentage the run resumed from stands in, so the
// bar does not start at zero.
int preparing_percent(const SetupModel& m) {
    return m.have_progress ? progress_percent(m.progress) : m.resume_from;
}

void build_preparing(const SetupModel& m, View& v) {
    fill_stepper(v, 1, 1);
    const int p = preparing_percent(m);
    // A zero estimate counts only once there is progress; before that it is passed on as -1.
    const double seconds = m.have_progress || m.eta_seconds > 0 ? m.eta_seconds : -1;
    v.percent = p;
    v.bar_fraction = p / 100.0;
    v.time_left = time_left_text(seconds, false);
    v.window_title = std::to_string(p) + " %" + kDot + "Preparing \xE2\x80\x94 " + kGameTitle;
    // The order sets the priority: the stop question hides the update title together with its
    // version line, and an update hides the checked variant.
    if (m.stop_confirm == 1) {
        v.title = "Stop preparing? Your progress is saved.";
    } else if (m.updating) {
        v.title = "Updating your game";
        const double estimate = m.system.estimate_seconds;
        v.lines.push_back("Version " + m.update_detail + kDot +
                          (estimate > 0 ? estimate_range_text(estimate, m.system.estimate_spread)
                                        : std::string("estimating") + kEllipsis));
    } else if (!m.check.variant.empty()) {
        v.title = kTick + m.check.variant + kDot + "checked";
    } else {
        v.title = "Preparing your game";
    }
    v.side_heading = "Steps";
    // 4 lies past the last step, so mark() shows all four as finished and none as active.
    const int n = m.have_progress && m.progress.step == kStepDone ? 4 : m.step;
    for (int i = 0; i < 4; ++i) v.side_items.push_back({mark(i, n, n), kStepNames[i], ""});
    // The test is n > 1, not n == 2, so the count stays beside the third step during the final
    // check for as long as the progress carries a total.
    if (n > 1 && m.have_progress && m.progress.total_count > 0)
        v.side_items[2].detail =
            group_thousands(m.progress.done_count) + "/" + group_thousands(m.progress.total_count);
    if (m.have_progress) v.hint = sanitize_text(m.progress.text);
    v.footer = "You can close this window; preparing continues next time.";
}

} // namespace

View build_setup_view(const SetupModel& m) {
    View v;
    v.screen = m.screen;
    v.window_title = kGameTitle;
    v.rows = m.rows();
    v.focus = m.card_open ? m.card_focus : m.focus;
    switch (m.screen) {
    case kScreenWelcome:
        fill_stepper(v, 0, 0);
        v.title = std::string("Set up ") + kGameTitle;
        v.lines.push_back("Choose the disc image of your copy of the game.");
        if (m.from_settings && !m.current_disc.empty())
            v.lines.push_back("Current disc: " + sanitize_text(m.current_disc));
        // A found disc takes precedence over a running search, and only the first one is shown.
        // The search bar is set only while nothing has been found.
        if (!m.found_discs.empty()) {
            const FoundDisc& first = m.found_discs.front();
            v.lines.push_back(std::string(kGameTitle) + kDot + sanitize_text(first.description) + kDot +
                              file_name_of(first.path));
        } else if (!m.search_path.empty()) {
            v.lines.push_back("Checking " + file_name_of(m.search_path) + kEllipsis);
            v.bar_fraction = m.search_fraction;
        }
        if (m.space_short()) v.hint = m.space_message();
        break;
    case kScreenChecking:
        fill_stepper(v, 0, 0);
        v.title = std::string("Checking your disc") + kEllipsis;
        v.lines.push_back(file_name_of(m.image_path));
        v.bar_fraction = m.check_fraction;
        v.time_left = "a few seconds";
        break;
    case kScreenDecision:
        fill_stepper(v, 0, 0);
        v.title = m.issue_card.title;
        v.lines.push_back(m.issue_card.body);
        if (!m.issue_card.advice.empty()) v.lines.push_back(m.issue_card.advice);
        // The decision is the screen itself: card_open is left alone here, and m.card below is a
        // different card that can lie over any screen.
        v.card = m.issue_card;
        break;
    case kScreenPreparing:
        build_preparing(m, v);
        break;
    case kScreenReady:
        fill_stepper(v, 2, 2);
        v.title = "Your game is ready.";
        v.lines.push_back("You can delete the disc image now.");
        break;
    case kScreenResume:
        fill_stepper(v, 1, 1);
        v.title = "Preparing was stopped at " + std::to_string(m.resume_percent) + " %.";
        v.percent = m.resume_percent;
        v.bar_fraction = m.resume_percent / 100.0;
        break;
    case kScreenSettings:
        v.title = "Game";
        v.side_items.push_back({kStepUnmarked, "GAME VERSION \xE2\x97\x82\xE2\x96\xB8", m.current_version()});
        v.side_items.push_back({kStepUnmarked, "STORAGE", gb_up(m.storage_bytes) + " GB used"});
        break;
    }
    // Only what is copied here survives under a card; lines, steppers, hint and bar fall back to
    // their defaults. A new View field that must stay visible has to be added to this list.
    if (m.card_open) {
        View card;
        card.screen = v.screen;
        card.window_title = v.window_title;
        // v.rows is emptied by the move, which is harmless only because this branch returns card
        // and never v.
        card.rows = std::move(v.rows);
        card.focus = v.focus;
        card.percent = v.percent;
        card.card_open = true;
        card.card = m.card;
        return card;
    }
    return v;
}

// Greedy filling: each word joins the line if the whole line still fits. With one unit per
// character, width 10 and indent 4, "ab cdef gh" has room for 6 at first, so "ab" stands alone and
// "cdef gh" (7) follows.
std::vector<std::string> wrap_words(const std::string& text, float width, float first_indent,
                                    const std::function<float(const std::string&)>& measure) {
    std::vector<std::string> lines;
    std::string line;
    size_t start = 0;
    while (true) {
        const size_t end = text.find(' ', start);
        const std::string word = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Consecutive spaces give empty words: inside a line they keep the extra space, at the
        // start of a line they vanish.
        const std::string candidate = line.empty() ? word : line + " " + word;
        const float room = width - (lines.empty() ? first_indent : 0);
        // The empty-line test lets a word wider than the room take a line of its own instead of
        // pushing a blank line before it.
        if (!line.empty() && measure(candidate) > room) {
            lines.push_back(line);
            line = word;
        } else {
            line = candidate;
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // The last line is always added, so an empty text gives one empty line.
    lines.push_back(line);
    return lines;
}

} // namespace qor_setup
