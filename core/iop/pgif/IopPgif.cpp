/*
 * Carries words between the IOP's GPU accesses and the EE through two rings, one for commands and
 * one for data in both directions. Starting a DMA arms g_state; after that fill() pushes IOP
 * memory into the data ring when bit 3 of the control register is set, and drain_to_iop() empties
 * the ring into IOP memory as the EE writes. GP1 words other than information requests wait in the
 * command ring and affect the status register only once the EE pops them. Both sides work on the
 * same rings, DMA registers and g_state, which PgifReset clears together.
 */
#include "core/iop/pgif/IopPgif.h"

#include "core/ee/dmac/Dmac.h"
#include "core/ee/memory/EeMemory.h"
#include "core/ee/state/EeEvents.h"
#include "core/iop/dma/IopDma.h"
#include "core/iop/memory/IopMemory.h"

#include "common/Console.h"

#include <cstring>

namespace {
constexpr u32 kEeBase = 0xF300;
constexpr u32 kStatus = 0x0, kInfo = 0x10, kControl = 0x80;
constexpr u32 kStatusIrq = 1u << 24, kStatusDmaRequest = 1u << 25, kStatusVram = 1u << 27, kStatusDmaBlock = 1u << 28;
constexpr u32 kChcrBusy = 1u << 24;

struct Ring {
    u32* data;
    u32 size;
    PgifFifo f{};
    // A full ring drops the new word and keeps the old ones, so count never passes size.
    bool push(u32 v) {
        if (f.count == size) {
            LogError("PGIF FIFO overflow! sz= %X", size);
            return false;
        }
        data[f.writeIndex] = v;
        f.writeIndex = (f.writeIndex + 1) % size;
        ++f.count;
        return true;
    }
    // Has no empty check: with count at 0 the decrement would wrap to 0xFFFFFFFF, so callers test
    // count first.
    u32 pop() {
        const u32 v = data[f.readIndex];
        f.readIndex = (f.readIndex + 1) % size;
        --f.count;
        return v;
    }
};
u32 g_command_words[kPgifCommandFifoSize];
u32 g_data_words[kPgifDataFifoSize];
Ring g_command{g_command_words, kPgifCommandFifoSize};
Ring g_data{g_data_words, kPgifDataFifoSize};
u32 g_last_read = 0;

struct DmaRegs {
    u32 madr, bcr, chcr, tadr;
} g_dma;
// Progress of the transfer in flight. The ll fields belong to linked lists; cw, tw and address
// hold the words done, the words in total and the next IOP address of a block transfer.
struct DmaState {
    bool linked, toGpu, fromGpu;
    u32 llAddress, llDone, llWords, llNext;
    u32 cw, address, tw;
} g_state;

// A PGIF register in the EE's register image, read and written whole (the image is a byte array).
class EeReg {
public:
    // Holds only a pointer into eeHw, so a copy still names the same register and assigning a u32
    // writes through to it. Assigning one EeReg to another would pick the implicit copy assignment
    // and move the pointer instead, so convert the source to u32 first.
    explicit EeReg(u32 offset) : at_(eeHw + kEeBase + offset) {}
    operator u32() const {
        u32 v;
        std::memcpy(&v, at_, 4);
        return v;
    }
    EeReg& operator=(u32 v) {
        std::memcpy(at_, &v, 4);
        return *this;
    }
    EeReg& operator|=(u32 v) { return *this = static_cast<u32>(*this) | v; }
    EeReg& operator&=(u32 v) { return *this = static_cast<u32>(*this) & v; }

private:
    u8* at_;
};
EeReg ee_reg(u32 offset) {
    return EeReg(offset);
}

// Keeps one slot back: DMA stops at kPgifDataFifoSize - 1 words, while a direct push can still use
// the last one.
bool room() {
    return g_data.f.count < kPgifDataFifoSize - 1;
}

// On an empty ring the reader gets g_last_read, where PgifGpuWrite leaves the answer to an
// information request.
u32 pop_data() {
    if (g_data.f.count == 0) return g_last_read;
    const u32 v = g_data.pop();
    // The interrupt fires when the word leaves the ring, not when it enters. Words taken by
    // drain_to_iop() use Ring::pop directly and skip this test.
    if ((v >> 24) == 0x1F) {
        ee_reg(kStatus) |= kStatusIrq;
        IopIntcRaise(1);
    }
    return v;
}

// The high half of bcr counts down one per finished block. With bcr = 0x00020004 it drops to
// 0x00010004 after word 4 and to 0x00000004 after word 8. A high half of 0 wraps to 0xFFFF on the
// first block, which fits the 0x10000 blocks dma_start gives it.
void block_count_step() {
    const u32 bs = g_dma.bcr & 0xFFFF;
    if (bs != 0 && g_state.cw % bs == 0) g_dma.bcr -= 0x10000;
}

void finish_channel() {
    g_dma.chcr &= ~kChcrBusy;
}

// Does one unit of work per call: push a data word, end the list, or load the next header. Nothing
// happens without room, so no word read from memory is lost to a full ring.
void linked_step() {
    if (!g_state.linked || !room()) return;
    if (g_dma.chcr & 2) log_dev_error("Unimplemented backward memory step on PGPU DMA Linked List");
    if (g_state.llDone < g_state.llWords) {
        g_data.push(IopMemRead32(g_state.llAddress));
        g_state.llAddress += 4;
        ++g_state.llDone;
        return;
    }
    // Reached only when the current packet's words are all pushed, so the last packet still goes
    // across before the channel finishes.
    if (g_state.llNext == 0xFFFFFF) {
        g_state.linked = false;
        g_dma.madr = 0xFFFFFF;
        finish_channel();
        IopDmaRaiseIrq(2);
        return;
    }
    // A header holds the word count in its top byte and the next header's address below. For
    // 0x03001000 read at 0x2000, three words follow from 0x2004 and the next header is at 0x1000.
    const u32 header = IopMemRead32(g_state.llNext);
    g_dma.madr = header & 0xFFFFFF;
    g_state.llAddress = g_state.llNext + 4;
    g_state.llDone = 0;
    g_state.llWords = header >> 24;
    g_state.llNext = header & 0xFFFFFF;
}

void block_step_to_gpu() {
    if (!g_state.toGpu || !room()) return;
    if (g_state.cw < g_state.tw) {
        g_data.push(IopMemRead32(g_state.address));
        if (g_dma.chcr & 2) log_dev_error("Unimplemented backward memory step on TO GPU DMA");
        g_dma.madr += 4;
        ++g_state.cw;
        g_state.address += 4;
        block_count_step();
    }
    // Stands outside the word branch so that a transfer with tw at 0 also finishes, on its first
    // step and without reading memory.
    if (g_state.cw >= g_state.tw) {
        g_state.toGpu = false;
        finish_channel();
    }
}

// A list whose headers lead round without data words would fill nothing forever: the loop takes at most
// this many steps per call and leaves the rest for the next.
constexpr u32 kFillSteps = 4 * kPgifDataFifoSize;

void fill() {
    // Each step function returns at once when its own mode is off, so both can be called every
    // time round.
    for (u32 steps = 0; steps < kFillSteps && room() && (g_state.linked || g_state.toGpu); ++steps) {
        linked_step();
        block_step_to_gpu();
    }
    // With work left over, bit 3 is cleared. Callers test that bit before calling fill(), so
    // filling resumes only after the EE writes it again.
    if ((g_state.linked || g_state.toGpu) && !g_state.fromGpu) ee_reg(kControl) &= ~8u;
}

void drain_to_iop() {
    // Stops when the transfer is complete or the ring is empty; in the second case g_state keeps
    // the position and the next EE data write continues from there.
    while (g_state.fromGpu && g_data.f.count > 0) {
        if (g_state.cw < g_state.tw) {
            IopMemWrite32(g_state.address, g_data.pop());
            if (g_dma.chcr & 2) log_dev_error("Unimplemented backward memory step on FROM GPU DMA");
            g_dma.madr += 4;
            ++g_state.cw;
            g_state.address += 4;
            block_count_step();
        }
        if (g_state.cw >= g_state.tw) {
            g_state.fromGpu = false;
            finish_channel();
            IopDmaRaiseIrq(2);
        }
    }
}

void dma_start() {
    u32 mode = (g_dma.chcr >> 9) & 3;
    if (mode == 0) LogError("SyncMode 0 on GPU DMA!");
    if (mode == 3) {
        LogWarning("SyncMode 3! Assuming SyncMode 1");
        // The register itself is rewritten, so a later read of chcr shows mode 1.
        g_dma.chcr = (g_dma.chcr & ~0x600u) | 0x200;
        mode = 1;
    }
    if (mode == 2) {
        if (!(g_dma.chcr & 1)) {
            LogError("Error: Linked list from GPU DMA!");
            return;
        }
        g_state.linked = true;
        g_state.llNext = g_dma.madr & 0xFFFFFF;
        // Zero words done out of zero sends the first linked_step() straight to the header at
        // madr.
        g_state.llDone = g_state.llWords = 0;
        if (ee_reg(kControl) & 8) fill();
        return;
    }
    g_state.cw = 0;
    g_state.address = g_dma.madr & 0x1FFFFFFF;
    // Block count times block size, with a count of 0 standing for 0x10000. For example 0x00100010
    // gives 16 * 16 = 256 words, and 0x00000010 gives 0x100000.
    g_state.tw = (g_dma.bcr < 0x10000 ? 0x10000 : g_dma.bcr >> 16) * (g_dma.bcr & 0xFFFF);
    if (!(g_dma.chcr & 1)) {
        g_state.fromGpu = true;
        drain_to_iop();
    } else {
        g_state.toGpu = true;
        if (ee_reg(kControl) & 8) fill();
    }
}

// Called as the EE pops the word. Command 4 stores the direction in bits 29-30 and rebuilds the
// DMA request bit from it: ring space for 1, the block bit for 2, the VRAM bit for 3, clear for 0.
void process_gp1(u32 v) {
    const u32 c = (v >> 24) & 0x3F;
    EeReg status = ee_reg(kStatus);
    if (c == 4) {
        const u32 dir = v & 3;
        status = (status & ~(3u << 29)) | (dir << 29);
        status &= ~kStatusDmaRequest;
        if (dir == 1 && room()) status |= kStatusDmaRequest;
        if (dir == 2) {
            status = (status & ~kStatusDmaRequest) | (((status & kStatusDmaBlock) != 0) ? kStatusDmaRequest : 0);
            linked_step();
        }
        if (dir == 3) status = (status & ~kStatusDmaRequest) | (((status & kStatusVram) != 0) ? kStatusDmaRequest : 0);
    } else if (c == 2) {
        status &= ~kStatusIrq;
    }
}
} // namespace

const PgifFifo& PgifCommandFifo() {
    return g_command.f;
}
const PgifFifo& PgifDataFifo() {
    return g_data.f;
}
u32 PgifGpuStatus() {
    return ee_reg(kStatus);
}

// The stored words stay in the arrays, but zero counts put them out of reach.
void PgifReset() {
    g_command.f = {};
    g_data.f = {};
    ee_reg(kStatus) = 0;
    ee_reg(kControl) = 0;
    g_last_read = 0;
    g_dma = {};
    g_state = {};
}

void PgifGpuWrite(u32 address, u32 value) {
    if ((address & 0xF) == 4) {
        // Information requests are answered at once from the EE's registers and never enter the
        // command ring. For 0x10000003, i is 3, so the register at offset 0x20 is masked with
        // 0x7FFFF. Other indexes leave g_last_read unchanged.
        if (((value >> 28) & 3) == 1) {
            static constexpr u32 kMask[4] = {0xFFFFF, 0x7FFFF, 0x7FFFF, 0x3FFFFF};
            const u32 i = value & 7;
            if (i >= 2 && i <= 5) g_last_read = ee_reg(kInfo + 0x10 * (i - 2)) & kMask[i - 2];
            return;
        }
        IntcRaiseIrq(15);
        EeTestIntcInterrupt();
        g_command.push(value);
        return;
    }
    g_data.push(value);
}

u32 PgifGpuRead(u32 address) {
    if ((address & 0xF) == 4) {
        EeReg status = ee_reg(kStatus);
        // The VRAM bit is copied from bit 4 of the control register on every status read.
        status = (status & ~kStatusVram) | ((ee_reg(kControl) & 0x10) ? kStatusVram : 0);
        return status;
    }
    return pop_data();
}

void PgpuDmaWrite(u32 address, u32 value) {
    switch (address & 0xF) {
    case 0: g_dma.madr = value & 0xFFFFFF; break;
    case 4: g_dma.bcr = value; break;
    case 8:
        g_dma.chcr = value;
        // The transfer may run to its end inside this call, so madr and bcr must be written before
        // chcr.
        if (value & kChcrBusy) dma_start();
        break;
    case 0xC: g_dma.tadr = value; LogError("PGPU DMA write TADR! "); break;
    default: LogError("Unknown PGPU DMA write 0x%08X = 0x%08X", address, value); return;
    }
}

u32 PgpuDmaRead(u32 address) {
    switch (address & 0xF) {
    case 0: return g_dma.madr;
    case 4: return g_dma.bcr;
    case 8: return g_dma.chcr;
    case 0xC: LogError("PGPU DMA read TADR!"); return g_dma.tadr;
    default: LogError("Unknown PGPU DMA read 0x%08X", address); return 0;
    }
}

void PgifEeWrite32(u32 address, u32 value) {
    // The subtraction is unsigned: an address below the base wraps to a huge offset and fails the
    // range test too.
    const u32 o = address - 0x1000F300;
    if ((address & 3) != 0 || o >= 0x100) {
        log_dev_error("PGIF write to unknown location 0x%08X , data: %x", address, value);
        return;
    }
    switch (o >> 4) {
    case 0: ee_reg(kStatus) = value; break;
    case 1: case 2: case 3: case 4: ee_reg(o & 0xF0) = value; break;
    case 8:
        ee_reg(kControl) = value;
        // The store has to come first, because fill() may clear bit 3 again.
        if (value & 8) fill();
        break;
    case 0xC: LogError("PGIF CMD FIFO write by EE (SHOULDN'T HAPPEN) 0x%08X = 0x%08X", address, value); break;
    case 0xE:
        g_data.push(value);
        drain_to_iop();
        break;
    default: log_dev_error("PGIF write to unknown location 0x%08X , data: %x", address, value); break;
    }
}

u32 PgifEeRead32(u32 address) {
    const u32 o = address - 0x1000F300;
    if ((address & 3) != 0 || o >= 0x100) {
        log_dev_error("PGIF read from unknown location 0x%08X", address);
        return 0;
    }
    switch (o >> 4) {
    case 0: return ee_reg(kStatus);
    case 1: case 2: case 3: case 4: return ee_reg(o & 0xF0);
    case 8: {
        EeReg c = ee_reg(kControl);
        // The count field is five bits wide, so 40 waiting words are reported as 31.
        const u32 data = g_data.f.count > 30 ? 31 : g_data.f.count;
        c = (c & ~(0x1Fu << 8) & ~(7u << 16)) | (data << 8) | ((g_command.f.count & 7) << 16);
        return c;
    }
    case 0xC: {
        if (g_command.f.count == 0) {
            LogError("PGIF FIFO underflow! sz= %X", kPgifCommandFifoSize);
            return 0;
        }
        const u32 v = g_command.pop();
        process_gp1(v);
        return v;
    }
    case 0xE:
        // Tops up the ring first, so a pending transfer can supply this read.
        if (ee_reg(kControl) & 8) fill();
        return pop_data();
    default: log_dev_error("PGIF read from unknown location 0x%08X", address); return 0;
    }
}

void PgifEeRead128(u32 address, u32* out) {
    if (address == 0x1000F3E0) {
        if (ee_reg(kControl) & 8) fill();
        for (int i = 0; i < 4; ++i) out[i] = pop_data();
        // Refills the space the four pops just freed.
        if (ee_reg(kControl) & 8) fill();
        return;
    }
    if (address == 0x1000F3C0) {
        LogError("PGIF QW CMD read =ERR!");
        return;
    }
    // Here out is not written; the log shows what the caller passed in.
    LogInfo("PGIF QWord Read from address %08X  ERR - shouldnt happen!", address);
    LogInfo("Data = %08X %08X %08X %08X ", out[0], out[1], out[2], out[3]);
}

void PgifEeWrite128(u32 address, const u32* in) {
    LogDevWarning("WARNING PGIF WRITE BY PS1DRV ! - NOT KNOWN TO EVER BE DONE!");
    LogInfo("PGIF QW write  0x%08X = 0x%08X %08X %08X %08X ", address, in[0], in[1], in[2], in[3]);
    if (address == 0x1000F3E0) {
        for (int i = 0; i < 4; ++i) g_data.push(in[i]);
        drain_to_iop();
    } else if (address == 0x1000F3C0) {
        LogError("PGIF QW CMD write!");
    }
}
