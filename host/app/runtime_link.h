// What the host frame needs of the guest runtime, in one place, so the frame builds before and after it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qor_host {

struct QorHostOptions;
} // namespace qor_host
namespace qor_runtime {
struct GsHostCallbacks;
struct PadInputProvider;
}
namespace qor_host {

// The processor check: 0, or 5 after its message when the translated code cannot run here.
int runtime_processor_check();
// The same probe without a message: whether the translated code can run on this processor.
bool runtime_processor_supported();
// Checks and loads the prepared game module once.
bool runtime_load_game_module(const std::string& path, std::string& error);
// The loaded module's runtime slot has been filled by its bind.
bool runtime_module_bound();
bool runtime_write_crash_marker();
void runtime_remove_crash_marker();

// The one runtime of a run, as run drives it.
struct Vu1Backend;

class GameRuntime {
public:
    virtual ~GameRuntime() = default;
    virtual void set_host_owns_window(bool owns) = 0;
    virtual bool initialize(const char* title) = 0;
    virtual void set_session_epoch(uint64_t epoch) = 0;
    virtual void set_disc_image(const std::string& path) = 0;
    virtual void set_memory_card(const std::string& path) = 0;
    virtual bool load_elf(const QorHostOptions& options) = 0;
    virtual bool start_execution() = 0;
    virtual bool is_game_thread_running() const = 0;
    virtual bool game_thread_failed() const = 0;
    virtual void request_stop() = 0;
    virtual void stop() = 0;
    // The 32 MiB of guest main memory, or null.
    virtual const uint8_t* rdram() const = 0;
    struct DispatchCounts {
        uint64_t total = 0, fast = 0, slow = 0;
    };
    virtual DispatchCounts dispatch_counts() const = 0;
    // The GS host's callbacks for the game thread; null removes them.
    virtual void set_host_hooks(const qor_runtime::GsHostCallbacks* hooks) = 0;
    // Nanoseconds the game thread has waited for the host clock so far.
    virtual uint64_t pacing_wait_ns() const = 0;
    // The pads the guest reads.
    virtual void set_pad_input_provider(const qor_runtime::PadInputProvider* provider) = 0;
    // Wakes every thread that waits on the runtime (the GS could not be opened).
    virtual void wake_waiters() = 0;
    // While no GS host is installed: called on the game thread at each vertical blank. Set before the game
    // thread starts; empty removes it.
    virtual void set_no_host_blank_hook(std::function<void()> hook) { (void)hook; }
    // The VU1 library's entries for the runtime's VU1 path; null withdraws them (after the game thread's own
    // detach when it still runs).
    virtual void set_vu1_backend(const Vu1Backend* backend) { (void)backend; }
    // The picture the runtime's own GS back end shows, as RGBA rows; false while nothing is displayed.
    // On the game thread (the back end draws there).
    virtual bool own_gs_picture(std::vector<uint8_t>& rgba, uint32_t& width, uint32_t& height) {
        (void)rgba, (void)width, (void)height;
        return false;
    }
};

// Null when this program was built without the guest runtime.
std::unique_ptr<GameRuntime> make_game_runtime();

} // namespace qor_host
