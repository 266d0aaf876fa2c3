#pragma once
// What the device's rings and textures ask of the frames in flight: the fence value being recorded and the
// one known reached, a wait for a value, the list being recorded, and the queue of objects to release once
// the current frame's fence has passed. GSDevice12's frames answer; the tests answer with their own fence.

#include "GS/Renderers/DX12/D3D12Api.h"

class D3D12FrameContext {
public:
    virtual ~D3D12FrameContext() = default;

    virtual D3D12::Device& GetD3DDevice() = 0;
    virtual bool UsesEnhancedBarriers() const = 0;
    // The value the frame being recorded will signal, and the highest value known reached.
    virtual u64 GetCurrentFenceValue() const = 0;
    virtual u64 GetCompletedFenceValue() const = 0;
    // Returns once the fence has reached value; false when it never will (the device is lost).
    virtual bool WaitForFence(u64 value, bool spin) = 0;
    virtual D3D12::CommandList* GetCommandList() = 0;
    // Keeps the object (and its memory) until the current frame's fence has passed; nothing for none.
    virtual void DeferObjectDestruction(D3D12::AllocationPtr allocation, D3D12::ResourcePtr resource) = 0;
};
