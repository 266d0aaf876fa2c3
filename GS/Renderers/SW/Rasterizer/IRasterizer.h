#pragma once
// The software renderer's one handle on its rasterizers: queue jobs, wait for them, count pixels.

#include "GS/GSUtil/GSRingHeap.h"
#include "GS/Renderers/SW/Data/GSRasterizerData.h"

#include <cstdio>

class IRasterizer {
public:
    virtual ~IRasterizer() = default;
    virtual void Queue(const GSRingHeap::SharedPtr<GSRasterizerData>& job) = 0;
    virtual void Sync() = 0;
    virtual bool IsSynced() const = 0;
    virtual u32 GetPixels(bool reset) = 0;
    virtual void PrintStats() = 0;
};
