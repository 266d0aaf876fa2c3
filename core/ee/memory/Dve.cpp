/*
 * Models the DVE as a register file and a small word memory behind it. A guest loads the
 * registers, then writes register 0 to run a command, and polls register 6 for the result.
 * Commands set the busy and error flags that the status read reports and advances.
 */
#include "core/ee/memory/Dve.h"

#include "common/Console.h"

#include <cstring>

namespace {
constexpr u32 kDveEntries = 255;

struct DveState {
    u16 regs[kDveEntries];
    u16 mem[kDveEntries];
    bool busy;
    bool error;
    u16 last_address;
};
DveState g_dve;

// Indices come from the address's low byte and from guest-written registers: only those below the
// arrays' 255 entries are used.
bool in_range(u32 n) {
    return n < kDveEntries;
}
u16 reg(u32 n) {
    return in_range(n) ? g_dve.regs[n] : 0;
}
void set_reg(u32 n, u16 v) {
    if (in_range(n)) g_dve.regs[n] = v;
}
} // namespace

void DveReset() {
    std::memset(&g_dve, 0, sizeof g_dve);
    g_dve.mem[126] = 28;
    g_dve.regs[10] = 1;
}

void DveWrite16(u32 address, u16 value) {
    const u32 n = address & 0xFF;
    // The value is ignored: any write here just clears the low two status bits, which restarts the
    // count in DveRead16.
    if (n == 6) {
        g_dve.regs[6] &= ~3u;
        return;
    }
    set_reg(n, value);
    if (n == 10) {
        g_dve.error = value == 0;
        LogDevWarning("DVE powered %s", value ? "on" : "off");
        return;
    }
    // Only register 0 starts a command, so the command letter and its operands must be in their
    // registers before it is written.
    if (n != 0) return;
    if (g_dve.regs[2] == 'O' || g_dve.regs[2] == 'A') {
        LogDevWarning("Error running DVE command, Control Reg value set to %x", value);
        g_dve.error = true;
        return;
    }
    if (!(g_dve.regs[0] & 0x80)) return;
    const u32 count = g_dve.regs[0] & 0xF;
    const u16 command = g_dve.regs[2];
    // 'C' selects a word and, from a count of 2, stores to it: 0x82 in register 0 copies register
    // 18 there. A count of 1 only selects, for a later 'B' to copy the word into registers from 16
    // on.
    if (command == 'C') {
        g_dve.last_address = g_dve.regs[16];
        if (count >= 2 && in_range(g_dve.regs[16])) g_dve.mem[g_dve.regs[16]] = reg(16 + count);
    } else if (command == 'B') {
        const u16 word = in_range(g_dve.last_address) ? g_dve.mem[g_dve.last_address] : 0;
        for (u32 i = 0; i < count; i++) set_reg(16 + i, word);
    } else {
        return;
    }
    g_dve.busy = true;
    g_dve.error = false;
}

u16 DveRead16(u32 address) {
    if (address != 0x1A000006) return reg(address & 0x1F);
    const u16 v = static_cast<u16>((g_dve.regs[6] & 2) | (g_dve.error ? 1 : 0));
    // From 0 with a command busy and no error, four reads give 0, 0, 2, 2 as the register climbs
    // to 3; the fourth clears busy.
    if (g_dve.regs[6] <= 2 && g_dve.busy)
        g_dve.regs[6]++;
    else
        g_dve.busy = false;
    return v;
}

void DveFreeze(u8* out) {
    std::memcpy(out, g_dve.regs, sizeof g_dve.regs);
    // 255 registers of 2 bytes fill the first 510 bytes; the whole state takes 1024.
    std::memcpy(out + 510, g_dve.mem, sizeof g_dve.mem);
    out[1020] = g_dve.busy ? 1 : 0;
    out[1021] = g_dve.error ? 1 : 0;
    std::memcpy(out + 1022, &g_dve.last_address, 2);
}

void DveDefrost(const u8* in) {
    std::memcpy(g_dve.regs, in, sizeof g_dve.regs);
    std::memcpy(g_dve.mem, in + 510, sizeof g_dve.mem);
    g_dve.busy = in[1020] != 0;
    g_dve.error = in[1021] != 0;
    // No range check is needed here, because 'B' tests the address when it uses it.
    std::memcpy(&g_dve.last_address, in + 1022, 2);
}
