// The ATA command set: PIO and DMA transfers, the no-data commands, SMART and the vendor's security command.
#include "core/DEV9/ata/ATA.h"

#include "core/DEV9/speed/Dev9State.h"

#include "common/Console.h"

#include <algorithm>
#include <cstring>

void ATA::WriteCommand(u16 value) {
    command = value;
    controlHOB = false;
    // The old interrupt is dropped before execution, since the command may raise its own before
    // ExecuteCommand returns.
    pendingInterrupt = false;
    DEV9ClearIrq(IRQ_ATA);
    ExecuteCommand();
}

// The 48-bit commands are recognised only if lba48Supported is set; otherwise they end as unknown.
// Most handlers return silently when the disk is not ready, while 0x90 goes straight to EndReset
// without that test.
void ATA::ExecuteCommand() {
    const bool ext = lba48Supported;
    switch (command) {
    case 0x00:
        if (!BeginCommand()) return;
        LogDev("DEV9: HDD_Nop");
        // A NOP ends in an abort by definition in the ATA standard.
        AbortCommand();
        return;
    case 0x10: Recalibrate(); return;
    case 0x20: PioRead(1, false); return;
    case 0x40: ReadVerify(false); return;
    case 0x70: Seek(); return;
    case 0x8E: Sce(); return;
    case 0x90: EndReset(true); return;
    case 0x91: InitDevParameters(); return;
    case 0xB0: Smart(); return;
    case 0xC4: PioRead(curMultipleSectorsSetting, false); return;
    case 0xC6: SetMultipleMode(); return;
    case 0xC8: DmaRead(false); return;
    case 0xCA: DmaWrite(false); return;
    case 0xE1: IdleImmediate(); return;
    case 0xE3: Idle(); return;
    case 0xE7: FlushCache(); return;
    case 0xEC: IdentifyDevice(); return;
    case 0xEF: SetFeatures(); return;
    default: break;
    }
    if (ext) {
        switch (command) {
        case 0x24: PioRead(1, true); return;
        case 0x25: DmaRead(true); return;
        case 0x29: PioRead(curMultipleSectorsSetting, true); return;
        case 0x35: DmaWrite(true); return;
        case 0x42: ReadVerify(true); return;
        case 0xEA: FlushCache(); return;
        default: break;
        }
    }
    UnknownCommand();
}

void ATA::UnknownCommand() {
    LogError("DEV9: ATA: Unknown cmd %x", command);
    // The result is ignored on purpose of reporting: the error and interrupt are delivered even if
    // the disk was not ready.
    BeginCommand();
    error |= ATA_ERR_ABORT;
    status |= ATA_STAT_ERR;
    EndCommandNoData();
}

// PIO data-in.

void ATA::PioRead(int perInterrupt, bool ext) {
    sectorsPerInterrupt = perInterrupt;
    if (!BeginCommand()) return;
    // SetMultipleMode accepts zero, and PioReadNextBlock uses this value as a divisor, so the read
    // has to be aborted here.
    if (sectorsPerInterrupt == 0) {
        AbortCommand();
        return;
    }
    // Comes before the address check because it chooses between the 28-bit and 48-bit address that
    // the check reads.
    LoadSectorCount(ext);
    SetDsc(false);
    if (!StartLbaValid()) {
        FailStartLba(false);
        return;
    }
    SetDsc(true);
    if (ReadSectorsNow()) PioReadFirstBlock();
}

// Offers one 512-byte block as 256 words and swaps BUSY for DRQ. The caller sets pioEndOfBlock,
// which decides what happens after the last word.
void ATA::StartPioBlock(const u8* block) {
    pioPtr = 0;
    pioEnd = 256;
    std::memcpy(pioBuffer, block, 512);
    status = static_cast<u8>((status & 0x77) | ATA_STAT_DRQ);
}

void ATA::PioFillBlock() {
    // Starts as zeros, so any part of the block that lies past the end of readBuffer reads as
    // zero.
    u8 block[512] = {};
    const size_t at = static_cast<size_t>(rdTransferred);
    if (at < readBuffer.size()) std::memcpy(block, readBuffer.data() + at, std::min<size_t>(512, readBuffer.size() - at));
    StartPioBlock(block);
}

void ATA::PioReadFirstBlock() {
    // From here the transfer is driven by the host's data reads: ReadPioWord calls the handler
    // whenever a block has been emptied.
    pioEndOfBlock = &ATA::PioReadNextBlock;
    rdTransferred = 0;
    PioFillBlock();
    if (controlEnableIRQ) RaiseATAInterrupt();
}

// Entered from ReadPioWord with BUSY set and DRQ clear. It either loads another block, which sets
// DRQ again, or clears BUSY to finish.
void ATA::PioReadNextBlock() {
    rdTransferred += 512;
    if (rdTransferred >= nsector * 512) {
        MarkTransferEndError();
        status &= static_cast<u8>(~ATA_STAT_BUSY);
        pioEndOfBlock = nullptr;
        rdTransferred = 0;
        return;
    }
    PioFillBlock();
    // Interrupts once per group of sectors. With 40 sectors and groups of 16, PioReadFirstBlock
    // signals the first group and this line those starting after 16 and 32 sectors; the end of the
    // transfer raises none.
    if ((rdTransferred / 512) % sectorsPerInterrupt == 0 && controlEnableIRQ) RaiseATAInterrupt();
}

// DMA.

// The start both DMA directions share: false when the command ended here.
bool ATA::StartDma(bool ext, const char* trace) {
    if (!BeginCommand()) return false;
    LogDev("%s", trace);
    LoadSectorCount(ext);
    SetDsc(false);
    if (!StartLbaValid()) {
        LogError("DEV9: ATA: Transfer from invalid LBA %lu", static_cast<unsigned long>(TaskFileLBA()));
        // Leaves nsector at -1, so no data can move for the failed command.
        FailStartLba(true);
        return false;
    }
    SetDsc(true);
    return true;
}

void ATA::DmaRead(bool ext) {
    if (StartDma(ext, ext ? "DEV9: HDD_ReadDMA48" : "DEV9: HDD_ReadDMA") && ReadSectorsNow()) DmaReadReady();
}

void ATA::DmaReadReady() {
    rdTransferred = 0;
    status = static_cast<u8>((status & 0x77) | ATA_STAT_DRQ);
    // Set before the pump call, as DmaReadToFifo returns 0 without it.
    dmaReady = true;
    DEV9PumpFifo();
}

// Delivers the sectors in pieces of whatever size the FIFO can take and returns the bytes copied.
// For 2 sectors, two requests of 1000 bytes yield 1000 and then 24, and the second completes the
// command. Nothing moves while both DMA modes are off.
int ATA::DmaReadToFifo(u8* dest, int length) {
    if (length <= 0 || (mdmaMode == -1 && udmaMode == -1) || nsector == -1 || !dmaReady) return 0;
    const int n = std::min(nsector * 512 - rdTransferred, length);
    std::memcpy(dest, readBuffer.data() + rdTransferred, static_cast<size_t>(n));
    rdTransferred += n;
    if (rdTransferred >= nsector * 512) {
        // Has to precede the clearing of nsector, from which it computes the address it reports.
        MarkTransferEndError();
        nsector = 0;
        rdTransferred = 0;
        status &= static_cast<u8>(~(ATA_STAT_BUSY | ATA_STAT_DRQ));
        dmaReady = false;
        RaiseATAInterrupt();
    }
    return n;
}

void ATA::DmaWrite(bool ext) {
    // CheckTransferRange may shorten nsector, so the buffer below is sized after it: 8 sectors
    // make 4096 bytes.
    if (!StartDma(ext, ext ? "DEV9: HDD_WriteDMA48" : "DEV9: HDD_WriteDMA") || !CheckTransferRange()) return;
    writeBuffer.assign(static_cast<size_t>(nsector) * 512, 0);
    // Saved now because MarkTransferEndError can rewrite the task-file address before the data is
    // queued.
    writeLBA = static_cast<u64>(TaskFileLBA());
    wrTransferred = 0;
    status = static_cast<u8>((status & 0x77) | ATA_STAT_DRQ);
    dmaReady = true;
    DEV9PumpFifo();
}

// Collects the host's data in writeBuffer until all sectors have arrived, and only then passes
// them on to be queued. A piece longer than the remainder is cut, and the return value tells how
// much was taken.
int ATA::DmaWriteFromFifo(const u8* src, int length) {
    if (length <= 0 || (mdmaMode == -1 && udmaMode == -1) || nsector == -1 || !dmaReady) return 0;
    const int n = std::min(nsector * 512 - wrTransferred, length);
    std::memcpy(writeBuffer.data() + wrTransferred, src, static_cast<size_t>(n));
    wrTransferred += n;
    if (wrTransferred >= nsector * 512) {
        MarkTransferEndError();
        nsector = 0;
        wrTransferred = 0;
        QueueWrittenSectors();
    }
    return n;
}

// No-data commands.

void ATA::ReadVerify(bool ext) {
    if (!BeginCommand()) return;
    LogDev("DEV9: HDD_ReadVerifySectors");
    LoadSectorCount(ext);
    SetDsc(false);
    if (StartLbaValid()) {
        SetDsc(true);
    } else {
        statusSeekOverride = -1;
        error |= ATA_ERR_VERIFY;
        status |= ATA_STAT_ERR;
    }
    // A start beyond the image has already ended the command here.
    if (!CheckTransferRange()) return;
    EndCommandNoData();
}

void ATA::Recalibrate() {
    if (!BeginCommand()) return;
    LogDev("DEV9: HDD_Recalibrate");
    lba48 = false;
    // Clears the head bits, which are also address bits 24 to 27, and keeps the device and LBA
    // bits.
    select &= 0xF0;
    lcyl = hcyl = 0;
    // The first position is sector 0 in LBA mode but sector 1 in cylinder/head/sector mode, where
    // sectors count from one.
    sector = (select & 0x40) ? 0 : 1;
    status = static_cast<u8>((status & 0x6F) | ATA_STAT_SEEK);
    RaiseATAInterrupt();
}

void ATA::Seek() {
    if (!BeginCommand()) return;
    LogDev("DEV9: HDD_SeekCmd");
    // The command has a 28-bit address, and a previous 48-bit command may have left this set,
    // which would change what StartLbaValid reads.
    lba48 = false;
    SetDsc(false);
    if (StartLbaValid()) {
        SetDsc(true);
    } else {
        statusSeekOverride = -1;
        error |= ATA_ERR_ID;
        status |= ATA_STAT_ERR;
    }
    EndCommandNoData();
}

void ATA::InitDevParameters() {
    BeginCommand();
    LogDev("DEV9: HDD_InitDevParameters");
    curSectors = nsectorReg;
    curHeads = static_cast<u8>((select & 7) + 1);
    EndCommandNoData();
}

void ATA::SetMultipleMode() {
    if (!BeginCommand()) return;
    LogDev("DEV9: HDD_SetMultipleMode");
    // Zero is stored as given; it makes the later multiple-sector reads abort in PioRead.
    curMultipleSectorsSetting = nsectorReg;
    EndCommandNoData();
}

void ATA::IdleImmediate() {
    if (!BeginCommand()) return;
    LogDev("DEV9: HDD_IdleImmediate");
    EndCommandNoData();
}

void ATA::Idle() {
    if (!BeginCommand()) return;
    LogDev("DEV9: HDD_Idle");
    // Decodes the standby timer: 1 to 240 count units of 5 seconds, 241 to 251 units of 30
    // minutes, so 120 is 600 seconds and 242 is 3600. The result is just logged; no timer is
    // started.
    const int n = nsectorReg;
    int seconds;
    if (n == 0)
        seconds = 0;
    else if (n <= 240)
        seconds = 5 * n;
    else if (n <= 251)
        seconds = (n - 240) * 1800;
    else if (n == 252)
        seconds = 1260;
    else if (n == 253)
        seconds = 36000;
    else if (n == 254)
        seconds = -1;
    else
        seconds = 1275;
    LogDev("DEV9: HDD_Idle for %is", seconds);
    EndCommandNoData();
}

void ATA::FlushCache() {
    if (!BeginCommand()) return;
    LogDev("DEV9: HDD_FlushCache");
    // With writes outstanding the command stays BUSY and raises no interrupt yet; awaitFlush
    // records that its completion is owed.
    if (!WriteQueueEmpty()) {
        SetDsc(true);
        awaitFlush = true;
        Async(-1);
        return;
    }
    EndCommandNoData();
}

void ATA::IdentifyDevice() {
    if (!BeginCommand()) return;
    LogDev("DEV9: HddidentifyDevice");
    BuildIdentifyData(imageSize / 512);
    // A single block follows, so no handler may remain from an earlier read; ReadPioWord then just
    // drops DRQ after the last word.
    pioEndOfBlock = nullptr;
    StartPioBlock(identifyData);
    if (controlEnableIRQ) RaiseATAInterrupt();
}

void ATA::SetFeatures() {
    if (!BeginCommand()) return;
    LogDev("DEV9: HDD_SetFeatures");
    switch (feature) {
    case 0x02: writeCacheEnabled = true; break;
    case 0x82:
        // Completes in Async once everything queued is on disk.
        writeCacheEnabled = false;
        awaitFlush = true;
        // Returns without EndCommandNoData, so BUSY stays set until the flush is done.
        return;
    case 0x03: {
        const int mode = nsectorReg & 7;
        // The upper five bits choose the kind of transfer and the lower three the mode: 0x22 is 4
        // and 2, MDMA mode 2, and 0x44 is 8 and 4, UDMA mode 4. Values above 0x47 go to the
        // default case.
        switch (nsectorReg > 0x47 ? -1 : nsectorReg >> 3) {
        case 0:
            LogDev("DEV9: PIO Default");
            pioMode = 4;
            mdmaMode = udmaMode = -1;
            break;
        case 1:
            LogDev("DEV9: PIO Mode %i", mode);
            pioMode = mode;
            // Choosing a PIO mode turns both DMA kinds off, and the FIFO functions then refuse to
            // transfer.
            mdmaMode = udmaMode = -1;
            break;
        case 4:
            LogDev("DEV9: MDMA Mode %i", mode);
            mdmaMode = mode;
            udmaMode = -1;
            break;
        case 8:
            LogDev("DEV9: UDMA Mode %i", mode);
            mdmaMode = -1;
            udmaMode = mode;
            break;
        default:
            LogError("DEV9: ATA: Unknown transfer mode");
            AbortCommand();
            return;
        }
        break;
    }
    default: LogError("DEV9: ATA: Unknown feature mode"); break;
    }
    EndCommandNoData();
}

void ATA::SmartSelfTest() {
    smartSelfTestCount = static_cast<u8>(smartSelfTestCount + 1);
    // The count runs from 1 to 21 and wraps to 1, so zero is seen only before the first test.
    if (smartSelfTestCount > 21) smartSelfTestCount = 1;
}

void ATA::Smart() {
    LogDev("DEV9: HDD_Smart");
    // Tested once up front, so the cases below can ignore what BeginCommand returns.
    if (!(status & ATA_STAT_READY)) return;
    // SMART commands need the key 0xC2 and 0x4F in the cylinder registers. While SMART is off,
    // only 0xD8, which enables it, is accepted.
    if (hcyl != 0xC2 || lcyl != 0x4F || (!smartEnabled && feature != 0xD8)) {
        AbortCommand();
        return;
    }
    switch (feature) {
    case 0xD0:
        LogError("DEV9: ATA: SMART_READ_DATA Not Implemented");
        AbortCommand();
        return;
    case 0xD1:
        LogError("DEV9: ATA: SMART_READ_THRESH Not Implemented");
        AbortCommand();
        return;
    case 0xD2:
        BeginCommand();
        if (sector != 0x00 && sector != 0xF1) {
            AbortCommand();
            return;
        }
        smartAutosave = sector == 0xF1;
        EndCommandNoData();
        return;
    case 0xD3: BeginCommand(); EndCommandNoData(); return;
    case 0xD4:
        BeginCommand();
        // Self-tests do no work and finish at once; they just advance the counter. 0x7F, which
        // aborts a running test, therefore has nothing to stop.
        switch (sector) {
        case 0: case 1: case 2: SmartSelfTest(); break;
        case 0x81: case 0x82:
            SmartSelfTest();
            hcyl = 0xC2;
            lcyl = 0x4F;
            break;
        case 0x7F: break;
        default: AbortCommand(); return;
        }
        EndCommandNoData();
        return;
    case 0xD5:
        LogError("DEV9: ATA: SMART_READ_LOG Not Implemented");
        AbortCommand();
        return;
    case 0xD8:
    case 0xD9:
        BeginCommand();
        smartEnabled = feature == 0xD8;
        EndCommandNoData();
        return;
    case 0xDA:
        BeginCommand();
        // Handing the key values back unchanged tells the host that no SMART threshold has been
        // exceeded.
        hcyl = 0xC2;
        lcyl = 0x4F;
        EndCommandNoData();
        return;
    default:
        LogError("DEV9: ATA: Unknown SMART command %x", feature);
        AbortCommand();
        return;
    }
}

// The feature register selects the subcommand. Only 0xEC returns data: one block from sceIdentify,
// sent the same way as the normal identify block. The others abort.
void ATA::Sce() {
    LogDev("DEV9: HDD_SCE VENDOR-SPECIFIC SECURITY CONTROL COMMAND %x", feature);
    switch (feature) {
    case 0xEC:
        BeginCommand();
        pioEndOfBlock = nullptr;
        StartPioBlock(sceIdentify);
        if (controlEnableIRQ) RaiseATAInterrupt();
        return;
    case 0x20: case 0x30: case 0xF1: case 0xF2: case 0xF3: case 0xF4: case 0xF5:
        LogError("DEV9: ATA: SCE command %x not implemented", feature);
        AbortCommand();
        return;
    default:
        LogError("DEV9: ATA: Unknown SCE command %x", feature);
        AbortCommand();
        return;
    }
}
