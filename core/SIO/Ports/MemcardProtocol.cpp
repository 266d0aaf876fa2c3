/*
 * Answers memory card commands for the card in currentMcd, moving bytes between the SIO2 FIFOs and
 * FileMcd. RunPs2Command handles a whole PS2 command at once: a sector command sets transferAddr,
 * and later reads and writes continue from there. PS1 commands go byte by byte through PS1Byte,
 * with g_Ps1Frame holding the position, address, data and checksum between calls. ResetPS1State
 * must therefore run before each new PS1 exchange.
 */
#include "core/SIO/Ports/MemcardProtocol.h"

#include "core/SIO/Memcard/FileMcd.h"
#include "core/SIO/Memcard/McdState.h"
#include "core/SIO/Ports/Sio0.h"
#include "core/SIO/Ports/Sio2.h"

#include "common/Console.h"

#include <vector>

namespace {

constexpr u8 kAck = 0x2B;

u32 card_port() {
    return currentMcd->port;
}
u32 card_slot() {
    return currentMcd->slot;
}
bool present() {
    return FileMcd::IsPresent(card_port(), card_slot());
}
void out(u8 b) {
    g_Sio2FifoOut.push_back(b);
}
// Closes a reply with the acknowledge byte followed by the card's current terminator, in that
// order.
void ack_term() {
    out(kAck);
    out(currentMcd->term);
}
void absent_probe() {
    for (int i = 0; i < 4; i++) out(0xFF);
}

// Takes four address bytes, lowest first, and an XOR check byte. The bytes 02 00 00 00 need check
// 02 and select sector 2.
void set_sector() {
    u8 a[4];
    for (u8& b : a) b = Sio2TakeIn("SetSector");
    const u8 check = Sio2TakeIn("SetSector");
    const u8 computed = a[0] ^ a[1] ^ a[2] ^ a[3];
    currentMcd->goodSector = check == computed;
    if (!currentMcd->goodSector)
        LogWarning("%s() Warning! Memcard sector checksum failed! (Expected %02X != Actual %02X)", "SetSector", check,
                   computed);
    // The cast matters for the top byte: shifted as an int, 0x80 or more would run into the sign
    // bit.
    currentMcd->sectorAddr = a[0] | a[1] << 8 | a[2] << 16 | static_cast<u32>(a[3]) << 24;
    CardSizeInfo info;
    FileMcd::GetSizeInfo(card_port(), card_slot(), info);
    // Each sector is stored with 16 extra bytes, so with 512-byte sectors, sector 2 starts at 528
    // * 2 = 1056.
    currentMcd->transferAddr = (info.sectorSize + 16u) * currentMcd->sectorAddr;
    Sio2PadOut(7);
    ack_term();
}

// Multi-byte sizes go out lowest byte first: a sector size of 512 is sent as 00 02.
void get_specs() {
    CardSizeInfo info;
    FileMcd::GetSizeInfo(card_port(), card_slot(), info);
    out(kAck);
    out(info.sectorSize & 0xFF);
    out(info.sectorSize >> 8);
    out(info.eraseBlockSectors & 0xFF);
    out(info.eraseBlockSectors >> 8);
    for (int i = 0; i < 4; i++) out(static_cast<u8>(info.cardSectors >> (8 * i)));
    out(info.xorCheck);
    out(currentMcd->term);
}

// The reply keeps pace with the input: one 00 per data byte taken, then the XOR of the data and
// the terminator.
void write_data() {
    out(0x00);
    out(kAck);
    const u8 n = Sio2TakeIn("WriteData");
    std::vector<u8> data(n);
    u8 check = 0;
    for (u8& b : data) {
        b = Sio2TakeIn("WriteData");
        check ^= b;
        out(0x00);
    }
    FileMcd::Save(card_port(), card_slot(), data.data(), currentMcd->transferAddr, n);
    out(check);
    out(currentMcd->term);
    // Moves on by the chunk just written, so a sector can be sent in several commands without
    // setting its address again.
    currentMcd->transferAddr += n;
    FileMcd::SetBusy();
}

void read_data() {
    const u8 n = Sio2TakeIn("ReadData");
    out(0x00);
    out(kAck);
    std::vector<u8> data(n);
    FileMcd::Read(card_port(), card_slot(), data.data(), currentMcd->transferAddr, n);
    u8 check = 0;
    for (u8 b : data) {
        out(b);
        check ^= b;
    }
    out(check);
    out(currentMcd->term);
    currentMcd->transferAddr += n;
}

// Starts from a clean frame state and feeds the rest of the input FIFO through the PS1 handler,
// one reply byte per input byte.
void ps1_over_sio2(u8 command) {
    MemcardProtocol::ResetPS1State();
    for (; !g_Sio2FifoIn.empty(); g_Sio2FifoIn.pop_front())
        out(MemcardProtocol::PS1Byte(command, g_Sio2FifoIn.front()));
}

} // namespace

Ps1FrameState g_Ps1Frame;

namespace {
// Bytes 2-5 of a frame read or write: the card's ID bytes while the frame number comes in.
u8 ps1_frame_address(Ps1FrameState& f, u8 data) {
    switch (f.counter) {
    case 2: return 0x5A;
    case 3: return 0x5D;
    case 4: f.sectorMsb = data; return 0x00;
    default:
        f.sectorLsb = data;
        // The high byte comes first: 01 then 02 gives frame 258, at byte address 258 * 128 =
        // 33024.
        currentMcd->sectorAddr = f.sectorMsb * 256u + f.sectorLsb;
        // A PS1 card has 1024 frames of 128 bytes, so 1023 is the last valid number. PS1Write
        // checks this flag before saving.
        currentMcd->goodSector = currentMcd->sectorAddr < 1024;
        currentMcd->transferAddr = currentMcd->sectorAddr * 128;
        return 0x00;
    }
}
} // namespace

bool MemcardProtocol::IsPs1Command(u8 command) {
    return command == 0x52 || command == 0x53 || command == 0x57 || command == 0x58;
}

void MemcardProtocol::RunPs2Command(u8 command) {
    // A PS1 card does not know the PS2 commands, so they get only padding of the command's length,
    // if it has one.
    if (FileMcd::IsPSX(card_port(), card_slot()) && !IsPs1Command(command)) {
        if (g_Sio2.commandLength != 0) Sio2PadOut(g_Sio2.commandLength);
        return;
    }
    switch (command) {
    case 0x11:
        if (present()) {
            Sio2PadOut(2);
            ack_term();
        } else {
            absent_probe();
        }
        break;
    case 0x12:
    case 0x81:
        Sio2PadOut(2);
        ack_term();
        break;
    case 0x21:
    case 0x22:
    case 0x23: set_sector(); break;
    case 0x26: get_specs(); break;
    case 0x27:
        // The new terminator is stored before the reply is built, so this reply already ends with
        // it.
        currentMcd->term = Sio2TakeIn("SetTerminator");
        out(0x00);
        ack_term();
        break;
    case 0x28:
        out(kAck);
        out(currentMcd->term);
        out(currentMcd->term);
        break;
    case 0x42: write_data(); break;
    case 0x43: read_data(); break;
    case 0x82:
        // Erases at the address left by an earlier sector command and does not move transferAddr
        // on.
        FileMcd::EraseBlock(card_port(), card_slot(), currentMcd->transferAddr);
        Sio2PadOut(2);
        ack_term();
        FileMcd::SetBusy();
        break;
    case 0xBF:
    case 0xF7:
        Sio2PadOut(3);
        ack_term();
        break;
    case 0xF3:
        if (present()) {
            // Puts the terminator back to 0x55 before answering, undoing an earlier 0x27 command.
            currentMcd->term = 0x55;
            Sio2PadOut(3);
            ack_term();
        } else {
            absent_probe();
        }
        break;
    case 0x52:
    case 0x53:
    case 0x57:
    case 0x58: ps1_over_sio2(command); break;
    default: LogWarning("%s() Unhandled memcard command %02X, things are about to break!", "Memcard", command); break;
    }
}

void MemcardProtocol::ResetPS1State() {
    g_Ps1Frame = Ps1FrameState();
}

u8 MemcardProtocol::PS1Byte(u8 command, u8 data) {
    switch (command) {
    case 0x52: return PS1Read(data);
    case 0x53: return PS1State(data);
    case 0x57: return PS1Write(data);
    default: return PS1Command58(data);
    }
}

// By counter, the reply is: 2-5 ID bytes and address, 6-7 acknowledge, 8-9 the address echoed,
// 10-137 data, 138 checksum and 139 the end byte 0x47.
u8 MemcardProtocol::PS1Read(u8 data) {
    Ps1FrameState& f = g_Ps1Frame;
    if (!present()) return 0xFF;
    constexpr u64 kLast = 139;
    u8 r = 0x00;
    switch (f.counter < 6 ? 2 : f.counter) {
    case 2: r = ps1_frame_address(f, data); break;
    case 6: r = 0x5C; break;
    case 7: r = 0x5D; break;
    case 8: r = f.sectorMsb; break;
    case 9: r = f.sectorLsb; break;
    case 138: r = f.checksum; break;
    case kLast: r = 0x47; break;
    default:
        if (f.counter >= 10 && f.counter < 138) {
            // The whole frame is fetched once, at its first data byte. The checksum starts from
            // the address bytes, so frame 01 02 seeds it with 03 before the data is mixed in.
            if (f.counter == 10) {
                f.checksum = f.sectorMsb ^ f.sectorLsb;
                FileMcd::Read(card_port(), card_slot(), f.frame, currentMcd->transferAddr, sizeof f.frame);
            }
            r = f.frame[f.counter - 10];
            f.checksum ^= r;
        }
        // Bytes clocked past the frame's end read 00 and reach nothing.
        break;
    }
    // The final byte gets no acknowledge, which marks the end of the transfer; bytes past it get
    // none either.
    Sio0::SetAcknowledge(f.counter < kLast);
    f.counter++;
    return r;
}

u8 MemcardProtocol::PS1State(u8 data) {
    LogError("%s(%02X) I do not exist, please change that ASAP.", "PS1State", data);
    return 0x00;
}

// By counter: 2-5 ID bytes and address, 6-133 data, 134 the sender's checksum, 135-136 acknowledge
// and 137 the result.
u8 MemcardProtocol::PS1Write(u8 data) {
    Ps1FrameState& f = g_Ps1Frame;
    constexpr u64 kLast = 137;
    u8 r = 0x00;
    switch (f.counter < 6 ? 2 : f.counter) {
    case 2: r = ps1_frame_address(f, data); break;
    case 134: f.expectedChecksum = data; break;
    case 135: r = 0x5C; break;
    case 136: r = 0x5D; break;
    case kLast:
        // Saving waits for this last byte, so a rejected frame leaves the card unchanged. 0xFF
        // reports a frame number out of range, 0x4E a checksum mismatch and 0x47 success.
        if (!currentMcd->goodSector) {
            r = 0xFF;
        } else if (f.expectedChecksum != f.checksum) {
            r = 0x4E;
        } else {
            FileMcd::Save(card_port(), card_slot(), f.frame, currentMcd->transferAddr, sizeof f.frame);
            r = 0x47;
        }
        break;
    default:
        if (f.counter >= 6 && f.counter < 134) {
            // Seeded with the address as in PS1Read, so the check covers the frame number as well
            // as the data.
            if (f.counter == 6) f.checksum = f.sectorMsb ^ f.sectorLsb;
            f.frame[f.counter - 6] = data;
            f.checksum ^= data;
        }
        // Bytes past the frame's end are answered 00 and stored nowhere.
        break;
    }
    Sio0::SetAcknowledge(f.counter < kLast);
    FileMcd::SetBusy();
    f.counter++;
    return r;
}

u8 MemcardProtocol::PS1Command58(u8) {
    Sio0::SetAcknowledge(false);
    return 0x00;
}
