/*
 * Answers multitap commands from the SIO2 input FIFO and keeps, for each port, the slots that
 * later pad and card commands go to. SendToMultitap runs once the 0x21 address byte is gone and
 * puts its whole reply into the output FIFO. A disabled multitap still answers, with as many 0xFF
 * bytes as the enabled reply has.
 */
#include "core/SIO/Ports/Multitap.h"

#include "core/SIO/Ports/Sio2.h"
#include "core/StateWrapper/StateWrapper.h"

#include "common/Config.h"
#include "common/Console.h"

#include <initializer_list>

Multitap g_Multitap[2];

namespace {
void reply(std::initializer_list<u8> bytes) {
    for (u8 b : bytes) g_Sio2FifoOut.push_back(b);
}
void reply_ff(u32 count) {
    for (u32 i = 0; i < count; i++) g_Sio2FifoOut.push_back(0xFF);
}
} // namespace

bool MultitapEnabled(u32 port) {
    return port == 0 ? EmuConfig.Pad.MultitapPort1 : EmuConfig.Pad.MultitapPort2;
}

void MultitapReset() {
    g_Multitap[0] = Multitap();
    g_Multitap[1] = Multitap();
}

void SendToMultitap(u32 port) {
    const bool enabled = MultitapEnabled(port);
    const u8 command = Sio2TakeIn("SendToMultitap");
    switch (command) {
    case 0x12:
    case 0x13:
        if (enabled)
            reply({0xFF, 0x80, 0x5A, 0x04, 0x00, 0x5A});
        else
            reply_ff(6);
        break;
    case 0x21:
    case 0x22: {
        const u8 slot = Sio2TakeIn("SendToMultitap");
        if (!enabled) {
            reply_ff(7);
        } else if (slot > 3) {
            // The selection keeps its old value here: it later indexes `mcds`, so it must stay
            // within 0-3.
            reply({0xFF, 0x80, 0x5A, 0x00, 0x00, 0xFF, 0x66});
        } else {
            (command == 0x21 ? g_Multitap[port].padSlot : g_Multitap[port].memcardSlot) = slot;
            reply({0xFF, 0x80, 0x5A, 0x00, 0x00, slot, 0x5A});
        }
        break;
    }
    default: LogDevWarning("%s() Unhandled MultitapMode (%02X)", "SendToMultitap", command); break;
    }
}

bool Multitap::Freeze(StateWrapper& sw) {
    if (!sw.DoMarker("Multitap")) return false;
    sw.Do(&padSlot);
    sw.Do(&memcardSlot);
    if (sw.IsReading()) {
        // Loaded slots are used as indexes too, so they are cut to 0-3: a 6 becomes 2.
        padSlot &= 3;
        memcardSlot &= 3;
    }
    return !sw.HasError();
}
