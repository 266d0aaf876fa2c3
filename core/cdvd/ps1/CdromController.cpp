/*
 * Turns a game's register writes into timed drive events and queues the answers it reads back. A
 * command write records its code in pendingIrq and schedules CdromInterrupt, which lets respond
 * fill the results and set interruptType. The game's acknowledge clears interruptType and, when
 * respond left a follow-up code in pendingIrq, schedules the second response. Reads run on a
 * separate event: CdromReadInterrupt collects the sector requested earlier, then requests the next
 * one. Both handlers postpone themselves while interruptType is nonzero, so an unacknowledged
 * answer is not overwritten by the next. All state sits in the global cdrom record, which
 * CdromFreeze saves whole.
 */
#include "core/cdvd/ps1/CdromController.h"

#include "core/SaveState/SaveState.h"
#include "core/cdvd/CdvdCommon.h"
#include "core/cdvd/CdvdDrive.h"
#include "core/cdvd/CdvdSource.h"
#include "core/ee/memory/EeMemory.h"
#include "core/iop/memory/IopMemory.h"
#include "core/iop/state/IopState.h"

#include "common/Config.h"
#include "common/Console.h"

#include <algorithm>
#include <cstring>

CdromController cdrom;

namespace {
constexpr u32 kRegisters = 0x1800;
// pendingIrq holds either a command code, a follow-up code that respond knows, or one of these
// two. kNoIrq means the response was delivered and nothing follows it.
constexpr u8 kNoIrq = 0xFF, kReadStart = 0xFA;
constexpr u8 kAcknowledge = 3, kComplete = 2, kDataReady = 1, kDiscError = 5;
constexpr u32 kResponseDelay = 0x800;

bool index_odd() {
    return (cdrom.control & 1) != 0;
}

void mirror(u32 r, u8 value) {
    iopHw[kRegisters + r] = value;
}

void cancel_read() {
    // Drops a sector event already scheduled; otherwise a sector of the old read would still be
    // delivered after a stop or into a new read.
    iopRegs.pendingEvents &= ~(1u << IopEventCdromRead);
}

void schedule_response(u32 cycles) {
    IopScheduleEvent(IopEventCdrom, static_cast<s32>(cycles));
}

void schedule_sector() {
    // Mode bit 7 halves the wait: at speed 1 a sector takes 1/75 second, and 1/150 with the bit
    // set.
    IopScheduleEvent(IopEventCdromRead,
                     static_cast<s32>(cdrom.sectorReadTime >> ((cdrom.mode & 0x80) ? 1 : 0)));
}

void set_results(u32 count) {
    // Rewinds the reading position too, so an answer the game has read only in part is replaced,
    // not continued.
    cdrom.resultCount = static_cast<u8>(count);
    cdrom.resultPos = 0;
    cdrom.resultReady = 1;
}

void one_byte(u8 type) {
    set_results(1);
    // The status is copied at this moment, so a caller that changes driveStatus afterwards, as
    // command 0x03 does, reports the state from before the change.
    cdrom.results[0] = cdrom.driveStatus;
    cdrom.interruptType = type;
}

u32 msf_sector(const u8* msf) {
    // Takes binary values, not BCD: 00:02:16 gives 2 * 75 + 16 = 166.
    return msf[0] * 4500u + msf[1] * 75u + msf[2];
}

void end_play() {
    cdrom.driveStatus &= static_cast<u8>(~0x80);
    cdrom.playing = 0;
}

// Asks the source for the sector at playPosition without waiting for it; CdromReadInterrupt
// fetches the bytes later. The position is kept in BCD in lastPosition, for command 0x11 and for
// repeating the request after a state load. Disc time starts at 00:02:00, hence the 150: 00:02:16
// is sector 16.
void request_sector() {
    for (int i = 0; i < 3; i++)
        cdrom.lastPosition[i] = CdvdToBcd(cdrom.playPosition[i]);
    const u32 sector = msf_sector(cdrom.playPosition) - 150;
    if (EmuConfig.CdvdVerboseReads) LogDev("CD Read Sector %x", sector);
    cdrom.readResult = CdvdReadTrack(sector, CDVD_MODE_2340);
}

void advance_frame() {
    u8* p = cdrom.playPosition;
    // Carries from frames to seconds to minutes: 00:59:74 becomes 01:00:00.
    if (++p[2] < 75) return;
    p[2] = 0;
    if (++p[1] < 60) return;
    p[1] = 0;
    p[0]++;
}

void raise_if_unmasked() {
    // Bit 2 of the status register is the CD-ROM's interrupt line. The mask holds it back only at
    // exactly 0x18.
    if (cdrom.interruptType != 0 && cdrom.interruptMask != 0x18) iopHw[kIopIStat] |= 1u << 2;
}

void track_range() {
    cdrom.driveStatus |= 0x02;
    set_results(3);
    cdrom.results[0] = cdrom.driveStatus;
    CdvdTrackRange range{};
    // On failure the answer still has three bytes, and the error bit goes into the copy in
    // results, not into driveStatus.
    if (CdvdCurrentSource().getTN(&range) == -1) {
        cdrom.interruptType = kDiscError;
        cdrom.results[0] |= 1;
        return;
    }
    cdrom.trackRange[0] = range.strack;
    cdrom.trackRange[1] = range.etrack;
    cdrom.results[1] = CdvdToBcd(range.strack);
    cdrom.results[2] = CdvdToBcd(range.etrack);
    cdrom.interruptType = kAcknowledge;
}

void track_time() {
    cdrom.trackNumber = CdvdFromBcd(cdrom.params[0]);
    cdrom.driveStatus |= 0x02;
    set_results(4);
    cdrom.results[0] = cdrom.driveStatus;
    CdvdTrackInfo info{};
    if (CdvdCurrentSource().getTD(cdrom.trackNumber, &info) == -1) {
        cdrom.interruptType = kDiscError;
        cdrom.results[0] |= 1;
        return;
    }
    // Back from a sector number to disc time: sector 0 becomes 150, which is 00:02:00.
    const u32 s = info.lsn + 150;
    cdrom.trackTime[0] = CdvdToBcd(s / 4500);
    cdrom.trackTime[1] = CdvdToBcd((s % 4500) / 75);
    cdrom.trackTime[2] = CdvdToBcd(s % 75);
    cdrom.results[1] = cdrom.trackTime[2];
    cdrom.results[2] = cdrom.trackTime[1];
    cdrom.results[3] = cdrom.trackTime[0];
    cdrom.interruptType = kAcknowledge;
}

void test_command() {
    static constexpr u8 kVersion[4] = {0x98, 0x06, 0x10, 0xC3};
    cdrom.interruptType = kAcknowledge;
    switch (cdrom.params[0]) {
    case 0x20:
        std::memcpy(cdrom.results, kVersion, 4);
        return set_results(4);
    case 0x22:
        std::memcpy(cdrom.results, "for Euro", 8);
        return set_results(8);
    case 0x23:
    case 0x24:
        std::memcpy(cdrom.results, "CXD2940Q", 8);
        return set_results(8);
    default:
        return;
    }
}

// Carries out the delivery of one response, r being the code taken from pendingIrq. Codes that are
// no command of their own, such as 0x29 or 0x35, are second responses: the first one stores them
// in pendingIrq with a delay, and the game's acknowledge sets them going.
void respond(u8 r) {
    switch (r) {
    case 0x00:
    case 0x02:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x0E:
        cdrom.driveStatus |= 0x02;
        return one_byte(kAcknowledge);
    case 0x01:
        cdrom.driveStatus &= static_cast<u8>(~0x10);
        return one_byte(kAcknowledge);
    case 0x03:
        one_byte(kAcknowledge);
        // Set after the status was copied, so the acknowledge still shows the drive not playing.
        cdrom.driveStatus |= 0x82;
        return;
    case 0x04:
    case 0x05:
    case 0x35:
    case 0x36:
    case 0x3E:
        cdrom.driveStatus |= 0x02;
        return one_byte(kComplete);
    case 0x07:
        cdrom.driveStatus |= (cdrom.driveStatus & 0x02) ? 0x20 : 0x02;
        return one_byte(kComplete);
    case 0x08:
        cdrom.driveStatus &= static_cast<u8>(~0x02);
        return one_byte(kComplete);
    case 0x09:
        one_byte(kAcknowledge);
        cdrom.pendingIrq = 0x29;
        cdrom.secondResponseDelay = kResponseDelay;
        return;
    case 0x29:
        // 0xDD clears bits 1 and 5 and the motor bit is then set again, so a reading drive at 0x22
        // ends at 0x02.
        cdrom.driveStatus = static_cast<u8>((cdrom.driveStatus & 0xDD) | 0x02);
        return one_byte(kComplete);
    case 0x0A:
        cdrom.driveStatus = 0x02;
        one_byte(kAcknowledge);
        cdrom.pendingIrq = 0x2A;
        cdrom.secondResponseDelay = kResponseDelay;
        return;
    case 0x2A:
        return one_byte(kComplete);
    case 0x1C:
        cdrom.driveStatus = 0x02;
        return one_byte(kAcknowledge);
    case 0x0F:
        cdrom.driveStatus |= 0x02;
        set_results(6);
        cdrom.results[0] = cdrom.driveStatus;
        cdrom.results[1] = static_cast<u8>(cdrom.mode);
        cdrom.results[2] = static_cast<u8>(cdrom.file);
        cdrom.results[3] = static_cast<u8>(cdrom.channel);
        cdrom.results[4] = cdrom.results[5] = 0;
        cdrom.interruptType = kAcknowledge;
        return;
    case 0x10:
        // The buffer begins at the sector header, so these are its four header bytes and the first
        // four subheader bytes of the last sector delivered.
        std::memcpy(cdrom.results, cdrom.sectorBuffer, 8);
        set_results(8);
        cdrom.interruptType = kAcknowledge;
        return;
    case 0x11: {
        const u8* p = cdrom.lastPosition;
        // Track and index are given as 1. The time within the track is the disc time less the
        // two-second lead, with 58 added modulo 60 so that it can't go negative: second 2 gives 0
        // and second 10 gives 8.
        const u8 result[8] = {1, 1, p[0], CdvdToBcd((CdvdFromBcd(p[1]) + 58) % 60), p[2], p[0], p[1], p[2]};
        std::memcpy(cdrom.results, result, 8);
        set_results(8);
        cdrom.interruptType = kAcknowledge;
        return;
    }
    case 0x13:
        return track_range();
    case 0x14:
        return track_time();
    case 0x15:
    case 0x16:
    case 0x1A:
    case 0x1E:
        cdrom.driveStatus |= 0x02;
        one_byte(kAcknowledge);
        cdrom.pendingIrq = static_cast<u8>(r == 0x15 ? 0x35 : r == 0x16 ? 0x36 : r == 0x1A ? 0x3A : 0x3E);
        cdrom.secondResponseDelay = kResponseDelay;
        return;
    case 0x19:
        return test_command();
    case 0x3A: {
        // A licensed disc of the Americas.
        static constexpr u8 kId[8] = {0x00, 0x80, 0x00, 0x00, 'S', 'C', 'E', 'A'};
        std::memcpy(cdrom.results, kId, 8);
        set_results(8);
        cdrom.interruptType = kComplete;
        return;
    }
    case kReadStart:
        // A stop command may have come between the read command and this response; then no sector
        // is requested.
        if (cdrom.readingMode == 0) return;
        cdrom.driveStatus |= 0x02;
        one_byte(kAcknowledge);
        // The first request of a read. From here on CdromReadInterrupt keeps the chain going by
        // requesting and scheduling each following sector.
        request_sector();
        schedule_sector();
        return;
    default:
        return;
    }
}

// Records where to go without moving: playPosition changes when a later play or seek command
// copies the target. The seek time is worked out here, from the distance between the old target
// and the new one.
void set_target() {
    u8 next[3];
    for (int i = 0; i < 3; i++)
        next[i] = CdvdFromBcd(cdrom.params[i]);
    // A target of 00:00:00 stands for the current position.
    if (next[0] == 0 && next[1] == 0 && next[2] == 0) std::memcpy(next, cdrom.playPosition, 3);
    const u32 from = msf_sector(cdrom.target), to = msf_sector(next);
    const u32 distance = from > to ? from - to : to - from;
    // 100 cycles a frame, at least 1000: one second away is 75 frames and 7500 cycles, while 5
    // frames still cost 1000. The distance is capped before multiplying so that the product fits
    // the signed cycle count of the scheduler.
    cdrom.seekTime = std::max<u32>(1000, std::min<u32>(distance, 0x7FFFFFFF / 100) * 100);
    std::memcpy(cdrom.target, next, 3);
    cdrom.target[3] = 0;
    cdrom.targetPending = 1;
}

// The delay the head's move takes; the next command moves no further.
u32 take_seek_time() {
    const u32 t = cdrom.seekTime;
    cdrom.seekTime = 1000;
    return t;
}

void write_command(u8 c) {
    cdrom.dataReady = 0;
    cdrom.command = c;
    if (index_odd()) return;
    // Busy until CdromInterrupt delivers the first response.
    cdrom.control |= 0x80;
    cdrom.interruptType = 0;
    u32 delay = kResponseDelay;
    switch (c) {
    case 0x00:
    case 0x01:
    case 0x04:
    case 0x05:
    case 0x07:
    case 0x0B:
    case 0x0C:
    case 0x0F:
    case 0x10:
    case 0x11:
    case 0x13:
    case 0x14:
    case 0x19:
    case 0x1A:
    case 0x1E:
        break;
    case 0x02:
        set_target();
        break;
    case 0x03:
        if (cdrom.targetPending) {
            std::memcpy(cdrom.playPosition, cdrom.target, 4);
            cdrom.targetPending = 0;
        }
        cdrom.playing = 1;
        cdrom.readingMode = 2;
        cdrom.driveStatus &= static_cast<u8>(~0x01);
        // Marks that no sector of this run has arrived, so write_request won't enable a transfer
        // until CdromReadInterrupt sets the phase to 0.
        cdrom.dataPhase = 0xFF;
        delay = take_seek_time();
        break;
    case 0x06:
    case 0x1B:
        // The sector event of a read in progress must go first, or it would fire before the new
        // read has been acknowledged.
        cancel_read();
        cdrom.readingMode = c == 0x06 ? 1 : 2;
        cdrom.driveStatus &= static_cast<u8>(~0x01);
        cdrom.dataPhase = 0xFF;
        cdrom.pendingIrq = kReadStart;
        // Schedules its own response and returns, since the shared end of the function would
        // replace kReadStart with the command code.
        schedule_response(take_seek_time());
        return;
    case 0x08:
    case 0x09:
    case 0x0A:
    case 0x1C:
        end_play();
        // Cleared together with the event, because CdromReadInterrupt and the read start both take
        // zero to mean that no read is wanted.
        cdrom.readingMode = 0;
        cancel_read();
        if (c == 0x09) delay = 0x40000;
        break;
    case 0x0D:
        cdrom.file = cdrom.params[0];
        cdrom.channel = cdrom.params[1];
        break;
    case 0x0E:
        cdrom.mode = cdrom.params[0];
        if (cdrom.mode & 1) {
            end_play();
            cdvd.discType = CdvdPs1CdAudio;
        }
        // Recomputes the sector time from the drive's current speed; the double speed bit is
        // applied later, in schedule_sector.
        CdromSetReadSpeed(cdvd.speed);
        break;
    case 0x15:
    case 0x16:
        std::memcpy(cdrom.playPosition, cdrom.target, 4);
        delay = take_seek_time();
        break;
    default:
        LogDevWarning("Unknown CD Cmd: %x\n", c);
        return;
    }
    cdrom.pendingIrq = c;
    schedule_response(delay);
}

void write_parameter(u8 value) {
    // With an odd index this register takes the interrupt mask. A 7 there instead drops parameters
    // and results and zeroes control, which also clears busy and returns the index to 0.
    if (index_odd()) {
        if (value == 7) {
            cdrom.paramCount = 0;
            cdrom.resultReady = 0;
            cdrom.control = 0;
        } else {
            cdrom.interruptMask = value;
        }
        return;
    }
    // Parameters beyond the eighth are dropped.
    if (cdrom.paramCount < sizeof cdrom.params) cdrom.params[cdrom.paramCount++] = value;
}

void write_request(u8 value) {
    if (value == 0x80 && !index_odd()) {
        // Works once per sector, since the phase must be 0. The buffer starts at the header, so
        // offset 12 skips 4 header and 8 subheader bytes to reach the data, unless mode bit 5 asks
        // for the whole sector.
        if (cdrom.dataPhase == 0) {
            cdrom.dataPhase = 1;
            cdrom.transferPointer = (cdrom.mode & 0x20) ? 0 : 12;
        }
        return;
    }
    // The acknowledge. For command 0x09, CdromInterrupt has delivered the first answer and left
    // 0x29 here, so this write schedules the second after 0x800 cycles. That delivery leaves
    // kNoIrq, which the next acknowledge turns into 0, and nothing more is scheduled.
    if (value == 7 && index_odd()) {
        cdrom.interruptType = 0;
        if (cdrom.pendingIrq == kNoIrq)
            cdrom.pendingIrq = 0;
        else if (cdrom.pendingIrq != 0)
            schedule_response(cdrom.secondResponseDelay);
    }
}

u8 data_byte() {
    if (!cdrom.dataPhase) return 0;
    if (cdrom.transferPointer >= kCdromSectorSize) return 0;
    return cdrom.sectorBuffer[cdrom.transferPointer++];
}
} // namespace

u8 CdromRegisterRead(u32 r) {
    switch (r & 3) {
    case 0: {
        // Bits 3 and 4 are always reported set. With index 1 and results waiting the value is 0x20
        // | 0x01 | 0x18 = 0x39.
        const u8 v = static_cast<u8>((cdrom.resultReady ? 0x20 : 0) | (cdrom.control & 0x87) | 0x18 |
                                     (cdrom.dataReady ? 0x40 : 0));
        cdrom.control = v;
        mirror(0, v);
        return v;
    }
    case 1: {
        u8 v = 0;
        if (cdrom.resultReady && index_odd() && cdrom.resultPos < sizeof cdrom.results) {
            v = cdrom.results[cdrom.resultPos++];
            // The ready flag falls with the last byte counted, so a one-byte answer reads as the
            // status and then zeros.
            if (cdrom.resultPos >= cdrom.resultCount) cdrom.resultReady = 0;
        }
        mirror(1, v);
        return v;
    }
    case 2:
        return data_byte();
    default: {
        // The upper three bits read as ones: an acknowledge, type 3, gives 0xE3.
        const u8 v = cdrom.interruptType == 0 ? 0
                     : index_odd()            ? static_cast<u8>(cdrom.interruptType | 0xE0)
                                              : 0xFF;
        mirror(3, v);
        return v;
    }
    }
}

void CdromRegisterWrite(u32 r, u8 value) {
    switch (r & 3) {
    case 0:
        cdrom.control = static_cast<u8>((cdrom.control & 0xFC) | value);
        // Selecting index 0 also empties the parameter list, so the parameters written next start
        // at the first slot.
        if (value == 0) {
            cdrom.paramCount = 0;
            cdrom.resultReady = 0;
        }
        return;
    case 1:
        return write_command(value);
    case 2:
        return write_parameter(value);
    default:
        return write_request(value);
    }
}

void CdromInterrupt() {
    if (cdrom.interruptType != 0) {
        // The previous answer isn't acknowledged yet, so this one tries again later with
        // pendingIrq untouched.
        schedule_response(kResponseDelay);
        return;
    }
    const u8 r = cdrom.pendingIrq;
    // Must precede respond, which may store a second response here; afterwards the assignment
    // would erase it.
    cdrom.pendingIrq = kNoIrq;
    cdrom.control &= static_cast<u8>(~0x80);
    respond(r);
    raise_if_unmasked();
}

void CdromReadInterrupt() {
    if (cdrom.readingMode == 0) return;
    if (cdrom.interruptType != 0) {
        IopScheduleEvent(IopEventCdromRead, 0x2000);
        return;
    }
    cdrom.dataReady = 1;
    set_results(1);
    cdrom.driveStatus = static_cast<u8>((cdrom.driveStatus & 0x9F) | 0x20);
    cdrom.results[0] = cdrom.driveStatus;
    // Zero means that the request was accepted, so the data is collected now. A request that
    // already failed goes straight to the error path.
    if (cdrom.readResult == 0) cdrom.readResult = CdvdGetBuffer(cdrom.sectorBuffer);
    if (cdrom.readResult == -1) {
        LogDevWarning("CD err");
        std::memset(cdrom.sectorBuffer, 0, sizeof cdrom.sectorBuffer);
        cdrom.interruptType = kDiscError;
        cdrom.driveStatus |= 1;
        cdrom.results[0] = cdrom.driveStatus;
        // playPosition has not advanced, so the same sector is requested again.
        request_sector();
        schedule_sector();
        return;
    }
    cdrom.interruptType = kDataReady;
    advance_frame();
    // Each sector needs a fresh 0x80 request before its bytes can be read.
    cdrom.dataPhase = 0;
    // Byte 6 is the submode byte of the subheader, whose top bit marks the end of a file. Since no
    // further sector is scheduled, the read stops here, and the acknowledge of this sector brings
    // the responses of command 0x09.
    if ((cdrom.sectorBuffer[6] & 0x80) && (cdrom.mode & 0x02)) {
        LogDevWarning("CD AutoPausing Read");
        cdrom.pendingIrq = 9;
        cdrom.secondResponseDelay = kResponseDelay;
    } else {
        request_sector();
        schedule_sector();
    }
    iopHw[kIopIStat] |= 1u << 2;
}

void CdromDmaTransfer(u32 madr, u32 bcr) {
    if (!cdrom.dataPhase) {
        LogDevWarning("*** DMA 3 *** NOT READY");
        return;
    }
    // The low half counts words: 0x200 gives 2048 bytes, which from offset 12 are bytes 12 to
    // 2059. Past the end of the buffer, zeros are written.
    const u32 size = 4 * (bcr & 0xFFFF);
    // Wraps addresses within RAM, which needs its size to be a power of two.
    const u32 mask = iopRamSize - 1;
    for (u32 i = 0; i < size; i++) {
        const u32 at = cdrom.transferPointer + i;
        IopRam()[(madr + i) & mask] = at < kCdromSectorSize ? cdrom.sectorBuffer[at] : 0;
    }
    // The RAM just written may hold code, so the IOP core is told the changed range, counted in
    // words.
    if (iopCpu && size) iopCpu->Clear(madr & mask, (size + 3) / 4);
    cdrom.transferPointer = std::min<u32>(kCdromSectorSize, cdrom.transferPointer + size);
}

void CdromSetReadSpeed(u32 speed) {
    // A speed of 0 counts as 1, which avoids dividing by zero.
    cdrom.sectorReadTime = iopClockHz / (std::max<u32>(speed, 1) * 75);
}

void CdromReset() {
    std::memset(&cdrom, 0, sizeof cdrom);
    cdrom.file = cdrom.channel = 1;
    cdrom.seekTime = 2048;
    cdrom.sectorReadTime = (iopClockHz / 1757) * 2;
}

bool CdromFreeze(SaveStateBase& s) {
    if (!s.FreezeTag("cdrom")) return false;
    s.Freeze(cdrom);
    if (s.HasError()) return false;
    if (!s.IsLoading()) return true;
    // Restores the limit the running code keeps, so that adding a transfer offset to a loaded
    // pointer can't wrap around.
    cdrom.transferPointer = std::min<u32>(cdrom.transferPointer, kCdromSectorSize);
    // The source's read of the sector asked for last is not in the record: a loaded read asks again.
    if (cdrom.readingMode != 0 && cdrom.readResult == 0) {
        const u8 msf[3] = {CdvdFromBcd(cdrom.lastPosition[0]), CdvdFromBcd(cdrom.lastPosition[1]),
                           CdvdFromBcd(cdrom.lastPosition[2])};
        cdrom.readResult = CdvdReadTrack(msf_sector(msf) - 150, CDVD_MODE_2340);
    }
    return true;
}
