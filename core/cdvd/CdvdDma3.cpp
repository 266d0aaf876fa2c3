// DMA channel 3's start, shared by the CDVD drive and, in PS1 mode, the PS1 CD-ROM controller: the control
// value tells which of them the IOP's driver is talking to.
#include "core/cdvd/CdvdDrive.h"
#include "core/cdvd/ps1/CdromController.h"

#include "core/iop/dma/IopDma.h"
#include "core/iop/state/IopState.h"

void IopDma3Transfer(u32 madr, u32 bcr, u32 chcr) {
    if (chcr == 0x11000000 || chcr == 0x11400100) {
        CdromDmaTransfer(madr, bcr);
        return CdvdEndDma3();
    }
    if (chcr == 0x41000200) {
        if ((bcr >> 16) == 0) return CdvdEndDma3();
        // The channel stays busy: the read event delivers into it, now when a sector waits for it.
        if (cdvd.waitingForDma) IopScheduleEvent(IopEventCdvdRead, static_cast<s32>(cdvd.blockSize / 4) * 12);
        return;
    }
    CdvdEndDma3();
}
