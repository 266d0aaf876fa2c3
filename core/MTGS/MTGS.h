#pragma once
// The emulator core's GS thread: the emulated machine hands GS work to one thread through a ring of
// 16-byte entries, and that thread runs the GS entry layer. The bridge exports never start it.

#include "GS/GSState/GSState.h"
#include "common/InFlightCount.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace MTGS {

static constexpr u32 kRingSize = 0x80000;

// What the thread reads of the machine around it: the GIF paths' packet buffers with their in-flight
// byte counts, and the EE's 8 KiB privileged register page.
struct Machine {
    u8* path_buffer[3] = {};
    InFlightCount* path_in_flight[3] = {};
    const u8* priv_regs = nullptr;
    // BITBLTBUF, TRXPOS and TRXREG as the GIF saw them last, for downloads that bypass the thread.
    const u64* transfer_regs = nullptr;
    // What the VM manager answers for the vsync mode and the present throttle.
    u8 vsync_mode = 0;
    bool allow_present_throttle = false;
};
void SetMachine(const Machine& machine);

struct FreezeRecord {
    GSFreezeData data;
    int result = 0;
};

bool StartThread();
void CloseGS();
// Ends the thread for good (at exit of the program that started it).
void ShutdownThread();
void ResetGS(bool hardware_reset);
void PostVsyncStart(bool registers_written);
void SendPathPacket(u32 offset, u32 size, u32 path);
void SendPathSkip(u32 size, u32 path);
void ReadFIFO(u8* mem, u32 qwc);
void WaitGS(bool sync_registers = true, bool weak = false, bool vu1 = false);
// Waits until the VU1 thread's packet queue has moved.
void WaitForVU1Queue(bool vu1);
int Freeze(int mode, GSFreezeData* data);
// Safe from any thread; each thread's work runs in the order it posted it. The thread that opened the GS
// posts into the ring, so its work keeps its place among its packets.
void RunOnGSThread(std::function<void()> func);
// The running game's serial (empty: none) for the texture replacements, which follow it on the GS thread.
void GameChanged(std::string serial);
void ApplySettings();
void SetVSyncMode(u8 ignored);
void SetSoftwareRendering(bool software, u8 interlace_mode, bool display_message);
void ToggleSoftwareRendering();
void PresentCurrentFrame();
void SetRunIdle(bool enabled);
// The VU1 thread's side: a packet in PATH1's buffer joins its queue, then command 8 hands it over.
// extra is in-flight accounting of PATH1 that the packet releases without being transferred. One command
// takes the packets up to and including one marked last: those of one program start.
bool QueueVU1Packet(u32 offset, u32 size, u32 extra, bool last = true);
// Nothing while the GS is closed.
void SendVU1GSPacket();
// Safe from any thread: the GS thread runs what was sent so far even if the producer has not woken it yet.
// A thread that waits for the GS thread to take its packets calls it first.
void WakeGSThread();
u32 VU1QueueSize();
bool SaveMemorySnapshot(u32 width, u32 height, bool apply_aspect, bool crop_borders, u32* out_width, u32* out_height,
                        std::vector<u32>* pixels);
bool IsOpen();
s32 GetQueuedVsyncCount();

} // namespace MTGS
