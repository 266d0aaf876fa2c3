// The hardware draw's bindings on GSDevice12 over a recording platform: view places, uniform blocks sent
// only on change, the TFX root signature's parameters and the draw calls of each vertex expansion.
#include "GS/Renderers/Common/GSHWDrawConfig.h"
#include "tests/GS/Renderers/DX12/d3d12_device_fixture.h"

namespace {

using namespace d3d12_test;
using TFXTest = DeviceTest;

// Setters are followed by ApplyTFXState, and Forget clears the recorded calls between rounds so
// that each count belongs to one round only.
TEST_F(TFXTest, BindingsAreAppliedOnceAndUniformsOnlyWhenTheyChange) {
    ASSERT_TRUE(create());
    auto tex = texture(GSTexture::Texture, GSTexture::Format::Color, 16, 16);
    device->SetTFXTexture(0, tex.get(), true, 0);
    EXPECT_EQ(tex->GetResourceState(), RS::PixelShaderResource);
    EXPECT_EQ(device->GetTFXTexture(0), tex->GetSRVDescriptor());
    GSHWDrawConfig::VSConstantBuffer vs{};
    GSHWDrawConfig::PSConstantBuffer ps{};
    vs.max_depth = 0xFFFF;
    device->SetTFXUniforms(&vs, &ps);

    main_list().Forget();
    ASSERT_TRUE(device->ApplyTFXState());
    EXPECT_EQ(device->GetRootSignatureKind(), GSDevice12::RootSignatureKind::TFX);
    EXPECT_EQ(main_list().count("SetGraphicsRootSignature"), 1u);
    // Two views, one for the vertex block and one for the pixel block; the tables are bound at
    // root parameters 4, 5 and 6.
    EXPECT_EQ(main_list().count("SetGraphicsRootConstantBufferView"), 2u);
    EXPECT_EQ(main_list().tables, (std::vector<u32>{4, 5, 6}));

    // Nothing changed: nothing is sent.
    main_list().Forget();
    // An unmoved stream offset proves that setting equal contents did not even copy the block,
    // beyond sending no command.
    const u32 offset = device->GetVertexUniformStreamBuffer().GetCurrentOffset();
    device->SetTFXUniforms(&vs, &ps);
    device->SetTFXTexture(0, tex.get(), true, 0);
    ASSERT_TRUE(device->ApplyTFXState());
    EXPECT_TRUE(main_list().calls.empty());
    EXPECT_EQ(device->GetVertexUniformStreamBuffer().GetCurrentOffset(), offset);

    // A changed vertex block goes up alone, 256-aligned.
    vs.max_depth = 0xFFFFFF;
    device->SetTFXUniforms(&vs, &ps);
    ASSERT_TRUE(device->ApplyTFXState());
    EXPECT_EQ(main_list().count("SetGraphicsRootConstantBufferView"), 1u);
    // Direct3D 12 wants constant buffer addresses on multiples of 256. The offset stands just past
    // the block: one that starts at 256 and ends at 304 leaves 304 % 256 = 48.
    EXPECT_EQ(device->GetVertexUniformStreamBuffer().GetCurrentOffset() % 256, 48u);

    // A texture that goes away leaves the dummy in its place.
    tex.reset();
    EXPECT_EQ(device->GetTFXTexture(0), device->GetDummyTexture()->GetSRVDescriptor());
}

TEST_F(TFXTest, EachVertexExpansionDrawsItsWay) {
    ASSERT_TRUE(create());
    using E = GSHWDrawConfig::VSExpand;
    std::vector<u8> vertices(32 * 6);
    const u16 indices[] = {0, 1, 2, 3, 4, 5};
    ASSERT_TRUE(device->IASetVertexBuffer(vertices.data(), 32, 6));
    ASSERT_TRUE(device->UploadIndices(indices, 6));
    // The bases are read after the uploads, because they tell where this data landed in the stream
    // buffers.
    const u32 base_vertex = device->GetBaseVertex(), base_index = device->GetBaseIndex();
    main_list().Forget();
    device->DrawIndexedPrimitive(static_cast<u8>(E::None), 3, 3);
    device->DrawIndexedPrimitive(static_cast<u8>(E::Sprite), 0, 6);
    device->DrawIndexedPrimitive(static_cast<u8>(E::Point), 0, 6); // same constants: not sent again
    device->DrawIndexedPrimitive(static_cast<u8>(E::TriangleAA1), 3, 3);
    // Without expansion the base vertex goes into the draw itself. Sprites and points draw with
    // base vertex 0 and get the real base as a root constant. TriangleAA1 draws without indices, 3
    // * 13 = 39 vertices, so its first index must travel as a constant too.
    const std::vector<RecordingCommandList::Draw> want = {
        {3, base_index + 3, static_cast<s32>(base_vertex), true},
        {6, base_index, 0, true},
        {6, base_index, 0, true},
        {39, 0, 0, false}, // 13 vertices a triangle
    };
    EXPECT_EQ(main_list().draws, want);
    // Four draws send constants twice: the plain draw needs none, and the point draw repeats the
    // sprite's values.
    ASSERT_EQ(main_list().root_constants.size(), 2u);
    EXPECT_EQ(main_list().root_constants[0], (std::pair<u32, std::vector<u32>>{7, {base_vertex, 0, 0, 0}}));
    EXPECT_EQ(main_list().root_constants[1], (std::pair<u32, std::vector<u32>>{7, {base_vertex, base_index + 3, 0, 0}}));
    EXPECT_EQ(perf.counters[GSPerfCounters::DrawCalls], 4.0);
}

// Place 5 holds an unordered view, so both the bound texture and the dummy that replaces it must
// give their UAV descriptor, not the SRV one as place 0 does. The last argument, 2, goes with the
// pixel unordered-access state.
TEST_F(TFXTest, UnorderedAccessPlacesTakeTheUnorderedViewAndTheTargetState) {
    ASSERT_TRUE(create());
    auto rt = texture(GSTexture::RenderTarget | GSTexture::RWTexture, GSTexture::Format::Color, 16, 16);
    device->SetTFXTexture(5, rt.get(), true, 2);
    EXPECT_EQ(rt->GetResourceState(), RS::PixelUnorderedAccess);
    EXPECT_EQ(device->GetTFXTexture(5), rt->GetUAVDescriptor());
    rt.reset();
    EXPECT_EQ(device->GetTFXTexture(5), device->GetDummyTexture()->GetUAVDescriptor());
}

} // namespace
