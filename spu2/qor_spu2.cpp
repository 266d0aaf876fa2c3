// The library's C exports over its one instance. No exception leaves an export: each answers its neutral
// value instead.
#include "spu2/qor_spu2.h"

#include "spu2/clock/spu2_clock.h"
#include "spu2/dma/spu2_dma.h"
#include "spu2/instance/spu2_events.h"
#include "spu2/instance/spu2_instance.h"
#include "spu2/instance/spu2_log.h"
#include "spu2/instance/spu2_output_ring.h"
#include "spu2/registers/register_decoder.h"

#include <cstring>
#include <new>
#include <thread>

using namespace qor_spu2;

namespace {

// The window is 0x800 bytes, so clearing the low 11 bits of an address inside it leaves the base:
// 0x1F9007FF passes inWindow, 0x1F900800 does not.
constexpr uint32_t kWindowMask = 0x7FF;
constexpr uint32_t kMostDmaBytes = 0x100000;

bool isOpen(const Spu2Instance& s) { return s.openFlag.load(std::memory_order_acquire) & 1; }
bool inWindow(uint32_t address) { return (address & ~kWindowMask) == kSpu2RegisterBase; }

// The type of `neutral` fixes the return type, so callers pass 0u or uint16_t{0} to match their
// export. Exports with nothing to return use a dummy 0.
template <typename Result, typename Body>
Result guarded(Result neutral, Body body) noexcept {
    try {
        return body();
    } catch (...) {
        return neutral;
    }
}

uint32_t clampDmaBytes(uint32_t bytes) {
    if (bytes <= kMostDmaBytes) return bytes;
    spu2Log("DMA of %u bytes truncated to %u", bytes, kMostDmaBytes);
    return kMostDmaBytes;
}

} // namespace

extern "C" {

int qor_spu2_version(void) { return kSpu2ApiVersion; }

int qor_spu2_open(void) {
    // If the allocation throws, the answer is -1 and the open flag is still down.
    return guarded(-1, [] {
        Spu2Instance& s = spu2Instance();
        if (isOpen(s)) {
            spu2Log("qor_spu2_open: already open");
            return -1;
        }
        s.ring.reset(new float[2 * kRingFrames]());
        s.ringWrite.store(0);
        s.ringRead.store(0);
        spu2ResetHardware(s);
        // The flag goes up last, so a pull that sees it set finds the ring allocated and the
        // hardware reset.
        s.openFlag.exchange(1);
        return 0;
    });
}

void qor_spu2_close(void) {
    Spu2Instance& s = spu2Instance();
    // The exchange lets only one close go on to free the ring; a close of an instance that is not
    // open returns here.
    if (!(s.openFlag.exchange(0) & 1)) return;
    // A pull that began before the flag went down still reads the ring: wait for it.
    while (s.pullsInFlight.load() != 0) std::this_thread::yield();
    s.events.clear();
    s.ring.reset();
}

void qor_spu2_reset(void) {
    guarded(0, [] {
        Spu2Instance& s = spu2Instance();
        if (isOpen(s)) spu2ResetHardware(s);
        return 0;
    });
}

uint32_t qor_spu2_write16(uint32_t address, uint16_t value) {
    return guarded(0u, [&] {
        Spu2Instance& s = spu2Instance();
        if (!isOpen(s) || !inWindow(address)) return 0u;
        spu2CatchUp(s, s.cycle);
        spu2WriteRegister(s, address, value);
        // Bits 2 and 3 of IRQINFO, one for each core, come back as bits 0 and 1: an IRQINFO of 0x8
        // answers 2, for core 1.
        return (s.spdif.IRQINFO >> 2) & 3u;
    });
}

uint16_t qor_spu2_read16(uint32_t address) {
    return guarded(uint16_t{0}, [&] {
        Spu2Instance& s = spu2Instance();
        if (!isOpen(s) || !inWindow(address)) return uint16_t{0};
        spu2CatchUp(s, s.cycle);
        return spu2ReadRegister(s, address);
    });
}

int qor_spu2_dma_write(uint32_t core, const void* source, uint32_t bytes) {
    return guarded(0, [&] {
        // A bad core answers -1 even while closed; a null pointer or a closed instance answers 0.
        if (core > 1) return -1;
        Spu2Instance& s = spu2Instance();
        if (!source || !isOpen(s)) return 0;
        bytes = clampDmaBytes(bytes);
        // The mask drops an odd last byte: for 5 bytes, 4 are copied and counted and the DMA gets
        // 2 halfwords. The full 0x100000 passes unchanged.
        const uint32_t taken = bytes & 0x1FFFFE;
        s.dmaBusy[core] = 1;
        std::memcpy(s.dmaStaging[core], source, taken);
        spu2CatchUp(s, s.cycle);
        spu2StartDmaWrite(s, core, bytes >> 1);
        return static_cast<int>(taken);
    });
}

int qor_spu2_dma_read(uint32_t core, void* destination, uint32_t bytes) {
    return guarded(0, [&] {
        if (core > 1) return -1;
        Spu2Instance& s = spu2Instance();
        if (!destination || !isOpen(s)) return 0;
        bytes = clampDmaBytes(bytes);
        const uint32_t n = bytes >> 1;
        auto* out = static_cast<int16_t*>(destination);
        const uint32_t tsa = s.cores[core].TSA;
        // The caller's buffer is filled at once, from sound memory as it stands before the
        // catch-up. TSA counts halfwords, and masking every address wraps a long read to the start
        // of memory.
        for (uint32_t k = 0; k < n; ++k) std::memcpy(&out[k], &s.soundRam[(tsa + k) & kAddressMask], 2);
        s.dmaBusy[core] = 1;
        spu2CatchUp(s, s.cycle);
        spu2StartDmaRead(s, core, n);
        return static_cast<int>(bytes & 0x1FFFFE);
    });
}

void qor_spu2_advance(uint64_t cycles) {
    guarded(0, [&] {
        Spu2Instance& s = spu2Instance();
        if (isOpen(s)) spu2Advance(s, cycles);
        return 0;
    });
}

uint64_t qor_spu2_cycle(void) {
    const Spu2Instance& s = spu2Instance();
    // 0 also stands for a closed instance.
    return isOpen(s) ? s.cycle : 0;
}

int qor_spu2_poll_event(int32_t* type, uint64_t* cycle) {
    Spu2Instance& s = spu2Instance();
    if (!isOpen(s)) return 0;
    return spu2PopEvent(s, type, cycle) ? 1 : 0;
}

uint64_t qor_spu2_pull_output(float* destination, uint32_t frames) {
    Spu2Instance& s = spu2Instance();
    if (!destination) return 0;
    // The count goes up before the flag is tested. Either this pull sees the flag down and leaves
    // the ring alone, or qor_spu2_close sees the count and waits; testing first would let the ring
    // be freed under a running pull.
    s.pullsInFlight.fetch_add(1);
    const uint64_t n = (s.openFlag.load() & 1) ? spu2PullFrames(s, destination, frames) : 0;
    s.pullsInFlight.fetch_sub(1);
    return n;
}

} // extern "C"
