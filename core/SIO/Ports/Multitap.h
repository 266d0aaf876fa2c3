#pragma once
// The multitap on each port: the pad and card slots its commands 0x21 and 0x22 select.

#include "common/Types.h"

class StateWrapper;

struct Multitap {
    u8 padSlot = 0;
    u8 memcardSlot = 0;

    u8 GetPadSlot() const { return padSlot; }
    u8 GetMemcardSlot() const { return memcardSlot; }
    bool Freeze(StateWrapper& sw);
};
extern Multitap g_Multitap[2];

// Runs the multitap command in the input FIFO for the port, its reply into the output FIFO.
void SendToMultitap(u32 port);
bool MultitapEnabled(u32 port);
void MultitapReset();
