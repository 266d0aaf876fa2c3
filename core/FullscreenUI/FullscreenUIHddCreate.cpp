/*
 * Creates hard disk images on worker threads while a progress dialog follows each one.
 * StartCreationWith removes an old file, fills in the object its factory makes and starts a thread
 * to run it; the closing toast and the caller's callback are then queued for the GS thread. One
 * static record, guarded by a mutex, holds the running creations and their threads. An ended
 * thread is joined by a later start or by cancel_all, outside the mutex, because a worker needs
 * that mutex to finish.
 */
#include "core/FullscreenUI/FullscreenUIHddCreate.h"

#include "common/FileSystem.h"
#include "common/Path.h"
#include "core/ImGui/FullscreenNotifications.h"
#include "core/MTGS/MTGS.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace FullscreenUI {
namespace {

constexpr u64 kMiB = 1048576;
constexpr u64 kGiB = 1073741824;
constexpr const char* kHddIcon = "\uF0A0";

// The flag is shared with the thread, which sets it as its last step, so joining a worker marked
// finished hardly waits.
struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
};

// The workers are joined rather than left detached, so that none outlives the interface's shutdown (or the
// process's end) while it still posts its toast and edits the list.
struct Creations {
    std::mutex mutex;
    std::vector<std::shared_ptr<HddCreateInProgress>> list;
    std::vector<Worker> workers;
    // Numbers the dialog names, so creations running side by side each update their own dialog.
    std::atomic<u32> counter{0};

    ~Creations() { cancel_all(); }
    void cancel_all();
    // Under the mutex: the workers that have ended, moved out for joining.
    std::vector<Worker> take_workers(bool all) {
        std::vector<Worker> out;
        for (auto it = workers.begin(); it != workers.end();) {
            if (all || it->finished->load()) {
                out.push_back(std::move(*it));
                it = workers.erase(it);
            } else {
                ++it;
            }
        }
        return out;
    }
};

void join(std::vector<Worker> workers) {
    for (Worker& w : workers)
        if (w.thread.joinable() && w.thread.get_id() != std::this_thread::get_id()) w.thread.join();
}

void Creations::cancel_all() {
    std::vector<Worker> ending;
    {
        std::lock_guard lock(mutex);
        for (const auto& creation : list) creation->Cancel();
        // The objects live on through the pointers their threads hold. Those threads will no
        // longer find themselves in the list.
        list.clear();
        ending = take_workers(true);
    }
    join(std::move(ending));
}

Creations& creations() {
    static Creations state;
    return state;
}

// Rounds up, so a single byte already counts as 1 MiB and 1048577 bytes count as 2.
int to_mib(u64 bytes) { return static_cast<int>((bytes + kMiB - 1) / kMiB); }

} // namespace

std::string FormatHddCreateProgress(int current_mib, int total_mib) {
    return fmt::format("{} Creating HDD Image\n{} / {} MiB", kHddIcon, current_mib, total_mib);
}

void HddCreateInProgress::OnBegin() {
    m_total_mib = to_mib(neededSize);
    ImGuiFullscreen::OpenProgressDialog(m_progress_name.c_str(), FormatHddCreateProgress(0, m_total_mib), 0,
                                        m_total_mib, 0);
}

void HddCreateInProgress::OnEnd() { ImGuiFullscreen::CloseProgressDialog(m_progress_name.c_str()); }

void HddCreateInProgress::ReportProgress(u64 written) {
    const int current = to_mib(written);
    ImGuiFullscreen::UpdateProgressDialog(m_progress_name.c_str(), FormatHddCreateProgress(current, m_total_mib), 0,
                                          m_total_mib, current);
}

bool HddCreateInProgress::StartCreation(const std::string& path, int size_gb, bool, Done on_created) {
    return StartCreationWith(
        path, size_gb, [](std::string name) { return std::make_shared<HddCreateInProgress>(std::move(name)); },
        std::move(on_created));
}

bool HddCreateInProgress::StartCreationWith(const std::string& path, int size_gb, const Factory& make,
                                            Done on_created) {
    // Refused before the existing file is touched.
    if (size_gb < 1 || path.empty()) return false;
    Creations& c = creations();
    std::shared_ptr<HddCreateInProgress> creation = make(fmt::format("hdd_create_{}", c.counter.fetch_add(1)));
    // The old image goes before any thread exists, so a failure here returns with nothing
    // registered to undo.
    if (FileSystem::FileExists(path.c_str()) && !FileSystem::DeleteFilePath(path.c_str())) {
        ImGuiFullscreen::ShowToast(fmt::format("{} HDD Creation Failed", kHddIcon),
                                   fmt::format("Failed to delete existing HDD image file '{}'. Please check file "
                                               "permissions and try again.",
                                               Path::GetPathFileName(path)),
                                   5.0f);
        return false;
    }
    creation->filePath = path;
    creation->neededSize = static_cast<u64>(size_gb) * kGiB;
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::vector<Worker> ended;
    // Held until the thread is stored in workers. A fast worker has to wait at its own lock, and
    // cancel_all cannot meet a listed creation whose thread is not yet recorded.
    std::unique_lock lock(c.mutex);
    ended = c.take_workers(false);
    c.list.push_back(creation);
    std::thread thread([creation, finished, on_created = std::move(on_created)]() mutable {
        creation->Run();
        const bool failed = creation->failed;
        const u64 gb = creation->neededSize / kGiB;
        // Captures plain values, since the creation may be gone when the GS thread gets to this.
        // The callback runs there, and only after success.
        MTGS::RunOnGSThread([failed, gb, on_created = std::move(on_created)] {
            ImGuiFullscreen::ShowToast(kHddIcon,
                                       failed ? std::string("Failed to create HDD image.")
                                              : fmt::format("HDD image ({} GB) created successfully.", gb),
                                       3.0f);
            if (!failed && on_created) on_created();
        });
        {
            Creations& c = creations();
            std::lock_guard lock(c.mutex);
            auto it = std::find(c.list.begin(), c.list.end(), creation);
            // Not found when cancel_all has already emptied the list.
            if (it != c.list.end()) c.list.erase(it);
        }
        creation.reset();
        finished->store(true);
    });
    c.workers.push_back({std::move(thread), std::move(finished)});
    lock.unlock();
    join(std::move(ended));
    return true;
}

// Blocks until the cancelled workers have ended.
void CancelAllHddCreations() { creations().cancel_all(); }

// Counts listed creations, not threads: after a cancel this can be 0 while workers are still
// winding down.
size_t CountHddCreationsInProgress() {
    Creations& c = creations();
    std::lock_guard lock(c.mutex);
    return c.list.size();
}

} // namespace FullscreenUI
