// The on-screen message queue: any thread appends under the OSD lock; the GS thread drains the pending
// records into its visible list once per frame.
#include "GS/ImGuiManager/ImGuiManager.h"
#include "GS/ImGuiManager/OSDState.h"

#include "GS/GSState/GSConfig.h"
#include "common/Console.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <mutex>

namespace {

// The drain tests this cap after each record it takes, so the visible list can exceed it by one at
// most before its oldest entry is dropped.
constexpr size_t kMaxActiveMessages = 512;
constexpr float kFadeInTime = 0.1f;

struct Queue {
    std::mutex lock;
    std::deque<ImGuiManager::OSDMessage> pending;
    std::deque<ImGuiManager::OSDMessage> active; // GS thread only
    std::map<std::string, ImGuiManager::OSDMessage> last_by_key;
};

Queue& queue() {
    static Queue q;
    return q;
}

// The key map and the pending queue change under one lock, so a lookup from another thread can't
// see one without the other. The map must be updated first, because the last line moves the
// message away.
void push(ImGuiManager::OSDMessage m, bool removal = false) {
    Queue& q = queue();
    std::lock_guard guard(q.lock);
    if (removal) q.last_by_key.erase(m.key);
    else if (!m.key.empty()) q.last_by_key[m.key] = m;
    q.pending.push_back(std::move(m));
}

// Logs the message (without its icon) and queues the shown text.
void queue_message(const std::string& key, std::string_view logged, std::string shown, float duration) {
    // Logging and timestamping happen before push() takes the lock, so the lock is held just for
    // the container updates.
    if (key.empty()) LogWriteFmt(LogLevel::Info, LogColour::StrongGreen, "OSD: {}", fmt::make_format_args(logged));
    else LogWriteFmt(LogLevel::Info, LogColour::StrongGreen, "OSD [{}]: {}", fmt::make_format_args(key, logged));
    const Timer::Value now = Timer::GetCurrentValue();
    ImGuiManager::OSDMessage m;
    m.key = key;
    m.text = std::move(shown);
    m.created = now;
    m.move_start = now;
    m.duration = duration;
    push(std::move(m));
}

} // namespace

namespace ImGuiManager {

void QueueOSDMessageString(const std::string& key, const std::string& message, float duration) {
    queue_message(key, message, message, duration);
}

void QueueOSDMessage(const std::string& key, const char* icon, std::string_view message, float duration) {
    // A null icon counts as empty text, and the shown string then starts with the two separator
    // spaces.
    queue_message(key, message, fmt::format("{}  {}", icon ? icon : "", message), duration);
}

void AddOSDMessage(const std::string& message, float duration) { QueueOSDMessageString(std::string(), message, duration); }

// The removal travels through the same queue as the messages, so it takes effect in order after
// those queued earlier. Text and duration stay at their defaults, and the drain copies them onto a
// visible box with this key.
void RemoveKeyedOSDMessage(const std::string& key) {
    OSDMessage m;
    m.key = key;
    m.target_y = m.last_y = 0.0f;
    push(std::move(m), true);
}

std::optional<OSDMessage> GetOSDMessage(const std::string& key) {
    Queue& q = queue();
    std::lock_guard guard(q.lock);
    const auto it = q.last_by_key.find(key);
    if (it == q.last_by_key.end()) return std::nullopt;
    // The copy is made while the lock is held. Draining leaves the map alone, so a key is still
    // found after its message has moved to the visible list.
    return it->second;
}

void ClearOSDMessages() {
    Queue& q = queue();
    std::lock_guard guard(q.lock);
    q.pending.clear();
    q.active.clear();
    q.last_by_key.clear();
}

void DrainOSDMessages(Timer::Value now) {
    Queue& q = queue();
    std::lock_guard guard(q.lock);
    while (!q.pending.empty()) {
        OSDMessage& m = q.pending.front();
        // With position 0 nothing is shown, yet the records are still popped, which keeps the
        // pending queue from growing.
        if (GSConfig.OsdMessagesPos != 0) {
            auto match = q.active.end();
            if (!m.key.empty())
                match = std::find_if(q.active.begin(), q.active.end(), [&](const OSDMessage& a) { return a.key == m.key; });
            if (match != q.active.end()) {
                // A refresh keeps the box where it is and restarts its life, short of a fresh fade-in.
                const double age = Timer::TicksToSeconds(now - std::min(now, match->created));
                match->text = std::move(m.text);
                match->duration = m.duration;
                // The new start time is backdated by the box's age, up to the fade-in time. A box
                // 3 s old gets now - 0.1 s, so it counts as fully faded in; one 0.04 s old gets
                // now - 0.04 s and carries on with its fade.
                match->created = now - Timer::SecondsToTicks(std::min<double>(kFadeInTime, age));
            } else {
                q.active.push_back(std::move(m));
            }
        }
        // The reference m points at this front record, so it must not be used after the pop.
        q.pending.pop_front();
        if (q.active.size() > kMaxActiveMessages) q.active.pop_front();
    }
}

const std::deque<OSDMessage>& GetActiveOSDMessages() { return queue().active; }

std::deque<OSDMessage>& ActiveOSDMessages() { return queue().active; }

bool HasPendingOSDMessages() {
    Queue& q = queue();
    std::lock_guard guard(q.lock);
    return !q.pending.empty();
}

} // namespace ImGuiManager
