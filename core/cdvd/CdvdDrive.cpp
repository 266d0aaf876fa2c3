/*
 * Turns byte accesses to the drive's registers into commands, timed events and interrupts.
 * Parameter bytes queue up first, a write to register 0x04 then checks and runs the N-command, and
 * the command either finishes at once or leaves an action or read pending in an IOP event slot.
 * The event handlers bring that work to its end and raise the drive interrupt, which software
 * acknowledges through register 0x08. Separately, CdvdVsync counts fields into seconds and steps
 * the simulated tray, the memory cards and the clock. Everything meets in the global cdvd record,
 * so the order in which its fields are set matters. CdvdDriveInstall connects the entry points,
 * and the disc reset it registers fills the event slots.
 */
#include "core/cdvd/CdvdDrive.h"

#include "core/SaveState/SaveState.h"
#include "core/cdvd/CdvdCommon.h"
#include "core/cdvd/CdvdSource.h"
#include "core/cdvd/ps1/CdromController.h"
#include "core/ee/memory/EeMemory.h"
#include "core/iop/counters/IopCounters.h"
#include "core/iop/dma/IopDma.h"
#include "core/iop/memory/IopMemory.h"
#include "core/iop/state/IopState.h"

#include "common/Config.h"
#include "common/Console.h"

#include <algorithm>
#include <cstring>

CdvdDrive cdvd;

namespace {
// Kept outside the cdvd record, so neither a drive reset nor a loaded state touches these function
// pointers.
CdvdDriveHooks s_hooks;

// Bit 0x40 is what issue_ncommand tests: ready and error (0x4D is 0x4C plus the error bit) both
// accept a command, while busy and tray open lack the bit and get error 0x13.
constexpr u8 kStateReady = 0x4C, kStateError = 0x4D, kStateBusy = 0x8C, kStateTrayOpen = 0x0C;

bool dvd_type() {
    return CdvdIsDvdType(cdvd.discType);
}

// The start sector reported for track 0 serves as the disc's length. A failed query gives 0, and
// with maxSector at 0 check_read_params refuses every start sector.
u32 track0_length() {
    CdvdTrackInfo info{};
    return CdvdCurrentSource().getTD(0, &info) >= 0 ? info.lsn : 0;
}

// Without a disc maxSector keeps its former value, which no read consults because issue_ncommand
// refuses every command but 0x00 while discType is CdvdNoDisc.
void detect_disc() {
    cdvd.discType = static_cast<u8>(CdvdDetectDiscType());
    if (cdvd.discType != CdvdNoDisc) cdvd.maxSector = track0_length();
}

// Returns 0 when the source can't answer, which detecting_code reads as a single layer.
s32 layer_kind() {
    s32 kind = 0;
    u32 start = 0;
    if (CdvdCurrentSource().getDualInfo(&kind, &start) < 0) return 0;
    return kind;
}

bool fast_boot_pending() {
    return s_hooks.fast_boot_pending && s_hooks.fast_boot_pending();
}

void irq_now() {
    CdvdRaiseInterrupt(0x01);
}

// Fails a command on the spot, without an event. The error bit is added to the current state, so a
// ready drive goes from 0x4C to 0x4D and still takes the next command.
void fail_command(u8 code) {
    cdvd.errorCode = code;
    cdvd.driveState |= 0x01;
    irq_now();
}

// Read commands overwrite spindleControl before they finish checking, so the old byte is put back
// here. The failure shows later: the action event finds CdvdActionFailed and moves the drive from
// busy to error. The delay uses the block size of the preceding read, since the caller has not set
// a new one yet; the 2064 bytes set at reset give 24768 cycles.
void bad_parameters(const char* message, u32 oldSpindle) {
    LogDevWarning("%s", message);
    cdvd.spindleControl = oldSpindle;
    cdvd.action = CdvdActionFailed;
    CdvdSetStatus(0x12);
    cdvd.driveState = kStateBusy;
    cdvd.errorCode = 0x22;
    CdvdScheduleAction(static_cast<s32>(cdvd.blockSize * 12));
}

// Interrupts immediately, unlike bad_parameters, and runs before the parameters are taken, so seek
// target, count and spindle byte stay as they were.
void wrong_disc_kind() {
    LogDevWarning("CDVD: DVD Read when CD Error");
    cdvd.driveState = kStateError;
    cdvd.errorCode = 0x14;
    irq_now();
}

// Speed multiple of a spindle byte's low three bits; 0 when the code is not a speed.
u32 speed_of(u32 spindle) {
    switch (spindle & 7) {
    case 1:
        return 1;
    case 2:
        return 2;
    case 3:
        return 4;
    case 4:
        return 12;
    case 5:
        return 24;
    default:
        return 0;
    }
}

// Parameters arrive least significant byte first: 10 27 00 00 (hex) gives 0x2710, or 10000. The
// index may be at most 12 to stay inside the 16-byte array.
u32 param32(int at) {
    return static_cast<u32>(cdvd.nParams[at]) | (static_cast<u32>(cdvd.nParams[at + 1]) << 8) |
           (static_cast<u32>(cdvd.nParams[at + 2]) << 16) | (static_cast<u32>(cdvd.nParams[at + 3]) << 24);
}

// The format string must take its values in this order: sector, sectors left, block size, speed,
// the CAV or CLV text, spindle byte.
void verbose_read(const char* format, u32 sector) {
    if (!EmuConfig.CdvdVerboseReads) return;
    LogDev(format, sector, cdvd.sectorsLeft, cdvd.blockSize, cdvd.speed,
           (cdvd.spindleControl & 0x80) ? "CAV" : "CLV", cdvd.spindleControl);
}

// Sets the error code itself and leaves state and interrupt to checked_read. The count is signed,
// so a value with its top bit set is refused along with zero. The sector test covers the start of
// the read.
bool check_read_params() {
    if (cdvd.sectorsLeft <= 0) {
        LogDevWarning("Bad Sector Count Error");
        cdvd.errorCode = 0x21;
        return false;
    }
    if (cdvd.seekTarget >= cdvd.maxSector) {
        LogDevWarning("Error reading past end of disc");
        cdvd.errorCode = 0x30;
        return false;
    }
    return true;
}

// Needs the spindle byte from before the command, because a change from CAV to CLV is passed on to
// the seek: 0x83 followed by 0x03 counts as one, 0x03 followed by 0x83 does not. The reading flag
// also tells CdvdFreeze to repeat the track request after a load.
void start_read(bool dvd, u32 oldSpindle) {
    const bool cavToClv = (oldSpindle & 0x80) && !(cdvd.spindleControl & 0x80);
    CdvdScheduleRead(CdvdBeginSeek(cdvd.seekTarget, dvd, cavToClv));
    cdvd.readResult = CdvdReadTrack(cdvd.seekTarget, static_cast<int>(cdvd.readMode));
    cdvd.reading = 1;
}

// A read whose sectors fail the check ends one revolution later through the action event.
void checked_read(bool dvd, u32 oldSpindle) {
    if (check_read_params()) return start_read(dvd, oldSpindle);
    // The failed action falls into the default case of CdvdActionInterrupt, which leaves errorCode
    // alone, so the 0x21 or 0x30 from the check is still there when the interrupt arrives.
    cdvd.action = CdvdActionFailed;
    CdvdSetStatus(0x12);
    cdvd.driveState = kStateBusy;
    CdvdScheduleAction(CdvdRevolutionTime(dvd));
}

// Layout common to the three read commands: bytes 0-3 start sector, 4-7 sector count, 8 retry
// limit, where 0 stands for 256.
void take_read_params() {
    cdvd.seekTarget = param32(0);
    cdvd.sectorsLeft = static_cast<s32>(param32(4));
    cdvd.retryLimit = cdvd.nParams[8] ? cdvd.nParams[8] : 256;
}

// Reads data sectors from either kind of disc. The old spindle byte is saved first because
// bad_parameters restores it and start_read compares against it.
void cd_read() {
    const bool dvd = dvd_type();
    const u32 old = cdvd.spindleControl;
    take_read_params();
    const u8 spindle = cdvd.nParams[9];
    // A zero speed code picks a default while keeping the CAV bit: code 3 (4x) on a DVD, code 5
    // (24x) on a CD. On a CD the byte 0x80 thus becomes 0x85.
    cdvd.spindleControl = (spindle & 0x3F) ? spindle : static_cast<u32>((spindle & 0x80) | (dvd ? 3 : 5));
    if (spindle & 0x40) LogDevWarning("CDVD: CD Read using Nominal switch from CAV to CLV, unhandled");
    u32 speed = speed_of(cdvd.spindleControl);
    if (speed == 0) {
        LogError("Unknown CDVD Read Speed SpindleCtrl=%x", cdvd.spindleControl);
    } else if (dvd && speed >= 12) {
        // Codes 4 and 5 exist for CDs alone; clearing the speed sends the request into the bad
        // parameter path below.
        LogDevWarning("CDVD Read invalid DVD Speed %d", speed);
        speed = 0;
    }
    const u8 format = cdvd.nParams[10];
    // A DVD accepts format 0 only, a CD formats 0 to 2. speed, readMode and blockSize are assigned
    // after this point, so a refused command leaves them unchanged.
    if (speed == 0 || format > (dvd ? 0 : 2)) return bad_parameters("CDVD: CD Read Bad Parameter Error", old);
    cdvd.speed = speed;
    // Mode runs opposite to format: 0, 1 and 2 give modes 3, 2 and 1, with blocks of 2048, 2328
    // and 2340 bytes.
    cdvd.readMode = 3u - format;
    cdvd.blockSize = format == 0 ? 2048 : format == 1 ? 2328 : 2340;
    verbose_read("CDRead: Reading Sector %07d (%03d Blocks of Size %d) at Speed=%dx(%s) Spindle=%x",
                 cdvd.seekTarget);
    checked_read(dvd, old);
}

// Serves commands 0x07 and 0x0E. It needs a CD, so the default speed code is 5 whatever the disc,
// and the format byte chooses between 2352 and 2368 bytes a sector.
void audio_read() {
    if (dvd_type()) return wrong_disc_kind();
    const u32 old = cdvd.spindleControl;
    take_read_params();
    const u8 spindle = cdvd.nParams[9];
    cdvd.spindleControl = (spindle & 0x3F) ? spindle : static_cast<u32>((spindle & 0x80) | 5);
    if (spindle & 0x40) LogDevWarning("CDVD: CDDA Read using Nominal switch from CAV to CLV, unhandled");
    const u32 speed = speed_of(cdvd.spindleControl);
    if (speed == 0) LogError("Unknown CDVD Read Speed SpindleCtrl=%x", cdvd.spindleControl);
    const u8 format = cdvd.nParams[10];
    if (speed == 0 || format > 1) return bad_parameters("CDVD: CDDA Read Bad Parameter Error", old);
    cdvd.speed = speed;
    cdvd.readMode = format == 0 ? CDVD_MODE_2352 : CDVD_MODE_2368;
    cdvd.blockSize = format == 0 ? 2352 : 2368;
    verbose_read("CdAudioRead: Reading Sector %07d (%03d Blocks of Size %d) at Speed=%dx(%s) Spindle=%x",
                 cdvd.sector);
    start_read(false, old);
}

void dvd_read() {
    if (!dvd_type()) return wrong_disc_kind();
    const u32 old = cdvd.spindleControl;
    take_read_params();
    const u8 spindle = cdvd.nParams[9];
    cdvd.spindleControl = (spindle & 0x3F) ? spindle : static_cast<u32>((spindle & 0x80) | 3);
    if (spindle & 0x40) LogDevWarning("CDVD: DVD Read using Nominal switch from CAV to CLV, unhandled");
    const u32 code = cdvd.spindleControl & 7;
    // Codes 1 to 3 (1x, 2x, 4x) are the DVD speeds; 4 and 5, which speed_of would turn into 12x
    // and 24x, end up as 0 and are refused.
    const u32 speed = code >= 1 && code <= 3 ? speed_of(code) : 0;
    if (speed == 0) LogDevWarning("Unknown CDVD Read Speed SpindleCtrl=%x", cdvd.spindleControl);
    if (speed == 0 || cdvd.nParams[10] != 0) return bad_parameters("CDVD: DVD Read Bad Parameter Error", old);
    cdvd.speed = speed;
    cdvd.readMode = CDVD_MODE_2048;
    cdvd.blockSize = 2064;
    verbose_read("DvdRead: Reading Sector %07d (%03d Blocks of Size %d) at Speed=%dx(%s) SpindleCtrl=%x",
                 cdvd.seekTarget);
    checked_read(true, old);
}

// Clears the slot's bit in the pending mask, leaving other events alone; a slot that isn't pending
// is unaffected.
void cancel(IopEventId slot) {
    iopRegs.pendingEvents &= ~(1u << slot);
}

void read_toc() {
    LogDevWarning("CDGetToc Param[0]=%d, Param[1]=%d", cdvd.nParams[0], cdvd.nParams[1]);
    // Zeroed first, so whatever the source leaves unfilled reaches IOP memory as zeros.
    u8 toc[2048] = {};
    CdvdCurrentSource().getTOC(toc);
    const u32 size = dvd_type() ? 2048 : 1024;
    const u32 mask = iopRamSize - 1;
    const u32 at = IopDmaReg(3, kIopDmaMadr) & mask;
    // The copy wraps at the end of RAM, as the address mask does, which relies on a power-of-two
    // RAM size. With 2 MiB and a target of 0x1FFE00, a 1024-byte table puts 512 bytes at the end
    // and 512 at address 0.
    const u32 first = std::min(size, iopRamSize - at);
    std::memcpy(IopRam() + at, toc, first);
    std::memcpy(IopRam(), toc + first, size - first);
    if (iopCpu) iopCpu->Clear(at, size / 4);
    irq_now();
    CdvdEndDma3();
    cdvd.driveState = kStateReady;
    CdvdSetStatus(0x0A);
    cdvd.sectorsBuffered = 0;
    CdvdScheduleSectorReady(static_cast<s32>(cdvd.sectorReadTime));
}

// Expected parameter count by command number. The two -1 entries, 0x0A and 0x0B, are exempt from
// the check; the reads take 11 bytes: sector, count, retries, spindle and format.
constexpr s8 kParamLength[16] = {0, 0, 0, 0, 0, 4, 11, 11, 11, 1, -1, -1, 0, 2, 11, 1};

// Runs a command that issue_ncommand has accepted. Commands that need no time interrupt here;
// seek, standby and stop record an action for CdvdActionInterrupt to finish, and reads go on
// through their own event.
void run_ncommand(u8 n) {
    switch (n) {
    case 0x00:
        cdvd.driveState = kStateReady;
        return irq_now();
    case 0x01:
        LogInfo("CDVD: Reset NCommand");
        cdvd.driveState = kStateReady;
        cdvd.sParamCount = cdvd.sParamPos = 0;
        cdvd.status = 0;
        cdvd.spinning = false;
        std::memset(cdvd.sResult, 0, sizeof cdvd.sResult);
        return irq_now();
    case 0x02: {
        LogDevWarning("CdStandby : %d", 2);
        const s32 d = CdvdBeginSeek(0, dvd_type(), false);
        CdvdScheduleAction(d);
        CdvdSetStatus(0x12);
        cdvd.action = CdvdActionStandby;
        return;
    }
    case 0x03:
        // The sector event is cancelled and the read-ahead dropped so that no sector becomes ready
        // while the disc spins down. Completion follows a sixth of a second later.
        LogDevWarning("CdStop : %d", 3);
        cdvd.driveState = kStateBusy;
        cdvd.sectorsBuffered = 0;
        cancel(IopEventCdvdSector);
        CdvdSetStatus(0x02);
        CdvdScheduleAction(static_cast<s32>(iopClockHz / 6));
        cdvd.action = CdvdActionStop;
        return;
    case 0x04:
        // A pending action is dropped first, or it would raise a second completion after this one.
        // Read-ahead then starts again from an empty buffer.
        cancel(IopEventCdvd);
        cdvd.driveState = kStateReady;
        irq_now();
        CdvdSetStatus(0x0A);
        cdvd.sectorsBuffered = 0;
        CdvdScheduleSectorReady(static_cast<s32>(cdvd.sectorReadTime));
        return;
    case 0x05: {
        // Must be set before scheduling: a zero delay makes CdvdScheduleAction complete the
        // command immediately, and the handler picks its case from this field.
        cdvd.action = CdvdActionSeek;
        const s32 d = CdvdBeginSeek(param32(0), dvd_type(), false);
        CdvdScheduleAction(d);
        CdvdSetStatus(0x12);
        return;
    }
    case 0x06:
        return cd_read();
    case 0x07:
    case 0x0E:
        return audio_read();
    case 0x08:
        return dvd_read();
    case 0x09:
        return read_toc();
    case 0x0F:
        LogInfo("sceCdChgSpdlCtrl(%d)", cdvd.nParams[0]);
        return irq_now();
    // Commands 0x0A to 0x0D land here. They still interrupt, so software waiting for completion
    // isn't left hanging.
    default:
        LogWarning("NCMD Unknown %x", n);
        return irq_now();
    }
}

// The order of the checks decides which error is reported when several apply. A drive that isn't
// ready refuses before lastNCommand changes; the later refusals have already recorded the command.
void issue_ncommand(u8 n) {
    if (!(cdvd.driveState & 0x40)) {
        LogDevWarning("CDVD: Error drive not ready on command issue");
        return fail_command(0x13);
    }
    // An abort asked for during an earlier command must not end this one.
    cdvd.abortRequested = false;
    cdvd.lastNCommand = n;
    // Command 0x00 passes even without a disc. For the others a missing disc (0x12) takes
    // precedence over an open tray (0x11).
    if (n != 0 && ((cdvd.status & 0x01) || cdvd.discType == CdvdNoDisc))
        return fail_command(cdvd.discType == CdvdNoDisc ? 0x12 : 0x11);
    // Has to precede the length check, which indexes a 16-entry table with n.
    if (n >= 0x10) {
        LogDevWarning("CDVD: Error invalid NCMD");
        return fail_command(0x10);
    }
    if (n != 0x0A && n != 0x0B && cdvd.nParamCount != kParamLength[n]) {
        LogDevWarning("CDVD: Error in command parameter length, expecting %d got %d", kParamLength[n],
                      cdvd.nParamCount);
        return fail_command(0x22);
    }
    run_ncommand(n);
}

// Shared by both command channels. Sixteen bytes fit; a seventeenth starts the list over, landing
// at index 0 with a count of 1.
void push_param(u8* params, u8& count, u8& pos, u8 value, const char* overflow) {
    if (pos < 16) {
        count++;
    } else {
        LogDevWarning("%s", overflow);
        count = 1;
        pos = 0;
    }
    params[pos++] = value;
}

// Reports what is known while a disc is being detected: nothing specific in state 1, then CD,
// single-layer or dual-layer DVD in state 2.
u8 detecting_code() {
    if (cdvd.trayTimer.trayState == 1) return CdvdDetecting;
    if (dvd_type()) return layer_kind() <= 0 ? CdvdDetectingDvdSingle : CdvdDetectingDvdDual;
    return cdvd.discType != CdvdNoDisc ? CdvdDetectingCd : CdvdDetecting;
}

// One step a second. A zero countdown means nothing is pending, and the state acts on the tick
// that brings it to zero. After an ordinary tray close the timer is {3, 1}: three ticks to
// seeking, two more to ready, five seconds in all.
void tray_tick() {
    CdvdTrayTimer& t = cdvd.trayTimer;
    if (t.secondsLeft == 0) return;
    if (--t.secondsLeft > 0) return;
    switch (t.trayState) {
    case 1:
        LogDevColour(LogColour::Green, "Seeking new disc");
        CdvdSetStatus(0x12);
        t = {2, 2};
        return;
    // Spinning up ends like the idle case, with the motor flag set in addition.
    case 2:
        cdvd.spinning = true;
        [[fallthrough]];
    case 0:
        t = {0, 0};
        cdvd.driveState = kStateReady;
        CdvdSetStatus(0x0A);
        if (CdvdGetCurrentSourceType() != CdvdSourceType::NoDisc)
            LogDevColour(LogColour::Green, "Media ready to use");
        return;
    case 3:
        CdvdTrayClose();
        return;
    // Opening the tray detects the disc again, so discType is tested afterwards. With a disc, or
    // with the empty source selected, state 3 is armed and closes the tray three seconds later.
    case 4:
        CdvdTrayOpen();
        if (cdvd.discType != CdvdNoDisc || CdvdGetCurrentSourceType() == CdvdSourceType::NoDisc) {
            t = {3, 3};
            LogDevColour(LogColour::Green, "Simulating ejected media");
        }
        return;
    default:
        return;
    }
}

void event_action(u32, u32) {
    CdvdActionInterrupt();
}
void event_read(u32, u32) {
    CdvdReadInterrupt();
}
void event_sector(u32, u32) {
    CdvdSectorReadyInterrupt();
}
} // namespace

void CdvdSetStatus(u8 status) {
    cdvd.status = status;
    cdvd.statusSticky |= status;
}

void CdvdEndDma3() {
    IopDmaSetReg(3, kIopDmaChcr, IopDmaReg(3, kIopDmaChcr) & ~kIopChcrBusy);
    IopDmaRaiseIrq(3);
}

void CdvdSetDriveHooks(const CdvdDriveHooks& hooks) {
    s_hooks = hooks;
}
const CdvdDriveHooks& CdvdDriveNeighbours() {
    return s_hooks;
}

bool CdvdIsDvdType(u8 discType) {
    return discType == CdvdDetectingDvdSingle || discType == CdvdDetectingDvdDual || discType == CdvdPs2Dvd ||
           discType == CdvdDvdVideo;
}

// Raises the IOP line only if none of these bits is still waiting for acknowledgement; a different
// bit, such as 0x08 while 0x01 is pending, does raise it. The short event delta makes the IOP look
// at it soon. Completion also drops an abort request.
void CdvdRaiseInterrupt(u8 bits) {
    if (cdvd.interruptFlags & bits) {
        LogDevWarning("CDVD trying to double issue IRQ %x", bits);
    } else {
        IopIntcRaise(2);
        IopSetNextEventDelta(20);
    }
    cdvd.interruptFlags |= bits;
    cdvd.abortRequested = false;
}

void CdvdScheduleAction(s32 cycles) {
    if (cycles != 0)
        IopScheduleEvent(IopEventCdvd, cycles);
    else
        CdvdActionInterrupt();
}

// Finishes the pending action. An abort doesn't skip the switch: an aborted seek still moves the
// head and an aborted stop still stops the motor, but both leave driveState at error instead of
// ready.
void CdvdActionInterrupt() {
    u8 state = kStateReady;
    if (cdvd.abortRequested) {
        LogWarning("Action Abort %d", cdvd.action);
        cdvd.driveState = kStateError;
        cdvd.errorCode = 0x01;
        CdvdSetStatus(0x0A);
        cdvd.waitingForDma = 0;
        cdvd.sectorsBuffered = 0;
        cancel(IopEventCdvd);
        cancel(IopEventCdvdSector);
        state = kStateError;
    }
    switch (cdvd.action) {
    case CdvdActionStop:
        cdvd.spinning = false;
        cdvd.driveState = state;
        cdvd.sector = 0;
        cdvd.status = 0x00;
        break;
    case CdvdActionStandby:
    case CdvdActionSeek:
        if (cdvd.action == CdvdActionStandby) LogDevWarning("CDVD Standby Call");
        cdvd.spinning = true;
        cdvd.driveState = state;
        cdvd.sector = cdvd.seekTarget;
        CdvdSetStatus(0x0A);
        // A standby discards the read-ahead, a plain seek keeps its count.
        if (cdvd.action == CdvdActionStandby) cdvd.sectorsBuffered = 0;
        CdvdScheduleSectorReady(static_cast<s32>(cdvd.sectorReadTime));
        break;
    // Reached by failed commands; errorCode was set when the failure was found and is left for
    // software to read.
    default:
        cdvd.driveState = kStateError;
        CdvdSetStatus(0x0A);
        break;
    }
    cdvd.action = CdvdActionNone;
    CdvdRaiseInterrupt(0x01);
}

u8 CdvdRegisterRead(u8 reg) {
    switch (reg) {
    case 0x04:
        return cdvd.lastNCommand;
    case 0x05:
        return cdvd.driveState;
    // Reading the error clears it, so a second read returns 0.
    case 0x06: {
        const u8 code = cdvd.errorCode;
        cdvd.errorCode = 0;
        return code;
    }
    case 0x07:
    case 0x15:
        return 0;
    case 0x08:
        return cdvd.interruptFlags;
    case 0x0A:
        return cdvd.status;
    case 0x0B:
        return cdvd.statusSticky;
    // The position is given in BCD with 75 sectors a second and 4500 a minute: sector 10000 lies
    // in minute 2, at frame 25.
    case 0x0C:
        return CdvdToBcd((cdvd.sector / 4500) & 0xFF);
    case 0x0D:
        return CdvdToBcd(((cdvd.sector / 75) % 60) + 2);
    case 0x0E:
        return CdvdToBcd(cdvd.sector % 75);
    // The real type is visible only while the tray timer is idle. Detection reports an interim
    // code, and an ejected disc or pending change reads as 0, the same as no disc.
    case 0x0F:
        switch (cdvd.trayTimer.trayState) {
        case 0:
            return cdvd.discType;
        case 1:
        case 2:
            return detecting_code();
        default:
            return 0;
        }
    // Zero unless a disc is spinning and the tray is idle. DVD codes are moved up by 15 and CD
    // codes down by 1, so the default codes read as 18 and 4.
    case 0x13: {
        if (cdvd.trayTimer.trayState != 0 || !cdvd.spinning) return 0;
        const bool dvd = dvd_type();
        u32 c = cdvd.spindleControl & 0x3F;
        if (c == 0) c = dvd ? 3 : 5;
        return static_cast<u8>(dvd ? c + 15 : c - 1);
    }
    case 0x16:
        return cdvd.sCommand;
    case 0x17:
        return cdvd.sStatus;
    case 0x18:
        return CdvdReadSResult();
    default:
        LogError("IOP Unknown 8bit read from addr 0x1f4020%x", reg);
        return 0xFF;
    }
}

void CdvdRegisterWrite(u8 reg, u8 value) {
    switch (reg) {
    case 0x04:
        // The parameters are dropped after the command has used them, and also when it was
        // refused, so the next command starts with an empty list.
        issue_ncommand(value);
        cdvd.nParamCount = cdvd.nParamPos = 0;
        return;
    case 0x05:
        push_param(cdvd.nParams, cdvd.nParamCount, cdvd.nParamPos, value, "CDVD: NCMD Overflow");
        return;
    case 0x06:
        cdvd.howTo = value;
        return;
    case 0x07:
        // An abort is noted only while the drive is busy; CdvdActionInterrupt acts on it when the
        // pending action comes due.
        if ((cdvd.driveState & 0x80) && !cdvd.abortRequested) cdvd.abortRequested = true;
        return;
    case 0x08:
        // Writing a 1 clears that bit: 0x01 written over 0x09 leaves 0x08. Until this happens
        // CdvdRaiseInterrupt won't raise the line again for the same bit.
        cdvd.interruptFlags &= static_cast<u8>(~value);
        return;
    case 0x09:
        if (value) LogWarning("8bit write to addr 0x1f402009 = 0x%x", value);
        return;
    case 0x0A:
        return;
    case 0x0F:
        LogDev("CDVD: type %x", value);
        return;
    case 0x14:
        LogWarning("CDVD: unimplemented PS1 disc speed %s", value == 0xFE ? "FAST" : "STANDARD");
        return;
    case 0x16:
        CdvdIssueSCommand(value);
        return;
    case 0x17:
        push_param(cdvd.sParams, cdvd.sParamCount, cdvd.sParamPos, value, "CDVD: SCMD Overflow");
        return;
    case 0x18:
        LogInfo("CDVD: SDATAOUT");
        return;
    default:
        LogWarning("IOP Unknown 8bit write to addr 0x1f4020%02x = 0x%x", reg, value);
        return;
    }
}

// Returns 0x80 if the tray is already open, otherwise 0. A physical disc goes through CdvdNewDisc,
// which sets the eject state and its countdown itself.
s32 CdvdTrayOpen() {
    if (cdvd.status & 0x01) return 0x80;
    LogDevColour(LogColour::Green, "Open virtual disk tray");
    if (CdvdGetCurrentSourceType() == CdvdSourceType::Disc) {
        CdvdNewDisc();
        return 0;
    }
    detect_disc();
    CdvdSetStatus(0x01);
    cdvd.driveState = kStateTrayOpen;
    cdvd.spinning = false;
    CdvdRaiseInterrupt(0x08);
    return 0;
}

s32 CdvdTrayClose() {
    if (!(cdvd.status & 0x01)) return 0x80;
    LogDevColour(LogColour::Green, "Close virtual disk tray");
    // With a fast boot pending the drive is ready at once, skipping the five seconds of detection
    // and spin-up.
    if (fast_boot_pending()) {
        LogDevColour(LogColour::Green, "Media already loaded (fast boot)");
        CdvdSetStatus(0x0A);
        cdvd.driveState = kStateReady;
        cdvd.spinning = true;
        cdvd.trayTimer = {0, 0};
    } else {
        LogDevColour(LogColour::Green, "Detecting media");
        cdvd.driveState = kStateBusy;
        // Assigned directly to remove the tray-open bit; the sticky register still remembers it.
        cdvd.status = 0x00;
        cdvd.spinning = false;
        cdvd.trayTimer = {3, 1};
    }
    detect_disc();
    return 0;
}

// A first call plays an ejection: state 3 lasts three seconds, the tray closes, and detection
// takes five more, eight in all. If the media is already out, or a fast boot is pending, a disc
// goes directly to seeking.
void CdvdNewDisc() {
    CdvdForgetDiscType();
    detect_disc();
    const bool disc = cdvd.discType != CdvdNoDisc;
    if (!fast_boot_pending() && cdvd.trayTimer.trayState != 3) {
        LogDevColour(LogColour::Green, "Ejecting media");
        CdvdSetStatus(0x01);
        cdvd.driveState = kStateBusy;
        cdvd.trayTimer.trayState = 3;
        cdvd.spinning = false;
        CdvdRaiseInterrupt(0x08);
        // Without a disc the countdown isn't started here, so this call alone doesn't schedule a
        // close.
        if (disc) cdvd.trayTimer.secondsLeft = 3;
    } else if (disc) {
        LogDevColour(LogColour::Green, "Seeking new media");
        cdvd.driveState = kStateBusy;
        CdvdSetStatus(0x12);
        cdvd.spinning = true;
        cdvd.trayTimer.trayState = 1;
        cdvd.trayTimer.secondsLeft = 3;
    }
}

// Carries the remainder into the next second so the clock doesn't drift. At 59.94 fields a second,
// the first second ends on field 60 and 0.06 is kept; now and then that shortens a second to 59
// fields.
void CdvdVsync() {
    cdvd.clockFraction += 1.0;
    const double frequency = s_hooks.video_frequency ? s_hooks.video_frequency() : 59.94;
    if (cdvd.clockFraction < frequency) return;
    cdvd.clockFraction -= frequency;
    tray_tick();
    if (s_hooks.memcard_second) s_hooks.memcard_second();
    CdvdClockTick();
}

void CdvdDriveReset() {
    cdvd = {};
    cdvd.sStatus = 0x40;
    cdvd.driveState = kStateReady;
    // Starts with the tray open, because CdvdTrayClose at the end refuses to act on a closed tray
    // and would never begin detection.
    cdvd.status = cdvd.statusSticky = 0x01;
    cdvd.blockSize = 2064;
    cdvd.speed = 4;
    cdvd.sectorReadTime = static_cast<u32>(iopClockHz / 1080.0);
    cdvd.revolutionTime = static_cast<s32>((iopClockHz / 1000.0) * 17.68034);
    CdvdClockInit();
    CdvdTrayClose();
}

bool CdvdFreeze(SaveStateBase& s) {
    if (!s.FreezeTag("cdvd")) return false;
    s.Freeze(cdvd);
    if (s.HasError()) return false;
    // The source's outstanding request isn't part of the record, so a state saved during a read
    // asks for the track again: at the current sector if delivery had begun, otherwise at the seek
    // target.
    if (s.IsLoading() && cdvd.reading)
        cdvd.readResult =
            CdvdReadTrack(cdvd.readStarted ? cdvd.sector : cdvd.seekTarget, static_cast<int>(cdvd.readMode));
    return true;
}

// The low address byte selects a drive register, the low two bits a PS1 CD-ROM register. Event
// slots are filled inside disc_reset, so that hook has to run before a scheduled event can reach
// its handler.
void CdvdDriveInstall() {
    iopMemoryDevices.cdvd_read8 = [](u32 address) {
        return CdvdRegisterRead(static_cast<u8>(address & 0xFF));
    };
    iopMemoryDevices.cdvd_write8 = [](u32 address, u8 value) {
        CdvdRegisterWrite(static_cast<u8>(address & 0xFF), value);
    };
    iopMemoryDevices.cdrom_read8 = [](u32 address) { return CdromRegisterRead(address & 3); };
    iopMemoryDevices.cdrom_write8 = [](u32 address, u8 value) { CdromRegisterWrite(address & 3, value); };
    iopMemoryDevices.disc_reset = [] {
        iopNeighbours.slot_handler[IopEventCdvd] = event_action;
        iopNeighbours.slot_handler[IopEventCdvdRead] = event_read;
        iopNeighbours.slot_handler[IopEventCdvdSector] = event_sector;
        iopNeighbours.slot_handler[IopEventCdrom] = [](u32, u32) { CdromInterrupt(); };
        iopNeighbours.slot_handler[IopEventCdromRead] = [](u32, u32) { CdromReadInterrupt(); };
        CdromReset();
        CdvdDriveReset();
    };
    iopMemoryDevices.dma3_start = IopDma3Transfer;
    iopMemoryDevices.disc_speed = [] { return u32(cdvd.speed); };
    iopMemoryDevices.disc_ps1_mode = [](u32 speed) {
        CdromReset();
        CdromSetReadSpeed(speed);
    };
    iopCounterNeighbours.cdvd_field = CdvdVsync;
}
