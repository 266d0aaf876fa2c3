#pragma once
// The emulator side's units wired together for a test: the GIF unit's paths feed a running GS thread.

#include "GS/GS/GS.h"
#include "core/Gif/GifUnit.h"
#include "core/MTGS/MTGS.h"

namespace core_test {

// Starts the GS thread (software renderer code) over the unit's path buffers and the register page.
inline bool start_gs_thread(Gif::GifUnit& unit) {
    EmuConfig.GS = ZamrixConfig::GSOptions();
    EmuConfig.GS.Renderer = 13;
    Gif::SetGsThreadMachine(unit, GSPrivRegs::Page(), 0, false);
    return MTGS::StartThread();
}

// A C_32 pixel of the GS thread's local memory.
inline u32 gs_pixel(u32 x, u32 y, u32 bp) {
    u32 v = 0;
    MTGS::RunOnGSThread([&] { v = g_gs_renderer->m_mem.ReadPixelOf(PSMCT32, x, y, bp, 1); });
    MTGS::WaitGS(false);
    return v;
}

} // namespace core_test
