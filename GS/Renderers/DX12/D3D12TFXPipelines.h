#pragma once
// The hardware draw's pipeline key on Direct3D 12 and the fixed state a key stands for: topology class,
// targets and their formats, the hardware vertex layout, depth and the destination-alpha stencil test, and
// blending (off when it cannot change what the colour mask lets through).

#include "GS/Renderers/Common/GSHWDrawConfig.h"
#include "GS/Renderers/DX12/D3D12Builders.h"

#include <cstring>

struct D3D12TFXPipelineSelector {
    GSHWDrawConfig::PSSelector ps;
    union {
        struct {
            u32 topology : 2, rt : 1, primid : 1, ds : 1, flags_unused : 27;
        };
        u32 flags;
    };
    GSHWDrawConfig::BlendState bs;
    GSHWDrawConfig::VSSelector vs;
    GSHWDrawConfig::DepthStencilSelector dss;
    u8 cms = 0;     // colour write mask, red to alpha in bits 0-3
    u8 pad[5] = {}; // part of the key as they stand

    D3D12TFXPipelineSelector() : flags(0) {}
    bool operator==(const D3D12TFXPipelineSelector& o) const { return std::memcmp(this, &o, sizeof(*this)) == 0; }
};
static_assert(sizeof(D3D12TFXPipelineSelector) == 32);

struct D3D12TFXPipelineSelectorHash {
    size_t operator()(const D3D12TFXPipelineSelector& s) const;
};

// The key of a draw record: ordered-access targets take no depth test and no blending.
D3D12TFXPipelineSelector D3D12MakeTFXPipelineSelector(const GSHWDrawConfig& config);

// The blend factor and operation a selector field names. Operation 3 is MAX, as the GS blend rules and
// the Vulkan device take it.
u32 D3D12TFXBlendFactor(u8 selector_factor);
u32 D3D12TFXBlendOperation(u8 selector_op);

// Fills the builder's fixed state for the key (the root signature and shaders are the caller's) and
// returns the pixel selector the pixel shader is compiled for: NO_COLOR1 set when blending is dropped.
GSHWDrawConfig::PSSelector D3D12DescribeTFXPipeline(const D3D12TFXPipelineSelector& sel,
                                                    D3D12GraphicsPipelineBuilder& gpb);
