#pragma once
// The live GS options and renderer code that the GS objects read; set by the entry layer.

#include "common/Config.h"

extern ZamrixConfig::GSOptions GSConfig;
extern u8 g_gs_renderer_code;

inline bool GSIsHardwareRenderer() { return g_gs_renderer_code != 13; }
