// IPU set-up: the quantiser matrices and the colour table come from tables in the game's own data, loaded
// through the IPU's FIFO and commands; a set-up routine of the game's, when present, runs first.
#include "runtime/sdk/ipu/ipu_handlers.h"

#include "runtime/core/ps2_runtime.h"
#include "runtime/base/runtime_log.h"
#include "runtime/kernel/ee_context.h"
#include "runtime/kernel/ee_kernel_host.h"
#include "runtime/kernel/ee_scheduler.h"
#include "runtime/base/guest_memory_map.h"
#include "runtime/sdk/frame/guest_frame.h"

#include <atomic>
#include <cstring>

using namespace ee_ctx;

namespace ps2_stubs {

namespace {

constexpr uint32_t kIpuCmd = 0x10002000, kIpuCtrl = 0x10002010, kIpuInFifo = 0x10007010;
constexpr uint32_t kGameIpuSetUp = 0x126428;
constexpr uint32_t kMatrices = 0x1721E0, kColourTable = 0x172230;
constexpr uint8_t kIpuInitContinuation = 6;

void feed(PS2Memory& m, uint32_t address) {
    // The buffer starts zeroed because it is sent even when the read throws: each call must push
    // exactly one quadword, or the later tables would shift in the FIFO.
    alignas(16) uint8_t q[16] = {};
    try {
        const __m128i v = m.read128(address);
        std::memcpy(q, &v, 16);
    } catch (const std::exception&) {
        // An unreadable table quadword counts as zero.
    }
    m.write128(kIpuInFifo, q);
}

void load_tables(PS2Runtime* runtime) {
    PS2Memory& m = runtime->memory();
    m.write32(kIpuCtrl, 0x40000000); // reset
    m.write32(kIpuCmd, 0);
    // The first four quadwords are the 64 bytes of the intra matrix; the fifth, at offset 0x40,
    // starts the non-intra matrix.
    for (uint32_t i = 0; i < 5; ++i)
        feed(m, kMatrices + 16 * i);
    // The quadword at 0x40 is sent three more times, so 16 table bytes fill all 64 of the
    // non-intra matrix. Eight quadwords are then queued, four for each matrix.
    for (int i = 0; i < 3; ++i)
        feed(m, kMatrices + 0x40);
    // The commands take their data from the FIFO in the order it was fed, so intra must come
    // before non-intra, and the colour table is fed after both.
    m.write32(kIpuCmd, 0x50000000); // intra quantiser matrix
    m.write32(kIpuCmd, 0x58000000); // non-intra quantiser matrix
    feed(m, kColourTable);
    feed(m, kColourTable + 16);
    m.write32(kIpuCmd, 0x60000000); // colour look-up table
    m.write32(kIpuCmd, 0x90000000); // threshold 0
    m.write32(kIpuCtrl, 0x40000000);
    m.write32(kIpuCmd, 0);
}

} // namespace

void sceIpuInit(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    if (!runtime) return;
    PS2Memory& m = runtime->memory();
    // Memory is set up here when no RDRAM exists yet; a failure of that or of the subsystem sync
    // gives -1 before the IPU is touched.
    if ((!m.rdram() && !m.initialize(kRdramSize)) || !kernel_host(runtime).syncCoreSubsystems())
        return set_result(*ctx, -1);
    EeScheduler* scheduler = runtime->eeScheduler();
    if (scheduler && kernel_host(runtime).functionExists(kGameIpuSetUp)) {
        scheduler->ensureCurrentThread(ctx, rdram);
        EeContinuation c;
        c.kind = kIpuInitContinuation;
        // The routine runs on a copy of the caller's registers, so its argument and cleared sp and
        // ra do not disturb the caller's own context.
        c.context = *ctx;
        c.context.pc = kGameIpuSetUp;
        set_gpr_u64(c.context, kA0, 1);
        set_gpr_u64(c.context, kSp, 0);
        set_gpr_u64(c.context, kRa, 0);
        // The tables are loaded in the callable so that they follow the game's routine. It
        // captures the runtime pointer by value, as this frame's locals may be gone by then, and
        // writes the result to the context it is handed.
        c.callable = [runtime](R5900Context& resumed) {
            load_tables(runtime);
            set_result(resumed, 0);
        };
        scheduler->suspendWithContinuation(std::move(c));
    }
    load_tables(runtime);
    set_result(*ctx, 0);
}

void sceIoctl(uint8_t* rdram, R5900Context* ctx, PS2Runtime*) {
    const uint32_t request = arg_u32(*ctx, 1), address = arg_u32(*ctx, 2);
    // Request 1 with an address clears one guest word, and fails with -1 if that word has no valid
    // span; other requests succeed without touching memory.
    if (request == 1 && address != 0) {
        uint8_t* out = rdram ? guest_span(rdram, address, 4) : nullptr;
        if (!out) return set_result(*ctx, -1);
        std::memset(out, 0, 4);
    }
    set_result(*ctx, 0);
}

void builtin_set_imask(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    static std::atomic<uint32_t> calls{0};
    // The counter is shared by all threads and logging stops after eight calls, while the handler
    // goes on returning 0.
    if (calls.fetch_add(1) < 8) runtime_log_line("ps2_stub builtin_set_imask");
    set_result(*ctx, 0);
}

} // namespace ps2_stubs
