/*
 * Keeps the SIF registers, command buffers and command handlers in one process-wide state behind
 * one mutex. Guest handlers read and change that state through the accessors or under the same
 * lock. An incoming command is looked up in the handler table, its packet is copied into a guest
 * block, and a callback is posted to the scheduler, so the guest handler is queued rather than
 * called directly.
 */
#include "runtime/syscalls/sif_commands.h"

#include "runtime/kernel/ee_context.h"
#include "runtime/kernel/ee_scheduler.h"
#include "runtime/kernel/guest_pointer.h"
#include "runtime/syscalls/ps2_syscalls.h"

#include <array>
#include <cstring>
#include <unordered_map>

using namespace ee_ctx;

namespace {

struct SifState {
    std::mutex mutex;
    std::unordered_map<uint32_t, uint32_t> registers;
    std::unordered_map<uint32_t, uint32_t> softwareRegisters;
    struct Handler {
        uint32_t address, data;
    };
    std::unordered_map<uint32_t, Handler> handlers;
    std::array<uint32_t, 4> counters{};
    uint32_t cmdBuffer = 0, sysCmdBuffer = 0;
};

SifState& sif() {
    static SifState state;
    return state;
}

} // namespace

// The mutex is not recursive: a thread that holds it must not call the accessors below, which lock
// it themselves.
std::mutex& sif_mutex() {
    return sif().mutex;
}

void sif_reset_registers() {
    SifState& s = sif();
    s.registers.clear();
    s.softwareRegisters.clear();
    s.handlers.clear();
    s.counters.fill(0);
    s.cmdBuffer = s.sysCmdBuffer = 0;
    s.registers[4] = 0x20000; // SMFLG
    // Registers without an entry read as 0 too, so these three only make the entries present.
    s.registers[0x80000000u] = 0;
    s.registers[0x80000001u] = 0;
    s.registers[0x80000002u] = 0;
}

void sif_reset_registers_locked() {
    std::lock_guard lk(sif_mutex());
    sif_reset_registers();
}

uint32_t sif_get_register(uint32_t reg) {
    std::lock_guard lk(sif_mutex());
    // Using find instead of operator[] keeps a read from adding an entry.
    auto it = sif().registers.find(reg);
    return it == sif().registers.end() ? 0 : it->second;
}

uint32_t sif_set_register(uint32_t reg, uint32_t value) {
    std::lock_guard lk(sif_mutex());
    // try_emplace leaves an existing value alone, so it can be returned before it is replaced.
    // Writing 5 and then 7 to a new register returns 0 and then 5.
    auto [it, fresh] = sif().registers.try_emplace(reg, value);
    const uint32_t previous = fresh ? 0 : it->second;
    it->second = value;
    return previous;
}

uint32_t sif_get_sub_register(uint32_t reg) {
    std::lock_guard lk(sif_mutex());
    auto it = sif().softwareRegisters.find(reg);
    return it == sif().softwareRegisters.end() ? 0 : it->second;
}

uint32_t sif_set_sub_register(uint32_t reg, uint32_t value) {
    std::lock_guard lk(sif_mutex());
    auto [it, fresh] = sif().softwareRegisters.try_emplace(reg, value);
    const uint32_t previous = fresh ? 0 : it->second;
    it->second = value;
    return previous;
}

uint32_t sif_exchange_cmd_buffer(bool system, uint32_t address) {
    std::lock_guard lk(sif_mutex());
    uint32_t& slot = system ? sif().sysCmdBuffer : sif().cmdBuffer;
    const uint32_t previous = slot;
    slot = address;
    return previous;
}

uint32_t sif_cmd_buffer() {
    std::lock_guard lk(sif_mutex());
    return sif().cmdBuffer;
}

void sif_remove_cmd_handler(uint32_t id) {
    std::lock_guard lk(sif_mutex());
    sif().handlers.erase(id);
}

namespace ps2_syscalls {

// Answers -1 whatever transfer is asked about.
void sceSifDmaStat(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    set_result(*ctx, -1);
}
void sceSifGetReg(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    set_result(*ctx, static_cast<int32_t>(sif_get_register(arg_u32(*ctx, 0))));
}
void sceSifSetReg(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    set_result(*ctx, static_cast<int32_t>(sif_set_register(arg_u32(*ctx, 0), arg_u32(*ctx, 1))));
}

// Registering an id again replaces its handler. Argument 2 is stored beside the address and
// reaches the handler in a1.
void sceSifAddCmdHandler(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    {
        std::lock_guard lk(sif_mutex());
        sif().handlers[arg_u32(*ctx, 0)] = {arg_u32(*ctx, 1), arg_u32(*ctx, 2)};
    }
    set_gpr_u128(*ctx, kV0, 0, 0);
}

void sceSifCmdIntrHdlr(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    warn_unimplemented_stub("sceSifCmdIntrHdlr", rdram, ctx, runtime);
}

} // namespace ps2_syscalls

namespace ps2_stubs {

// True means that the handler was queued, not that it has run. False means that nothing was
// queued, and a block already allocated has been freed.
bool dispatchSifCommand(uint8_t* rdram, PS2Runtime* runtime, uint32_t commandId, const void* packet,
                        size_t size) {
    if (!rdram || !runtime || !packet || size < 16 || size > 112) return false;
    // The entry is copied out so that the mutex is released before the host is called; the pointer
    // into the map would not be protected after that.
    uint32_t handler = 0, data = 0;
    {
        std::lock_guard lk(sif_mutex());
        auto it = sif().handlers.find(commandId);
        // A handler registered with address 0 counts as none.
        if (it == sif().handlers.end() || it->second.address == 0) return false;
        handler = it->second.address;
        data = it->second.data;
    }
    EeKernelHost& host = kernel_host(runtime);
    if (!host.functionExists(handler)) return false;
    const uint32_t block = host.guestMalloc(static_cast<uint32_t>(size), 16);
    if (block == 0) return false;
    uint8_t* dst = resolve_guest_block(host, rdram, block, static_cast<uint32_t>(size), false);
    if (!dst) {
        host.guestFree(block);
        return false;
    }
    std::memcpy(dst, packet, size);
    try {
        EeGuestCallback cb;
        cb.kind = ee_continuation_kind::kSifCommand;
        cb.tag = commandId;
        cb.context = host.mainContext();
        set_pc(cb.context, handler);
        // The handler gets the guest address of the packet copy in a0 and its registered data word
        // in a1.
        set_gpr_s32(cb.context, kA0, static_cast<int32_t>(block));
        set_gpr_s32(cb.context, kA1, static_cast<int32_t>(data));
        // Cleared so that values from the main context do not reach the handler in these
        // registers.
        for (unsigned r : {kA2, kA3, kSp, kRa})
            set_gpr_u64(cb.context, r, 0);
        // The callback now owns the block and frees it. Freeing it here after a successful post
        // would take the packet away from a handler still waiting to run.
        cb.callable = [&host, block](R5900Context&) { host.guestFree(block); };
        host.scheduler().postGuestCallback(std::move(cb));
    } catch (...) {
        host.guestFree(block);
        return false;
    }
    return true;
}

} // namespace ps2_stubs
