// The drive's disc mechanics in IOP cycles (spin-up, spindle changes, seeks, rotational wait, sector time
// at CLV or CAV) and the delivery of a running read's sectors into IOP memory by DMA channel 3.
#include "core/cdvd/CdvdDrive.h"

#include "core/cdvd/CdvdCommon.h"
#include "core/cdvd/CdvdSource.h"
#include "core/ee/memory/EeMemory.h"
#include "core/iop/dma/IopDma.h"
#include "core/iop/memory/IopMemory.h"
#include "core/iop/state/IopState.h"

#include "common/Config.h"
#include "common/Console.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {
// The figures of one kind of disc, from which both the rotation speed and the sector rate are
// scaled.
struct Mechanics {
    float rpm; // revolutions a minute at speed 1
    float sectorsPerSecond;
    float highestClv; // the CLV speed multiple the motor can reach
    u32 contiguous;   // a shorter step reads on from the buffer
    u32 shortSeek;    // a shorter step is a short seek
};
constexpr Mechanics kCd{497.0f, 75.0f, 10.3f, 8, 4371};
constexpr Mechanics kDvd{1515.0f, 675.0f, 1.6f, 16, 14764};
// At an IOP clock of 36,864,000 Hz these are 30 ms and 100 ms.
constexpr s32 kShortSeekCycles = 0x10E000, kLongSeekCycles = 0x384000;
constexpr u32 kCdLayerSectors = 360000, kDvdLayerSectors = 2298496;
constexpr u8 kStateBusy = 0x8C, kStateReady = 0x4C, kStateError = 0x4D;

const Mechanics& mechanics(bool dvd) {
    return dvd ? kDvd : kCd;
}

bool pending(IopEventId slot) {
    return (iopRegs.pendingEvents & (1u << slot)) != 0;
}
void cancel(IopEventId slot) {
    iopRegs.pendingEvents &= ~(1u << slot);
}

// Twelve cycles for each 32-bit word: a 2048-byte block takes 512 * 12 = 6144 cycles.
s32 transfer_cycles() {
    return static_cast<s32>(cdvd.blockSize / 4) * 12;
}

// The bytes of the sector a DMA block other than 2064 takes.
u32 transfer_bytes() {
    return std::min<u32>(cdvd.blockSize, sizeof cdvd.sectorBuffer);
}

// The head's position inside its layer as a fraction of the layer, for the CLV and CAV models.
float layer_position() {
    // The defaults serve a CD, where seekTarget 180000 of 360000 gives 0.5. The position comes
    // from seekTarget, so that field must be set before any speed or timing is worked out.
    u32 start = 0, size = kCdLayerSectors;
    if (cdvd.discType == CdvdDetectingDvdSingle || cdvd.discType == CdvdDetectingDvdDual ||
        cdvd.discType == CdvdPs2Dvd) {
        s32 kind = 0;
        u32 layer1 = 0;
        CdvdCurrentSource().getDualInfo(&kind, &layer1);
        // When layer1 stays 0, start is 0 too and the whole address counts as one layer.
        if (cdvd.seekTarget >= layer1) start = layer1;
        size = kDvdLayerSectors;
    }
    return static_cast<float>(cdvd.seekTarget - start) / static_cast<float>(size);
}

// With bit 0x80 of spindleControl set (CAV) the rotation is constant. Otherwise (CLV) the speed
// multiple is capped at what the motor reaches, and the rotation falls from 1.4 times the base at
// the layer's start to 0.8 at its end. A CD at speed 1 begins at 497 * 1.4 = 695.8 rpm.
float rpm(bool dvd) {
    const Mechanics& m = mechanics(dvd);
    if (cdvd.spindleControl & 0x80) return m.rpm * static_cast<float>(cdvd.speed);
    return std::min(m.highestClv, static_cast<float>(cdvd.speed)) * m.rpm *
           (layer_position() * -0.6f + 1.0f + 0.4f);
}

// Milliseconds a revolution times cycles a millisecond: 3000 rpm is 20 ms, or 737,280 cycles at
// 36,864,000 Hz.
s64 revolution_cycles(float r) {
    return static_cast<s64>((1000.0f / (r / 60.0f)) * (static_cast<float>(iopClockHz) / 1000.0f));
}

// The fast setting halves every delay from 2 cycles up to just below a long seek. A delay of 1 is
// left out because half of it would truncate to 0; a full long seek or anything longer keeps its
// time.
s32 halved(s32 d) {
    if (EmuConfig.Speedhacks.fastCDVD && d >= 2 && d <= kLongSeekCycles - 1) return static_cast<s32>(d * 0.5);
    return d;
}

// A sector is ready when the rotational wait ends.
s32 after_rotation(s32 seek) {
    // Half a revolution is the average wait for a sector to come round under the head.
    seek += static_cast<s32>(revolution_cycles(rpm(CdvdIsDvdType(cdvd.discType))) >> 1);
    // A plain seek delivers no data, so nothing is buffered and the sector event is withdrawn.
    if (cdvd.action == CdvdActionSeek) {
        cdvd.sectorsBuffered = 0;
        cancel(IopEventCdvdSector);
        return seek;
    }
    seek += static_cast<s32>(cdvd.sectorReadTime);
    // The sector event is set for the moment the sector is in, and the returned time adds the DMA
    // on top. The read interrupt therefore comes after the sector has been counted as buffered.
    CdvdScheduleSectorReady(seek);
    return seek + transfer_cycles();
}

// The 24-bit sector number in the header of a 2064-byte sector.
void dvd_header(u8* header) {
    s32 kind = 0;
    u32 layer1 = 0;
    CdvdCurrentSource().getDualInfo(&kind, &layer1);
    // Data sectors are numbered from 0x30000: sector 16 gives 0x030010, so the header begins 20 03
    // 00 10.
    u32 number = cdvd.sector + 0x30000;
    u8 id = 0x20;
    if (kind == 1 && cdvd.sector >= layer1) {
        id = 0x21;
        // On a parallel-track disc layer 1 starts again at 0x30000.
        number = (cdvd.sector - layer1) + 0x30000;
    } else if (kind == 2 && cdvd.sector >= layer1) {
        // An opposite-track disc numbers layer 1 as the complement of layer 0 at the same radius.
        id = 0x21;
        // With layer1 = 1000, sector 1000 mirrors sector 999: 0x30000 + 999 = 0x0303E7, whose
        // complement ends in the 24 bits FC FC 18. The inner minimum keeps the subtraction from
        // passing below 0 when layer 1 runs longer than layer 0.
        const u32 mirror = (layer1 - 1) - std::min(cdvd.sector - layer1, layer1 - 1);
        number = ~(mirror + 0x30000);
    }
    std::memset(header, 0, 12);
    header[0] = id;
    header[1] = static_cast<u8>(number >> 16);
    header[2] = static_cast<u8>(number >> 8);
    header[3] = static_cast<u8>(number);
}

// IOP RAM repeats: a block that passes its end goes on at its start.
void write_ram(u32 address, const u8* data, u32 size) {
    // The mask works only while iopRamSize is a power of two. With 2 MB, 2048 bytes at 0x1FFC00
    // are written as 1024 up to the end and 1024 from address 0.
    const u32 mask = iopRamSize - 1;
    for (u32 done = 0; done < size;) {
        const u32 at = (address + done) & mask;
        const u32 n = std::min(size - done, iopRamSize - at);
        std::memcpy(IopRam() + at, data + done, n);
        done += n;
    }
}
} // namespace

s32 CdvdRevolutionTime(bool dvd) {
    return static_cast<s32>(revolution_cycles(rpm(dvd)));
}

void CdvdScheduleRead(s32 cycles) {
    IopScheduleEvent(IopEventCdvdRead, halved(cycles));
}

void CdvdScheduleSectorReady(s32 cycles) {
    // A pending event keeps its deadline. Code that needs a new one must cancel the old event
    // first, as CdvdBeginSeek does before a long step.
    if (!pending(IopEventCdvdSector)) IopScheduleEvent(IopEventCdvdSector, halved(cycles));
}

// Returns the cycles until the drive's next event for this command, and sets up the sector event
// that fills the read-ahead. seekTarget is stored first because the revolution and sector times
// below depend on it through layer_position.
s32 CdvdBeginSeek(u32 target, bool dvd, bool cavToClv) {
    const Mechanics& m = mechanics(dvd);
    const double clock = iopClockHz;
    cdvd.seekTarget = target;
    u32 delta = target > cdvd.sector ? target - cdvd.sector : cdvd.sector - target;
    cdvd.driveState = kStateBusy;
    cdvd.readStarted = 0;
    cdvd.reading = 1;
    // The old value is saved before it is overwritten; the spindle change further down is the
    // difference between the two.
    const s32 oldRevolution = cdvd.revolutionTime;
    cdvd.revolutionTime = CdvdRevolutionTime(dvd);
    // At constant rotation the data rate grows from 0.4 of the nominal at the layer's start to 1.0
    // at its end. At constant linear velocity it is the same everywhere: a CD at speed 4 passes
    // 300 sectors a second, or 122,880 cycles each at 36,864,000 Hz.
    if (cdvd.spindleControl & 0x80)
        cdvd.sectorReadTime = static_cast<u32>(
            clock / (m.sectorsPerSecond * static_cast<float>(cdvd.speed) * (layer_position() * 0.6f + 0.4f)));
    else
        cdvd.sectorReadTime = static_cast<u32>(
            clock / (std::min(m.highestClv, static_cast<float>(cdvd.speed)) * m.sectorsPerSecond));

    s32 seek = 0;
    bool isLong = false;
    CdvdSetStatus(0x12);
    if (cdvd.spinning && cavToClv && oldRevolution > 0 && cdvd.revolutionTime > 0) {
        // Cycles a revolution are turned back into rpm, and the factor below acts as milliseconds
        // for each rpm of change: 1000 rpm costs about 55 ms. Sectors buffered at the old speed
        // are discarded.
        const double change = std::abs(60.0 * clock / cdvd.revolutionTime - 60.0 * clock / oldRevolution);
        seek = static_cast<s32>(change * 0.054950494 * (clock / 1000.0));
        cdvd.sectorsBuffered = 0;
        cancel(IopEventCdvdSector);
    }
    if (!cdvd.spinning) {
        // Starting a stopped spindle takes a third of a second, and the first sector is ready one
        // sector time later.
        seek = static_cast<s32>(iopClockHz / 3);
        cdvd.spinning = true;
        cdvd.sectorsBuffered = 0;
        CdvdScheduleSectorReady(static_cast<s32>(iopClockHz / 3 + cdvd.sectorReadTime));
    } else if (delta >= m.contiguous) {
        // The step leaves the read-ahead window, so the buffered sectors are useless. The pending
        // event has to go as well, or CdvdScheduleSectorReady below would keep its old deadline.
        // The seek time is added to any spindle change.
        cdvd.sectorsBuffered = 0;
        cancel(IopEventCdvdSector);
        seek += delta < m.shortSeek ? kShortSeekCycles : kLongSeekCycles;
        isLong = true;
    } else if (seek != 0 || cdvd.action == CdvdActionSeek) {
    } else if (target == cdvd.sector) {
        // The head is already there. A buffered sector costs only its DMA time; with none buffered
        // the wait is for the pending sector event, or for the rotation if no event is pending.
        CdvdSetStatus(0x06);
        cdvd.readStarted = cdvd.reading = 1;
        cdvd.retryCount = 0;
        if (cdvd.sectorsBuffered > 0) return transfer_cycles();
        if (!pending(IopEventCdvdSector)) return after_rotation(seek);
        seek = IopEventElapsedPlusDelta(IopEventCdvdSector) + transfer_cycles();
        delta = 0;
    } else if (delta < cdvd.sectorsBuffered) {
        // A small step inside the read-ahead only consumes it: with 5 sectors buffered, a step of
        // 2 leaves 3.
        cdvd.sectorsBuffered = static_cast<u8>(cdvd.sectorsBuffered - delta);
    } else {
        cancel(IopEventCdvdSector);
        cdvd.sectorsBuffered = 0;
    }

    // The rotational wait is left out when the read simply continues, when a seek time has already
    // been charged, or when a sector is in the buffer.
    const bool noWait = (delta == 0 && cdvd.action != CdvdActionSeek) || isLong || cdvd.sectorsBuffered > 0;
    if (!noWait) return after_rotation(seek);
    if (isLong) {
        CdvdScheduleSectorReady(seek);
        return seek;
    }
    if (!pending(IopEventCdvdSector)) {
        seek += static_cast<s32>(cdvd.sectorReadTime);
        CdvdScheduleSectorReady(seek);
    }
    return seek + transfer_cycles();
}

void CdvdSectorReadyInterrupt() {
    // Each event adds one sector and schedules the next until the read-ahead is full, where the
    // chain stops. CdvdReadInterrupt restarts it after taking a sector out.
    if (cdvd.sectorsBuffered < kCdvdReadAhead) {
        if (++cdvd.sectorsBuffered < kCdvdReadAhead)
            CdvdScheduleSectorReady(static_cast<s32>(cdvd.sectorReadTime));
    }
    if (cdvd.sectorsBuffered >= kCdvdReadAhead && !cdvd.reading) CdvdSetStatus(0x0A);
}

// Sends one block to the address in channel 3 and returns 0. It returns -1, with nothing written,
// when the channel is not running or its programmed size is below one block.
s32 CdvdTransferSector(const u8* data) {
    const u32 chcr = IopDmaReg(3, kIopDmaChcr);
    if (!(chcr & kIopChcrBusy)) return -1;
    const u32 bcr = IopDmaReg(3, kIopDmaBcr);
    const u32 blockBytes = (bcr & 0xFFFF) * 4;
    const u32 count = bcr >> 16;
    // The register holds words per block in its low half and the block count in its high half: 128
    // words and 4 blocks make 2048 bytes. The product is formed in 64 bits because the largest
    // values overflow 32. For a nonzero blockSize, the test also keeps a blockBytes of 0 away from
    // the division below.
    if (static_cast<u64>(blockBytes) * count < cdvd.blockSize) {
        CdvdEndDma3();
        return -1;
    }
    const u32 madr = IopDmaReg(3, kIopDmaMadr);
    if (cdvd.blockSize == 2064) {
        // The header, the user data, four zero bytes: each straight into memory.
        u8 header[12] = {};
        const u8 tail[4] = {};
        dvd_header(header);
        write_ram(madr, header, sizeof header);
        write_ram(madr + 12, data, 2048);
        write_ram(madr + 2060, tail, sizeof tail);
    } else {
        write_ram(madr, data, transfer_bytes());
    }
    if (iopCpu) iopCpu->Clear(madr & (iopRamSize - 1), cdvd.blockSize / 4);
    IopDmaSetReg(3, kIopDmaMadr, madr + cdvd.blockSize);
    // The count falls by the DMA blocks that one sector fills: 2048 / 512 uses 4. The channel is
    // ended only when none are left, so a longer transfer continues with the next sector.
    const u32 used = std::min(count, cdvd.blockSize / blockBytes);
    const u32 left = count - used;
    IopDmaSetReg(3, kIopDmaBcr, (left << 16) | (bcr & 0xFFFF));
    if (left == 0) CdvdEndDma3();
    return 0;
}

void CdvdReadInterrupt() {
    cdvd.driveState = kStateBusy;
    CdvdSetStatus(0x06);
    cdvd.waitingForDma = 0;
    // The first interrupt after a seek: only now does the head's sector become the target.
    if (!cdvd.readStarted) {
        cdvd.spinning = true;
        cdvd.retryCount = 0;
        cdvd.readStarted = cdvd.reading = 1;
        cdvd.sector = cdvd.seekTarget;
    }
    if (cdvd.abortRequested) {
        LogWarning("Read Abort");
        cdvd.driveState = kStateError;
        cdvd.errorCode = 0x01;
        cancel(IopEventCdvdSector);
        cdvd.sectorsBuffered = 0;
        CdvdSetStatus(0x0A);
        CdvdRaiseInterrupt(0x01);
        return;
    }
    if (cdvd.sector >= cdvd.maxSector) {
        LogDevWarning("Read past end of disc Sector %d Max Sector %d", cdvd.sector, cdvd.maxSector);
        cdvd.driveState = kStateError;
        cdvd.errorCode = 0x32;
        CdvdSetStatus(0x0A);
        CdvdRaiseInterrupt(0x01);
        return;
    }
    // A sector the image holds as it is delivered goes into memory from there; the drive's buffer takes it
    // only when it is not sent at once.
    const u8* sector = cdvd.sectorBuffer;
    u32 held = 0;
    // Moves a sector that still lies in the image's memory into the drive's own buffer, and does
    // nothing when it is there already. It must run wherever the data has to outlast this call.
    const auto keep = [&] {
        if (sector != cdvd.sectorBuffer) std::memcpy(cdvd.sectorBuffer, sector, held);
        sector = cdvd.sectorBuffer;
    };
    // Once a sector has been fetched, `reading` is 0. A later interrupt for the same sector, after
    // a wait for DMA or for the read-ahead, skips the fetch and sends what sectorBuffer holds.
    if (cdvd.reading) {
        if (cdvd.readResult == 0) {
            cdvd.readResult = CdvdGetBufferInPlace(cdvd.sectorBuffer, sector, held);
            held = std::min<u32>(held, sizeof cdvd.sectorBuffer);
            // A transfer longer than the sector's bytes sends what the buffer holds after them.
            if (cdvd.readResult != 0 || held < (cdvd.blockSize == 2064 ? 2048 : transfer_bytes())) keep();
        }
        if (cdvd.readResult == -1) {
            if (cdvd.retryCount < cdvd.retryLimit) {
                // A retry issues the read again and comes back one sector time later. The count
                // restarts at 0 with each following sector, so the limit applies to a single
                // sector.
                cdvd.retryCount++;
                LogFmt(LogLevel::Error, LogColour::Default, "CDVD read err, retrying... (attempt {} of {})",
                       cdvd.retryCount, cdvd.retryLimit);
                cdvd.readResult = CdvdReadTrack(cdvd.sector, static_cast<int>(cdvd.readMode));
                CdvdScheduleRead(static_cast<s32>(cdvd.sectorReadTime));
            } else {
                cdvd.retryCount++;
                LogFmt(LogLevel::Error, LogColour::Default, "CDVD READ ERROR, sector = {}", cdvd.sector);
            }
            return;
        }
        cdvd.reading = 0;
    }
    if (cdvd.sectorsLeft > 0 && cdvd.sectorsBuffered > 0) {
        if (CdvdTransferSector(sector) == -1) {
            keep();
            CdvdSetStatus(0x0A);
            // No event is scheduled here: the read stays parked with its data kept, and
            // waitingForDma marks it as such.
            cdvd.waitingForDma = 1;
            return;
        }
        cdvd.sectorsBuffered--;
        // A place in the read-ahead is free again, so its chain is restarted. This has to precede
        // the CdvdScheduleRead below, which asks for the remaining time of this very event when
        // the buffer has run empty.
        CdvdScheduleSectorReady(static_cast<s32>(cdvd.sectorReadTime));
        // seekTarget moves along with the sector, which keeps layer_position at the head's present
        // place.
        cdvd.seekTarget++;
        cdvd.sector++;
        cdvd.sectorsLeft--;
        if (cdvd.sectorsLeft > 0) {
            cdvd.retryCount = 0;
            cdvd.reading = 1;
            cdvd.readResult = CdvdReadTrack(cdvd.sector, static_cast<int>(cdvd.readMode));
            CdvdScheduleRead(transfer_cycles() +
                             (cdvd.sectorsBuffered == 0 ? IopEventElapsedPlusDelta(IopEventCdvdSector) : 0));
        } else {
            CdvdRaiseInterrupt(0x01);
            cdvd.driveState = kStateReady;
            cdvd.reading = 0;
            CdvdSetStatus(cdvd.sectorsBuffered < kCdvdReadAhead ? 0x06 : 0x0A);
        }
        return;
    }
    keep();
    // Data is at hand but the read-ahead is empty: come back when the next sector event has
    // passed, plus the DMA time. With no sectors left to send, the command ends below with its
    // interrupt.
    if (cdvd.sectorsLeft > 0) {
        CdvdScheduleRead(IopEventElapsedPlusDelta(IopEventCdvdSector) + transfer_cycles());
        return;
    }
    CdvdRaiseInterrupt(0x01);
    cdvd.driveState = kStateReady;
    CdvdSetStatus(0x0A);
}
