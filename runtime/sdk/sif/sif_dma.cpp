// SIF DMA between EE memory and IOP memory, the IOP heap and IOP reset.
#include "runtime/sdk/frame/guest_frame.h"
#include "runtime/sdk/sif/iop_side.h"

#include "runtime/kernel/ee_context.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/core/ps2_runtime.h"
#include "runtime/syscalls/ps2_syscalls.h"
#include "runtime/syscalls/syscall_dispatch.h"

#include <atomic>
#include <iostream>
#include <mutex>
#include <vector>

using namespace ee_ctx;

namespace {

constexpr uint32_t kSifChannel = 5;
constexpr uint32_t kMaxDescriptors = 32;

// Guards the id counter below; the copies themselves run without it.
std::mutex sif_dma_mutex;
uint32_t sif_dma_next_id = 1;
std::atomic<uint32_t> sif_get_other_log_count{0};

IopSide* iop_of(PS2Runtime* runtime) {
    return runtime ? runtime->iopSide() : nullptr;
}

// The three EE windows a SIF transfer may touch; they do not touch each other, so a range lies in one.
bool ee_range_transferable(uint8_t* rdram, uint32_t start, uint32_t size) {
    // Settled first, because size - 1 below would wrap for 0.
    if (size == 0) return true;
    // Computed in 64 bits so that a range past the top is seen: 0xFFFFFFF0 with size 0x20 gives
    // 0x10000000F and is refused, where 32 bits would wrap to 0xF.
    const uint64_t last = uint64_t{start} + size - 1;
    if (last > 0xFFFFFFFFull || !rdram) return false;
    auto within = [&](uint64_t lo, uint64_t end) { return start >= lo && last < end; };
    // `last` is the final byte, so 0x70003FF0 with size 0x10 just fits, while size 0x11 reaches
    // 0x70004000 and fails all three windows.
    if (within(0x70000000u, 0x70004000u)) return scratchpad_base != nullptr;
    return within(0, 0x40000000u) || within(0x80000000u, 0xC0000000u);
}

// Filled from the first 12 bytes of a 16-byte guest descriptor; the last word is not read. The
// size is signed so that negative entries can be recognised and skipped.
struct Descriptor {
    uint32_t source, destination;
    int32_t size;
};

} // namespace

namespace ps2_syscalls {

// Copies up to 32 blocks from EE to IOP memory and returns a transfer id, or 0 on failure. The
// first pass checks the whole table before the second moves a byte, so a bad last entry stops the
// transfer before it starts.
void sceSifSetDma(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    const uint32_t table = arg_u32(*ctx, 0), count = arg_u32(*ctx, 1);
    auto fail = [ctx] { set_result(*ctx, 0); };
    if (table == 0 || count < 1 || count > kMaxDescriptors || !rdram) return fail();
    IopSide* iop = iop_of(runtime);
    std::vector<Descriptor> kept;
    for (uint32_t j = 0; j < count; ++j) {
        const uint8_t* d = guest_span(rdram, table + 16 * j, 16);
        if (!d) return fail();
        Descriptor desc;
        std::memcpy(&desc.source, d, 4);
        std::memcpy(&desc.destination, d + 4, 4);
        std::memcpy(&desc.size, d + 8, 4);
        // Dropped before the IOP side is needed, so a table of nothing but empty entries still
        // raises the interrupt and gets an id.
        if (desc.size <= 0) continue;
        const auto size = static_cast<uint32_t>(desc.size);
        // Also ensures that iop is non-null in the copy loop, which sees only descriptors that
        // passed here.
        if (!iop || size > kGuestRangeLimit || !ee_range_transferable(rdram, desc.source, size) ||
            !iop->iopRangeValid(desc.destination, size))
            return fail();
        kept.push_back(desc);
    }
    std::vector<uint8_t> buffer;
    for (const Descriptor& d : kept) {
        const auto size = static_cast<uint32_t>(d.size);
        // Phase 0 goes out before the copy and phase 1 after it. A failure in between leaves
        // earlier blocks copied and this one without its second notice.
        iop->sendTransferNotice({0, 0, d.source, d.destination, size});
        buffer.resize(size);
        if (!read_guest_bytes(rdram, runtime, d.source, buffer.data(), size) ||
            !iop->iopWriteMemory(d.destination, buffer.data(), size))
            return fail();
        iop->sendTransferNotice({0, 1, d.source, d.destination, size});
    }
    raise_dmac_interrupt(rdram, runtime, kSifChannel);
    uint32_t id;
    {
        std::lock_guard lock(sif_dma_mutex);
        // 0 means failure to the caller, so the id skips it: after 0xFFFFFFFF the counter holds 0
        // and the next call returns 1.
        id = sif_dma_next_id == 0 ? 1 : sif_dma_next_id;
        sif_dma_next_id = id + 1;
    }
    set_gpr_u64(*ctx, kV0, id);
}

void sceSifGetOtherData(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    const uint32_t record = arg_u32(*ctx, 0), source = arg_u32(*ctx, 1), destination = arg_u32(*ctx, 2);
    const int32_t signed_size = arg_s32(*ctx, 3);
    if (signed_size <= 0) return set_result(*ctx, 0);
    const auto size = static_cast<uint32_t>(signed_size);
    if (size > kGuestRangeLimit) {
        // The count before this call is compared, so 0 to 31 print, 32 lines in all.
        if (sif_get_other_log_count.fetch_add(1) <= 31)
            std::cerr << "sceSifGetOtherData rejected oversized transfer size=0x" << std::hex << size << std::dec
                      << std::endl;
        return set_result(*ctx, -1);
    }
    IopSide* iop = iop_of(runtime);
    // Sent before the range checks, so the IOP side may hear of a transfer that then fails with
    // -1; the phase 1 notice follows only a finished copy.
    if (iop) iop->sendTransferNotice({1, 0, source, destination, size});
    std::vector<uint8_t> buffer(size);
    if (!iop || !rdram || !iop->iopRangeValid(source, size) || !ee_range_transferable(rdram, destination, size) ||
        !iop->iopReadMemory(source, buffer.data(), size) ||
        !write_guest_bytes(rdram, runtime, destination, buffer.data(), size))
        return set_result(*ctx, -1);
    // Notes source, destination and size at offsets 16, 20 and 24 of the caller's record. A record
    // of 0, or one that can't be reached, is skipped without failing the call.
    if (uint8_t* r = record ? guest_span(rdram, record + 16, 12) : nullptr) {
        std::memcpy(r, &source, 4);
        std::memcpy(r + 4, &destination, 4);
        std::memcpy(r + 8, &size, 4);
    }
    iop->sendTransferNotice({1, 1, source, destination, size});
    set_result(*ctx, 0);
}

void sceSifAllocIopHeap(uint8_t*, R5900Context* ctx, PS2Runtime* runtime) {
    IopSide* iop = iop_of(runtime);
    set_gpr_u64(*ctx, kV0, iop ? iop->iopAllocHeap(arg_u32(*ctx, 0), 64) : 0);
}

// Takes the size from argument 1, where sceSifAllocIopHeap takes it from argument 0. Both ask for
// 64-byte alignment and return 0 without an IOP side.
void sceSifAllocSysMemory(uint8_t*, R5900Context* ctx, PS2Runtime* runtime) {
    IopSide* iop = iop_of(runtime);
    set_gpr_u64(*ctx, kV0, iop ? iop->iopAllocHeap(arg_u32(*ctx, 1), 64) : 0);
}

void sceSifFreeIopHeap(uint8_t*, R5900Context* ctx, PS2Runtime* runtime) {
    IopSide* iop = iop_of(runtime);
    set_result(*ctx, iop && iop->iopFreeHeap(arg_u32(*ctx, 0)) ? 0 : -1);
}

// Reports 1 even when there is no IOP side to reset.
void sceSifResetIop(uint8_t*, R5900Context* ctx, PS2Runtime* runtime) {
    if (IopSide* iop = iop_of(runtime)) iop->iopReset();
    set_result(*ctx, 1);
}

} // namespace ps2_syscalls
