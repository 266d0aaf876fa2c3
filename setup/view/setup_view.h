#pragma once
// What one frame of the setup screens shows, derived afresh from the model every frame.
#include "setup/model/setup_model.h"

#include <functional>
#include <string>
#include <vector>

namespace qor_setup {

enum StepState : int32_t {
    kStepUnmarked = 0,
    kStepFinished = 1,
    kStepActive = 2,
    kStepUpcoming = 3,
};

struct StepItem {
    StepState state = kStepUnmarked;
    std::string label;
    std::string detail;
    bool operator==(const StepItem&) const = default;
};

struct View {
    int32_t screen = kScreenWelcome;
    std::string title; // may begin with the tick "✓ "
    std::string window_title;
    std::vector<std::string> lines;
    std::vector<StepItem> stepper;
    std::string side_heading;
    std::vector<StepItem> side_items;
    std::vector<SetupRow> rows;
    int32_t focus = 0;
    std::string footer;
    std::string hint;
    std::string time_left;
    int32_t percent = -1;
    double bar_fraction = -1;
    bool card_open = false;
    SetupCard card;
    bool operator==(const View&) const = default;
};

inline constexpr const char* kGameTitle = "Ombrelune";

View build_setup_view(const SetupModel& model);

// Lines of at most width (less the first indent on the first line) by measure; words are never broken.
std::vector<std::string> wrap_words(const std::string& text, float width, float first_indent,
                                    const std::function<float(const std::string&)>& measure);

} // namespace qor_setup
