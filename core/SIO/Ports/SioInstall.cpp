/*
 * Connects both serial units to the IOP by filling its device function pointers. SIO0 accesses are
 * told apart by the low four address bits, and registers without a case read 0 or ignore the
 * write. The page 8 handlers return false outside 0x200-0x280, which tells the caller that the
 * register is not theirs.
 */
#include "core/SIO/Ports/SioInstall.h"

#include "core/SIO/Pad/PadBase.h"
#include "core/SIO/Ports/Sio0.h"
#include "core/SIO/Ports/Sio2.h"
#include "core/iop/memory/IopMemory.h"
#include "core/iop/state/IopState.h"

namespace {

constexpr u32 kSio2First = 0x200, kSio2Last = 0x280;

u32 sio0_read(u32 address, int) {
    switch (address & 0xF) {
    case 0x0: return Sio0::GetRxData();
    case 0x4: return Sio0::GetStat();
    case 0x8: return Sio0::GetMode();
    case 0xA: return Sio0::GetCtrl();
    case 0xE: return Sio0::GetBaud();
    default: return 0;
    }
}

void sio0_write(u32 address, u32 value, int) {
    switch (address & 0xF) {
    case 0x0: Sio0::SetTxData(static_cast<u8>(value)); break;
    case 0x8: Sio0::SetMode(static_cast<u16>(value)); break;
    case 0xA: Sio0::SetCtrl(static_cast<u16>(value)); break;
    case 0xE: Sio0::SetBaud(static_cast<u16>(value)); break;
    default: break;
    }
}

bool page8_read32(u32 offset, u32& value) {
    if (offset < kSio2First || offset > kSio2Last) return false;
    value = Sio2::GetRegister(offset);
    return true;
}

bool page8_write32(u32 offset, u32 value) {
    if (offset < kSio2First || offset > kSio2Last) return false;
    // Rounding down to the word comes after the range check: a write at 0x26E lands in register
    // 0x26C.
    Sio2::SetRegister(offset & ~3u, value);
    return true;
}

} // namespace

void SioInstall() {
    iopMemoryDevices.sio0_read = sio0_read;
    iopMemoryDevices.sio0_write = sio0_write;
    iopMemoryDevices.sio2_fifo_read = Sio2::Read;
    iopMemoryDevices.sio2_fifo_write = Sio2::Write;
    iopMemoryDevices.sio2_dma_in_start = Sio2::BeginDmaIn;
    iopMemoryDevices.page8_read32 = page8_read32;
    iopMemoryDevices.page8_write32 = page8_write32;
    iopNeighbours.slot_handler[IopEventSio0] = [](u32, u32) { Sio0::Interrupt(0); };
    // The hooks are read, changed and stored back, so that the other pad hooks keep their values.
    PadHooks hooks = GetPadHooks();
    hooks.set_acknowledge = Sio0::SetAcknowledge;
    SetPadHooks(hooks);
}
