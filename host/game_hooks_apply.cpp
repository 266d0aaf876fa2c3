// Installs this game's hooks into the dense function table while the ELF's native overrides are applied.
#include "game_hooks.h"

#include "guest_ram_hash.h"
#include "host_env.h"
#include "log_format.h"
#include "runtime/function_table.h"
#include "runtime/ps2_runtime.h"
#include "traces.h"

#include <cstdlib>

namespace qor_host {
namespace {

// Addresses that replace_listed_function() takes without a warning. Its message names
// config/native_overrides.txt, so the two lists have to agree. The last two addresses are listed
// although apply_game_hooks() below installs nothing at them.
constexpr uint32_t kListedOverrides[] = {
    kTtyWriteAddress,     kFrameFunctionAddress,  kBlankFunctionAddress, kCameraViewWindowAddress,
    kMultitapInitAddress, kMultitapOpenAddress,   kMultitapCloseAddress, kMultitapQueryAddress,
    kCdSearchFileAddress, kSifFreeIopHeapAddress,
};

// Fetches the function in place at the address before a hook takes it over. A miss ends the
// process at once, because a null pointer stored as the original would show up only later, at some
// call far from the cause.
NativeGuestFunction keep(PS2Runtime* runtime, uint32_t address) {
    const NativeGuestFunction f = lookup_guest_function(runtime, address);
    if (!f) {
        log_printf(stderr, "[qor] no recompiled function at 0x%08X to keep as the original\n", address);
        // abort() need not flush open streams, so the message is pushed out first.
        std::fflush(stderr);
        std::abort();
    }
    return f;
}

} // namespace

// The list check only warns: an unlisted address is still passed to replaceFunction(), whose
// result alone decides what the caller sees.
bool replace_listed_function(PS2Runtime*, uint32_t address, NativeGuestFunction function) {
    bool listed = false;
    for (uint32_t a : kListedOverrides)
        listed = listed || a == address;
    if (!listed)
        log_printf(stderr, "[qor] replaceFunction target 0x%08X is not in config/native_overrides.txt\n",
                   address);
    return replaceFunction(address, function);
}

// At each address keep() runs before the replacement, so that what is stored is the function from
// before the hook. A failed keep() aborts, while a failed replacement is logged and the remaining
// hooks are still installed.
void apply_game_hooks(PS2Runtime* runtime) {
    KeptFunctions& kept = kept_functions();
    kept.tty_write = keep(runtime, kTtyWriteAddress);
    if (!replace_listed_function(runtime, kTtyWriteAddress, tty_write_hook))
        log_printf(stderr, "[qor] could not replace the function at 0x%08X\n", kTtyWriteAddress);

    // The blank hook is tried only once the frame hook is in. If the second replacement fails, the
    // first stays installed, and the one message covers both cases.
    if (frame_counters_wanted()) {
        kept.frame = keep(runtime, kFrameFunctionAddress);
        bool ok = replace_listed_function(runtime, kFrameFunctionAddress, frame_counter_hook);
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
    // No original is kept for these four, as the hooks stand in for the game's functions. Init,
    // open and close share one stub; only the query has a hook of its own.
    const Multitap multitap[] = {
        {kMultitapInitAddress, multitap_stub_hook, "the multitap init"},
        {kMultitapOpenAddress, multitap_stub_hook, "the multitap port open"},
        {kMultitapCloseAddress, multitap_stub_hook, "the multitap port close"},
        {kMultitapQueryAddress, multitap_connection_hook, "the multitap connection query"},
    };
    for (const auto& m : multitap)
        if (!replace_listed_function(runtime, m.address, m.hook))
            log_printf(stderr, "[qor] could not replace %s at 0x%08X\n", m.what, m.address);

    set_state_hash_function(guest_ram_hash);

    if (env_is_one("QOR_PLAY_MOVIES")) {
        log_printf(stderr,
                   "[qor] QOR_PLAY_MOVIES=1: the game's own video player runs and nothing presses Start "
                   "for it\n");
    } else {
        // The RAM pointer is registered before the predicate is set, so the predicate is not in
        // use without it. Both are left out when the game's own player is to run.
        register_movie_ram(runtime ? runtime->memory().rdram() : nullptr);
        set_movie_predicate(movie_playing);
        log_printf(stderr,
                   "[qor] videos play; press Start to skip one (QOR_MOVIE_SKIP_AFTER=<blanks> makes the "
                   "port skip them)\n");
    }
    log_printf(stderr, "[qor] override applied\n");
}

} // namespace qor_host
