/*
 * Turns a comma-separated key string into an ordered list of steps. parse_setup_script cuts the
 * text and strips a leading now: mark, then parse_key fills in a navigation command or a dropped
 * path.
 */
#include "setup/driver/setup_script.h"

#include <cstdio>

namespace qor_setup {
namespace {

constexpr const char* kNow = "now:";
constexpr const char* kDrop = "drop:";

bool parse_key(const std::string& key, ScriptStep& step) {
    static constexpr std::pair<const char*, NavCommand> kKeys[] = {
        {"up", kNavUp},           {"down", kNavDown},       {"left", kNavLeft},
        {"right", kNavRight},     {"confirm", kNavActivate}, {"back", kNavBack},
    };
    for (const auto& [name, action] : kKeys) {
        if (key != name) continue;
        step.action = action;
        return true;
    }
    const size_t drop = std::char_traits<char>::length(kDrop);
    // The path must have at least one character, and since items are cut at commas it cannot
    // contain one.
    if (key.size() > drop && key.compare(0, drop, kDrop) == 0) {
        step.kind = kStepDrop;
        step.path = key.substr(drop);
        return true;
    }
    return false;
}

} // namespace

std::vector<ScriptStep> parse_setup_script(const char* text) {
    std::vector<ScriptStep> steps;
    const std::string script = text ? text : "";
    size_t at = 0;
    while (at < script.size()) {
        size_t comma = script.find(',', at);
        if (comma == std::string::npos) comma = script.size();
        const std::string item = script.substr(at, comma - at);
        // A trailing comma adds no item, but "up,,down" yields an empty one that is reported as
        // unknown.
        at = comma + 1;
        ScriptStep step;
        std::string key = item;
        // now:drop:a.iso becomes a drop step with now set and path a.iso; the 4 is the length of
        // kNow.
        if (key.size() >= 4 && key.compare(0, 4, kNow) == 0) {
            step.now = true;
            key.erase(0, 4);
        }
        if (parse_key(key, step))
            steps.push_back(std::move(step));
        else
            std::fprintf(stderr, "[qor] QOR_SETUP_SCRIPT: unknown key '%s'\n", item.c_str());
    }
    return steps;
}

} // namespace qor_setup
