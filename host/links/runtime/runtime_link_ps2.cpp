// The host frame on the guest runtime: module gate, runtime object and the GS host's callbacks.
#include "host/app/runtime_link.h"

#include "host/game/game_hooks.h"
#include "host/devices/vu/vu_glue.h"
#include "runtime/gscpu/gs_host_callbacks.h"
#include "runtime/gscpu/gs_cpu_backend.h"
#include "host/app/host_options.h"
#include "host/diag/log_format.h"
#include "host/window/error_dialog_sdl.h"
#include "runtime/kernel/ee_scheduler.h"
#include "runtime/core/elf_loader.h"
#include "runtime/module/game_module_loader.h"
#include "runtime/core/ps2_runtime.h"
#include "runtime/base/runtime_paths.h"

#include <filesystem>

namespace qor_host {
namespace {

// One of the six host paths changed, the others kept.
void apply_runtime_path(std::filesystem::path RuntimePaths::*field, const std::string& path) {
    // The runtime takes the paths as a set, so the current set is read, one field is changed
    // through the member pointer, and the whole is applied. Starting from an empty set would wipe
    // a memory card root set earlier when the disc image is changed.
    RuntimePaths paths = runtime_paths();
    paths.*field = std::filesystem::path(path);
    runtime_apply_string6(paths);
}

// Adapts the guest runtime to the host's GameRuntime interface. It owns the runtime by value, and
// the runtime may hold the address of blank_hook_, so an object must stay at one address for as
// long as that hook is installed.
class Ps2GameRuntime final : public GameRuntime {
public:
    void set_host_owns_window(bool owns) override { runtime_.setHostOwnsWindow(owns); }
    // The argument is ignored; the runtime initialises without it.
    bool initialize(const char*) override { return runtime_.initialize(); }
    void set_session_epoch(uint64_t epoch) override { runtime_.setSessionEpoch(epoch); }
    void set_disc_image(const std::string& path) override {
        apply_runtime_path(&RuntimePaths::discImage, path);
    }
    void set_memory_card(const std::string& path) override {
        apply_runtime_path(&RuntimePaths::memoryCardRoot, path);
    }
    // The program check comes before loadELF(), so a mismatched ELF is refused without being
    // loaded. Both failures return false, but only the mismatch is logged here.
    bool load_elf(const QorHostOptions& options) override {
        // Code translated from one program runs wrongly, and silently, on the data of another.
        if (std::string error; !check_module_program(options.elf_path, error)) {
            log_printf(stderr, "[qor] %s\n", error.c_str());
            return false;
        }
        return loadELF(&runtime_, options.elf_path);
    }
    bool start_execution() override { return runtime_.startExecution(); }
    bool is_game_thread_running() const override { return runtime_.isGameThreadRunning(); }
    bool game_thread_failed() const override { return runtime_.gameThreadFailed(); }
    void request_stop() override { runtime_.requestStop(); }
    void stop() override { runtime_.stop(); }
    const uint8_t* rdram() const override { return runtime_.memory().rdram(); }
    // The slow count is not read but derived: 1000 dispatches of which 940 were fast give 60 slow
    // ones. Both numbers come from the same statistics copy, so the sum holds. With no scheduler
    // the default counts are returned.
    DispatchCounts dispatch_counts() const override {
        DispatchCounts d;
        if (const EeScheduler* k = runtime_.eeScheduler()) {
            const EeScheduler::Statistics st = k->statistics();
            d.total = st.dispatches;
            d.fast = st.fastDispatches;
            d.slow = st.dispatches - st.fastDispatches;
        }
        return d;
    }
    void set_host_hooks(const qor_runtime::GsHostCallbacks* hooks) override { runtime_.setHostHooks(hooks); }
    // Zero stands for no scheduler as well as for no idle time.
    uint64_t pacing_wait_ns() const override {
        const EeScheduler* k = runtime_.eeScheduler();
        return k ? k->idleNanoseconds() : 0;
    }
    void set_pad_input_provider(const qor_runtime::PadInputProvider* provider) override {
        runtime_.setPadInputProvider(provider);
    }
    // Does nothing while there is no scheduler, so it can be called early.
    void wake_waiters() override {
        if (EeScheduler* k = runtime_.eeScheduler()) k->broadcastWaits();
    }
    void set_no_host_blank_hook(std::function<void()> hook) override {
        // The hook is stored first because the runtime is given the address of the member, not of
        // the parameter, which is gone when this method returns.
        blank_hook_ = std::move(hook);
        // The runtime takes a plain function and a user pointer, so a lambda without captures
        // turns the pointer back into the std::function. An empty hook is passed on as two nulls,
        // since calling an empty std::function throws.
        if (blank_hook_)
            runtime_.setNoHostBlankHook([](void* user) { (*static_cast<std::function<void()>*>(user))(); },
                                        &blank_hook_);
        else
            runtime_.setNoHostBlankHook(nullptr, nullptr);
    }
    // Null removes the hooks. Otherwise the backend is copied field by field into the runtime's
    // own struct, so a callback added to Vu1Backend has no effect until it is copied here too. The
    // context is copied as a bare pointer, and whoever made the backend keeps ownership of it.
    void set_vu1_backend(const Vu1Backend* backend) override {
        if (!backend) {
            runtime_.memory().installVu1Hooks(nullptr);
            return;
        }
        Vu1Hooks hooks;
        hooks.context = backend->context;
        hooks.thread_begin = backend->thread_begin;
        hooks.thread_end = backend->thread_end;
        hooks.data = backend->data;
        hooks.write_micro = backend->write_micro;
        hooks.set_top = backend->set_top;
        hooks.execute = backend->execute;
        hooks.continue_run = backend->continue_run;
        hooks.running = backend->running;
        hooks.reset = backend->reset;
        runtime_.memory().installVu1Hooks(&hooks);
    }
    bool own_gs_picture(std::vector<uint8_t>& rgba, uint32_t& width, uint32_t& height) override {
        PS2Memory& m = runtime_.memory();
        return qor_runtime::gs_cpu_snapshot_rgba(m.gsLocalMemory(), m.gsPrivilegedRegisters(), rgba, width, height);
    }

private:
    // Mutable, so that const methods such as rdram() and dispatch_counts() reach the runtime as a
    // non-const object.
    mutable PS2Runtime runtime_;
    std::function<void()> blank_hook_;
};

} // namespace

// This one gets a dialog to report through and returns a code, while runtime_processor_supported()
// only answers yes or no.
int runtime_processor_check() {
    SdlErrorDialog dialog;
    return require_avx2(&dialog);
}
bool runtime_processor_supported() {
    return cpu_supports_translated_code();
}
bool runtime_load_game_module(const std::string& path, std::string& error) {
    return load_game_module(path, error);
}
// Both levels are tested: the slot must exist, and the pointer stored in it must be set.
bool runtime_module_bound() {
    void** slot = loaded_runtime_slot();
    return slot && *slot;
}
bool runtime_write_crash_marker() {
    return write_crash_marker();
}
void runtime_remove_crash_marker() {
    remove_crash_marker();
}

// The caller owns the result and must expect null, which is returned when the override has not
// been registered.
std::unique_ptr<GameRuntime> make_game_runtime() {
    // The game's override descriptor (and with it the runtime's module bind) is registered by a static
    // initialiser; naming it keeps its unit in the link.
    if (!register_game_hooks()) return nullptr;
    return std::make_unique<Ps2GameRuntime>();
}

} // namespace qor_host
