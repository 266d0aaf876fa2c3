// Achievements and leaderboards made straight from their trigger texts, for tests that drive the kit
// without a service.
#pragma once

#include "core/Achievements/RcClientInternal.h"

#include <memory>
#include <string>

namespace kit_set {

// A core achievement, active unless the client's modes say otherwise.
inline std::unique_ptr<rc_kit::Achievement> achievement(rc_client_t* client, uint32_t id, const char* trigger) {
    auto a = std::make_unique<rc_kit::Achievement>();
    *static_cast<rc_client_achievement_t*>(a.get()) = {};
    a->id = id;
    a->category = RC_CLIENT_ACHIEVEMENT_CATEGORY_CORE;
    a->trigger = rc_kit::ParseTrigger(trigger);
    rc_kit::ApplyUnlockState(client, *a);
    return a;
}

// A leaderboard from "STA:...::CAN:...::SUB:...::VAL:...", valid when all four parse.
inline std::unique_ptr<rc_kit::Leaderboard> leaderboard(uint32_t id, const std::string& mem) {
    auto lb = std::make_unique<rc_kit::Leaderboard>();
    *static_cast<rc_client_leaderboard_t*>(lb.get()) = {};
    lb->id = id;
    lb->format = RC_CLIENT_LEADERBOARD_FORMAT_VALUE;
    auto part = [&](const char* tag) {
        const size_t at = mem.find(tag) + 4;
        return mem.substr(at, mem.find("::", at) - at);
    };
    lb->start = rc_kit::ParseTrigger(part("STA:"));
    lb->cancel = rc_kit::ParseTrigger(part("CAN:"));
    lb->submit = rc_kit::ParseTrigger(part("SUB:"));
    lb->valid = rc_kit::ParseOperand(part("VAL:"), &lb->value) && lb->start.valid && lb->cancel.valid &&
                lb->submit.valid;
    return lb;
}

} // namespace kit_set
