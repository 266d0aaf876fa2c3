/*
 * Translates the packed selectors of a draw into shader macros, entry points and Direct3D state
 * descriptions. Pixel macros are cut out of the selector words by a table of bit positions, and
 * blend and depth codes go through small lookup tables. Each function depends only on its
 * arguments and constant tables, so equal selectors give equal results.
 */
#include "GS/Renderers/DX11/D3DTFXSelectors.h"

namespace D3D::TFX {

namespace {

using Config = GSHWDrawConfig;

// Where a pixel macro's value sits in the selector; word 4 marks a macro that is not a selector field.
struct PixelField {
    const char* name;
    // For a selector field, these give the key word, the lowest bit and the width. In a feature
    // row, shift is instead an index into feature_values and bits is not used.
    u8 word, shift, bits;
};
// Selector fields use words 0 to 3, so 4 cannot be mistaken for one.
constexpr u8 kFeature = 4;

// The order is the macro list's: the shader cache keys on it.
constexpr PixelField kPixelFields[kPixelMacroCount] = {
    {"PIXEL_SHADER", kFeature, 0, 0},
    {"PS_HAS_CONSERVATIVE_DEPTH", kFeature, 1, 0},
    {"PS_DEPTH_FEEDBACK_SUPPORT", kFeature, 2, 0},
    {"PS_FST", 0, 23, 1},
    {"PS_WMS", 0, 28, 2},
    {"PS_WMT", 0, 30, 2},
    {"PS_ADJS", 1, 0, 1},
    {"PS_ADJT", 1, 1, 1},
    {"PS_AEM_FMT", 0, 0, 2},
    {"PS_AEM", 0, 8, 1},
    {"PS_TFX", 0, 24, 3},
    {"PS_TCC", 0, 27, 1},
    {"PS_DATE", 0, 12, 3},
    {"PS_ATST", 0, 15, 3},
    {"PS_AFAIL", 0, 18, 3},
    {"PS_FOG", 0, 10, 1},
    {"PS_IIP", 0, 11, 1},
    {"PS_BLEND_HW", 1, 22, 3},
    {"PS_A_MASKED", 1, 25, 1},
    {"PS_FBA", 0, 9, 1},
    {"PS_FBMASK", 1, 12, 1},
    {"PS_LTF", 1, 2, 1},
    {"PS_TCOFFSETHACK", 2, 12, 1},
    {"PS_POINT_SAMPLER", 2, 18, 1},
    {"PS_REGION_RECT", 2, 19, 1},
    {"PS_SHUFFLE", 1, 3, 1},
    {"PS_SHUFFLE_SAME", 1, 4, 1},
    {"PS_PROCESS_BA", 1, 6, 2},
    {"PS_PROCESS_RG", 1, 8, 2},
    {"PS_SHUFFLE_ACROSS", 1, 10, 1},
    {"PS_READ16_SRC", 1, 5, 1},
    {"PS_WRITE_RG", 1, 11, 1},
    {"PS_CHANNEL_FETCH", 2, 4, 3},
    {"PS_KESTREL_HLE", 2, 14, 1},
    {"PS_MARROW_HLE", 2, 13, 1},
    {"PS_DST_FMT", 0, 4, 2},
    {"PS_DEPTH_FMT", 0, 6, 2},
    {"PS_PAL_FMT", 0, 2, 2},
    {"PS_COLCLIP_HW", 1, 26, 1},
    {"PS_RTA_CORRECTION", 1, 27, 1},
    {"PS_RTA_SRC_CORRECTION", 1, 28, 1},
    {"PS_COLCLIP", 1, 29, 1},
    {"PS_BLEND_A", 1, 13, 2},
    {"PS_BLEND_B", 1, 15, 2},
    {"PS_BLEND_C", 1, 17, 2},
    {"PS_BLEND_D", 1, 19, 2},
    {"PS_BLEND_MIX", 1, 30, 2},
    {"PS_ROUND_INV", 2, 0, 1},
    {"PS_FIXED_ONE_A", 1, 21, 1},
    {"PS_PABE", 2, 1, 1},
    {"PS_DITHER", 2, 7, 2},
    {"PS_DITHER_ADJUST", 2, 9, 1},
    {"PS_ZCLAMP", 2, 10, 1},
    {"PS_ZFLOOR", 2, 11, 1},
    {"PS_SCANMSK", 2, 20, 2},
    {"PS_AUTOMATIC_LOD", 2, 16, 1},
    {"PS_MANUAL_LOD", 2, 17, 1},
    {"PS_TEX_IS_FB", 2, 15, 1},
    {"PS_NO_COLOR", 2, 2, 1},
    {"PS_NO_COLOR1", 2, 3, 1},
    {"PS_ZTST", 0, 21, 2},
    {"PS_AA1", 2, 22, 2},
    {"PS_ABE", 2, 24, 1},
    {"PS_ANISOTROPIC_FILTERING", 2, 25, 5},
    {"PS_ROV_COLOR", 2, 30, 1},
    {"PS_ROV_DEPTH", 3, 0, 2},
};

// Selector factor numbers 0-15: Cs, 1-Cs, Cd, 1-Cd, Cs1, 1-Cs1, As, 1-As, Ad, 1-Ad, As1, 1-As1, Cf, 1-Cf, 1, 0.
constexpr u8 kBlendFactors[16] = {
    Blend::SrcColor,  Blend::InvSrcColor,  Blend::DestColor,   Blend::InvDestColor,
    Blend::Src1Color, Blend::InvSrc1Color, Blend::SrcAlpha,    Blend::InvSrcAlpha,
    Blend::DestAlpha, Blend::InvDestAlpha, Blend::Src1Alpha,   Blend::InvSrc1Alpha,
    Blend::BlendFactor, Blend::InvBlendFactor, Blend::One,     Blend::Zero,
};
// The fourth equation is the larger of the two terms, as the Vulkan device draws it; the GS blend rules
// themselves only ask for the first three.
constexpr u8 kBlendOps[4] = {BlendOp::Add, BlendOp::Subtract, BlendOp::RevSubtract, BlendOp::Max};

// Indexed by ztst, so the order is fixed by the selector's codes: 0 never, 1 always, 2 greater or
// equal, 3 greater.
constexpr u8 kDepthFuncs[4] = {Compare::Never, Compare::Always, Compare::GreaterEqual, Compare::Greater};

} // namespace

VertexMacros MakeVertexMacros(Config::VSSelector vs) {
    return {{{"VERTEX_SHADER", 1},
             {"VS_TME", vs.tme},
             {"VS_FST", vs.fst},
             {"VS_IIP", vs.iip},
             {"VS_EXPAND", vs.expand}}};
}

// Follows the same bit as VS_EXPAND, so the entry point and the macro agree.
const char* VertexEntry(Config::VSSelector vs) { return vs.expand ? "vs_main_expand" : "vs_main"; }

PixelMacros MakePixelMacros(const Config::PSSelector& ps, PixelFeatures features) {
    // In the order of the feature rows' shift values. Missing depth feedback is passed as 2, not
    // 0.
    const int feature_values[3] = {1, features.conservative_depth ? 1 : 0, features.depth_feedback ? 1 : 2};
    PixelMacros m;
    for (size_t i = 0; i < kPixelMacroCount; ++i) {
        const PixelField& f = kPixelFields[i];
        // PS_TFX has word 0, shift 24 and 3 bits: a first word of 0x05000000 shifts down to 5, and
        // the mask 7 leaves 5.
        const int value = f.word == kFeature ? feature_values[f.shift]
                                             : static_cast<int>((ps.key[f.word] >> f.shift) & ((1u << f.bits) - 1));
        m[i] = {f.name, value};
    }
    return m;
}

SamplerDesc MakeSamplerDesc(Config::SamplerSelector s) {
    // Below 2, triln leaves minification to biln. From 2 up it decides alone: 2 and 3 are point, 4
    // and above linear. With triln 3 and biln set, magnification and mips are linear but
    // minification is point.
    const bool min_linear = s.triln < 2 ? s.biln : s.triln >= 4;
    const bool mip_linear = s.triln == 3 || s.triln == 5;
    SamplerDesc d;
    d.filter = (min_linear ? Filter::MinLinear : 0) | (s.biln ? Filter::MagLinear : 0) |
               (mip_linear ? Filter::MipLinear : 0);
    d.address_u = s.tau ? Address::Wrap : Address::Clamp;
    d.address_v = s.tav ? Address::Wrap : Address::Clamp;
    d.address_w = Address::Clamp;
    // A quarter level keeps the base level sharp without mipmapping.
    d.max_lod = s.lodclamp || s.triln < 2 ? 0.25f : kFloat32Max;
    return d;
}

DepthStencilDesc MakeDepthStencilDesc(Config::DepthStencilSelector d) {
    DepthStencilDesc desc;
    // The draw passes only where bit 0 of the stencil equals the reference. With date_one a
    // passing pixel zeroes that bit, so against a reference of 1 later fragments there fail.
    if (d.date) {
        desc.stencil_enable = true;
        desc.stencil_read_mask = desc.stencil_write_mask = 1;
        desc.stencil_fail = desc.depth_fail = StencilOp::Keep;
        desc.pass = d.date_one ? StencilOp::Zero : StencilOp::Keep;
        desc.stencil_func = Compare::Equal;
    }
    // Always passing without a write is no depth test at all.
    if (d.ztst != 1 || d.zwe) {
        desc.depth_enable = true;
        desc.depth_write = d.zwe;
        // A depth write with ztst 1 also arrives here and gets Always, because Direct3D writes no
        // depth while the depth test is disabled.
        desc.depth_func = kDepthFuncs[d.ztst];
    }
    return desc;
}

// The mask keeps the index inside the 16 entries, so 16 wraps to 0.
u8 BlendFactor(u8 selector_factor) { return kBlendFactors[selector_factor & 15]; }
u8 BlendOperation(u8 selector_op) { return kBlendOps[selector_op & 3]; }

BlendDesc MakeBlendDesc(Config::BlendState b, u8 colormask) {
    BlendDesc d;
    // Set whether or not blending is enabled, as the mask also applies to plain writes.
    d.write_mask = colormask & 0xF;
    if (b.IsEffective(colormask)) {
        d.enable = true;
        d.op = BlendOperation(b.op);
        d.src = BlendFactor(b.src_factor);
        d.dst = BlendFactor(b.dst_factor);
        d.src_alpha = BlendFactor(b.src_factor_alpha);
        d.dst_alpha = BlendFactor(b.dst_factor_alpha);
        // The selector's operation applies to colour only; alpha terms are always added.
        d.op_alpha = BlendOp::Add;
    }
    return d;
}

bool ReadsColour(const Config::PSSelector& ps) {
    // Any one condition is enough. An afail of 5 also satisfies ReadsDepth, so such a shader reads
    // both colour and depth.
    return ps.IsFeedbackLoop() || ps.date > 4 || ps.afail == 2 || ps.afail == 3 || ps.afail == 5;
}

bool ReadsDepth(const Config::PSSelector& ps) {
    // The afail field is three bits wide, so masking with 3 accepts both 1 and 5.
    return ps.ztst == 2 || ps.ztst == 3 || (ps.afail & 3) == 1 || ps.aa1 == 3;
}

} // namespace D3D::TFX
