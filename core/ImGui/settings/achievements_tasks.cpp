// Login and logout block on the service, so they never run on the GS thread: the CPU thread takes them, or
// a worker of ours where the host has none (the graphics library's own host refuses such work, which would
// leave a login running forever).
#include "core/ImGui/settings/achievements_login.h"

#include "common/Host.h"

#include <mutex>
#include <thread>
#include <vector>

namespace FullscreenUI {
namespace {

struct Workers {
    std::mutex mutex;
    std::vector<std::thread> threads;
    ~Workers() { join_all(); }
    void join_all() {
        std::vector<std::thread> ending;
        {
            std::lock_guard lock(mutex);
            ending.swap(threads);
        }
        for (std::thread& t : ending)
            if (t.joinable()) t.join();
    }
};

Workers& workers() {
    static Workers w;
    return w;
}

} // namespace

void RunAchievementsTask(std::function<void()> task) {
    // The CPU thread gets a copy; the task's state is shared, so a refused copy leaves it to the worker.
    if (Host::RunOnCPUThread(task, false)) return;
    Workers& w = workers();
    std::lock_guard lock(w.mutex);
    w.threads.emplace_back(std::move(task));
}

void WaitForAchievementsTasks() { workers().join_all(); }

} // namespace FullscreenUI
