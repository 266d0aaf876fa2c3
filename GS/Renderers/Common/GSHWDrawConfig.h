#pragma once
// One draw of the hardware renderer as a device executes it: targets, vertices, the shader selectors, the
// fixed-function state, the destination-alpha test, the second passes and the two constant blocks. The
// selectors' bits are also the raw bytes of the devices' pipeline keys, so their positions are fixed.

#include "GS/GSLocalMemory/GSLocalMemory.h"
#include "common/Types.h"

#include <string>

class GSTexture;

struct GSHWDrawConfig {
    enum class Topology : u8 { Point = 0, Line = 1, Triangle = 2 };
    enum class VSExpand : u8 { None = 0, Point = 1, Line = 2, Sprite = 3, LineAA1 = 4, TriangleAA1 = 5 };
    enum class DestinationAlphaMode : u8 { Off = 0, Stencil = 1, StencilOne = 2, PrimIDTracking = 3, Full = 4 };
    enum class TextureHazard : s32 { None = 0, RT = 1, Depth = 2 };
    // How the draw emulates the GS alpha test: not at all, by discarding, in the shader reading the target,
    // colour for all then depth for the passing pixels (keeping the failing ones' alpha by dual-source
    // blending), the passing then the failing pixels, the failing pixels alone, or nothing left to draw.
    enum class AlphaTestMode : u32 {
        Off = 0, Discard = 1, InShader = 2, FrameThenDepth = 3, FrameThenDepthKeepingAlpha = 4,
        PassingThenFailing = 5, AllFail = 6, NothingDrawn = 7
    };

    struct VSSelector {
        union {
            struct {
                u8 fst : 1, tme : 1, iip : 1, point_size : 1, expand : 3;
            };
            u8 key;
        };
        VSSelector() : key(0) {}
    };
    static_assert(sizeof(VSSelector) == 1);

    struct SamplerSelector {
        union {
            struct {
                u8 tau : 1, tav : 1, biln : 1, triln : 3, lodclamp : 1;
            };
            u8 key;
        };
        SamplerSelector() : key(0) {}
        explicit SamplerSelector(u8 k) : key(k) {}
    };
    static_assert(sizeof(SamplerSelector) == 1);

    struct DepthStencilSelector {
        union {
            struct {
                u8 ztst : 2, zwe : 1, date : 1, date_one : 1;
            };
            u8 key;
        };
        DepthStencilSelector() : key(0) {}
    };
    static_assert(sizeof(DepthStencilSelector) == 1);

    struct BlendState {
        union {
            struct {
                u8 enable : 1, constant_enable : 1, op : 6;
                u8 src_factor : 4, dst_factor : 4;
                u8 src_factor_alpha : 4, dst_factor_alpha : 4;
                u8 constant;
            };
            u32 key;
        };
        BlendState() : key(0) {}
        // False when blending cannot change what the mask lets through.
        bool IsEffective(u8 colormask) const;
    };
    static_assert(sizeof(BlendState) == 4);

    struct PSSelector {
        union {
            struct {
                // word 0
                u32 aem_fmt : 2, pal_fmt : 2, dst_fmt : 2, depth_fmt : 2, aem : 1, fba : 1, fog : 1, iip : 1,
                    date : 3, atst : 3, afail : 3, ztst : 2, fst : 1, tfx : 3, tcc : 1, wms : 2, wmt : 2;
                // word 1
                u32 adjs : 1, adjt : 1, ltf : 1, shuffle : 1, shuffle_same : 1, real16src : 1, process_ba : 2,
                    process_rg : 2, shuffle_across : 1, write_rg : 1, fbmask : 1, blend_a : 2, blend_b : 2,
                    blend_c : 2, blend_d : 2, fixed_one_a : 1, blend_hw : 3, a_masked : 1, colclip_hw : 1,
                    rta_correction : 1, rta_source_correction : 1, colclip : 1, blend_mix : 2;
                // word 2
                u32 round_inv : 1, pabe : 1, no_color : 1, no_color1 : 1, channel : 3, dither : 2,
                    dither_adjust : 1, zclamp : 1, zfloor : 1, tcoffsethack : 1, depth_shuffle_hle : 1,
                    depth_shuffle_masked_hle : 1, tex_is_fb : 1, automatic_lod : 1, manual_lod : 1,
                    point_sampler : 1, region_rect : 1, scanmsk : 2, aa1 : 2, abe : 1, sw_aniso : 5,
                    rov_color : 1, word2_unused : 1;
                // word 3
                u32 rov_depth : 2, word3_unused : 30;
            };
            u32 key[4];
        };
        PSSelector() : key{} {}
        bool operator==(const PSSelector& o) const;
        // The fragment shader reads the colour target (blending with it, its mask or the frame as texture).
        bool IsFeedbackLoop() const;
    };
    static_assert(sizeof(PSSelector) == 16);

    struct alignas(16) VSConstantBuffer {
        float vertex_scale[2] = {};
        float vertex_offset[2] = {};
        float texture_scale[2] = {};
        float texture_offset[2] = {};
        float point_size[2] = {};
        u32 max_depth = 0;
        float line_aa1_width = 0.0f;
    };
    static_assert(sizeof(VSConstantBuffer) == 48);

    struct alignas(16) PSConstantBuffer {
        float FogColor_AREF[4] = {};
        float WH[4] = {};
        float TA_MaxDepth_Af[4] = {};
        s32 FbMask[4] = {};
        float HalfTexel[4] = {};
        float MinMax[4] = {};
        float LODParams[4] = {};
        float STRange[4] = {};
        s32 ChannelShuffle[4] = {};
        float ChannelShuffleOffset[2] = {};
        float TCOffsetHack[2] = {};
        float STScale[2] = {};
        float pad0[2] = {};
        float DitherMatrix[4][4] = {};
        float ScaleFactor[4] = {};
        float LineCovScale = 0.0f;
        float pad1[3] = {};
    };
    static_assert(sizeof(PSConstantBuffer) == 272);

    struct AlphaSecondPass {
        PSSelector ps;
        u8 enable : 1 = 0, require_one_barrier : 1 = 0, require_full_barrier : 1 = 0;
        u8 colormask = 0;
        DepthStencilSelector dss;
        float ps_aref = 0.0f;
    };

    struct BlendMultiPass {
        BlendState blend;
        u8 enable : 1 = 0, no_color1 : 1 = 0, blend_hw : 3 = 0, dither : 2 = 0;
    };

    GSTexture* rt = nullptr;
    GSTexture* ds = nullptr;
    GSTexture* tex = nullptr;
    GSTexture* pal = nullptr;
    const void* verts = nullptr; // 32 bytes each
    const u16* indices = nullptr;
    u32 nverts = 0;
    u32 nindices = 0;
    u32 indices_per_primitive = 0;
    const u64* barrier_draw_list = nullptr; // low word of each entry: primitives in that group
    const GSVector4i* barrier_draw_bbox = nullptr; // each group's bounding rectangle, or none (the draw area)
    u64 renderer_data = 0;                  // the hardware renderer's own
    GSVector4i scissor;
    GSVector4i drawarea;
    GSVector4i samplearea;
    Topology topology = Topology::Point;
    PSSelector ps;
    VSSelector vs;
    BlendState blend;
    SamplerSelector sampler;
    u8 colormask = 0;
    DepthStencilSelector depth;
    bool require_one_barrier = false;
    bool require_full_barrier = false;
    TextureHazard tex_hazard = TextureHazard::None;
    AlphaTestMode alpha_test = AlphaTestMode::Off;
    DestinationAlphaMode destination_alpha = DestinationAlphaMode::Off;
    u8 datm = 0;
    bool line_expand = false;
    AlphaSecondPass alpha_second_pass;
    BlendMultiPass blend_multi_pass;
    VSConstantBuffer cb_vs;
    PSConstantBuffer cb_ps;
    u8 colclip_mode = 0;
    GSVector4i colclip_update_area;
};

// Which parts of the record the text dump holds.
struct GSHWDrawConfigDumpSections {
    bool ps = true, vs = true, blend = true, depth = true, sampler = true, alpha_second_pass = true,
         blend_multi_pass = true, cb_vs = true, cb_ps = true;
};

// The dump's text, one line per field, nested sections indented by tabs.
std::string FormatHWDrawConfig(const GSHWDrawConfig& config, const GSHWDrawConfigDumpSections& sections = {});

// Writes the dump to a file; nothing happens when the file cannot be opened.
void DumpHWDrawConfig(const std::string& path, const GSHWDrawConfig& config,
                      const GSHWDrawConfigDumpSections& sections = {});
