/*
 * Moves a PS1-mode transfer forward one byte at a time. The first byte selects the device and
 * stays in `stage`; later bytes go to that pad or card, and the reply waits in rxData. The
 * acknowledge bit of stat decides whether the transfer goes on: when a byte leaves it clear, stage
 * and command return to zero and the next byte is an address again. An accepted data write or a
 * status read also schedules the event that raises the interrupt.
 */
#include "core/SIO/Ports/Sio0.h"

#include "core/SIO/Memcard/FileMcd.h"
#include "core/SIO/Memcard/McdState.h"
#include "core/SIO/Pad/PadSlots.h"
#include "core/SIO/Ports/MemcardProtocol.h"
#include "core/StateWrapper/StateWrapper.h"
#include "core/iop/dma/IopDma.h"
#include "core/iop/state/IopState.h"

#include "common/Console.h"

Sio0Registers g_Sio0;

namespace {

constexpr u32 kIopIrqSio0 = 7;

void end_transfer() {
    g_Sio0.stage = 0;
    g_Sio0.command = 0;
    g_Sio0.reserved = 0;
    g_Sio0.reservedA = g_Sio0.reservedB = false;
    MemcardProtocol::ResetPS1State();
}

// An event already pending keeps its time. The delay is 4 microseconds: 147 cycles at 36,864,000
// Hz.
void schedule_event() {
    if (iopRegs.pendingEvents & (1u << IopEventSio0)) return;
    IopScheduleEvent(IopEventSio0, static_cast<s32>(iopClockHz / 250000));
}

void set_ack(bool on) {
    if (on)
        g_Sio0.stat |= Sio0::kStatAck;
    else
        g_Sio0.stat &= ~Sio0::kStatAck;
}

u8 card_byte(u8 value) {
    if (g_Sio0.command == 0) {
        // The first byte after the address must be one of three commands, for a present card in
        // PS1 format. Refusal clears the acknowledge, which makes SetTxData end the transfer.
        const bool accepted = (value == 0x52 || value == 0x53 || value == 0x57) &&
                              FileMcd::IsPresent(currentMcd->port, currentMcd->slot) &&
                              FileMcd::IsPSX(currentMcd->port, currentMcd->slot);
        if (!accepted) {
            set_ack(false);
            return 0;
        }
        g_Sio0.command = value;
        set_ack(true);
        return g_Sio0.flag;
    }
    return MemcardProtocol::PS1Byte(g_Sio0.command, value);
}

} // namespace

void Sio0::SetTxData(u8 value) {
    g_Sio0.stat |= 7;
    if (!(g_Sio0.ctrl & 1)) {
        LogWarning("%s(%02X) CTRL in illegal state, exiting instantly", "SetTxData", value);
        return;
    }
    g_Sio0.txData = value;
    PadBase* pad = Pad::GetPadDevice(g_Sio0.port, g_Sio0.slot);
    switch (g_Sio0.stage) {
    case 0:
        // Any address is stored and acknowledged here; an unknown one is refused only at its
        // second byte, by the default case.
        g_Sio0.stage = value;
        if (pad) pad->BeginCommand();
        currentMcd = &mcds[g_Sio0.port & 1][g_Sio0.slot & 3];
        set_ack(true);
        break;
    case 0x01:
        // The pad can drop the line through the acknowledge hook during SendCommandByte, so it
        // must be set before that call.
        set_ack(true);
        if (pad) {
            g_Sio0.rxData = pad->SendCommandByte(value);
        } else {
            g_Sio0.rxData = 0xFF;
            set_ack(false);
        }
        break;
    case 0x81: g_Sio0.rxData = card_byte(value); break;
    default:
        g_Sio0.rxData = 0xFF;
        set_ack(false);
        break;
    }
    if (!(g_Sio0.stat & kStatAck)) end_transfer();
    schedule_event();
}

u8 Sio0::GetRxData() {
    // Taking the byte clears bit 1 and sets bits 0 and 2: 0x87 becomes 0x85.
    g_Sio0.stat = (g_Sio0.stat & ~7u) | 0b101;
    return static_cast<u8>(g_Sio0.rxData);
}

u32 Sio0::GetStat() {
    // The value is copied first, so the guest sees an acknowledge once and the next read finds it
    // clear.
    const u32 v = g_Sio0.stat;
    g_Sio0.stat &= ~kStatAck;
    schedule_event();
    return v;
}

u16 Sio0::GetMode() {
    return g_Sio0.mode;
}
u16 Sio0::GetCtrl() {
    return g_Sio0.ctrl;
}
u16 Sio0::GetBaud() {
    return g_Sio0.baud;
}
void Sio0::SetMode(u16 value) {
    g_Sio0.mode = value;
}
void Sio0::SetBaud(u16 value) {
    g_Sio0.baud = value;
}

void Sio0::SetCtrl(u16 value) {
    g_Sio0.ctrl = value;
    g_Sio0.port = (value >> 13) & 1;
    if (value == 0) end_transfer();
    if (value & 0x10) g_Sio0.stat &= ~((1u << 3) | (1u << 9));
    // The reset leaves the port just taken from bit 13, and the baud value, as they are.
    if (value & 0x40) {
        end_transfer();
        g_Sio0.stat = 0;
        g_Sio0.mode = 0;
        g_Sio0.ctrl = 0;
    }
}

void Sio0::SetAcknowledge(bool ack) {
    set_ack(ack);
}

void Sio0::Interrupt(int source) {
    switch (source) {
    case 0: IopIntcRaise(kIopIrqSio0); break;
    case 1: g_Sio0.stat &= ~kStatAck; break;
    default: LogWarning("%s(%d) Invalid parameter", "Interrupt", source); break;
    }
    schedule_event();
}

void Sio0::FullReset() {
    end_transfer();
    g_Sio0.port = 0;
    g_Sio0.slot = 0;
    McdResetAll();
}

bool Sio0::Freeze(StateWrapper& sw) {
    if (!sw.DoMarker("Sio0")) return false;
    Sio0Registers& r = g_Sio0;
    sw.Do(&r.txData);
    sw.Do(&r.rxData);
    sw.Do(&r.stat);
    sw.Do(&r.mode);
    sw.Do(&r.ctrl);
    sw.Do(&r.baud);
    sw.Do(&r.flag);
    sw.Do(&r.reserved);
    sw.Do(&r.stage);
    sw.Do(&r.command);
    sw.Do(&r.reservedA);
    sw.Do(&r.reservedB);
    sw.Do(&r.port);
    sw.Do(&r.slot);
    if (sw.IsReading()) {
        r.port &= 1;
        r.slot &= 3;
    }
    return !sw.HasError();
}
