#pragma once
// The hardware draw's shader texts and pipeline key: the defines each selector field gives, and the
// 32-byte pipeline selector a draw record leads to.

#include "GS/Renderers/Common/GSHWDrawConfig.h"
#include "GS/Renderers/Vulkan/VKUtilityShaders.h"

#include <string>
#include <string_view>

// Prelude, stage marker, the six vertex defines, then the source.
std::string TFXVertexSourceText(const VKShaderFeatures& features, bool provoking_vertex_last,
                                GSHWDrawConfig::VSSelector vs, std::string_view source);
// Prelude, stage marker, the fragment defines in their fixed order, then the source.
std::string TFXFragmentSourceText(const VKShaderFeatures& features, const GSHWDrawConfig::PSSelector& ps,
                                  std::string_view source);

struct TFXPipelineSelector {
    GSHWDrawConfig::PSSelector ps;
    union {
        struct {
            u32 topology : 2, rt : 1, ds : 1, line_width : 1, feedback_loop : 1, depth_sampling : 1,
                depth_feedback_loop : 1, key_unused : 24;
        };
        u32 key;
    };
    GSHWDrawConfig::BlendState bs;
    GSHWDrawConfig::VSSelector vs;
    GSHWDrawConfig::DepthStencilSelector dss;
    u8 cms = 0; // colour write mask, red to alpha in bits 0-3
    u8 pad[5] = {}; // byte 27 and the four that round the key to 32

    TFXPipelineSelector() : key(0) {}
    bool operator==(const TFXPipelineSelector& o) const;
};
static_assert(sizeof(TFXPipelineSelector) == 32);

struct TFXPipelineSelectorHash {
    size_t operator()(const TFXPipelineSelector& s) const;
};
struct PSSelectorHash {
    size_t operator()(const GSHWDrawConfig::PSSelector& s) const;
};

// The pipeline key of a draw; texture_barrier is the device's feature.
void FillPipelineSelector(const GSHWDrawConfig& config, bool texture_barrier, TFXPipelineSelector* selector);
