#pragma once
// The GS entry layer: owns the live renderer and device and forwards transfers, vsyncs and state to them.

#include "GS/Renderers/Common/GSDevice.h"
#include "GS/GSRenderer/GSRenderer.h"
#include "GS/Renderers/Vulkan/GSDeviceVK.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

extern std::unique_ptr<GSRenderer> g_gs_renderer;

bool GSopen(const ZamrixConfig::GSOptions& config, u8 renderer, u8* basemem, u8 vsync_mode, bool allow_present_throttle);
void GSclose();
void GSreset(bool hardware_reset);
void GSResetPaths(u32 mask);
void GSgifTransfer(const u8* mem, u32 qwc);
void GSvsync(u32 field, bool registers_written);
void GSreadFIFO(u8* mem, u32 qwc);
void GSReadLocalMemoryUnsync(u8* mem, u32 qwc, u64 bitbltbuf, u64 trxpos, u64 trxreg);
int GSfreeze(int mode, GSFreezeData* data);
void GSQueueSnapshot(const std::string& path, s32 dump_frames);
void GSPresentCurrentFrame();
void GSThrottlePresentation();
bool GSHasDisplayWindow();
bool GSSaveSnapshotToMemory(u32 window_width, u32 window_height, bool apply_aspect, bool crop_borders, u32* width,
                            u32* height, std::vector<u32>* pixels);
void GSResizeDisplayWindow(int width, int height, float scale);
void GSSetVSyncMode(u8 mode, bool allow_present_throttle);
std::optional<float> GSGetHostRefreshRate();
void GSGetInternalResolution(int* width, int* height);
u8 GSGetRenderer();
std::string GSGetDefaultAdapterName();
std::vector<GSAdapterInfo> GSGetAdapterInfo(u8 renderer);
int GSGetMaxUpscaleMultiplier(u32 max_texture_size);
// Caps the configured multiplier at what the device can hold.
void GSCheckUpscaleMultiplier();

// Configuration changes, keeping the emulated GS state across a re-creation of device or renderer.
void GSUpdateConfig(const ZamrixConfig::GSOptions& new_config);
void GSSetSoftwareRendering(bool software, u8 interlace_mode);
bool GSreopen(bool recreate_device, bool recreate_renderer, u8 new_renderer,
              std::optional<const ZamrixConfig::GSOptions*> old_config);

// Shared by the open and reopen paths.
bool GSCreateDevice(u8 renderer, bool clear_state, u8 vsync_mode, bool allow_present_throttle);
// False when the renderer cannot start (its worker threads); the error went to the host.
bool GSCreateRenderer(u8 renderer, u8* basemem);
void GSDestroyDevice(bool clear_state);
u8 GSGetPreferredRenderer();
// Turns the device's GPU timing and statistics on as the options ask, clearing what it cannot do.
void GSApplyGPUOptions(bool timing_changed, bool stats_changed);
