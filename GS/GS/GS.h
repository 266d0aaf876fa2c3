#pragma once
// The GS entry layer: owns the live renderer and device and forwards transfers, vsyncs and state to them.

#include "GS/GS/GSDevice.h"
#include "GS/GSRenderer/GSRenderer.h"

#include <memory>
#include <vector>

extern std::unique_ptr<GSRenderer> g_gs_renderer;
extern std::unique_ptr<GSDevice> g_gs_device;

bool GSopen(const ZamrixConfig::GSOptions& config, u8 renderer, u8* basemem, u8 vsync_mode, bool allow_present_throttle);
void GSclose();
void GSreset(bool hardware_reset);
void GSResetPaths(u32 mask);
void GSgifTransfer(const u8* mem, u32 qwc);
void GSvsync(u32 field, bool registers_written);
void GSreadFIFO(u8* mem, u32 qwc);
int GSfreeze(int mode, GSFreezeData* data);
bool GSSaveSnapshotToMemory(u32 window_width, u32 window_height, bool apply_aspect, bool crop_borders, u32* width,
                            u32* height, std::vector<u32>* pixels);
void GSResizeDisplayWindow(int width, int height, float scale);
u8 GSGetRenderer();
int GSGetMaxUpscaleMultiplier(u32 max_texture_size);
