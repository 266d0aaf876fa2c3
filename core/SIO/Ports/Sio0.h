#pragma once
// SIO0, the byte-at-a-time serial port of PS1 mode: each byte the IOP writes goes to a pad or a PS1
// memory card and the device's reply is read back.

#include "common/Types.h"

class StateWrapper;

struct Sio0Registers {
    u32 txData = 0, rxData = 0;
    u32 stat = 0; // bits 0-2 set by a data write, bit 7 the device's acknowledge line
    u16 mode = 0;
    u16 ctrl = 0; // bit 0 enables data writes, bit 4 acknowledge, bit 6 reset, bit 13 port
    u16 baud = 0;
    u8 flag = 0;
    u32 reserved = 0;
    u8 stage = 0; // the address byte of the transfer: 0 none, 0x01 pad, 0x81 memory card
    u8 command = 0; // the accepted PS1 card command
    bool reservedA = false, reservedB = false;
    u8 port = 0, slot = 0;
};
extern Sio0Registers g_Sio0;

namespace Sio0 {
inline constexpr u32 kStatAck = 0x80;
void SetTxData(u8 value);
u8 GetRxData();
u32 GetStat();
u16 GetMode();
u16 GetCtrl();
u16 GetBaud();
void SetMode(u16 value);
void SetCtrl(u16 value);
void SetBaud(u16 value);
void SetAcknowledge(bool ack);
// 0 the event fired, 1 a status read, 2 a data write.
void Interrupt(int source);
void FullReset();
bool Freeze(StateWrapper& sw);
} // namespace Sio0
