// IOP modules the game loads and stops through the SIF: by guest path, or from an image in EE memory.
#include "runtime/kernel/ee_context.h"
#include "runtime/kernel/ee_kernel_host.h"
#include "runtime/kernel/guest_pointer.h"
#include "runtime/syscalls/ps2_syscalls.h"
#include "runtime/syscalls/sif_module_registry.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace ee_ctx;

namespace {

constexpr uint32_t kModulePathLimit = 260;
constexpr uint32_t kModuleArgumentLimit = 0x10000;

// The module's argument bytes; false when the length is too large or a byte has no host memory.
bool read_module_arguments(PS2Runtime* runtime, uint8_t* rdram, uint32_t length, uint32_t address,
                           std::vector<uint8_t>& out) {
    out.clear();
    // The signed compare makes a length with the top bit set count as no arguments: 0xFFFFFFFF is
    // -1, so the call succeeds with an empty vector. This path also succeeds without a runtime, so
    // the callers test the runtime again afterwards.
    if (static_cast<int32_t>(length) <= 0) return true;
    if (length > kModuleArgumentLimit || address == 0 || !runtime) return false;
    EeKernelHost& host = kernel_host(runtime);
    // Each byte is resolved on its own, so the block need not be contiguous in host memory. A
    // failure part way leaves the bytes read so far in out.
    for (uint32_t i = 0; i < length; ++i) {
        const uint8_t* p = resolve_guest_block(host, rdram, address + i, 1, false);
        if (!p) return false;
        out.push_back(*p);
    }
    return true;
}

} // namespace

namespace ps2_syscalls {

void SifLoadModule(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    const uint32_t pathAddress = arg_u32(*ctx, 0), argLength = arg_u32(*ctx, 1), argAddress = arg_u32(*ctx, 2);
    if (!rdram || pathAddress == 0) return set_result(*ctx, -1);
    std::string path;
    for (uint32_t i = 0; i < kModulePathLimit; ++i) {
        // The mask folds the address into 32 MB, so 0x80100000 reads offset 0x100000 and a path at
        // the very end wraps to the start. A path with no terminator within 260 bytes is cut
        // there, not refused.
        const char c = static_cast<char>(rdram[(pathAddress + i) & 0x1FFFFFFu]);
        if (!c) break;
        path.push_back(c);
    }
    std::vector<uint8_t> args;
    if (path.empty() || !read_module_arguments(runtime, rdram, argLength, argAddress, args) || !runtime)
        return set_result(*ctx, -1);
    int32_t id = 0;
    if (!kernel_host(runtime).iopLoadModule(path, args, id) || id <= 0) return set_result(*ctx, -1);
    sif_module_record_loaded(id, path);
    log_sif_module("load-emulated", id, path, 1);
    set_result(*ctx, id);
}

void SifStopModule(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    const int32_t id = static_cast<int32_t>(arg_u32(*ctx, 0));
    const uint32_t resultAddress = arg_u32(*ctx, 3);
    int32_t result = -1;
    const bool stopped = runtime && kernel_host(runtime).iopStopModule(id, result);
    int32_t remaining = 0;
    // Runs even when the host stop failed, so a module that only the registry knows can still be
    // released.
    const bool known = sif_module_release(id, remaining);
    if (rdram && resultAddress && runtime) {
        if (uint8_t* p = resolve_guest_block(kernel_host(runtime), rdram, resultAddress, 4, false)) {
            // The host's own result wins; a module only the registry knew reports 0, and an
            // unknown one -1. The word is written before the failure return below, so the guest
            // sees -1 there too.
            const int32_t word = stopped ? result : known ? 0 : -1;
            std::memcpy(p, &word, 4);
        }
    }
    if (!stopped && !known) return set_result(*ctx, -1);
    SifModuleRecord record;
    log_sif_module(stopped ? "stop-emulated" : "stop", id, sif_module_find(id, record) ? record.path : "",
                   remaining);
    set_result(*ctx, 0);
}

void sceSifLoadModuleBuffer(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    const uint32_t image = arg_u32(*ctx, 0), argLength = arg_u32(*ctx, 1), argAddress = arg_u32(*ctx, 2);
    if (!rdram || image == 0) return set_result(*ctx, -1);
    uint64_t h = 0x14650FB0739D0383ull;
    // FNV-style hash, xor then multiply, over the first 2048 bytes. An image in memory has no
    // path, so this key takes its place in the registry.
    for (uint32_t i = 0; i < 2048; ++i)
        h = (h ^ rdram[(image + i) & 0x1FFFFFFu]) * 0x100000001B3ull;
    char key[64];
    std::snprintf(key, sizeof key, "iopbuf:fnv64:%016llx", static_cast<unsigned long long>(h));
    std::vector<uint8_t> args;
    if (!read_module_arguments(runtime, rdram, argLength, argAddress, args) || !runtime)
        return set_result(*ctx, -1);
    int32_t id = 0;
    const bool ok = kernel_host(runtime).iopLoadModuleBuffer(image, args, id);
    // Only a true return with a positive id is recorded, yet the id goes back to the guest either
    // way; it is 0 unless the host call changed it.
    if (ok && id > 0) {
        sif_module_record_loaded(id, key);
        log_sif_module("load-buffer-emulated", id, key, 1);
    }
    set_result(*ctx, id);
}

} // namespace ps2_syscalls
