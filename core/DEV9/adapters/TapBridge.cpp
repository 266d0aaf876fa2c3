// The bridge checks over the interface stack and the network configuration's components.
#include "core/DEV9/adapters/TapBridge.h"

#include "common/Console.h"

namespace TapBridge {

namespace {
const HostAdapter* with_index(const std::vector<HostAdapter>& adapters, int index) {
    for (const HostAdapter& a : adapters)
        if (a.index == index) return &a;
    return nullptr;
}
} // namespace

std::vector<int> Candidates(int tapIndex, const std::vector<StackRow>& stack, const std::vector<HostAdapter>& ordinary) {
    std::vector<int> candidates;
    std::vector<int> search{tapIndex};
    // The list grows while it is walked; a stack with a loop ends once every interface has been seen.
    for (size_t i = 0; i < search.size() && search.size() <= stack.size() + 1; ++i) {
        for (const StackRow& row : stack) {
            if (row.lower != search[i]) continue;
            if (const HostAdapter* a = with_index(ordinary, row.higher)) {
                LogInfo("DEV9: %s is possible bridge (Check 1 passed)", a->friendlyName.c_str());
                candidates.push_back(row.higher);
            } else {
                search.push_back(row.higher);
            }
            break;
        }
    }
    return candidates;
}

std::optional<HostAdapter> Pick(const std::vector<int>& candidates, const std::vector<HostAdapter>& all,
                                Components& components) {
    std::optional<HostAdapter> chosen;
    for (const int index : candidates) {
        const HostAdapter* candidate = with_index(all, index);
        if (!candidate) continue;
        const auto component = components.ByInstanceGuid(candidate->name);
        if (!component || component->id != kBridgeMiniport) continue;
        LogInfo("DEV9: %s is possible bridge (Check 2 passed)", component->displayName.c_str());
        if (!component->boundToBridge) continue;
        LogInfo("DEV9: %s is bridge (Check 3 passed)", component->displayName.c_str());
        chosen = *candidate;
    }
    return chosen;
}

} // namespace TapBridge
