// The host frame on the guest runtime: module gate, runtime object and the GS host's callbacks.
#include "runtime_link.h"

#include "gs/gs_host_callbacks.h"
#include "host_options.h"
#include "log_format.h"
#include "runtime/game_module_loader.h"
#include "runtime/ps2_runtime.h"

namespace qor_host {
namespace {

// The GS host's callbacks in the runtime's back-end record.
struct GsHostThunks {
    // Each of these functions gets the address of a GsHostCallbacks as user and passes on that
    // record's own context. The function pointers are called without a null check, so a caller of
    // set_host_hooks has to fill in all six.
    static void thread_start(void* user) {
        auto* h = static_cast<const GsHostCallbacks*>(user);
        h->thread_begin(h->context);
    }
    static void thread_end(void* user) {
        auto* h = static_cast<const GsHostCallbacks*>(user);
        h->thread_end(h->context);
    }
    static void gif(void* user, uint32_t path, const uint8_t* data, uint32_t size) {
        auto* h = static_cast<const GsHostCallbacks*>(user);
        h->gif(h->context, path, data, size);
    }
    static void vsync(void* user, const uint64_t* regs, uint32_t field) {
        auto* h = static_cast<const GsHostCallbacks*>(user);
        // The field number changes from unsigned to int here, as the host's callback takes it
        // signed.
        h->vsync(h->context, regs, int(field));
    }
    static void reset(void* user) {
        auto* h = static_cast<const GsHostCallbacks*>(user);
        h->reset(h->context);
    }
    static void fifo(void* user, uint8_t* buffer, uint32_t size) {
        auto* h = static_cast<const GsHostCallbacks*>(user);
        h->read_fifo(h->context, buffer, size);
    }
};

// Adapts PS2Runtime to the GameRuntime interface. Window ownership, session epoch, pad input and
// stopping go straight to runtime_, while the host's callbacks pass through GsHostThunks.
class Ps2GameRuntime final : public GameRuntime {
public:
    void set_host_owns_window(bool owns) override { runtime_.setHostOwnsWindow(owns); }
    // The argument is ignored; the result is that of the runtime's own initialize.
    bool initialize(const char*) override { return runtime_.initialize(); }
    void set_session_epoch(uint64_t epoch) override { runtime_.setSessionEpoch(epoch); }
    void set_disc_image(const std::string&) override {}
    void set_memory_card(const std::string&) override {}
    bool load_elf(const QorHostOptions&) override {
        log_printf(stderr, "[qor] this runtime cannot load the game's ELF yet\n");
        return false;
    }
    bool start_execution() override { return false; }
    bool is_game_thread_running() const override { return false; }
    bool game_thread_failed() const override { return false; }
    void request_stop() override { runtime_.requestStop(); }
    void stop() override { runtime_.stop(); }
    // The pointer leads into memory that belongs to runtime_, so it must not be used after this
    // object is gone.
    const uint8_t* rdram() const override { return runtime_.memory().rdram(); }
    DispatchCounts dispatch_counts() const override { return {}; }
    void set_host_hooks(const GsHostCallbacks* hooks) override {
        // Null takes the hooks out of the runtime; callbacks_ keeps its old contents.
        if (!hooks) {
            runtime_.setHostHooks(nullptr);
            return;
        }
        // The record is copied, so the caller's GsHostCallbacks may go away after the call. What
        // its context points to must stay valid for as long as the hooks are installed.
        callbacks_ = *hooks;
        HostGsBackend backend;
        // The thunks get this address back as user, so it has to be the member and not the
        // caller's record or a local copy.
        backend.user = &callbacks_;
        backend.game_thread_start = GsHostThunks::thread_start;
        backend.game_thread_end = GsHostThunks::thread_end;
        backend.gif_transfer = GsHostThunks::gif;
        backend.vsync = GsHostThunks::vsync;
        backend.gs_reset = GsHostThunks::reset;
        backend.fifo_read = GsHostThunks::fifo;
        runtime_.setHostHooks(&backend);
    }
    void set_pad_input_provider(const qor_runtime::PadInputProvider* provider) override {
        runtime_.setPadInputProvider(provider);
    }
    void wake_waiters() override {}

private:
    // Mutable, so that rdram(), which is const, can work on runtime_ as a non-const object.
    mutable PS2Runtime runtime_;
    // Has a fixed address for the life of this object, which the installed hooks depend on.
    GsHostCallbacks callbacks_{};
};

} // namespace

int runtime_processor_check() {
    return require_avx2();
}
bool runtime_load_game_module(const std::string& path, std::string& error) {
    return load_game_module(path, error);
}
// True when there is a slot and something is stored in it. The slot is tested first, because
// reading through a null one would crash.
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

// Each call makes a separate runtime with its own callbacks, owned by the caller.
std::unique_ptr<GameRuntime> make_game_runtime() {
    return std::make_unique<Ps2GameRuntime>();
}

} // namespace qor_host
