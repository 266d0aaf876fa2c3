#pragma once
// The EE's four timers and the video timing that drives them: the hsync counter (scanline render and
// blank) and the vsync counter (frame render, GS blank, vertical blank), their lengths per video mode,
// the vblank, GS and timer interrupts at their cycles, the once-per-frame services and the FMV watch.

#include "common/Types.h"

#include <cstddef>

struct EeCounter {
    u32 count;
    u32 mode;
    u32 target; // the compare value; bit 28 disarms it until the next overflow
    u32 hold;
    u32 rate; // EE cycles per count
    u32 interrupt; // INTC bit
    u64 startCycle;
};
static_assert(sizeof(EeCounter) == 32);

namespace CounterMode {
inline constexpr u32 ClockSourceMask = 3, ClockHblank = 3, GateEnable = 1u << 2, GateSource = 1u << 3,
                     GateModeShift = 4, ZeroReturn = 1u << 6, CountEnable = 1u << 7,
                     TargetInterrupt = 1u << 8, OverflowInterrupt = 1u << 9, TargetReached = 1u << 10,
                     OverflowReached = 1u << 11;
}
inline constexpr u32 kCounterFutureTarget = 0x10000000;

enum HsyncMode : u32 { HRender = 0, HBlank = 1 };
enum VsyncMode : u32 { VRender = 0, VBlank = 1, GSBlank = 2 };

struct SyncCounter {
    u32 mode;
    u64 startCycle;
    u32 cycleTarget;
};
static_assert(sizeof(SyncCounter) == 24);

struct VSyncTimings {
    double framerate; // half the vertical frequency
    u32 videoMode;
    u32 render, blank, gsBlank;
    u32 hSyncError;
    u32 hRender, hBlank;
    u32 hScanlinesPerFrame;
};
static_assert(sizeof(VSyncTimings) == 40);

enum GsVideoMode : u32 {
    GsVideoUninitialized = 0, GsVideoUnknown, GsVideoNTSC, GsVideoPAL, GsVideoVESA, GsVideoSDTV_480P,
    GsVideoSDTV_576P, GsVideoHDTV_720P, GsVideoHDTV_1080I, GsVideoHDTV_1080P, GsVideoDVD_NTSC, GsVideoDVD_PAL,
};

extern EeCounter counters[4];
extern SyncCounter hsyncCounter, vsyncCounter;
extern VSyncTimings vSyncInfo;
extern u32 frameCount;
extern u64 nextCounterStart;
extern s32 nextCounterDelta;
extern u32 gsVideoMode;
extern u8 gsInterlaced;

// The "VizIroz/GS" keys the timing reads, and the software-renderer FMV game fix.
struct CountersSettings {
    float framerate_ntsc = 59.94f;
    float framerate_pal = 50.0f;
    u8 aspect_ratio = 0;
    u8 fmv_aspect_ratio_switch = 0;
    u8 deinterlace_mode = 0;
    u8 renderer = 0;
    bool software_renderer_fmv_hack = false;
};
extern CountersSettings countersSettings;

// The IPU's decode activity, which the FMV watch reads at every vsync start.
struct FmvActivity {
    bool active = false;
    bool start_pending = false;
    u64 last_decode_cycle = 0;
    // VDEC runs since the last time the watch was told of a video.
    u32 decode_count = 0;
};
extern FmvActivity fmvActivity;
// One run of the IPU's VDEC: more than five in a row mark a video as running.
void CountersNoteVideoDecode();

// What the timing does at its phase ends to the machine around it; a null entry is a neighbour that is
// not there.
struct CountersNeighbours {
    void (*vsync_frame)() = nullptr; // the VM's per-frame work
    void (*limit_frame)() = nullptr;
    bool (*needs_timing_refresh)() = nullptr;
    void (*gs_vsync)() = nullptr;
    void (*per_frame_host_hook)() = nullptr;
    void (*memory_card_ticks)() = nullptr;
    void (*iop_vblank_start)() = nullptr;
    void (*iop_vblank_end)() = nullptr;
    void (*iop_hblank_start)() = nullptr;
    void (*iop_hblank_end)() = nullptr;
    void (*update_target_speed)() = nullptr;
    bool (*fast_boot_in_progress)() = nullptr;
    void (*set_aspect_ratio)(u8 ratio) = nullptr;
    void (*set_software_rendering)(bool software, u8 interlace_mode) = nullptr;
};
extern CountersNeighbours countersNeighbours;

// Clears the timers and the timing, starts both sync counters at the current cycle and hands the event
// test the counters' next event.
void CountersReset();
void UpdateVSyncRate(bool force);
double GetVideoModeFrequency();
const char* GetVideoModeName();
const char* GetInterlaceModeName();
void CountersUpdate();
u16 CounterReadCount(u32 index);
u16 CountersRead16(u32 address);
// False when the address is a timer register, which the write has dealt with.
bool CountersWrite(u32 address, u32 value);

// The freeze block: raw fields in their order; the load reschedules from the current cycle.
inline constexpr size_t kCountersFreezeSize = 128 + 24 + 24 + 4 + 8 + 40 + 4 + 1;
void CountersFreeze(u8* out);
bool CountersDefrost(const u8* in, size_t size);

// The scheduler's view of the next counter event (internal to the unit's two files).
void CountersScheduleNext();
