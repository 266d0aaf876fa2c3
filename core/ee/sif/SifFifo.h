#pragma once
// What the three channels share: the FIFO ring, the IOP's memory, the SIF activity register, and the EE
// side that drains a FIFO into EE memory (SIF0 and SIF2).

#include "core/ee/sif/Sif.h"

struct DMACh;

namespace sif_detail {

inline constexpr u32 kSbusControl = 0x1000F240;

s32 fifo_free(const SifFifo& f);
void fifo_write(SifFifo& f, const u32* from, s32 words);
void fifo_read(SifFifo& f, u32* to, s32 words);

u32 iop_read32(u32 address);
void iop_write32(u32 address, u32 value);

// Sets or clears bits of the SIF activity register.
void sbus_set(u32 bits);
void sbus_clear(u32 bits);
u32 dmac_stall_control(); // D_CTRL bits 4-7: STS in 0-1, STD in 2-3
void set_stall_address(u32 madr);

// Moves the words the FIFO has room for of the IOP block left, from IOP memory at MADR; the words moved.
s32 iop_fill(SifChannel& c, SifIopDmaRegs& dma);
// The IOP side's end: the tag cleared, the side idle, its event scheduled after the cycles it moved (at
// least 1; halved above 1000 for SIF0).
struct IopEnd {
    int slot;
    const char* zero_warning;
    bool clears_end, halves;
};
bool iop_finish(SifChannel& c, const IopEnd& e);

// The EE side of a channel that carries data to the EE; true when it made progress.
struct EeDrain {
    u32 channel;
    int event_slot;
    bool sif2;
};
bool ee_drain_step(SifChannel& c, const EeDrain& d);

} // namespace sif_detail
