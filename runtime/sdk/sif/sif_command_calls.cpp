// The SIF command layer's calls: sub-registers, command buffers, handler removal and sceSifSendCmd, whose
// command goes nowhere beyond its extra data copy.
#include "runtime/kernel/ee_context.h"
#include "runtime/sdk/frame/guest_frame.h"
#include "runtime/sdk/sif/rpc_guest_bytes.h"
#include "runtime/sdk/frame/sdk_groups.h"
#include "runtime/base/runtime_log.h"
#include "runtime/syscalls/sif_commands.h"

#include <atomic>
#include <cstdio>

using namespace ee_ctx;

namespace {

constexpr uint32_t kSendCmdLogLines = 5;
// Atomic, so that calls from several threads share the limit of five lines without a lock.
std::atomic<uint32_t> send_cmd_log_count{0};

// Hands an unsigned word to set_result, which is given signed values; the cast keeps the 32 bits,
// so 0x80000000 goes in as the most negative int32_t.
void result_word(R5900Context& ctx, uint32_t v) {
    set_result(ctx, static_cast<int32_t>(v));
}

void sceSifGetSreg(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    result_word(*ctx, sif_get_sub_register(arg_u32(*ctx, 0)));
}
void sceSifSetSreg(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    result_word(*ctx, sif_set_sub_register(arg_u32(*ctx, 0), arg_u32(*ctx, 1)));
}
// Reports success without touching any state; the registers are reset in sceSifExitCmd instead.
void sceSifInitCmd(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    set_result(*ctx, 0);
}
void sceSifExitCmd(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    sif_reset_registers_locked();
    set_result(*ctx, 0);
}
// Shares sif_exchange_cmd_buffer with the call below; the flag picks the buffer, false for this
// one and true for the system one.
void sceSifSetCmdBuffer(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    result_word(*ctx, sif_exchange_cmd_buffer(false, arg_u32(*ctx, 0)));
}
void sceSifSetSysCmdBuffer(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    result_word(*ctx, sif_exchange_cmd_buffer(true, arg_u32(*ctx, 0)));
}
void sceSifGetDataTable(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    result_word(*ctx, sif_cmd_buffer());
}
void sceSifRemoveCmdHandler(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    sif_remove_cmd_handler(arg_u32(*ctx, 0));
    set_result(*ctx, 0);
}
// Stores nothing: argument 1 comes straight back as the result, and argument 0 is not read.
void sceSifSetIopAddr(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    result_word(*ctx, arg_u32(*ctx, 1));
}
// Returns its argument unchanged. The table also uses it for DmaAddr and sceRpcGetPacket, so a
// change here alters those two calls as well.
void sceSifGetIopAddr(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    result_word(*ctx, arg_u32(*ctx, 0));
}

// Carries out the extra data copy and reports 1 whether or not anything was copied. The packet
// address and size are only logged; the packet's contents are not read.
void sceSifSendCmd(uint8_t* rdram, R5900Context* ctx, PS2Runtime*) {
    const uint32_t id = arg_u32(*ctx, 0), packet = arg_u32(*ctx, 1), size = arg_u32(*ctx, 2), source = arg_u32(*ctx, 3);
    // Arguments 5 and 6 arrive in t0 and t1, as the EE's EABI passes them.
    const uint32_t destination = arg_u32(*ctx, 4), extra = arg_u32(*ctx, 5);
    // Source, destination and length must all be nonzero. Both addresses are resolved against the
    // same RDRAM, and the copy has the limits of rpc_copy_guest_bytes: 1 MiB at most, ending at
    // the first unmapped byte.
    if (rdram && source && destination && extra) rpc_copy_guest_bytes(rdram, destination, source, extra);
    if (send_cmd_log_count.fetch_add(1) < kSendCmdLogLines) {
        char line[128];
        std::snprintf(line, sizeof line, "[sceSifSendCmd] cid=0x%x packet=0x%x psize=0x%x extra=0x%x", id, packet,
                      size, destination);
        runtime_log_line(line);
    }
    set_result(*ctx, 1);
}

// Must stay below the functions it names, which are local to this file. Several names may share
// one function, as the last two rows do with sceSifGetIopAddr.
constexpr NamedHandler kHandlers[] = {
    {"sceSifGetSreg", called_as_function<sceSifGetSreg>},
    {"sceSifSetSreg", called_as_function<sceSifSetSreg>},
    {"sceSifInitCmd", called_as_function<sceSifInitCmd>},
    {"sceSifExitCmd", called_as_function<sceSifExitCmd>},
    {"sceSifSetCmdBuffer", called_as_function<sceSifSetCmdBuffer>},
    {"sceSifSetSysCmdBuffer", called_as_function<sceSifSetSysCmdBuffer>},
    {"sceSifGetDataTable", called_as_function<sceSifGetDataTable>},
    {"sceSifRemoveCmdHandler", called_as_function<sceSifRemoveCmdHandler>},
    {"sceSifSendCmd", called_as_function<sceSifSendCmd>},
    {"sceSifSetIopAddr", called_as_function<sceSifSetIopAddr>},
    {"sceSifGetIopAddr", called_as_function<sceSifGetIopAddr>},
    {"DmaAddr", called_as_function<sceSifGetIopAddr>},
    {"sceRpcGetPacket", called_as_function<sceSifGetIopAddr>},
};

} // namespace

std::span<const NamedHandler> sif_command_handlers() {
    return kHandlers;
}
