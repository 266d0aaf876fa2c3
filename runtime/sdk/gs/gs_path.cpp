/*
 * Gives the GS handlers their access to the runtime: guest stack words, the state of the GS
 * backend, and packets sent over DMA. A packet goes from host memory into a guest buffer and from
 * there, piece by piece, through the channel 2 registers. Without a runtime the GS calls return
 * false.
 */
#include "runtime/sdk/gs/gs_path.h"

#include "runtime/core/ps2_runtime.h"
#include "runtime/kernel/ee_context.h"
#include "runtime/kernel/ee_kernel_host.h"
#include "runtime/sdk/frame/guest_frame.h"

#include <algorithm>
#include <cstring>

namespace ps2_stubs {

namespace {

constexpr uint32_t kD2Chcr = 0x1000A000, kD2Madr = 0x1000A010, kD2Qwc = 0x1000A020;
constexpr uint32_t kStagingQuadwords = 0x400;

} // namespace

uint32_t stack_word(uint8_t* rdram, R5900Context* ctx, uint32_t offset) {
    uint32_t v = 0;
    if (const uint8_t* p = rdram ? guest_span(rdram, ee_ctx::gpr_u32(*ctx, ee_ctx::kSp) + offset, 4) : nullptr) std::memcpy(&v, p, 4);
    return v;
}

bool gs_library_bound(PS2Runtime* runtime) {
    return runtime && kernel_host(runtime).hasHostGsBackend();
}

bool gs_sync(PS2Runtime* runtime) {
    return runtime && kernel_host(runtime).syncCoreSubsystems();
}

bool gs_send_packet(uint8_t* rdram, PS2Runtime* runtime, const std::vector<uint8_t>& packet) {
    if (!runtime || !rdram || packet.size() < 16) return false;
    const uint32_t total = static_cast<uint32_t>(packet.size() / 16);
    const uint32_t stage = std::min(total, kStagingQuadwords);
    const uint32_t buffer = runtime->guestMalloc(stage * 16, 16);
    uint8_t* host = buffer ? guest_span(rdram, buffer, stage * 16) : nullptr;
    if (!host) {
        runtime->guestFree(buffer);
        return false;
    }
    PS2Memory& memory = runtime->memory();
    // A packet of 0x900 quadwords goes out as 0x400, 0x400 and 0x100, all through the same buffer.
    for (uint32_t start = 0; start < total; start += stage) {
        const uint32_t n = std::min(stage, total - start);
        std::memcpy(host, packet.data() + uint64_t{start} * 16, uint64_t{n} * 16);
        memory.writeHardwareRegister(kD2Madr, buffer);
        memory.writeHardwareRegister(kD2Qwc, n);
        // Bit 8 starts the channel, so address and count must be set before it; the flush then has
        // to deliver the data before the next round overwrites the buffer or the free releases it.
        memory.writeHardwareRegister(kD2Chcr, 0x101);
        memory.flushPendingTransfers();
    }
    runtime->guestFree(buffer);
    return true;
}

} // namespace ps2_stubs
