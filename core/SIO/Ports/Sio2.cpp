/*
 * Collects the bytes of a SIO2 command, runs it and queues the reply. Write loads the next send3
 * descriptor at a command's first byte and gathers input until the command or DMA block is full;
 * run_command then removes the address byte and lets the pad, multitap or card code consume the
 * rest. Replies gather in g_Sio2FifoOut for Read, while recv1 reports whether a device answered. A
 * write to send3[0] starts a new list and zeroes the block size, so BeginDmaIn has to follow it
 * and precede the bytes.
 */
#include "core/SIO/Ports/Sio2.h"

#include "core/SIO/Memcard/FileMcd.h"
#include "core/SIO/Memcard/McdState.h"
#include "core/SIO/Pad/PadSlots.h"
#include "core/SIO/Ports/MemcardProtocol.h"
#include "core/SIO/Ports/Multitap.h"
#include "core/StateWrapper/StateWrapper.h"
#include "core/iop/dma/IopDma.h"

#include "common/Console.h"

#include <algorithm>

Sio2Registers g_Sio2;
std::deque<u8> g_Sio2FifoIn;
std::deque<u8> g_Sio2FifoOut;

namespace {

constexpr u32 kIopIrqSio2 = 17;
constexpr u32 kRecv1Absent = 0x1D100;

// Bit 8 marks the first device of the list; a second one moves the mark to bit 9.
void recv1_port_rule() {
    // Starting from 0, the first call gives 0x1100 and the second 0x1200.
    u32& r = g_Sio2.recv1;
    if (r & 0x100)
        r = (r & ~0x1300u) | 0x200;
    else
        r |= 0x100;
    r |= 0x1000;
}

void pad_command() {
    const u32 port = g_Sio2.port;
    PadBase* pad = Pad::GetPadDevice(port, g_Multitap[port].GetPadSlot());
    recv1_port_rule();
    const bool absent = !pad || pad->GetType() == Pad::ControllerType::NotConnected || pad->ejectTicks != 0;
    if (absent) g_Sio2.recv1 |= port == 0 ? 0x1D000 : 0x2D000;
    // This 0xFF answers the address byte already removed, so the reply is as long as the bytes
    // received.
    g_Sio2FifoOut.push_back(0xFF);
    if (pad) pad->BeginCommand();
    while (!g_Sio2FifoIn.empty()) {
        const u8 b = g_Sio2FifoIn.front();
        g_Sio2FifoIn.pop_front();
        g_Sio2FifoOut.push_back(pad && pad->ejectTicks == 0 ? pad->SendCommandByte(b) : 0xFF);
    }
    // The count drops once per command, not per byte: with 2 left, this command and the next
    // answer 0xFF and the one after reaches the pad again.
    if (pad && pad->ejectTicks != 0) pad->ejectTicks--;
}

void memcard_command() {
    const u32 port = g_Sio2.port;
    const u32 slot = g_Multitap[port].GetMemcardSlot();
    currentMcd = &mcds[port][slot];
    // An ejected card answers 0xFF to the address and to the rest of the input, and the command
    // never gets to the card protocol.
    if (currentMcd->autoEjectTicks != 0) {
        g_Sio2.recv1 = kRecv1Absent;
        g_Sio2FifoOut.push_back(0xFF);
        for (; !g_Sio2FifoIn.empty(); g_Sio2FifoIn.pop_front()) g_Sio2FifoOut.push_back(0xFF);
        return;
    }
    const bool present = FileMcd::IsPresent(port, slot);
    // This is an assignment, unlike the pad and multitap paths: a card command replaces what
    // earlier devices in the list left in recv1.
    g_Sio2.recv1 = present ? 0x1100 : kRecv1Absent;
    const u8 command = Sio2TakeIn("Memcard");
    // Two status bytes answer the address and command bytes; RunPs2Command expects them in the
    // output already.
    g_Sio2FifoOut.push_back(present ? 0x00 : 0xFF);
    g_Sio2FifoOut.push_back(present ? 0x00 : 0xFF);
    MemcardProtocol::RunPs2Command(command);
}

void run_command() {
    // Moving to the next descriptor here makes the Write after this command load it.
    g_Sio2.send3Read = false;
    g_Sio2.send3Position++;
    // Write has just queued a byte, so the input FIFO cannot be empty here.
    const u8 device = g_Sio2FifoIn.front();
    g_Sio2FifoIn.pop_front();
    switch (device) {
    case 0x01: pad_command(); break;
    case 0x21:
        recv1_port_rule();
        g_Sio2.recv1 |= MultitapEnabled(g_Sio2.port) ? 0x1000 : 0x1D000;
        SendToMultitap(g_Sio2.port);
        break;
    case 0x61:
        g_Sio2.recv1 = kRecv1Absent;
        Sio2TakeIn("Write");
        while (g_Sio2FifoOut.size() < g_Sio2.commandLength) g_Sio2FifoOut.push_back(0xFF);
        break;
    case 0x81: memcard_command(); break;
    default:
        LogWarning("%s(%02X) Unhandled SIO mode %02X", "Write", device, device);
        g_Sio2FifoOut.push_back(0xFF);
        g_Sio2.recv1 = kRecv1Absent;
        break;
    }
    // The output DMA takes whole blocks, so the FIFO is filled up to a multiple of the block size:
    // with 36-byte blocks, 50 held bytes become 72.
    const u64 block = g_Sio2.dmaBlockSize;
    if (block != 0)
        while (g_Sio2FifoOut.size() % block != 0) g_Sio2FifoOut.push_back(0x00);
}

bool freeze_fifo(StateWrapper& sw, std::deque<u8>& fifo) {
    // The count goes ahead of the bytes so that a load knows how many follow; when reading, it
    // replaces the live size.
    u32 count = static_cast<u32>(fifo.size());
    sw.Do(&count);
    if (sw.HasError()) return false;
    if (sw.IsReading()) {
        fifo.clear();
        // A count from a damaged or hostile state file must not size the FIFO.
        if (count > Sio2::kMaxFifoBytes) {
            LogError("(Sio2) Save state FIFO of %u bytes refused", count);
            return false;
        }
        for (u32 i = 0; i < count; i++) {
            u8 b = 0;
            sw.Do(&b);
            fifo.push_back(b);
        }
    } else {
        for (u8 b : fifo) sw.Do(&b);
    }
    return !sw.HasError();
}

} // namespace

u8 Sio2TakeIn(const char* who) {
    if (g_Sio2FifoIn.empty()) {
        LogWarning("%s() Command shorter than its bytes, reading 00", who);
        return 0;
    }
    const u8 b = g_Sio2FifoIn.front();
    g_Sio2FifoIn.pop_front();
    return b;
}

void Sio2PadOut(size_t n) {
    while (g_Sio2FifoOut.size() < n) g_Sio2FifoOut.push_back(0x00);
}

void Sio2::Write(u8 value) {
    Sio2Registers& r = g_Sio2;
    if (!r.send3Read) {
        if (r.send3Position >= 16) {
            LogWarning("%s(%02X) Received data after exhausting all queue entries!", "Write", value);
            return;
        }
        // A descriptor of 0x501 means port 1 and a command of 5 bytes. Length 0 ends the list.
        // Clearing the input drops bytes that the previous command did not take.
        const u32 d = r.send3[r.send3Position];
        r.port = d & 1;
        r.commandLength = (d >> 8) & 0x3FF;
        r.send3Read = true;
        r.send3Complete = r.commandLength == 0;
        g_Sio2FifoIn.clear();
    }
    // After the end of the list send3Read stays true, so further bytes are dropped until send3[0]
    // is written again.
    if (r.send3Complete) return;
    g_Sio2FifoIn.push_back(value);
    const size_t held = g_Sio2FifoIn.size();
    // With DMA the block size decides, not the command length: a 5-byte command in a 36-byte block
    // runs when all 36 bytes have arrived.
    if ((r.dmaBlockSize == 0 && held >= r.commandLength) || (r.dmaBlockSize != 0 && held >= r.dmaBlockSize))
        run_command();
}

u8 Sio2::Read() {
    if (g_Sio2FifoOut.empty()) {
        LogWarning("%s() g_Sio2FifoOut underflow! Returning 0xff.", "Read");
        return 0xFF;
    }
    const u8 b = g_Sio2FifoOut.front();
    g_Sio2FifoOut.pop_front();
    return b;
}

void Sio2::SetCtrl(u32 value) {
    g_Sio2.ctrl = value;
    if (!(value & 1)) return;
    // A nonzero iStat means that the guest has not yet acknowledged the last interrupt, so no
    // second one is raised.
    if (g_Sio2.iStat != 0)
        LogDevWarning("Nearly sent double SIO2 IRQ");
    else
        IopIntcRaise(kIopIrqSio2);
    g_Sio2.iStat |= 1;
}

void Sio2::SetRegister(u32 offset, u32 value) {
    Sio2Registers& r = g_Sio2;
    if (offset >= 0x200 && offset < 0x240) {
        const u32 i = (offset - 0x200) / 4;
        r.send3[i] = value;
        // The first descriptor restarts the unit's progress through the list. recv1 must start at
        // 0 for recv1_port_rule to recognise the first device. Unread replies in the output FIFO
        // are kept.
        if (i == 0) {
            r.send3Read = false;
            r.send3Position = 0;
            r.commandLength = 0;
            r.reserved = 0;
            r.dmaBlockSize = 0;
            r.send3Complete = false;
            g_Sio2FifoIn.clear();
            r.recv1 = 0;
        }
        return;
    }
    if (offset >= 0x240 && offset < 0x260) {
        // send1 and send2 alternate word by word: offset 0x24C is send2[1].
        const u32 i = (offset - 0x240) / 8;
        ((offset & 4) ? r.send2 : r.send1)[i] = value;
        return;
    }
    switch (offset) {
    case 0x260: r.dataIn = value; break;
    case 0x264: r.dataOut = value; break;
    case 0x268: SetCtrl(value); break;
    case 0x26C: r.recv1 = value; break;
    case 0x270: r.recv2 = value; break;
    case 0x274: r.recv3 = value; break;
    case 0x278: r.unknown1 = value; break;
    case 0x27C: r.unknown2 = value; break;
    // Writing a 1 bit acknowledges it, and 0 bits leave their flags alone.
    case 0x280: r.iStat &= ~value; break;
    default: break;
    }
}

u32 Sio2::GetRegister(u32 offset) {
    const Sio2Registers& r = g_Sio2;
    if (offset >= 0x200 && offset < 0x240) return r.send3[(offset - 0x200) / 4];
    if (offset >= 0x240 && offset < 0x260) return ((offset & 4) ? r.send2 : r.send1)[(offset - 0x240) / 8];
    switch (offset) {
    case 0x260: return r.dataIn;
    case 0x264: return r.dataOut;
    case 0x268: return r.ctrl;
    case 0x26C: return r.recv1;
    case 0x270: return r.recv2;
    case 0x274: return r.recv3;
    case 0x278: return r.unknown1;
    case 0x27C: return r.unknown2;
    case 0x280: return r.iStat;
    default: return 0;
    }
}

void Sio2::BeginDmaIn(u32 block_words) {
    // The 64-bit factor keeps a large word count from overflowing; 9 words give 36 bytes.
    g_Sio2.dmaBlockSize = 4ull * block_words;
}

void Sio2::FullReset() {
    g_Sio2 = Sio2Registers();
    g_Sio2FifoIn.clear();
    g_Sio2FifoOut.clear();
    MultitapReset();
    McdResetAll();
}

bool Sio2::Freeze(StateWrapper& sw) {
    if (!sw.DoMarker("Sio2")) return false;
    Sio2Registers& r = g_Sio2;
    for (u32& v : r.send3) sw.Do(&v);
    for (u32& v : r.send1) sw.Do(&v);
    for (u32& v : r.send2) sw.Do(&v);
    for (u32* v : {&r.dataIn, &r.dataOut, &r.ctrl, &r.recv1, &r.recv2, &r.recv3, &r.unknown1, &r.unknown2, &r.iStat})
        sw.Do(v);
    sw.Do(&r.port);
    sw.Do(&r.send3Read);
    sw.Do(&r.send3Position);
    sw.Do(&r.commandLength);
    sw.Do(&r.reserved);
    sw.Do(&r.dmaBlockSize);
    sw.Do(&r.send3Complete);
    if (!freeze_fifo(sw, g_Sio2FifoIn) || !freeze_fifo(sw, g_Sio2FifoOut)) return false;
    if (sw.IsReading()) {
        // Counts from the file stay inside what the unit itself can reach.
        r.port &= 1;
        // 16 is a valid position: it means that the descriptors are used up, and Write then
        // refuses data.
        r.send3Position = std::min<u64>(r.send3Position, 16);
        r.commandLength &= 0x3FF;
        r.dmaBlockSize = std::min<u64>(r.dmaBlockSize, Sio2::kMaxFifoBytes);
    }
    // Card checksums are taken from the live cards before the saved ones are read, ports first:
    // index 5 is port 1, slot 1.
    u64 crcs[8];
    for (u32 i = 0; i < 8; i++) {
        const u32 port = i / 4, slot = i % 4;
        crcs[i] = FileMcd::GetCRC(port, slot);
    }
    bool changed = false;
    // The loop goes on after a mismatch, because the eight values must all be consumed to keep the
    // stream in step.
    for (u32 i = 0; i < 8; i++) {
        u64 saved = crcs[i];
        sw.Do(&saved);
        if (sw.IsReading() && !sw.HasError() && saved != crcs[i]) changed = true;
    }
    if (sw.HasError()) return false;
    u32 last_write = FileMcd::GetLastWriteFrame();
    sw.Do(&last_write);
    if (sw.IsReading()) {
        // One card whose contents differ from those at the save is enough to set auto-eject for
        // all cards.
        if (changed) AutoEject::SetAll();
        FileMcd::SetLastWriteFrame(sw.HasError() ? 0 : last_write);
    }
    return !sw.HasError();
}
