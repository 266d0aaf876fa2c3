/*
 * Turns a draw's configuration into a 32-byte pipeline key, and that key into the fixed state of a
 * pipeline builder. D3D12MakeTFXPipelineSelector drops what does not affect the pipeline, so that
 * more draws share one; the hash and the byte-wise equality then serve for lookup.
 * D3D12DescribeTFXPipeline reads nothing but the key, so whatever changes the fixed state has to
 * be in it.
 */
#include "GS/Renderers/DX12/D3D12TFXPipelines.h"

#include "GS/Renderers/DX12/D3D12TextureStates.h"

namespace {

using namespace D3D12::Blend;

// Indexed by the selector value, so the order is fixed: 6 is SrcAlpha, 7 InvSrcAlpha, 14 One and
// 15 Zero.
constexpr u32 kFactors[16] = {SrcColor,  InvSrcColor,  DestColor,   InvDestColor,   Src1Color, InvSrc1Color,
                              SrcAlpha,  InvSrcAlpha,  DestAlpha,   InvDestAlpha,   Src1Alpha, InvSrc1Alpha,
                              BlendFactor, InvBlendFactor, One, Zero};
constexpr u32 kOps[4] = {OpAdd, OpSubtract, OpRevSubtract, OpMax};
constexpr u32 kDepthFuncs[4] = {D3D12::Compare::Never, D3D12::Compare::Always, D3D12::Compare::GreaterEqual,
                                D3D12::Compare::Greater};
constexpr D3D12::TopologyType kTopologies[4] = {D3D12::TopologyType::Point, D3D12::TopologyType::Line,
                                                D3D12::TopologyType::Triangle, D3D12::TopologyType::Undefined};

} // namespace

size_t D3D12TFXPipelineSelectorHash::operator()(const D3D12TFXPipelineSelector& s) const {
    u64 w[4];
    // Covers the whole key, padding included, just as operator== does, so equal keys hash alike.
    std::memcpy(w, &s, sizeof(w));
    u64 h = 0xCBF29CE484222325ull;
    for (u64 v : w) {
        h ^= v;
        h *= 0x100000001B3ull;
        // A multiplication carries bits upwards only; the shift brings high bits back into the low
        // ones.
        h ^= h >> 29;
    }
    return static_cast<size_t>(h);
}

D3D12TFXPipelineSelector D3D12MakeTFXPipelineSelector(const GSHWDrawConfig& config) {
    const bool rov_color = config.ps.rov_color, rov_depth = config.ps.rov_depth != 0;
    D3D12TFXPipelineSelector sel;
    sel.ps = config.ps;
    sel.vs = config.vs;
    if (rov_depth)
        sel.dss.ztst = 1;
    else
        sel.dss = config.depth;
    if (!rov_color) {
        sel.bs = config.blend;
        // Direct3D 12 sets the blend constant on the command list, so draws that differ only in it
        // can share a pipeline.
        sel.bs.constant = 0;
    }
    // With ordered-access colour no render target is bound, so the mask is fixed rather than
    // splitting the key. The primid bit stays 0 from the constructor.
    sel.cms = rov_color ? 0xF : config.colormask;
    sel.topology = static_cast<u32>(config.topology);
    sel.rt = config.rt && !rov_color;
    sel.ds = config.ds && !rov_depth;
    return sel;
}

u32 D3D12TFXBlendFactor(u8 selector_factor) {
    return kFactors[selector_factor & 15];
}

u32 D3D12TFXBlendOperation(u8 selector_op) {
    return kOps[selector_op & 3];
}

GSHWDrawConfig::PSSelector D3D12DescribeTFXPipeline(const D3D12TFXPipelineSelector& sel,
                                                    D3D12GraphicsPipelineBuilder& gpb) {
    GSHWDrawConfig::PSSelector ps = sel.ps;
    GSHWDrawConfig::BlendState bs = sel.bs;
    if (!bs.IsEffective(sel.cms)) {
        // This changes the shader as well as the blend state, so the caller must compile from the
        // returned selector and not from sel.ps.
        ps.no_color1 = 1;
        bs.key = 0;
    }
    const bool date_image = ps.date == 1 || ps.date == 2;

    gpb.SetTopologyType(kTopologies[sel.topology]);
    gpb.SetRasterizer(D3D12::Fill::Solid, D3D12::Cull::None, false);

    gpb.ClearRenderTargetFormats();
    u32 target = 0;
    if (sel.rt) {
        // The date image wins over colour clip. The cast flag affects only the resource format of
        // DepthStencil, so it has no bearing on the rtv taken here.
        const GSTexture::Format f = date_image     ? GSTexture::Format::PrimID
                                    : ps.colclip_hw ? GSTexture::Format::ColorClip
                                                    : GSTexture::Format::Color;
        gpb.SetRenderTargetFormat(target++, D3D12FormatsOf(f, true).rtv);
    }
    // Slot 1 beside a colour target, slot 0 without one.
    const u32 primid_target = target;
    if (sel.primid) gpb.SetRenderTargetFormat(target++, DXGI::R32Float);
    gpb.SetDepthStencilFormat(sel.ds ? DXGI::D32FloatS8X24Uint : 0);

    // The seven elements fill a 32-byte vertex, the last one taking bytes 28-31. With a non-zero
    // expand no input layout is declared.
    if (sel.vs.expand == 0) {
        gpb.AddInputElement("TEXCOORD", 0, DXGI::R32G32Float, 0, 0);
        gpb.AddInputElement("COLOR", 0, DXGI::R8G8B8A8Uint, 0, 8);
        gpb.AddInputElement("TEXCOORD", 1, DXGI::R32Float, 0, 12);
        gpb.AddInputElement("POSITION", 0, DXGI::R16G16Uint, 0, 16);
        gpb.AddInputElement("POSITION", 1, DXGI::R32Uint, 0, 20);
        gpb.AddInputElement("TEXCOORD", 2, DXGI::R16G16Uint, 0, 24);
        gpb.AddInputElement("COLOR", 1, DXGI::R8G8B8A8Unorm, 0, 28);
    }

    if (sel.ds) {
        // Direct3D writes no depth while the depth test is off, so an Always test stays enabled
        // when zwe is set.
        gpb.SetDepth(sel.dss.ztst != 1 || sel.dss.zwe, sel.dss.zwe ? D3D12::DepthWriteMask::All : D3D12::DepthWriteMask::Zero,
                     kDepthFuncs[sel.dss.ztst]);
        if (sel.dss.date) {
            // Only bit 0 of the stencil takes part. With date_one a passing pixel clears it, so
            // against a reference of 1 later primitives fail there.
            const D3D12::StencilOpDesc op{D3D12::StencilOp::Keep, D3D12::StencilOp::Keep,
                                          sel.dss.date_one ? D3D12::StencilOp::Zero : D3D12::StencilOp::Keep,
                                          D3D12::Compare::Equal};
            gpb.SetStencil(true, 1, 1, op, op);
        } else {
            gpb.SetStencilDisabled();
        }
    } else {
        gpb.SetDepthDisabled();
        gpb.SetStencilDisabled();
    }

    // Checked before bs.enable, so the key's own blend and mask are ignored: ids 7 and 3 on one
    // pixel leave 3.
    if (date_image) {
        // The first primitive to pass keeps the lowest id: a minimum in red.
        gpb.SetRenderTargetBlend(0, true, One, One, OpMin, One, One, OpAdd, 1);
    } else if (bs.enable) {
        gpb.SetRenderTargetBlend(0, true, D3D12TFXBlendFactor(bs.src_factor), D3D12TFXBlendFactor(bs.dst_factor),
                                 D3D12TFXBlendOperation(bs.op), D3D12TFXBlendFactor(bs.src_factor_alpha),
                                 D3D12TFXBlendFactor(bs.dst_factor_alpha), OpAdd, sel.cms & 0xF);
    } else {
        gpb.SetRenderTargetBlend(0, false, One, Zero, OpAdd, One, Zero, OpAdd, sel.cms & 0xF);
    }
    // Has to follow the calls for slot 0: without a colour target primid_target is 0, and this
    // setting must replace theirs.
    if (sel.primid) gpb.SetRenderTargetBlend(primid_target, false, One, Zero, OpAdd, One, Zero, OpAdd, 0xF);
    return ps;
}
