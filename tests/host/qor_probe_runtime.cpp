// The host program with a stand-in game in place of the guest runtime, to drive run end to end.
// QOR_PROBE_GAME: "run" (default, runs until stopped), "end:<ms>", "fail:<ms>", "crash:<ms>",
// "throw:<ms>" (the game thread throws), "init-fails", "init-throws", "elf-fails", "start-fails", "unbound".
#include "runtime/gscpu/gs_host_callbacks.h"
#include "host/game/host_game.h"
#include "host/app/host_options.h"
#include "host/app/runtime_link.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace qor_host {
namespace {

// An empty variable counts as unset.
std::string mode() {
    const char* m = std::getenv("QOR_PROBE_GAME");
    return m && *m ? m : "run";
}

// Compares only the beginning, so "end:500" is the mode "end". A new mode must therefore not begin
// with the name of another.
bool mode_is(const char* name) {
    const std::string m = mode();
    return m.rfind(name, 0) == 0;
}

// "end:500" gives 500. Without a colon, or without a number after it, the result is 0 and a timed
// mode ends at once.
int mode_ms() {
    const std::string m = mode();
    const auto colon = m.find(':');
    return colon == std::string::npos ? 0 : std::atoi(m.c_str() + colon + 1);
}

// A real access violation, also in sanitized builds.
int* volatile g_fault_address = nullptr;
// The pointer is volatile so that the compiler can't see it is null and drop the write.
__attribute__((no_sanitize("address", "undefined"), noinline)) void fault() {
    *static_cast<volatile int*>(g_fault_address) = 1;
}

// The host's thread calls the methods while game() runs on a thread of its own. The two talk
// through the three atomic flags: stop_ goes to the game, running_ and failed_ come back.
class ProbeRuntime final : public GameRuntime {
public:
    // Joins before the members go away: destroying a thread that is still joinable would end the
    // process.
    ~ProbeRuntime() override { stop(); }
    void set_host_owns_window(bool) override {}
    bool initialize(const char*) override {
        if (mode_is("init-fails")) return false;
        if (mode_is("init-throws")) throw std::runtime_error("the probe refuses to start");
        // rdram() gives null until this has run. The size is not changed afterwards, so the
        // pointer it hands out stays valid as long as the runtime.
        ram_.assign(32u << 20, 0);
        std::memcpy(ram_.data(), "probe", 5);
        return true;
    }
    void set_session_epoch(uint64_t) override {}
    void set_disc_image(const std::string&) override {}
    void set_memory_card(const std::string&) override {}
    bool load_elf(const QorHostOptions& o) override { return !mode_is("elf-fails") && !o.elf_path.empty(); }
    bool start_execution() override {
        if (mode_is("start-fails")) return false;
        // Set before the thread starts. Done afterwards, it could overwrite the false of a game
        // that had already ended, and the host would wait for nothing.
        running_ = true;
        thread_ = std::thread([this] { game(); });
        return true;
    }
    bool is_game_thread_running() const override { return running_; }
    bool game_thread_failed() const override { return failed_; }
    // Only asks and returns at once; stop() also waits for the thread. Calling stop() again does
    // no harm, as the thread is no longer joinable.
    void request_stop() override { stop_ = true; }
    void stop() override {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    const uint8_t* rdram() const override { return ram_.empty() ? nullptr : ram_.data(); }
    DispatchCounts dispatch_counts() const override { return {100, 90, 10}; }
    void set_host_hooks(const qor_runtime::GsHostCallbacks* hooks) override {
        if (hooks) {
            // Copies the table of callbacks, but the context inside it is still the caller's. The
            // hooks must be set before start_execution, since game() looks at has_hooks_ once,
            // when it begins.
            hooks_ = *hooks;
            has_hooks_ = true;
        } else {
            has_hooks_ = false;
        }
    }
    uint64_t pacing_wait_ns() const override { return 0; }
    void set_pad_input_provider(const qor_runtime::PadInputProvider* provider) override { pads_ = provider; }
    void wake_waiters() override {}

private:
    // Like the runtime's game thread: the GS host's begin, a blank every 16 ms, its end.
    void game() {
        const bool gs = has_hooks_;
        if (gs) hooks_.thread_begin(hooks_.context);
        uint64_t regs[19] = {};
        auto next_blank = std::chrono::steady_clock::now();
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(mode_ms());
        // The other modes ignore the deadline and run until they are stopped.
        const bool ends = mode_is("end") || mode_is("fail") || mode_is("crash") || mode_is("throw");
        while (!stop_ && (!ends || std::chrono::steady_clock::now() < until)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (gs && std::chrono::steady_clock::now() >= next_blank) {
                // Counts from the last due time, not from now, so a late wakeup is made up for and
                // the rate stays at one blank per 16 ms.
                next_blank += std::chrono::milliseconds(16);
                hooks_.vsync(hooks_.context, regs, 0);
            }
        }
        // A stop that comes before the time is up wins in all three modes, and the game then ends
        // normally.
        if (mode_is("crash") && !stop_) fault();
        // Nothing catches this on the game thread, so it ends in std::terminate, and the lines
        // below don't run.
        if (mode_is("throw") && !stop_) throw std::logic_error("the probe's game thread gave up");
        // Set before running_ goes false, so whoever sees the thread ended can already see that it
        // failed.
        if (mode_is("fail") && !stop_) failed_ = true;
        if (gs) hooks_.thread_end(hooks_.context);
        running_ = false;
    }

    const qor_runtime::PadInputProvider* pads_ = nullptr;
    qor_runtime::GsHostCallbacks hooks_{};
    bool has_hooks_ = false;
    std::vector<uint8_t> ram_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<bool> failed_{false};
    std::atomic<bool> stop_{false};
};

} // namespace

int runtime_processor_check() {
    return 0;
}

bool runtime_processor_supported() {
    return true;
}

bool runtime_load_game_module(const std::string& path, std::string& error) {
    // With the error code the check doesn't throw; a path that can't be examined counts as not
    // there. The module itself is not loaded.
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        error = "cannot load " + path + ": no such file";
        return false;
    }
    return true;
}

bool runtime_module_bound() {
    return !mode_is("unbound");
}
bool runtime_write_crash_marker() {
    return true;
}
void runtime_remove_crash_marker() {}

std::unique_ptr<GameRuntime> make_game_runtime() {
    return std::make_unique<ProbeRuntime>();
}

} // namespace qor_host

int main(int argc, char** argv) {
    return qor_host::qor_main(argc, argv);
}
