// The drive and the PS1 CD-ROM as the IOP's driver works them: register writes byte by byte through the
// IOP's register routines, DMA channel 3 armed by its registers, and the IOP's event test run until the
// state a test checks.
#pragma once

#include "core/cdvd/CdvdDrive.h"
#include "core/iop/memory/IopMemory.h"
#include "core/iop/state/IopState.h"

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace cdvd_drive_script {

constexpr u32 kCdvd = 0x1F402000;
constexpr u32 kDpcr = 0x1F8010F0, kMadr3 = 0x1F8010B0, kBcr3 = 0x1F8010B4, kChcr3 = 0x1F8010B8;
constexpr u32 kIStat = 0x1F801070;
constexpr u32 kDest = 0x10000;

inline u8 reg(u8 r) {
    return IopMemRead8(kCdvd + r);
}
inline void put(u8 r, u8 v) {
    IopMemWrite8(kCdvd + r, v);
}
// An N-command with its parameter bytes, as the IOP's driver writes it.
inline void ncmd(u8 command, const std::vector<u8>& params) {
    for (u8 p : params)
        put(0x05, p);
    put(0x04, command);
}
inline std::vector<u8> read_params(u32 lsn, u32 count, u8 retries, u8 spindle, u8 format) {
    std::vector<u8> p;
    for (u32 v : {lsn, count})
        for (int i = 0; i < 4; i++)
            p.push_back(u8(v >> (8 * i)));
    p.insert(p.end(), {retries, spindle, format});
    return p;
}

// An S-command and its answer, read back through register 0x18 until the drive says it is done.
inline std::vector<u8> scmd(u8 command, const std::vector<u8>& params) {
    for (u8 p : params)
        put(0x17, p);
    put(0x16, command);
    std::vector<u8> out;
    for (int i = 0; i < 16 && !(reg(0x17) & 0x40); i++)
        out.push_back(reg(0x18));
    return out;
}

inline void arm_dma(u32 block_bytes, u32 blocks) {
    IopMemWrite32(kDpcr, IopMemRead32(kDpcr) | 0x8000);
    IopMemWrite32(kMadr3, kDest);
    IopMemWrite32(kBcr3, (blocks << 16) | (block_bytes / 4));
    IopMemWrite32(kChcr3, 0x41000200);
}

// Runs the IOP's events, one due event at a time, until `done` holds; false when it never does.
inline bool run_until(const std::function<bool()>& done, const std::function<void()>& each = {}) {
    for (int i = 0; i < 200000; i++) {
        if (done()) return true;
        iopRegs.cycle = std::max(iopRegs.cycle + 1, iopRegs.nextEventCycle);
        IopTestEvents();
        if (each) each();
    }
    return done();
}

// The PS1 CD-ROM's registers: index, command, parameter and request writes; status, response, data and
// interrupt-type reads.
constexpr u32 kCdrom = 0x1F801800;
inline void cd_put(u32 r, u8 index, u8 v) {
    IopMemWrite8(kCdrom, index);
    IopMemWrite8(kCdrom + r, v);
}
inline u8 cd_get(u32 r, u8 index) {
    IopMemWrite8(kCdrom, index);
    return IopMemRead8(kCdrom + r);
}
inline void cd_command(u8 command, const std::vector<u8>& params) {
    IopMemWrite8(kCdrom, 0);
    for (u8 p : params)
        IopMemWrite8(kCdrom + 2, p);
    IopMemWrite8(kCdrom + 1, command);
}
// Waits for the next response; its type and bytes, acknowledged.
inline std::pair<u8, std::vector<u8>> cd_response() {
    if (!run_until([] { return cd_get(3, 1) != 0; })) return {0, {}};
    const u8 type = cd_get(3, 1) & 0x1F;
    std::vector<u8> bytes;
    for (int i = 0; i < 8 && (cd_get(0, 1) & 0x20); i++)
        bytes.push_back(cd_get(1, 1));
    cd_put(3, 1, 7);
    return {type, bytes};
}

} // namespace cdvd_drive_script
