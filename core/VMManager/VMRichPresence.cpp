/*
 * Publishes the game title and achievement status to a rich-presence client. One function-local
 * static holds the client, the started flag and the start time, and the functions all work on it.
 * SetRichPresenceEnabled starts and stops the client, UpdateRichPresence builds a fresh record and
 * sends it, and a per-frame hook runs the callbacks. While the client is not started, updates and
 * the hook do nothing.
 */
#include "core/VMManager/VMRichPresence.h"

#include "core/VMManager/VMManager.h"
#include "core/VMManager/VMNeighbours.h"

#include "common/Host.h"
#include "common/HostSettings.h"

#include <ctime>

namespace {

class NoService final : public RichPresenceClient {
public:
    void Initialize(const char*) override {}
    void UpdatePresence(const RichPresenceRecord&) override {}
    void ClearPresence() override {}
    void RunCallbacks() override {}
    void Shutdown() override {}
};

struct Presence {
    NoService none;
    // Points at the member above until a client is installed, so calls through it need no null
    // check.
    RichPresenceClient* client = &none;
    bool started = false;
    s64 start_time = 0;
};

Presence& rp() {
    static Presence p;
    return p;
}

// Counted in bytes: a text of 130 is cut to its first 125 plus three dots, exactly 128.
constexpr size_t kStateTextLimit = 128;

} // namespace

void VMManager::UpdateRichPresence(bool reset_start_time) {
    Presence& p = rp();
    if (!p.started) return;
    // Without a reset the earlier start time is sent again with the new texts.
    if (reset_start_time) p.start_time = static_cast<s64>(std::time(nullptr));
    const std::string title = GetGameTitle(Host::GetBoolSettingValue("UI", "PreferEnglishGameList", false));
    RichPresenceRecord r;
    r.details = title.empty() ? std::string(Host::TranslateView("VMManager", "No Game Running")) : title;
    r.large_image_key = "4k-zamrix";
    r.large_image_text = "ZAMRIX PS2 Emulator";
    r.start_timestamp = p.start_time;
    if (VMAchievements::IsActive()) {
        std::string icon, text;
        if (VMAchievements::GetRichPresence(&icon, &text)) {
            r.large_image_key = icon;
            r.large_image_text = title;
            // The service refuses longer texts.
            if (text.size() > kStateTextLimit) text = text.substr(0, kStateTextLimit - 3) + "...";
            r.state = text;
        }
    }
    p.client->UpdatePresence(r);
    p.client->RunCallbacks();
}

void VMManager::SetRichPresenceEnabled(bool enabled) {
    Presence& p = rp();
    if (enabled && !p.started) {
        p.client->Initialize(kRichPresenceApplicationId);
        // Must be set before the update below, which returns at once while it is false.
        p.started = true;
        UpdateRichPresence(true);
    } else if (!enabled && p.started) {
        p.client->ClearPresence();
        p.client->RunCallbacks();
        p.client->Shutdown();
        p.started = false;
    }
}

bool VMManager::IsRichPresenceStarted() {
    return rp().started;
}

void VMManager::Internal::SetRichPresenceClient(RichPresenceClient* client) {
    rp().client = client ? client : &rp().none;
}

void VMManager::Internal::RunRichPresenceCallbacks() {
    if (rp().started) rp().client->RunCallbacks();
}
