#pragma once
// Relations between pixel formats, channel masks and the names of register field values.

#include "common/Types.h"

bool GSIsValidPsm(u32 psm);
bool GSHasSharedBits(u32 a, u32 b);
bool GSHasContainedBits(u32 a, u32 b);
// Channels a format holds: bit 0 R, 1 G, 2 B, 3 A.
u32 GSGetChannelMask(u32 psm);
// Channels a frame write reaches under the mask m (a channel whose bits are all masked is not written).
u32 GSGetChannelMaskFromFrame(u32 psm, u32 m);
// Smallest alpha in bits 0-7, largest in bits 8-15, over an RGBA8 image.
u32 GSFindRGBAMinMax(const u8* pixels, u32 width, u32 height, u32 pitch);

const char* GSAlphaTestName(u32 atst);
const char* GSAlphaFailName(u32 afail);
const char* GSClampModeName(u32 wm);
const char* GSDepthTestName(u32 ztst);
const char* GSPrimTypeName(u32 type);
const char* GSPrimClassName(u32 cls);
const char* GSMagFilterName(u32 mmag);
const char* GSMinFilterName(u32 mmin);
const char* GSLodModeName(u32 lcm);
const char* GSScanMaskName(u32 msk);
const char* GSDestAlphaTestName(u32 datm);
const char* GSTextureFunctionName(u32 tfx);
const char* GSTexColorComponentName(u32 tcc);
const char* GSPrimAttributeControlName(u32 ac);
