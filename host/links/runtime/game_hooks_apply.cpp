// Installs this game's hooks into the dense function table while the ELF's native overrides are applied.
#include "host/game/game_hooks.h"

#include "host/diag/guest_ram_hash.h"
#include "host/base/host_env.h"
#include "host/diag/log_format.h"
#include "runtime/kernel/ee_scheduler.h"
#include "runtime/module/function_table.h"
#include "runtime/module/host_function_table.h"
#include "runtime/module/game_overrides.h"
#include "runtime/sdk/native_overrides.h"
#include "runtime/core/ps2_runtime.h"
#include "runtime/base/runtime_paths.h"
#include "host/diag/traces.h"
#include "host/links/runtime/runtime_trace_source.h"

#include <cstdlib>
#include <filesystem>

namespace qor_host {
namespace {

// This list feeds only the warning in replace_listed_function(). The last two addresses are also
// in kBindings, whose loop calls bind_handler_by_name() directly and so does not pass through that
// check.
constexpr uint32_t kListedOverrides[] = {
    kTtyWriteAddress,     kFrameFunctionAddress,  kBlankFunctionAddress, kCameraViewWindowAddress,
    kMultitapInitAddress, kMultitapOpenAddress,   kMultitapCloseAddress, kMultitapQueryAddress,
    kCdSearchFileAddress, kSifFreeIopHeapAddress,
};

// Returns a function that is never null: if the lookup finds nothing, the process stops here. It
// has to be called before the address is replaced, or the previous function is no longer what gets
// stored.
NativeGuestFunction keep(PS2Runtime* runtime, uint32_t address) {
    const NativeGuestFunction f = lookup_guest_function(runtime, address);
    if (!f) {
        log_printf(stderr, "[qor] no recompiled function at 0x%08X to keep as the original\n", address);
        // Flushed by hand, since abort() may end the process with buffered text unwritten.
        std::fflush(stderr);
        std::abort();
    }
    return f;
}

// Builds a short-lived source over the runtime and hands it to the three traces in turn. The
// source is on the stack and only borrows the runtime, so a trace must not hold on to it after
// returning. The null check matters because RuntimeTraceSource uses its pointer unchecked.
void blank_traces(PS2Runtime* runtime, uint64_t blank) {
    if (!runtime) return;
    RuntimeTraceSource source(runtime);
    trace_threads(source, blank);
    trace_iop(source, blank);
    trace_state(source, blank);
}

// A guest address and the name of the runtime handler that is to serve it. Unlike the hooks, these
// need no function of this file and keep no original.
struct Binding {
    uint32_t address;
    const char* handler;
};
constexpr Binding kBindings[] = {{kCdSearchFileAddress, "sceCdSearchFile"},
                                 {kSifFreeIopHeapAddress, "sceSifFreeIopHeap"}};

// The game override of this game, registered when the program starts.
const bool g_registered = [] {
    // The module bind comes first, so the game's code is bound when these hooks are applied.
    register_game_module_bind();
    // Value-initialised, so a field not set below is zero or its default. The descriptor carries
    // the callback: apply_game_hooks() is not called here, only registered for later.
    GameOverrideDescriptor d{};
    d.name = "Ombrelune";
    d.elf_name = "QRVX_318.04";
    d.entry = 0x00100008;
    d.crc = 0x7E09D26D;
    d.apply = apply_game_hooks;
    add_game_override(d);
    return true;
}();

} // namespace

// Before this unit's static initialisers have run, the flag is still zero and this returns false.
// Later calls return true.
bool register_game_hooks() {
    return g_registered;
}

// Being unlisted does not block the replacement. It produces a log line, and the return value
// still comes from replaceFunction().
bool replace_listed_function(PS2Runtime*, uint32_t address, NativeGuestFunction function) {
    bool listed = false;
    for (uint32_t a : kListedOverrides)
        listed = listed || a == address;
    if (!listed)
        log_printf(stderr, "[qor] replaceFunction target 0x%08X is not in config/native_overrides.txt\n",
                   address);
    return replaceFunction(address, function);
}

void apply_game_hooks(PS2Runtime* runtime) {
    // The variable replaces the disc image held in the paths, and the other paths are written back
    // as they were read. Set but empty still counts as set, and gives an empty path.
    if (const char* iso = std::getenv("QOR_ISO")) {
        RuntimePaths paths = runtime_paths();
        paths.discImage = std::filesystem::path(iso);
        runtime_apply_string6(paths);
    }
    // A reference, so the assignments below land in the shared object that kept_functions() hands
    // out and not in a local copy.
    KeptFunctions& kept = kept_functions();
    kept.tty_write = keep(runtime, kTtyWriteAddress);
    if (!replace_listed_function(runtime, kTtyWriteAddress, tty_write_hook))
        log_printf(stderr, "[qor] could not replace the function at 0x%08X\n", kTtyWriteAddress);

    // Set outside the counter condition, so the traces are registered whether or not the frame
    // counters are wanted.
    set_blank_traces(blank_traces);
    if (frame_counters_wanted()) {
        kept.frame = keep(runtime, kFrameFunctionAddress);
        bool ok = replace_listed_function(runtime, kFrameFunctionAddress, frame_counter_hook);
        // The second pair depends on the first: without the frame hook, the blank function is
        // neither looked up nor replaced.
        if (ok) {
            kept.blank = keep(runtime, kBlankFunctionAddress);
            ok = replace_listed_function(runtime, kBlankFunctionAddress, vsync_counter_hook);
        }
        if (!ok) log_printf(stderr, "[qor] could not install the frame counters\n");
    }

    kept.camera = keep(runtime, kCameraViewWindowAddress);
    if (!replace_listed_function(runtime, kCameraViewWindowAddress, widescreen_camera_hook))
        log_printf(stderr, "[qor] could not replace RwCameraSetViewWindow at 0x%08X\n",
                   kCameraViewWindowAddress);

    struct Multitap {
        uint32_t address;
        NativeGuestFunction hook;
        const char* what;
    };
    const Multitap multitap[] = {
        {kMultitapInitAddress, multitap_stub_hook, "the multitap init"},
        {kMultitapOpenAddress, multitap_stub_hook, "the multitap port open"},
        {kMultitapCloseAddress, multitap_stub_hook, "the multitap port close"},
        {kMultitapQueryAddress, multitap_connection_hook, "the multitap connection query"},
    };
    // A failure at one address does not stop the loop, so between none and four of these hooks can
    // end up installed, with one log line for each that is not.
    for (const auto& m : multitap)
        if (!replace_listed_function(runtime, m.address, m.hook))
            log_printf(stderr, "[qor] could not replace %s at 0x%08X\n", m.what, m.address);

    set_state_hash_function(guest_ram_hash);

    if (env_is_one("QOR_PLAY_MOVIES")) {
        log_printf(stderr,
                   "[qor] QOR_PLAY_MOVIES=1: the game's own video player runs and nothing presses Start "
                   "for it\n");
    } else {
        // With no runtime a null pointer is registered. The order is RAM first and predicate
        // second, so that movie_playing is set only after its memory has been given.
        register_movie_ram(runtime ? runtime->memory().rdram() : nullptr);
        set_movie_predicate(movie_playing);
        log_printf(stderr,
                   "[qor] videos play; press Start to skip one (QOR_MOVIE_SKIP_AFTER=<blanks> makes the "
                   "port skip them)\n");
    }
    // A null runtime short-circuits the test, so the bind is not attempted and each entry is
    // reported as unbound.
    for (const auto& b : kBindings)
        if (!runtime || !bind_handler_by_name(runtime, b.address, b.handler))
            log_printf(stderr, "[qor] could not bind 0x%08X to %s\n", b.address, b.handler);
    // Reached even after failed replacements or binds, so this line says that the function ran to
    // its end; the lines before it tell what is in place.
    log_printf(stderr, "[qor] override applied\n");
}

} // namespace qor_host
