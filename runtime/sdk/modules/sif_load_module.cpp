// SifLoadModule and SifStopModule: the IOP side loads or stops the module, the module table remembers it.
#include "runtime/core/ps2_runtime.h"
#include "runtime/kernel/ee_context.h"
#include "runtime/sdk/frame/guest_frame.h"
#include "runtime/sdk/sdk_groups.h"
#include "runtime/sdk/sif/iop_side.h"
#include "runtime/syscalls/sif_module_registry.h"

#include <cstring>
#include <string>
#include <vector>

using namespace ee_ctx;

namespace {

// A path without a terminator in its first 260 bytes is cut there, not refused.
constexpr uint32_t kPathBytes = 260;
// Longer argument blocks are refused as a whole, before any memory is reserved for them.
constexpr uint32_t kMaxArgumentBytes = 0x10000;

// Without a runtime there is no IOP side either, so the handlers have one null case to test.
IopSide* iop_of(PS2Runtime* runtime) {
    return runtime ? runtime->iopSide() : nullptr;
}

// The path is read from RDRAM alone, its address masked into it.
std::string read_module_path(const uint8_t* rdram, uint32_t address) {
    std::string path;
    for (uint32_t i = 0; i < kPathBytes; ++i) {
        // The mask is applied after i is added, so a path that reaches the top of the range
        // continues at its bottom. This relies on kGuestRangeLimit being a power of two.
        const char c = static_cast<char>(rdram[(address + i) & (kGuestRangeLimit - 1)]);
        if (c == '\0') break;
        path.push_back(c);
    }
    return path;
}

void SifLoadModule(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    const uint32_t pathAddress = arg_u32(*ctx, 0), argLength = arg_u32(*ctx, 1), argAddress = arg_u32(*ctx, 2);
    if (!rdram || pathAddress == 0) return set_result(*ctx, -1);
    const std::string path = read_module_path(rdram, pathAddress);
    if (path.empty()) return set_result(*ctx, -1);
    std::vector<uint8_t> args;
    // With a length of 0 the argument address is ignored and may be 0.
    if (argLength != 0) {
        if (argLength > kMaxArgumentBytes || argAddress == 0) return set_result(*ctx, -1);
        args.resize(argLength);
        for (uint32_t i = 0; i < argLength; ++i) {
            const uint8_t* p = guest_byte_pointer(rdram, argAddress + i);
            if (!p) return set_result(*ctx, -1);
            args[i] = *p;
        }
    }
    IopSide* iop = iop_of(runtime);
    if (!iop) return set_result(*ctx, -1);
    const IopModuleLoad load = iop->iopLoadModule(path, args.empty() ? nullptr : args.data(), argLength);
    // Guests see only positive ids, and the module is entered in the table only after this check,
    // so a failed load leaves no record.
    if (!load.ok || load.id <= 0) return set_result(*ctx, -1);
    sif_module_enter(load.id, path, sif_module_name(path));
    log_sif_module("load-emulated", load.id, path, 1);
    set_result(*ctx, load.id);
}

void SifStopModule(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    const int32_t id = arg_s32(*ctx, 0);
    const uint32_t resultAddress = arg_u32(*ctx, 3);
    int32_t result = -1;
    IopSide* iop = iop_of(runtime);
    const bool stopped = iop && iop->iopStopModule(id, result);
    int32_t remaining = 0;
    // The table entry is released whether or not the IOP side stopped the module.
    const bool known = sif_module_release(id, remaining);
    if (rdram && resultAddress != 0) {
        // The guest's word is the IOP side's result if it stopped the module, 0 if only the table
        // knew it, and -1 if neither did. It is written before the failure return below, so a
        // failed stop reports -1 there too.
        const int32_t word = stopped ? result : known ? 0 : -1;
        if (uint8_t* p = guest_span(rdram, resultAddress, 4)) std::memcpy(p, &word, 4);
    }
    if (!stopped && !known) return set_result(*ctx, -1);
    SifModuleRecord record;
    // The lookup comes after the release, so it may find nothing; the log line then has an empty
    // path.
    const std::string path = sif_module_find(id, record) ? record.path : std::string();
    log_sif_module(stopped ? "stop-emulated" : "stop", id, path, remaining);
    set_result(*ctx, 0);
}

// The handlers are reachable with and without the sce prefix, through the same function.
constexpr NamedHandler kHandlers[] = {
    {"SifLoadModule", called_as_function<SifLoadModule>},
    {"sceSifLoadModule", called_as_function<SifLoadModule>},
    {"SifStopModule", called_as_function<SifStopModule>},
    {"sceSifStopModule", called_as_function<SifStopModule>},
};

} // namespace

std::span<const NamedHandler> sif_module_handlers() {
    return kHandlers;
}
