/*
 * Gives the translated module its way back into the host: memory access, exceptions, timers,
 * system calls and the generated functions. An override registered before main calls
 * bind_host_function_table once the game image is loaded; that fills the table, wraps it in a
 * binding and stores the binding's address in the module's runtime slot. The table and the binding
 * are single static objects, so binding again overwrites them for the new runtime. The module has
 * to be loaded first, or the bind ends the process.
 */
#include "runtime/module/host_function_table.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <type_traits>
#include <vector>

#include "runtime/core/ee_kernel_entries.h"
#include "runtime/module/function_table.h"
#include "runtime/module/game_overrides.h"
#include "runtime/module/game_module_loader.h"
#include "runtime/module/generated_host_functions.h"
#include "runtime/memory/guest_exception.h"
#include "runtime/core/ps2_runtime.h"
#include "runtime/syscalls/syscall_dispatch.h"
#include "runtime/core/vu0_microprogram.h"

namespace {

HostFunctionTable g_table;
// The module's slot receives the address of this object, so it has to live as long as the module
// can run.
RuntimeBinding g_binding;

// A guest access fault becomes a guest address-error exception on the context; it never reaches the module.
template <typename F>
auto guest_access(PS2Runtime* rt, R5900Context* ctx, uint32_t code, F&& access) -> decltype(access()) {
    try {
        return access();
    } catch (const std::exception& e) {
        // Kept for the report when no guest code handles the exception.
        rt->noteGuestFault(e.what());
        // The exception is recorded on the guest context and the call then returns normally, so a
        // faulting load still hands back a value, zero, and a faulting store returns nothing.
        raise_guest_exception(ctx, code);
        if constexpr (!std::is_void_v<decltype(access())>) return {};
    }
}

uint32_t host_read8(PS2Runtime* rt, uint8_t*, R5900Context* ctx, uint32_t a) {
    return guest_access(rt, ctx, kExcAddressLoad, [&] { return uint32_t{rt->memory().read8(a)}; });
}
uint32_t host_read16(PS2Runtime* rt, uint8_t*, R5900Context* ctx, uint32_t a) {
    return guest_access(rt, ctx, kExcAddressLoad, [&] { return uint32_t{rt->memory().read16(a)}; });
}
uint32_t host_read32(PS2Runtime* rt, uint8_t*, R5900Context* ctx, uint32_t a) {
    return guest_access(rt, ctx, kExcAddressLoad, [&] { return rt->memory().read32(a); });
}
uint64_t host_read64(PS2Runtime* rt, uint8_t*, R5900Context* ctx, uint32_t a) {
    return guest_access(rt, ctx, kExcAddressLoad, [&] { return rt->memory().read64(a); });
}
// Faults are handled as in guest_access, with an explicit zero vector as the result of a failed
// load.
__m128i host_read128(PS2Runtime* rt, uint8_t*, R5900Context* ctx, uint32_t a) {
    try {
        return rt->memory().read128(a);
    } catch (const std::exception& e) {
        rt->noteGuestFault(e.what());
        raise_guest_exception(ctx, kExcAddressLoad);
        return _mm_setzero_si128();
    }
}

// Narrow stores receive the value in a 32-bit argument and keep its low bits: 0x1234 stores 0x34
// here.
void host_write8(PS2Runtime* rt, uint8_t*, R5900Context* ctx, uint32_t a, uint32_t v) {
    guest_access(rt, ctx, kExcAddressStore, [&] { rt->memory().write8(a, static_cast<uint8_t>(v)); });
}
void host_write16(PS2Runtime* rt, uint8_t*, R5900Context* ctx, uint32_t a, uint32_t v) {
    guest_access(rt, ctx, kExcAddressStore, [&] { rt->memory().write16(a, static_cast<uint16_t>(v)); });
}
// A word store can leave completed DMA channels behind. Their interrupts are raised after the
// write and before control returns to the module. This happens inside guest_access, so a standard
// exception thrown while raising one also ends as a store address error on the context.
void host_write32(PS2Runtime* rt, uint8_t* rdram, R5900Context* ctx, uint32_t a, uint32_t v) {
    guest_access(rt, ctx, kExcAddressStore, [&] {
        PS2Memory& mem = rt->memory();
        mem.write32(a, v);
        // One list per thread, kept between calls so that its storage is reused on this frequent
        // path.
        thread_local std::vector<uint32_t> channels;
        if (mem.takeCompletedDmaChannels(channels))
            for (uint32_t channel : channels)
                raise_dmac_interrupt(rdram, rt, channel);
    });
}
void host_write64(PS2Runtime* rt, uint8_t*, R5900Context* ctx, uint32_t a, uint64_t v) {
    guest_access(rt, ctx, kExcAddressStore, [&] { rt->memory().write64(a, v); });
}
void host_write128(PS2Runtime* rt, uint8_t*, R5900Context* ctx, uint32_t a, const void* value16) {
    // The value is copied out first, so write128 reads from a local buffer that cannot overlap the
    // guest memory it writes.
    uint8_t copy[16];
    std::memcpy(copy, value16, 16);
    guest_access(rt, ctx, kExcAddressStore, [&] { rt->memory().write128(a, copy); });
}

void host_break(PS2Runtime*, uint8_t*, R5900Context* ctx) {
    raise_guest_exception(ctx, kExcBreakpoint);
}
void host_raise(PS2Runtime*, R5900Context* ctx, uint32_t code) {
    raise_guest_exception(ctx, code);
}
void host_clear_context_word(PS2Runtime*, R5900Context* ctx) {
    // Only this member of the context is zeroed; registers and other state keep their values.
    std::memset(ctx->cleared_by_host, 0, sizeof ctx->cleared_by_host);
}
uint32_t host_advance_timers(PS2Runtime* rt) {
    return rt->memory().advanceTimers();
}
void host_record_dispatch(PS2Runtime*, uint32_t address) {
    record_dispatch(address);
}

// Registered before main runs: loadELF binds the module once the game image is in guest memory.
const bool g_game_module_bind = register_game_module_bind();

} // namespace

bool register_game_module_bind() {
    // The static initializer runs once, so later calls add no second descriptor. The null name and
    // the two zeros make the override match every executable. Overrides apply in registration
    // order, so one that needs a bound runtime has to be registered after this call.
    static const bool registered = [] {
        add_game_override({"game module bind", nullptr, 0, 0, &bind_host_function_table});
        return true;
    }();
    return registered;
}

void bind_host_function_table(PS2Runtime* runtime) {
    g_table.version = kHostFunctionTableVersion;
    g_table.total_size = kHostFunctionTableSize;
    g_table.read8 = &host_read8;
    g_table.read16 = &host_read16;
    g_table.read32 = &host_read32;
    g_table.read64 = &host_read64;
    g_table.read128 = &host_read128;
    g_table.write8 = &host_write8;
    g_table.write16 = &host_write16;
    g_table.write32 = &host_write32;
    g_table.write64 = &host_write64;
    g_table.write128 = &host_write128;
    g_table.syscall = &syscall_trap;
    g_table.break_exception = &host_break;
    g_table.raise_exception = &host_raise;
    g_table.clear_context = &host_clear_context_word;
    g_table.vu0_call = &vu0_call_microprogram;
    g_table.checkpoint = &ee_checkpoint_from_guest;
    g_table.flush_iop = &ee_flush_iop_cycles;
    g_table.advance_timers = &host_advance_timers;
    g_table.record_dispatch = &host_record_dispatch;
    g_table.guest_branch = &PS2Runtime::guestBranch;

    // Generated into a local array and counted before anything reaches the table. A count other
    // than kGeneratedHostFunctionCount means the generated source and the ABI disagree; slots
    // would then hold the wrong functions, so the process ends.
    NativeGuestFunction generated[kGeneratedHostFunctionCount];
    if (fill_generated_host_functions(generated, kGeneratedHostFunctionCount) !=
        kGeneratedHostFunctionCount) {
        std::fprintf(stderr,
                     "[qor] host function table does not match the ABI (%u entries expected): rerun "
                     "tools/pipeline/gen_hostfns\n",
                     kGeneratedHostFunctionCount);
        std::fflush(stderr);
        std::abort();
    }
    std::memcpy(g_table.generated, generated, sizeof generated);

    // Both runtime fields take the same pointer and have to be changed together. The slot is
    // written last, when the table and the binding are complete.
    g_binding.runtime = runtime;
    g_binding.functions = &g_table;
    g_binding.runtime_again = runtime;
    bind_runtime_slot(&g_binding);
}

// Writes just the pointer: the caller keeps ownership of the binding and has to keep it alive.
void bind_runtime_slot(RuntimeBinding* binding) {
    void** slot = loaded_runtime_slot();
    if (!slot) {
        std::fprintf(stderr,
                     "[qor] no game module loaded: cannot bind the runtime (pass --game-module <path>)\n");
        std::fflush(stderr);
        std::abort();
    }
    *slot = binding;
}

// False both when no module is loaded and when one is loaded but its slot is still null.
bool is_runtime_bound() {
    void** slot = loaded_runtime_slot();
    return slot && *slot;
}

const HostFunctionTable& host_function_table() {
    return g_table;
}
