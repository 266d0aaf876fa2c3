#pragma once
// What the VIFs need of the GIF unit, which sits above them: the path states their gates read, GIF STAT,
// DIRECT's path-2 transfer and the GS download. Installed by the GIF channel's reset; without a GIF every
// path reads idle and DIRECT data is taken and dropped.

#include "common/Types.h"

namespace qor::vif {

struct VifGifHooks {
    bool (*path1_done)() = nullptr;
    bool (*path2_busy)() = nullptr;
    bool (*path3_busy)() = nullptr;
    // Path 3 is in no packet.
    bool (*path3_idle)() = nullptr;
    u32 (*stat)() = nullptr;
    void (*set_stat)(u32 value) = nullptr;
    // DIRECT (HL false) or DIRECTHL data for path 2; the bytes taken.
    u32 (*transfer_path2)(bool hl, const u8* data, u32 bytes) = nullptr;
    // A DIRECT or DIRECTHL about to send must wait for path 2.
    bool (*direct_blocked)(bool hl) = nullptr;
    // When path 2 holds the bus with its packet ended: the GIF takes the bus back, serves the other paths
    // and answers true.
    bool (*release_path2)() = nullptr;
    // MSKPATH3 lifted its mask: path 3 goes on.
    void (*resume_path3)() = nullptr;
    // Quadwords of a GS download into memory.
    void (*read_download)(u8* dst, u32 qwc) = nullptr;
};
void VifSetGifHooks(const VifGifHooks& hooks);
const VifGifHooks& VifGif();

} // namespace qor::vif
