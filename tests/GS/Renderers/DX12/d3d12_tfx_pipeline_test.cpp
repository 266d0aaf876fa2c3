// The fixed state of the hardware draw's pipelines on Direct3D 12 from their 32-byte key.
#include "GS/Renderers/DX12/D3D12TFXPipelines.h"

#include <gtest/gtest.h>

namespace {

using namespace D3D12::Blend;

// The common starting point of these tests: triangles into one colour target with all four
// channels written. Each test changes only the fields it is about, and the rest keep their
// defaults.
D3D12TFXPipelineSelector colour_triangles() {
    D3D12TFXPipelineSelector s;
    s.topology = 2;
    s.rt = 1;
    s.cms = 0xF;
    return s;
}

// ONE and ZERO give source * 1 + destination * 0, which is the source itself, so blending is
// switched off although the selector enables it. The second colour output serves only as a blend
// factor, so no_color1 becomes 1. The write mask is separate from blending and must survive.
TEST(D3D12TFXPipelines, ABlendThatChangesNothingIsDroppedWithTheSecondColourOutput) {
    D3D12TFXPipelineSelector s = colour_triangles();
    s.bs.enable = 1;
    s.bs.src_factor = 14; // ONE
    s.bs.dst_factor = 15; // ZERO
    s.cms = 0x7;
    D3D12GraphicsPipelineBuilder gpb;
    // The call has two results: it fills the builder and returns the pixel shader selector
    // adjusted to the blend that was really chosen.
    const GSHWDrawConfig::PSSelector ps = D3D12DescribeTFXPipeline(s, gpb);
    EXPECT_EQ(ps.no_color1, 1u);
    EXPECT_FALSE(gpb.Desc().blend_state.render_target[0].blend_enable);
    EXPECT_EQ(gpb.Desc().blend_state.render_target[0].write_mask, 0x7);
    EXPECT_EQ(gpb.Desc().primitive_topology_type, D3D12::TopologyType::Triangle);
    EXPECT_EQ(gpb.Desc().rtv_formats[0], 28u);
}

// Only the colour operation changes from case to case. The alpha operation must stay an addition
// whatever op says.
TEST(D3D12TFXPipelines, BlendFactorsAndOperationsFollowTheSelector) {
    struct Case {
        u8 op;
        u32 want;
    };
    for (const Case& c : {Case{0, OpAdd}, Case{1, OpSubtract}, Case{2, OpRevSubtract}, Case{3, OpMax}}) {
        D3D12TFXPipelineSelector s = colour_triangles();
        s.bs.enable = 1;
        s.bs.op = c.op;
        s.bs.src_factor = 6;        // SRC_ALPHA
        s.bs.dst_factor = 7;        // INV_SRC_ALPHA
        // SRC1_ALPHA reads the pixel shader's second colour output, so here no_color1 must stay 0,
        // the opposite of the dropped blend above.
        s.bs.src_factor_alpha = 10; // SRC1_ALPHA
        s.bs.dst_factor_alpha = 12; // BLEND_FACTOR
        D3D12GraphicsPipelineBuilder gpb;
        const GSHWDrawConfig::PSSelector ps = D3D12DescribeTFXPipeline(s, gpb);
        const D3D12::RenderTargetBlendDesc& b = gpb.Desc().blend_state.render_target[0];
        EXPECT_EQ(ps.no_color1, 0u);
        EXPECT_TRUE(b.blend_enable);
        EXPECT_EQ(b.blend_op, c.want) << int(c.op);
        EXPECT_EQ(b.blend_op_alpha, OpAdd);
        EXPECT_EQ(b.src_blend, SrcAlpha);
        EXPECT_EQ(b.dest_blend, InvSrcAlpha);
        EXPECT_EQ(b.src_blend_alpha, Src1Alpha);
        EXPECT_EQ(b.dest_blend_alpha, BlendFactor);
    }
}

// The first two modes replace the format of the single colour target, while primid keeps it and
// adds a second target.
TEST(D3D12TFXPipelines, TargetFormatsFollowTheDestinationAlphaAndColourClipModes) {
    struct Case {
        u32 date, colclip_hw;
        bool primid;
        std::vector<u32> formats;
    };
    const Case cases[] = {
        {1, 0, false, {41}},    // the primitive-id image, blended by minimum in red
        {0, 1, false, {11}},    // the 16-bit colour-clip target
        {0, 0, true, {28, 41}}, // the primitive-id target after the colour target
    };
    for (const Case& c : cases) {
        D3D12TFXPipelineSelector s = colour_triangles();
        s.ps.date = c.date;
        s.ps.colclip_hw = c.colclip_hw;
        s.primid = c.primid;
        D3D12GraphicsPipelineBuilder gpb;
        D3D12DescribeTFXPipeline(s, gpb);
        // The count is asserted first, since the loop below reads one format for each expected
        // target.
        ASSERT_EQ(gpb.Desc().num_render_targets, c.formats.size());
        for (size_t i = 0; i < c.formats.size(); i++) EXPECT_EQ(gpb.Desc().rtv_formats[i], c.formats[i]);
        const D3D12::RenderTargetBlendDesc& b = gpb.Desc().blend_state.render_target[0];
        // The minimum leaves the lowest primitive id at each pixel. The mask is 1, red alone, even
        // though the selector asked for all four channels.
        if (c.date == 1) {
            EXPECT_TRUE(b.blend_enable);
            EXPECT_EQ(b.blend_op, OpMin);
            EXPECT_EQ(b.write_mask, 1);
        }
        // Without independent blending Direct3D 12 applies the first target's entry to all of
        // them, so the second entry, with no blend and a full mask, would be ignored.
        if (c.primid) {
            EXPECT_TRUE(gpb.Desc().blend_state.independent_blend_enable);
            EXPECT_FALSE(gpb.Desc().blend_state.render_target[1].blend_enable);
            EXPECT_EQ(gpb.Desc().blend_state.render_target[1].write_mask, 0xF);
        }
    }
}

TEST(D3D12TFXPipelines, DepthAndTheDestinationAlphaStencilTest) {
    D3D12TFXPipelineSelector s = colour_triangles();
    s.ds = 1;
    // The depth format is still expected below: the target stays bound, and a pipeline's depth
    // format has to match it even when the test is off.
    s.dss.ztst = 1; // always, no write: no depth test at all
    D3D12GraphicsPipelineBuilder a;
    D3D12DescribeTFXPipeline(s, a);
    EXPECT_FALSE(a.Desc().depth_stencil_state.depth_enable);
    EXPECT_EQ(a.Desc().dsv_format, 20u);

    // With date_one the stencil bit is set to zero on a pass. Against a reference of 1 the first
    // fragment at a pixel passes and clears the bit, so later ones fail the Equal test. A fragment
    // that fails on depth keeps the bit for the next one.
    s.dss.ztst = 2;
    s.dss.zwe = 1;
    s.dss.date = 1;
    s.dss.date_one = 1;
    D3D12GraphicsPipelineBuilder b;
    D3D12DescribeTFXPipeline(s, b);
    const D3D12::DepthStencilDesc& d = b.Desc().depth_stencil_state;
    EXPECT_TRUE(d.depth_enable);
    EXPECT_EQ(d.depth_write_mask, D3D12::DepthWriteMask::All);
    EXPECT_EQ(d.depth_func, D3D12::Compare::GreaterEqual);
    EXPECT_TRUE(d.stencil_enable);
    EXPECT_EQ(d.stencil_read_mask, 1);
    EXPECT_EQ(d.front_face.func, D3D12::Compare::Equal);
    EXPECT_EQ(d.front_face.pass_op, D3D12::StencilOp::Zero);
    EXPECT_EQ(d.back_face.pass_op, D3D12::StencilOp::Zero);
    EXPECT_EQ(d.front_face.depth_fail_op, D3D12::StencilOp::Keep);

    // The depth and stencil fields are still set from above, so this shows that ds = 0 overrides
    // them all.
    s.ds = 0;
    D3D12GraphicsPipelineBuilder c;
    D3D12DescribeTFXPipeline(s, c);
    EXPECT_FALSE(c.Desc().depth_stencil_state.depth_enable);
    EXPECT_FALSE(c.Desc().depth_stencil_state.stencil_enable);
    EXPECT_EQ(c.Desc().dsv_format, 0u);
}

// Expansion 3 leaves the input assembler no elements, so the vertex shader has to fetch its
// vertices itself.
TEST(D3D12TFXPipelines, ExpandedVerticesHaveNoInputLayoutAndEveryKeyByteCounts) {
    D3D12TFXPipelineSelector s = colour_triangles();
    D3D12GraphicsPipelineBuilder plain;
    D3D12DescribeTFXPipeline(s, plain);
    ASSERT_EQ(plain.Desc().num_input_elements, 7u);
    EXPECT_STREQ(plain.Desc().input_elements[3].semantic_name, "POSITION");
    EXPECT_EQ(plain.Desc().input_elements[3].format, 36u);
    s.vs.expand = 3;
    D3D12GraphicsPipelineBuilder expanded;
    D3D12DescribeTFXPipeline(s, expanded);
    EXPECT_EQ(expanded.Desc().num_input_elements, 0u);

    D3D12TFXPipelineSelector t = s;
    // Equality and hash cover the padding too, so a key with stray bytes there would count as a
    // different pipeline. Padding must therefore be the same in keys meant to be equal.
    t.pad[4] = 1; // no field reads it, the key still does
    EXPECT_FALSE(t == s);
    EXPECT_NE(D3D12TFXPipelineSelectorHash{}(t), D3D12TFXPipelineSelectorHash{}(s));
}

} // namespace
