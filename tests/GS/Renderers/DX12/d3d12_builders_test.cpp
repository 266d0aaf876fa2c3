// The pipeline and root-signature builders over a recording device, the device's two root signatures, and
// pipelines kept by the pipeline cache across runs.
#include "GS/Renderers/DX12/D3D12Builders.h"
#include "GS/Renderers/DX12/GSShaderCache12.h"
#include "tests/GS/Renderers/DX12/d3d12_recording_device.h"
#include "tests/common/test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace d3d12_test;
using D3D12::RangeType;
using D3D12::RootParameterType;
using V = D3D12::ShaderVisibility;

TEST(D3D12GraphicsPipelineBuilder, StartsFromTheDefaultsAndCountsTargetsUpToTheHighestSet) {
    D3D12GraphicsPipelineBuilder gpb;
    // A reference to the builder's own description, so each expectation below sees the effect of
    // the calls before it without fetching it again.
    const D3D12::GraphicsPipelineDesc& d = gpb.Desc();
    EXPECT_EQ(d.sample_mask, 0xFFFFFFFFu);
    EXPECT_EQ(d.sample_count, 1u);
    EXPECT_EQ(d.node_mask, 1u);
    EXPECT_EQ(d.num_render_targets, 0u);
    EXPECT_EQ(d.blend_state, D3D12::BlendDesc{});

    // The count is the highest slot set plus one: slot 2 gives 3, and the skipped slots 0 and 1
    // keep format 0.
    gpb.SetRenderTargetFormat(2, 28);
    EXPECT_EQ(d.num_render_targets, 3u);
    EXPECT_EQ(d.rtv_formats[0], 0u);
    EXPECT_EQ(d.rtv_formats[1], 0u);
    EXPECT_EQ(d.rtv_formats[2], 28u);
    // Filling a lower slot afterwards must not shrink the count to 1.
    gpb.SetRenderTargetFormat(0, 10);
    EXPECT_EQ(d.num_render_targets, 3u);
    // Clearing resets the formats as well as the count, so a stale format cannot return when a
    // higher slot is set later.
    gpb.ClearRenderTargetFormats();
    EXPECT_EQ(d.num_render_targets, 0u);
    EXPECT_EQ(d.rtv_formats[2], 0u);

    using namespace D3D12::Blend;
    // Direct3D 12 applies slot 0's blend to every target unless independent blending is on. Slot 0
    // alone leaves the flag off, and setting slot 1 must turn it on or its own values would be
    // ignored.
    gpb.SetRenderTargetBlend(0, true, SrcAlpha, InvSrcAlpha, OpAdd, One, Zero, OpAdd, 0xF);
    EXPECT_FALSE(d.blend_state.independent_blend_enable);
    gpb.SetRenderTargetBlend(1, true, One, One, OpMin, One, One, OpAdd, 1);
    EXPECT_TRUE(d.blend_state.independent_blend_enable);
    EXPECT_EQ(d.blend_state.render_target[1].blend_op, OpMin);
    // Disabling also returns the factors to One and Zero, which is source replaces destination,
    // and leaves all four channels writable.
    gpb.SetBlendDisabled();
    EXPECT_FALSE(d.blend_state.independent_blend_enable);
    EXPECT_FALSE(d.blend_state.render_target[0].blend_enable);
    EXPECT_EQ(d.blend_state.render_target[0].src_blend, One);
    EXPECT_EQ(d.blend_state.render_target[0].dest_blend, Zero);
    EXPECT_EQ(d.blend_state.render_target[0].write_mask, 0xF);

    gpb.SetRasterizerNoCull();
    EXPECT_EQ(d.rasterizer_state.fill_mode, D3D12::Fill::Solid);
    EXPECT_EQ(d.rasterizer_state.cull_mode, D3D12::Cull::None);
    // An Always comparison with a zero write mask lets every pixel through and leaves the depth
    // buffer untouched.
    gpb.SetDepthDisabled();
    EXPECT_EQ(d.depth_stencil_state.depth_func, D3D12::Compare::Always);
    EXPECT_EQ(d.depth_stencil_state.depth_write_mask, D3D12::DepthWriteMask::Zero);

    gpb.AddInputElement("POSITION", 0, 2, 0, 0);
    gpb.AddInputElement("TEXCOORD", 0, 16, 0, 16);
    ASSERT_EQ(d.num_input_elements, 2u);
    EXPECT_STREQ(d.input_elements[1].semantic_name, "TEXCOORD");
    EXPECT_EQ(d.input_elements[1].aligned_byte_offset, 16u);
}

// The last argument of Create decides whether the builder is cleared after a success. The first
// call passes false, so the second pipeline needs only its new format and still has the three-byte
// vertex shader.
TEST(D3D12GraphicsPipelineBuilder, CreateWithoutClearingKeepsTheStateForTheNextPipeline) {
    RecordingDevice device;
    const std::vector<u8> vs = {1, 2, 3}, ps = {4, 5};
    D3D12GraphicsPipelineBuilder gpb;
    gpb.SetVertexShader(vs);
    gpb.SetPixelShader(ps);
    gpb.SetRenderTargetFormat(0, 28);
    ASSERT_TRUE(gpb.Create(device, nullptr, false));
    gpb.SetRenderTargetFormat(0, 11);
    ASSERT_TRUE(gpb.Create(device, nullptr, true));
    ASSERT_EQ(device.graphics_pipelines.size(), 2u);
    EXPECT_EQ(device.graphics_pipelines[0].rtv_formats[0], 28u);
    EXPECT_EQ(device.graphics_pipelines[1].rtv_formats[0], 11u);
    EXPECT_EQ(device.graphics_pipelines[1].vs.length, 3u);
    // Cleared after the second.
    EXPECT_EQ(gpb.Desc().vs.length, 0u);

    // A refused pipeline leaves the builder as it was.
    device.fail_pipeline_at = device.pipeline_calls;
    gpb.SetRenderTargetFormat(0, 41);
    LogCapture log;
    // Clearing was asked for here too, but it follows a success only. The format 41 set just
    // before is still there after the refusal, so a caller could try again with the same state.
    EXPECT_FALSE(gpb.Create(device, nullptr, true));
    EXPECT_EQ(gpb.Desc().rtv_formats[0], 41u);
}

// One expected root parameter. For a descriptor table only the type, visibility and ranges are
// compared, so the register and value count are written as 0; for the other types the ranges stay
// empty.
struct ExpectedParameter {
    RootParameterType type;
    u32 shader_register;
    u32 num_values;
    V visibility;
    std::vector<std::tuple<RangeType, u32, u32>> ranges; // type, base register, count
};

// Compares a recorded signature parameter by parameter. The ASSERT macros return from this helper
// only, so a test goes on to its next check after a mismatch here.
void expect_root_signature(const RecordedRootSignature& got, const std::vector<ExpectedParameter>& want) {
    EXPECT_EQ(got.flags, D3D12::RootSignatureFlag::AllowInputAssemblerInputLayout);
    // The sizes must agree before the loop, which indexes both lists by the same i.
    ASSERT_EQ(got.parameters.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
        // Adds the parameter's index to any failure message, since the expectations themselves
        // read alike for each one.
        SCOPED_TRACE(i);
        const D3D12::RootParameter& p = got.parameters[i];
        EXPECT_EQ(p.type, want[i].type);
        EXPECT_EQ(p.visibility, want[i].visibility);
        // A table has no register of its own; its registers are in its ranges, which the recording
        // keeps in a list at the same index as the parameter.
        if (p.type == RootParameterType::DescriptorTable) {
            ASSERT_EQ(got.ranges[i].size(), want[i].ranges.size());
            for (size_t r = 0; r < want[i].ranges.size(); r++) {
                const D3D12::DescriptorRange& range = got.ranges[i][r];
                EXPECT_EQ(range.range_type, std::get<0>(want[i].ranges[r]));
                EXPECT_EQ(range.base_shader_register, std::get<1>(want[i].ranges[r]));
                EXPECT_EQ(range.num_descriptors, std::get<2>(want[i].ranges[r]));
                EXPECT_EQ(range.register_space, 0u);
                // Append places each range right after the one before it in the table. With three
                // Srv descriptors followed by two Uav ones, the Uav range starts at descriptor 3.
                EXPECT_EQ(range.offset_in_descriptors_from_table_start, D3D12::kDescriptorRangeOffsetAppend);
            }
        } else {
            EXPECT_EQ(p.shader_register, want[i].shader_register);
            EXPECT_EQ(p.register_space, 0u);
            // The value count has a meaning for inline constants only, so root views are not
            // checked for it.
            if (p.type == RootParameterType::Constants32Bit) {
                EXPECT_EQ(p.num_32bit_values, want[i].num_values);
            }
        }
    }
}

// Draw code names root parameters by index, so the order of the entries matters as much as their
// content. Signatures are recorded in creation order: the utility one at 0 and the hardware draw
// one at 1.
TEST(D3D12RootSignatureBuilder, TheUtilityAndHardwareDrawLayouts) {
    RecordingDevice device;
    ASSERT_TRUE(CreateUtilityRootSignature(device));
    ASSERT_TRUE(CreateTFXRootSignature(device));
    ASSERT_EQ(device.root_signatures.size(), 2u);
    using T = RootParameterType;
    expect_root_signature(device.root_signatures[0], {
                                                         {T::Constants32Bit, 0, 24, V::All, {}},
                                                         {T::DescriptorTable, 0, 0, V::Pixel, {{RangeType::Srv, 0, 1}}},
                                                         {T::DescriptorTable, 0, 0, V::Pixel, {{RangeType::Sampler, 0, 1}}},
                                                     });
    // Register t0 appears twice without a clash, because one use is visible to the vertex stage
    // and the other to the pixel stage. The pixel tables cover t0 to t1 and t2 to t4, plus u0 to
    // u1, while the constant registers b0, b1 and b2 are all distinct.
    expect_root_signature(device.root_signatures[1],
                          {
                              {T::Cbv, 0, 0, V::All, {}},
                              {T::Cbv, 1, 0, V::Pixel, {}},
                              {T::Srv, 0, 0, V::Vertex, {}},
                              {T::Srv, 5, 0, V::Vertex, {}},
                              {T::DescriptorTable, 0, 0, V::Pixel, {{RangeType::Srv, 0, 2}}},
                              {T::DescriptorTable, 0, 0, V::Pixel, {{RangeType::Sampler, 0, 1}}},
                              {T::DescriptorTable, 0, 0, V::Pixel, {{RangeType::Srv, 2, 3}, {RangeType::Uav, 0, 2}}},
                              {T::Constants32Bit, 2, 4, V::Vertex, {}},
                          });
}

// Creation has two steps that can fail, serialising the description and then making the object
// from it. Each block makes one of them fail and expects that step's own message.
TEST(D3D12RootSignatureBuilder, FailuresAreLoggedWithTheirCodesAndGiveNone) {
    RecordingDevice device;
    D3D12RootSignatureBuilder rsb;
    rsb.AddRootCBV(0, V::All);
    {
        device.fail_serialise = true;
        LogCapture log;
        EXPECT_FALSE(rsb.Create(device, true));
        EXPECT_TRUE(log.contains("D3D12SerializeRootSignature() failed: 80004005"));
        EXPECT_TRUE(log.contains("root signature refused"));
    }
    EXPECT_EQ(rsb.Desc().num_parameters, 1u) << "a failed create keeps the builder";
    {
        // Serialising has to succeed again, otherwise the second failure would never be reached.
        // The parameter added at the top is still in the builder and is used again here.
        device.fail_serialise = false;
        device.fail_root_signature = true;
        LogCapture log;
        EXPECT_FALSE(rsb.Create(device, true));
        EXPECT_TRUE(log.contains("D3D12: CreateRootSignature() failed: 80004005"));
    }
}

// Three creations of the same pipeline: the first stores its blob, the second is made from the
// stored blob by a newly opened cache, and the third has its blob refused and is built afresh.
TEST(GSShaderCache12, PipelinesComeBackFromTheCacheInALaterRunAndARefusedBlobRebuildsIt) {
    TempDir dir("qor-d3d12-pipelines");
    const std::vector<u8> vs = {1, 2, 3, 4}, ps = {5, 6};
    auto build = [&](D3D12GraphicsPipelineBuilder& gpb, D3D12::RootSignature* rs) {
        gpb.SetRootSignature(rs);
        gpb.SetVertexShader(vs);
        gpb.SetPixelShader(ps);
        gpb.SetRenderTargetFormat(0, 28);
    };
    // Returns an empty result, because the test gives its shaders as ready bytes and needs no
    // compiler.
    auto no_compiler = [](std::string_view, const D3D::ShaderMacro*, const char*, const char*, u32) {
        return D3D::CompileOutput{};
    };
    // One device serves both runs, so its records carry on: index 0 of graphics_from_cache belongs
    // to the first run and index 1 to the second.
    RecordingDevice device;
    {
        // The block ends this cache's life before the next one opens the same folder, as the end
        // of a run would.
        GSShaderCache12 cache(no_compiler);
        ASSERT_TRUE(cache.Open(0x51, false, dir.path().string(), false));
        D3D12GraphicsPipelineBuilder gpb;
        build(gpb, nullptr);
        ASSERT_TRUE(gpb.Create(device, &cache));
        EXPECT_EQ(cache.PipelineFiles().EntryCount(), 1u);
    }
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "d3d12_pipelines_sm51.idx"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "d3d12_shaders_sm51.bin"));
    {
        GSShaderCache12 cache(no_compiler);
        ASSERT_TRUE(cache.Open(0x51, false, dir.path().string(), false));
        D3D12GraphicsPipelineBuilder gpb;
        // The root signature takes no part in the key.
        int other_root = 0;
        // Any distinct non-null address serves to show that the key ignores the pointer: the
        // second run must still find the entry stored with a null root signature.
        build(gpb, reinterpret_cast<D3D12::RootSignature*>(&other_root));
        ASSERT_TRUE(gpb.Create(device, &cache));
        ASSERT_EQ(device.graphics_from_cache.size(), 2u);
        EXPECT_TRUE(device.graphics_from_cache[1]);

        // Set only after the successful hit, so the same cache meets a refusal for an entry it has
        // just used.
        device.refuse_cached_blobs = true;
        LogCapture log;
        build(gpb, nullptr);
        ASSERT_TRUE(gpb.Create(device, &cache));
        EXPECT_TRUE(log.contains("Creating cached PSO failed: 80004005. Invalidating cache."));
        EXPECT_FALSE(device.graphics_from_cache.back());
        // One entry, not two: the invalidation dropped the old one and the rebuilt pipeline was
        // stored in its place.
        EXPECT_EQ(cache.PipelineFiles().EntryCount(), 1u);
    }
}

TEST(GSShaderCache12, ThePipelineKeyFollowsEveryDescribedFieldButNotTheRootSignature) {
    D3D12GraphicsPipelineBuilder a, b;
    const std::vector<u8> vs = {9, 9};
    a.SetVertexShader(vs);
    b.SetVertexShader(vs);
    EXPECT_EQ(GSShaderCache12::GraphicsPipelineKey(a.Desc()), GSShaderCache12::GraphicsPipelineKey(b.Desc()));
    // The length is pinned because it goes into the key. One input element adds 32 to it, giving
    // the 690 expected below.
    EXPECT_EQ(GSShaderCache12::GraphicsPipelineKey(a.Desc()).source_length, 658u);
    // Changes a single field of one description, which must be enough to make the keys differ.
    b.SetRenderTargetWriteMask(0, 1);
    EXPECT_FALSE(GSShaderCache12::GraphicsPipelineKey(a.Desc()) == GSShaderCache12::GraphicsPipelineKey(b.Desc()));
    b.SetRenderTargetWriteMask(0, 0);
    b.AddInputElement("COLOR", 0, 28, 0, 0);
    EXPECT_EQ(GSShaderCache12::GraphicsPipelineKey(b.Desc()).source_length, 690u);
    EXPECT_EQ(GSShaderCache12::GraphicsPipelineKey(a.Desc()).kind, 3u);
}

} // namespace
