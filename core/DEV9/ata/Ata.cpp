// The task-file registers and the steps every command shares.
#include "core/DEV9/ata/ATA.h"

#include "core/DEV9/speed/Dev9State.h"

#include "common/Config.h"
#include "common/Console.h"

ATA* dev9Ata = nullptr;

// Starts from the power-on state: ready, device 0 selected and interrupts disabled until the
// control register enables them.
ATA::ATA() {
    HardReset();
}

ATA::~ATA() {
    if (writerActive) CloseImage();
    if (image) std::fclose(image);
    if (!writeQueue.empty()) LogError("DEV9: Queue not empty");
}

// The pending flag is set even while interrupts are disabled, so WriteControl or WriteSelect can
// raise the line later. A status read or a new command clears it.
void ATA::RaiseATAInterrupt() {
    pendingInterrupt = true;
    if (controlEnableIRQ) DEV9RaiseIrq(IRQ_ATA, 1);
}

bool ATA::BeginCommand() {
    if (!(status & ATA_STAT_READY)) return false;
    // The mask 0x56 keeps READY, SEEK, CORR and IDX and drops FAULT, DRQ and the last command's
    // ERR. A status of 0x51 becomes 0xD0.
    status = static_cast<u8>((status & 0x56) | ATA_STAT_BUSY);
    error = 0;
    return true;
}

void ATA::EndCommandNoData() {
    status &= static_cast<u8>(~ATA_STAT_BUSY);
    RaiseATAInterrupt();
}

void ATA::AbortCommand() {
    // Repeating this after the command has already begun is harmless, as READY survives it;
    // callers may abort before or after their own BeginCommand.
    BeginCommand();
    error |= ATA_ERR_ABORT;
    // Fixes the seek bit that the next status read will show to its value at the time of the
    // abort.
    statusSeekOverride = (status & ATA_STAT_SEEK) ? 1 : -1;
    status = static_cast<u8>((status & 0x7E) | ATA_STAT_ERR);
    RaiseATAInterrupt();
}

void ATA::BeginReset() {
    // Drops READY along with the old BUSY, so BeginCommand refuses commands until EndReset sets
    // READY again.
    status = static_cast<u8>((status & 0x3F) | ATA_STAT_BUSY);
    pendingInterrupt = false;
    DEV9ClearIrq(IRQ_ATA);
}

void ATA::EndReset(bool signal) {
    BeginReset();
    // These register values are the signature by which a host recognises an ATA disk after a reset
    // or a diagnostic.
    error = 1;
    nsectorReg = 1;
    sector = 1;
    lcyl = 0;
    hcyl = 0;
    // Keeps FAULT, SEEK and IDX, and ends BUSY. After HardReset, which sets SEEK first, the result
    // is 0x50.
    status = static_cast<u8>((status & 0x32) | ATA_STAT_READY);
    select &= static_cast<u8>(~0x10);
    if (signal) {
        pendingInterrupt = true;
        RaiseATAInterrupt();
    }
}

void ATA::SetDsc(bool on) {
    if (on)
        status |= ATA_STAT_SEEK;
    else
        status &= static_cast<u8>(~ATA_STAT_SEEK);
}

// Sets lba48 as well as the count, so it must run before anything that calls TaskFileLBA. A count
// of zero stands for the maximum: 256 sectors, or 65536 with the 48-bit registers.
void ATA::LoadSectorCount(bool isLBA48) {
    lba48 = isLBA48;
    if (lba48) {
        nsector = nsectorRegHOB * 256 + nsectorReg;
        if (nsector == 0) nsector = 65536;
    } else {
        nsector = nsectorReg;
        if (nsector == 0) nsector = 256;
    }
}

// Joins the address from the registers, or returns -1 with ERR and ABORT set when the LBA bit of
// select is clear. In 28-bit form, sector 0x56, lcyl 0x34, hcyl 0x12 and select 0xE1 give
// 0x1123456.
s64 ATA::TaskFileLBA() {
    if (!(select & 0x40)) {
        status |= ATA_STAT_ERR;
        error |= ATA_ERR_ABORT;
        LogError("DEV9: ATA: Tried to get LBA address while LBA mode disabled");
        return -1;
    }
    if (lba48)
        return static_cast<s64>(sector) | static_cast<s64>(lcyl) << 8 | static_cast<s64>(hcyl) << 16 |
               static_cast<s64>(sectorHOB) << 24 | static_cast<s64>(lcylHOB) << 32 | static_cast<s64>(hcylHOB) << 40;
    return static_cast<s64>(sector) | static_cast<s64>(lcyl) << 8 | static_cast<s64>(hcyl) << 16 |
           static_cast<s64>(select & 0x0F) << 24;
}

void ATA::SetTaskFileLBA(s64 lba) {
    if (!(select & 0x40)) {
        status |= ATA_STAT_ERR;
        error |= ATA_ERR_ABORT;
        LogError("DEV9: ATA: Tried to set LBA address while LBA mode disabled");
        return;
    }
    const u64 v = static_cast<u64>(lba);
    sector = static_cast<u8>(v);
    lcyl = static_cast<u8>(v >> 8);
    hcyl = static_cast<u8>(v >> 16);
    if (lba48) {
        sectorHOB = static_cast<u8>(v >> 24);
        lcylHOB = static_cast<u8>(v >> 32);
        hcylHOB = static_cast<u8>(v >> 40);
    } else {
        // Bits 24 to 27 share this register with the device and LBA bits, which must be preserved.
        select = static_cast<u8>((select & 0xF0) | ((v >> 24) & 0x0F));
    }
}

// False has three meanings, told apart by count: unchanged when there is no LBA address, -1 when
// the start is outside the image, and shortened when only the end is. With 1000 sectors, a start
// of 998 and a count of 4, count becomes 2.
bool ATA::RangeCheck(int& count) {
    const s64 lba = TaskFileLBA();
    if (lba < 0) return false; // CHS addressing is not supported
    const u64 sectors = imageSize / 512;
    const u64 start = static_cast<u64>(lba);
    if (start >= sectors) {
        count = -1;
        return false;
    }
    // The last sector of the image can be transferred; a longer transfer is cut to what remains.
    if (count > 0 && start + static_cast<u64>(count) > sectors) {
        count = static_cast<int>(sectors - start);
        return false;
    }
    return true;
}

bool ATA::StartLbaValid() {
    // A zero count skips the length test and protects nsector from being changed.
    int count = 0;
    return RangeCheck(count);
}

// True means the transfer goes ahead, possibly shortened and with ERR and ID already set; false
// means the command has been ended here and the caller must just return.
bool ATA::CheckTransferRange() {
    if (RangeCheck(nsector)) return true;
    status |= ATA_STAT_ERR;
    error |= ATA_ERR_ID;
    if (nsector == -1) {
        status = static_cast<u8>((status & 0xEE) | ATA_STAT_ERR);
        statusSeekOverride = -1;
        EndCommandNoData();
        return false;
    }
    statusSeekOverride = 1;
    return true;
}

void ATA::MarkTransferEndError() {
    // Does nothing unless the command has an error recorded, as CheckTransferRange leaves behind
    // when it shortens a transfer.
    if (!(status & ATA_STAT_ERR)) return;
    const s64 lba = TaskFileLBA() + nsector + 1;
    SetTaskFileLBA(lba);
    LogError("DEV9: ATA: Transfer from invalid LBA %lu", static_cast<unsigned long>(lba));
}

void ATA::FailStartLba(bool dma) {
    // A sector count of -1 makes both FIFO functions refuse to move data.
    if (dma) nsector = -1;
    status |= ATA_STAT_ERR;
    statusSeekOverride = -1;
    error |= ATA_ERR_ID;
    EndCommandNoData();
}

// Unlike a reset through the control register, this also discards a selected UDMA mode.
void ATA::HardReset() {
    BeginReset();
    curMultipleSectorsSetting = 128;
    pioMode = 4;
    mdmaMode = 2;
    udmaMode = -1;
    curHeads = 16;
    curSectors = 63;
    curCylinders = 0;
    status |= ATA_STAT_SEEK;
    statusSeekOverride = 0;
    EndReset(false);
    controlEnableIRQ = false;
}

u16 ATA::ReadStatus(bool alternate) {
    if (!EmuConfig.DEV9.HddEnable) return 0xFF7F;
    if (select & 0x10) return 0;
    u8 v = status;
    if (statusSeekOverride != 0) {
        v = statusSeekOverride > 0 ? static_cast<u8>(v | ATA_STAT_SEEK) : static_cast<u8>(v & ~ATA_STAT_SEEK);
        // The override lasts for one read of the main status register; the alternate register
        // shows it without using it up.
        if (!alternate) statusSeekOverride = 0;
    }
    return v;
}

// Only device 0 exists, so with device 1 selected the task-file registers read as zero, while
// select still returns what was written. With controlHOB set, the previously written byte of each
// address and count register is returned.
u16 ATA::Read(u32 address, int width) {
    const bool device1 = (select & 0x10) != 0;
    switch (address & 0xFF) {
    case ATA_R_DATA: return ReadPioWord(width);
    case ATA_R_ERROR: return device1 ? 0 : error;
    case ATA_R_NSECTOR: return device1 ? 0 : (controlHOB ? nsectorRegHOB : nsectorReg);
    case ATA_R_SECTOR: return device1 ? 0 : (controlHOB ? sectorHOB : sector);
    case ATA_R_LCYL: return device1 ? 0 : (controlHOB ? lcylHOB : lcyl);
    case ATA_R_HCYL: return device1 ? 0 : (controlHOB ? hcylHOB : hcyl);
    case ATA_R_SELECT: return select;
    case ATA_R_STATUS:
        // Reading the main status acknowledges the interrupt; the alternate status leaves it
        // pending.
        pendingInterrupt = false;
        DEV9ClearIrq(IRQ_ATA);
        return ReadStatus(false);
    case ATA_R_ALT_STATUS: return ReadStatus(true);
    default:
        LogError("DEV9: ATA: Unknown %dbit read at address %x", width, address);
        return 0xFF;
    }
}

u16 ATA::ReadPioWord(int width) {
    if (width == 8) LogError("DEV9:ATA : ATA_R_DATA 8bit read???, Active %s", (select & 0x10) ? "False" : "True");
    if (pioPtr >= pioEnd) return 0xFF;
    // pioPtr counts 16-bit words, low byte first: bytes 0x34 and 0x12 read as 0x1234.
    const u16 v = static_cast<u16>(pioBuffer[pioPtr * 2] | pioBuffer[pioPtr * 2 + 1] << 8);
    if (++pioPtr >= pioEnd) {
        // Emptied before the handler runs, because the handler may load the next block and set
        // both again.
        pioPtr = pioEnd = 0;
        if (pioEndOfBlock) {
            status = static_cast<u8>((status & 0x77) | ATA_STAT_BUSY);
            (this->*pioEndOfBlock)();
        } else {
            status &= static_cast<u8>(~ATA_STAT_DRQ);
        }
    }
    return v;
}

// The interrupt line follows the selected device: choosing device 1 lowers it, and returning to
// device 0 raises it again if an interrupt is still pending.
void ATA::WriteSelect(u8 value) {
    const bool was1 = (select & 0x10) != 0, now1 = (value & 0x10) != 0;
    if (now1 && !was1) DEV9ClearIrq(IRQ_ATA);
    if (!now1 && was1 && controlEnableIRQ && pendingInterrupt) DEV9RaiseIrq(IRQ_ATA, 1);
    select = value;
}

void ATA::WriteControl(u16 value) {
    if (value & 2) {
        DEV9ClearIrq(IRQ_ATA);
        controlEnableIRQ = false;
    } else {
        // Enabling interrupts delivers one that arrived while they were off, provided device 0 is
        // selected.
        if (!(select & 0x10) && !controlEnableIRQ && pendingInterrupt) DEV9RaiseIrq(IRQ_ATA, 1);
        controlEnableIRQ = true;
    }
    if (value & 4) {
        LogDev("DEV9: *ATA_R_CONTROL RESET");
        BeginReset();
        curHeads = 16;
        curSectors = 63;
        curCylinders = 0;
        curMultipleSectorsSetting = 128;
        pioMode = 4;
        // A UDMA mode survives this reset, and mdmaMode must then stay -1.
        if (udmaMode == -1) mdmaMode = 2;
        status |= ATA_STAT_SEEK;
        statusSeekOverride = 0;
        EndReset(false);
        controlEnableIRQ = false;
    }
    if (value & 0x80) controlHOB = true;
}

void ATA::Write(u32 address, u16 value, int width) {
    const u32 reg = address & 0xFF;
    // The range covers 0x42 to 0x4C, so command and control writes get through even while the disk
    // is busy.
    if (reg >= ATA_R_FEATURE && reg <= ATA_R_SELECT) {
        if (status & (ATA_STAT_BUSY | ATA_STAT_DRQ)) {
            LogError("DEV9: ATA: DEVICE BUSY, DROPPING WRITE");
            return;
        }
        controlHOB = false;
    }
    const u8 v = static_cast<u8>(value);
    // Each write pushes the old value into the HOB copy, which is how 48-bit values arrive: high
    // byte first, then low. Writing 1 and then 0 to the count register asks for 256 sectors.
    auto put = [&](u8& reg_value, u8& hob) {
        hob = reg_value;
        reg_value = v;
    };
    switch (reg) {
    case ATA_R_FEATURE: put(feature, featureHOB); return;
    case ATA_R_NSECTOR: put(nsectorReg, nsectorRegHOB); return;
    case ATA_R_SECTOR: put(sector, sectorHOB); return;
    case ATA_R_LCYL: put(lcyl, lcylHOB); return;
    case ATA_R_HCYL: put(hcyl, hcylHOB); return;
    case ATA_R_SELECT: WriteSelect(v); return;
    case ATA_R_CMD: WriteCommand(value); return;
    case ATA_R_CONTROL: WriteControl(value); return;
    default: LogError("DEV9: ATA: Unknown %dbit write at address %x, value %x", width, address, value); return;
    }
}
