// The video mode's frequency and the lengths of its scanline and frame phases.

#include "core/ee/counters/Counters.h"

#include "common/Console.h"
#include "core/ee/memory/EeMemory.h"

#include <cstring>

namespace {
constexpr u32 kSmode1 = 0x10, kSmode2 = 0x20, kSyncv = 0x60, kCsr = 0x1000;
constexpr u32 kCsrField = 1u << 13;

const char* const kVideoModeNames[] = {"Unknown", "Unknown", "NTSC", "PAL", "VESA", "SDTV 480p",
                                       "SDTV 576p", "HDTV 720p", "HDTV 1080i", "HDTV 1080p", "DVD NTSC",
                                       "DVD PAL"};

u64 gs_reg(u32 offset) {
    u64 v;
    std::memcpy(&v, MemoryGsPrivileged() + offset, sizeof v);
    return v;
}

bool interlaced_by_registers() {
    return (gs_reg(kSyncv) & 1) && ((gs_reg(kSmode1) >> 13) & 3) != 0;
}

bool pal_family(u32 mode) {
    return mode == GsVideoPAL || mode == GsVideoDVD_PAL;
}

// The modes whose scanline is counted whole; the others halve their render and blank.
bool full_scanline_mode(u32 mode) {
    return mode == GsVideoNTSC || mode == GsVideoPAL || mode == GsVideoHDTV_1080I || mode == GsVideoDVD_NTSC ||
           mode == GsVideoDVD_PAL;
}
} // namespace

// NTSC and PAL rates drop a little when the registers give progressive output: at the default
// settings 59.94 becomes 59.83 and 50 becomes 49.76. SDTV 480p has no case of its own and takes
// the 59.94 default.
double GetVideoModeFrequency() {
    switch (gsVideoMode) {
    case GsVideoUninitialized:
    case GsVideoVESA:
    case GsVideoSDTV_576P:
    case GsVideoHDTV_720P:
    case GsVideoHDTV_1080I:
    case GsVideoHDTV_1080P:
        return 60.0;
    case GsVideoNTSC:
    case GsVideoDVD_NTSC:
        return interlaced_by_registers() ? countersSettings.framerate_ntsc : countersSettings.framerate_ntsc - 0.11f;
    case GsVideoPAL:
    case GsVideoDVD_PAL:
        return interlaced_by_registers() ? countersSettings.framerate_pal : countersSettings.framerate_pal - 0.24f;
    default:
        return 59.94;
    }
}

const char* GetVideoModeName() {
    return gsVideoMode <= GsVideoDVD_PAL ? kVideoModeNames[gsVideoMode] : "Unknown";
}

const char* GetInterlaceModeName() {
    if (!interlaced_by_registers()) return "Progressive";
    return (gs_reg(kSmode2) & 2) ? "Interlaced (Frame)" : "Interlaced (Field)";
}

// Recomputes the phase lengths, refits the two running counters to them and reschedules. The early
// return compares only rate and mode, so a change in gsInterlaced alone needs force.
void UpdateVSyncRate(bool force) {
    const u32 mode = gsVideoMode;
    const double rate = GetVideoModeFrequency();
    const double framerate = 0.5 * rate;
    if (framerate == vSyncInfo.framerate && mode == vSyncInfo.videoMode && !force) return;

    u32 lines = 525;
    bool custom = false;
    switch (mode) {
    case GsVideoUninitialized:
        lines = gsInterlaced ? 525 : 526;
        break;
    case GsVideoNTSC:
    case GsVideoDVD_NTSC:
        lines = gsInterlaced ? 525 : 526;
        custom = countersSettings.framerate_ntsc != 59.94f;
        break;
    case GsVideoPAL:
    case GsVideoDVD_PAL:
        lines = gsInterlaced ? 625 : 628;
        custom = countersSettings.framerate_pal != 50.0f;
        break;
    case GsVideoVESA:
    case GsVideoSDTV_480P:
    case GsVideoSDTV_576P:
    case GsVideoHDTV_720P:
        lines = 525;
        break;
    case GsVideoHDTV_1080I:
    case GsVideoHDTV_1080P:
        lines = 1125;
        break;
    default:
        lines = gsInterlaced ? 525 : 526;
        LogError("Counters: unknown video mode detected");
        break;
    }

    // This compares with the previous mode, so it must run before videoMode is overwritten.
    if (mode != GsVideoUninitialized && mode != vSyncInfo.videoMode) {
        u32 csr;
        std::memcpy(&csr, MemoryGsPrivileged() + kCsr, sizeof csr);
        csr |= kCsrField;
        std::memcpy(MemoryGsPrivileged() + kCsr, &csr, sizeof csr);
    }
    vSyncInfo.videoMode = mode;

    // Lengths in units of 1/10000 cycle, so that the rounding of one line or frame does not build up.
    const u64 frame = static_cast<u64>(2'949'120'000'000.0 / framerate);
    // At 59.94 Hz framerate is 29.97, so frame spans two fields, about 9,840,240 cycles; 525 lines
    // make a scanline of about 18,743.
    const u64 scanline = frame / lines;
    u64 h_render_x = static_cast<u64>(0.83682984f * static_cast<float>(scanline));
    u64 h_blank_x = scanline - h_render_x;
    // Outside the full-scanline modes, all the lines are counted in each half of frame, so a line
    // gets half the time.
    if (!full_scanline_mode(mode)) {
        h_render_x >>= 1;
        h_blank_x >>= 1;
    }
    const int pal = pal_family(mode) ? 1 : 0;
    constexpr float kProgressiveExtra[2] = {0.5f, 1.5f};
    constexpr double kGsBlankLines[2] = {3.5, 3.0};
    constexpr float kBlankLines[2] = {22.5f, 24.5f};
    // Progressive output lengthens both blanks by half a line, or by one and a half for PAL.
    const float u = (interlaced_by_registers() ? 0.0f : 1.0f) * kProgressiveExtra[pal];
    const u64 gs_blank_x =
        static_cast<u64>(static_cast<double>(scanline) * (static_cast<double>(u) + kGsBlankLines[pal]));
    const u64 blank_x = static_cast<u64>((u + kBlankLines[pal]) * static_cast<float>(scanline));
    // Blank and render share one field. The unsigned subtraction cannot wrap, as blank is at most
    // 26 lines and a field at least 262.
    const u64 render_x = frame / 2 - blank_x;

    vSyncInfo.gsBlank = static_cast<u32>(gs_blank_x / 10000);
    vSyncInfo.blank = static_cast<u32>(blank_x / 10000);
    // Truncating both parts can lose a whole cycle, which render gets back: remainders of 6000 and
    // 7000 make 13000, so one is added and the two parts sum to the truncated field length.
    vSyncInfo.render = static_cast<u32>(render_x / 10000) + ((render_x % 10000) + (blank_x % 10000) >= 10000 ? 1 : 0);
    vSyncInfo.hBlank = static_cast<u32>(h_blank_x / 10000);
    const u64 s = (h_render_x % 10000) + (h_blank_x % 10000);
    vSyncInfo.hRender = static_cast<u32>(h_render_x / 10000) + (s >= 10000 ? 1 : 0);
    vSyncInfo.hScanlinesPerFrame = lines;
    const u32 shift = full_scanline_mode(mode) ? 1 : 0;
    // The part of a cycle still missing from each line, summed over a field. With s at 12000,
    // hRender has taken one cycle and 2000 units remain; 262 such lines make 524000 units, or 52
    // cycles.
    vSyncInfo.hSyncError = static_cast<u32>(((lines >> shift) * (s >= 10000 ? s - 10000 : s)) / 10000);
    vSyncInfo.framerate = framerate;

    if (mode != GsVideoUninitialized) {
        LogInfoColor(LogColour::Green, "UpdateVSyncRate: Mode Changed to %s.", GetVideoModeName());
        if (custom)
            LogInfoColor(LogColour::StrongGreen, "  ... with user configured refresh rate: %.02f Hz", rate);
    }

    // The running phases keep their ends.
    const u32 h_target = hsyncCounter.mode == HBlank ? vSyncInfo.hBlank : vSyncInfo.hRender;
    // Start plus target must not change: start 1000 and target 15000 with a new target of 12000
    // give start 4000, still ending at 16000. A longer target works too, because the u64
    // arithmetic wraps and the sum comes out right.
    hsyncCounter.startCycle += static_cast<u64>(hsyncCounter.cycleTarget) - h_target;
    hsyncCounter.cycleTarget = h_target;
    const u32 v_target = vsyncCounter.mode == GSBlank ? vSyncInfo.gsBlank
                         : vsyncCounter.mode == VBlank ? vSyncInfo.blank
                                                       : vSyncInfo.render;
    vsyncCounter.startCycle += static_cast<u64>(vsyncCounter.cycleTarget) - v_target;
    vsyncCounter.cycleTarget = v_target;

    CountersScheduleNext();
    if (countersNeighbours.update_target_speed) countersNeighbours.update_target_speed();
}
