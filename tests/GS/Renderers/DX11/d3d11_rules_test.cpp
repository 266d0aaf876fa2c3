// The Direct3D 11 device's rules that hold apart from Direct3D: texture and view descriptions, upload
// boxes and clear colours, the convert shader indices, the stretch passes' quads and strips, constant
// blocks, the copy plan and the driver version read from the registry.
#include "GS/Renderers/DX11/D3D11PresentRules.h"
#include "GS/Renderers/DX11/D3D11TextureRules.h"
#include "GS/Renderers/DX11/D3D11UtilityRules.h"
#include "GS/Renderers/DX11/D3DDriverVersion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace {

using namespace D3D11;

// A case gives type, level count and format code, then the DXGI format, bind flags and misc flags
// expected from them. The type adds render target, depth or unordered access binding to the shader
// resource binding. More than one level on a plain texture also adds the render target flag,
// because Direct3D 11 generates mips only for textures bound both ways.
TEST(D3D11TextureRules, SurfaceDescriptionsFollowTypeLevelsAndFormat) {
    struct Case {
        u8 type;
        u32 levels;
        u8 format;
        u32 dxgi, bind, misc;
    };
    const u32 SR = Bind::ShaderResource, RT = Bind::RenderTarget, DS = Bind::DepthStencil,
              UA = Bind::UnorderedAccess;
    const Case cases[] = {
        {0, 1, 1, Format::R8G8B8A8_Unorm, SR, 0},
        {0, 2, 1, Format::R8G8B8A8_Unorm, SR | RT, Misc::GenerateMips},
        {0, 2, 14, Format::BC7_Unorm, SR, 0},         // compressed levels are never generated
        {2, 1, 1, Format::R8G8B8A8_Unorm, SR | RT, 0},
        {1, 1, 5, Format::R32G8X24_Typeless, SR | DS, 0},
        {10, 1, 1, Format::R8G8B8A8_Unorm, SR | RT | UA, 0},
        {4, 3, 6, Format::R32_Float, SR, 0},          // simultaneous access alone binds nothing more
        {0, 1, 7, Format::A8_Unorm, SR, 0},
        {0, 1, 0, Format::Unknown, SR, 0},
        {0, 1, 15, Format::Unknown, SR, 0},
    };
    // The size is the same for all cases, since none of the checked fields depend on it. Type,
    // levels and format are printed as numbers to show which row failed.
    for (const Case& c : cases) {
        const Texture2DDesc d = SurfaceDesc(c.type, 64, 32, c.levels, c.format);
        EXPECT_EQ(d.format, c.dxgi) << int(c.type) << "/" << int(c.format);
        EXPECT_EQ(d.bind_flags, c.bind) << int(c.type) << "/" << c.levels << "/" << int(c.format);
        EXPECT_EQ(d.misc_flags, c.misc) << int(c.type) << "/" << c.levels << "/" << int(c.format);
        EXPECT_EQ(d.usage, Usage::Default);
        EXPECT_EQ(d.mip_levels, c.levels);
        EXPECT_EQ(d.array_size, 1u);
    }
    // A download texture is for reading on the CPU. Direct3D does not allow staging resources to
    // be bound to the pipeline, hence no bind flags.
    const Texture2DDesc s = DownloadDesc(16, 8, 8);
    EXPECT_EQ(s.format, Format::R16_Uint);
    EXPECT_EQ(s.usage, Usage::Staging);
    EXPECT_EQ(s.cpu_access, CpuAccess::Read);
    EXPECT_EQ(s.bind_flags, 0u);
}

// A typeless depth texture needs a typed format in each view: one that reads the depth part for
// shaders, another for depth testing. Other formats are viewed as the whole resource.
TEST(D3D11TextureRules, OnlyTheDepthFormatGetsViewsOfItsOwn) {
    EXPECT_EQ(ShaderResourceViewDesc(Format::R32G8X24_Typeless), (ViewDesc{false, Format::R32_Float_X8X24_Typeless}));
    EXPECT_EQ(DepthStencilViewDesc(Format::R32G8X24_Typeless), (ViewDesc{false, Format::D32_Float_S8X24_Uint}));
    EXPECT_TRUE(ShaderResourceViewDesc(Format::R8G8B8A8_Unorm).whole_resource);
    ViewDesc ro;
    // An assertion, because the next check reads the description that this call fills in.
    ASSERT_TRUE(ReadOnlyDepthStencilViewDesc(Format::R32G8X24_Typeless, ro));
    EXPECT_EQ(ro, (ViewDesc{false, Format::D32_Float_S8X24_Uint, true}));
    // For a colour format the function returns false, meaning that no read-only depth view is to
    // be made.
    EXPECT_FALSE(ReadOnlyDepthStencilViewDesc(Format::R8G8B8A8_Unorm, ro));
}

TEST(D3D11TextureRules, UploadBoxesCoverWholeBlocksAndClearsTakeTheirColour) {
    // Formats 11 and 14 are block compressed, so edges move outward to multiples of 4: left 1
    // becomes 0 and right 5 becomes 8. Format 1 keeps its box. The six Box values are left, top,
    // front, right, bottom and back, with a depth of one.
    EXPECT_EQ(UploadBox({1, 1, 5, 5}, 11), (Box{0, 0, 0, 8, 8, 1}));
    EXPECT_EQ(UploadBox({1, 1, 5, 5}, 1), (Box{1, 1, 0, 5, 5, 1}));
    // Edges already on a multiple of 4 stay put; only the bottom moves, from 9 to 12.
    EXPECT_EQ(UploadBox({4, 8, 12, 9}, 14), (Box{4, 8, 0, 12, 12, 1}));
    u32 half;
    const float f = 0.5f;
    // For format 6 the clear value carries the bits of a float, so 0.5 is passed as its bit
    // pattern and not converted to an integer.
    std::memcpy(&half, &f, 4);
    EXPECT_EQ(ClearColour(6, half), (std::array<float, 4>{0.5f, 0, 0, 0}));
    // For format 1 the colour is packed with red in the lowest byte: the bytes 00, 00, FF, 80
    // become red 0, green 0, blue 1 and alpha 128/255.
    EXPECT_EQ(ClearColour(1, 0x80FF0000u), (std::array<float, 4>{0, 0, 1, 128.0f / 255.0f}));
}

// A packed request holds the conversion id in its low byte, the write mask from bit 8 and a
// variant number from bit 16. Thus 0x30011 is id 17 with variant 3 and gives index 19, three above
// variant 0 of the same id.
TEST(D3D11UtilityRules, ConvertRequestsNameTheirShader) {
    struct Case {
        u32 packed;
        int index; // -1: not a valid request
    };
    // The rows with -1 ask for a variant that the id does not have, such as 0x20001, or for an id
    // past the last one, 27, such as 0x001C.
    const Case cases[] = {
        {0x0F00, 55}, {0x0700, 55}, {0x0009 | 0x0F00, 71}, {0x0001, 0}, {0x10001, 1}, {0x20001, -1},
        {0x0011, 16}, {0x30011, 19}, {0x20013, 26}, {0x10015, 33}, {0x20015, -1}, {0x001B, 39},
        {0x10000, -1}, {0x001C, -1},
    };
    for (const Case& c : cases) {
        const auto i = ConvertShaderIndex(ConvertRequest::Unpack(c.packed));
        EXPECT_EQ(i ? int(*i) : -1, c.index) << std::hex << c.packed;
    }
    EXPECT_EQ(ConvertRequest::Unpack(0x0700).mask, 7);
    EXPECT_STREQ(ConvertShaderEntry(55).entry, "ps_copy");
    EXPECT_EQ(ConvertShaderEntry(47).mask, 7);
    EXPECT_STREQ(ConvertShaderEntry(60).entry, "ps_rta_correction");
    const ConvertShaderSource d24 = ConvertShaderEntry(23);
    EXPECT_STREQ(d24.entry, "ps_convert_rgba8_depth24");
    EXPECT_TRUE(d24.depth_output && d24.bilinear);
    // Each index below the count must have an entry point, so a gap in the table is caught here.
    for (u32 i = 0; i < kConvertShaderCount; ++i) EXPECT_NE(ConvertShaderEntry(i).entry, nullptr) << i;
    // Covers all 28 ids: only 17 to 20 must be sampled with points.
    for (u8 id = 0; id < 28; ++id) EXPECT_EQ(ConvertForcesPointSampling(id), id >= 17 && id <= 20) << int(id);
}

TEST(D3D11UtilityRules, MultiStretchRunsShareSourceFilterAndMaskAndJoinTheirQuads) {
    // Only the addresses matter, as two different sources; the values are never read.
    int a, b;
    const std::vector<RunKey> recs = {{&a, true, 15}, {&a, true, 15}, {&b, true, 15}, {&a, true, 15},
                                      {&a, false, 15}, {&a, false, 7}};
    // Each pair is a first record and a count. Record 3 has the source of records 0 and 1 again
    // but starts a run of its own, because only neighbours are joined and the drawing order is
    // kept. Records 4 and 5 split on the filter and then on the mask.
    const std::vector<std::pair<u32, u32>> runs = {{0, 2}, {2, 1}, {3, 1}, {4, 1}, {5, 1}};
    EXPECT_EQ(SplitRuns(recs), runs);
    EXPECT_EQ(MultiStretchIndices(1), (std::vector<u16>{0, 1, 2, 3, 3}));
    // Quads are joined into one strip by repeating the last vertex of one and the first vertex of
    // the next, which yields triangles without area between them. The first quad takes 5 indices
    // and each later one 6, so n quads need 6n - 1: 17 for three and 5999 for 1000.
    const std::vector<u16> three = {0, 1, 2, 3, 3, 4, 4, 5, 6, 7, 7, 8, 8, 9, 10, 11, 11};
    EXPECT_EQ(MultiStretchIndices(3), three);
    EXPECT_EQ(MultiStretchIndices(1000).size(), 5999u);
}

TEST(D3D11UtilityRules, QuadsConstantsAndDispatchSizes) {
    // A quad over the full target reaches from -1 to 1, with y pointing up. The corners come in
    // strip order: top left, top right, bottom left, bottom right.
    const auto q = StretchQuad({0, 0, 640, 480}, {0, 0, 1, 1}, 640, 480);
    EXPECT_EQ(q[0].x, -1.0f);
    EXPECT_EQ(q[0].y, 1.0f);
    EXPECT_EQ(q[3].x, 1.0f);
    EXPECT_EQ(q[3].y, -1.0f);
    EXPECT_EQ(q[1].u, 1.0f);
    EXPECT_EQ(q[2].v, 1.0f);
    EXPECT_EQ(q[2].z, 0.5f);
    // One group covers 16 by 16 pixels and a partial group counts as a whole one: 1920 / 16 is
    // 120, and 1080 / 16 is 67.5, which becomes 68.
    EXPECT_EQ(CASDispatch(1920, 1080), (std::array<u32, 3>{120, 68, 1}));
    EXPECT_EQ(CLUTShaderIndex(16), 37u);
    EXPECT_EQ(CLUTShaderIndex(256), 38u);
    EXPECT_EQ(IndexedShaderIndex(0), 35u);
    EXPECT_EQ(IndexedShaderIndex(2), 36u);
    const auto p = ImGuiProjection(1280, 720);
    // Applies the matrix to the row vector (x, y, 0, 1), so the translation sits in elements 12
    // and 13. The two checks map the top left corner to (-1, 1) and the bottom right to (1, -1).
    const auto map = [&](float x, float y) {
        return std::array<float, 2>{x * p[0] + y * p[4] + p[12], x * p[1] + y * p[5] + p[13]};
    };
    EXPECT_EQ(map(0, 0), (std::array<float, 2>{-1, 1}));
    EXPECT_EQ(map(1280, 720), (std::array<float, 2>{1, -1}));
    // A clip rectangle of zero width is skipped, while one pixel is enough to be drawn.
    EXPECT_FALSE(ImGuiClipVisible({10, 10, 10, 20}));
    EXPECT_TRUE(ImGuiClipVisible({10, 10, 11, 20}));
    const auto m = MergeConstants(0x80FF0000u, 2, 3);
    float f[4];
    std::memcpy(f, m.data(), 16);
    // The colour comes first as four floats; the third is blue, where 0xFF becomes 1.
    EXPECT_EQ(f[2], 1.0f);
    EXPECT_EQ(m[16], 2);
    EXPECT_EQ(m[20], 3);
    const auto pc = PresentConstants({0, 0, 0.5f, 1}, {0, 0, 320, 240}, 640, 448, 320, 240, 2.0f);
    float pf[24];
    std::memcpy(pf, pc.data(), 96);
    // The source rectangle is scaled by the source size: 0.5 * 640 is 320 and 1 * 448 is 448.
    EXPECT_EQ(pf[8], 320.0f);
    EXPECT_EQ(pf[9], 448.0f);
    EXPECT_EQ(pf[14], 1.0f / 320.0f);
    EXPECT_EQ(pf[23], 2.0f);
    const auto ds = DownsampleConstants(3, 1, 2, 3);
    // Overwrites just the first two floats; f[2] and f[3] still hold the merge colour.
    std::memcpy(f, ds.data(), 8);
    EXPECT_EQ(f[0], 9.0f);
    EXPECT_EQ(f[1], 2.0f);
    EXPECT_EQ(ds[24], 3);
}

// The source and destination sides give width, height and whether they hold depth. Then come the
// source rectangle, the destination position and the plan: whether to copy at all, whether the
// whole resource can be copied at once, and whether the destination is completely overwritten. A
// 64 to 32 copy can fill the destination and still not be a whole-resource copy, because the sizes
// differ.
TEST(D3D11UtilityRules, CopyPlans) {
    struct Case {
        CopySide src, dst;
        s32 l, t, r, b, x, y;
        CopyPlan plan;
    };
    const CopySide c64{64, 64, false}, c32{32, 32, false}, d64{64, 64, true};
    const Case cases[] = {
        {c64, c64, 0, 0, 0, 10, 0, 0, {false, false, false}},  // empty: nothing, not even a clear
        {c64, c64, 0, 0, 64, 64, 0, 0, {true, true, true}},
        {c64, c64, 0, 0, 32, 32, 8, 8, {true, false, false}},
        {c32, c64, 0, 0, 32, 32, 0, 0, {true, false, false}},
        {c64, c32, 0, 0, 32, 32, 0, 0, {true, false, true}},
        {d64, c64, 4, 4, 8, 8, 1, 1, {true, true, true}},      // depth copies whole
        {d64, c32, 0, 0, 32, 32, 0, 0, {false, false, false}}, // and never between sizes
    };
    for (const Case& c : cases) {
        const CopyPlan p = PlanCopy(c.src, c.dst, c.l, c.t, c.r, c.b, c.x, c.y);
        EXPECT_EQ(p.copy, c.plan.copy) << c.l << "," << c.r << " " << c.src.width << "->" << c.dst.width;
        EXPECT_EQ(p.copy_resource, c.plan.copy_resource) << c.l << "," << c.r << " " << c.src.width;
        EXPECT_EQ(p.full, c.plan.full) << c.l << "," << c.r << " " << c.src.width << "->" << c.dst.width;
    }
}

// Subkeys by name with their values; a missing value fails its read.
struct FakeRegistry final : D3D::DriverRegistry {
    // Turning these off makes Open fail or leaves the number of subkeys unknown.
    bool opens = true, counts = true;
    std::vector<std::pair<std::string, std::map<std::string, u64>>> keys;
    bool closed = false;
    bool Open() override { return opens; }
    void Close() override { closed = true; }
    std::optional<u32> SubkeyCount() override { return counts ? std::optional<u32>(u32(keys.size())) : std::nullopt; }
    // An empty name in keys plays a subkey whose name cannot be read. The index must be below the
    // count from SubkeyCount.
    std::optional<std::string> SubkeyName(u32 i) override {
        if (keys[i].first.empty()) return std::nullopt;
        return keys[i].first;
    }
    std::optional<u64> ReadQword(const std::string& k, const char* v) override {
        for (const auto& [name, values] : keys)
            if (name == k) {
                const auto it = values.find(v);
                if (it != values.end()) return it->second;
            }
        return std::nullopt;
    }
};

TEST(D3DDriverVersion, TheLastSubkeyWithTheAdapterLuidWins) {
    // The LUID has its high part in the upper 32 bits; ReadDriverVersion takes the low part first
    // and then the high part.
    const u64 luid = (u64(0x1) << 32) | 0xABCD;
    // A version is four 16-bit fields with the major number on top, so this value prints as
    // 31.15.3102.11068.
    const u64 v1 = (u64(31) << 48) | (u64(15) << 32) | (u64(3102) << 16) | 11068;
    const u64 v2 = (u64(32) << 48) | (u64(0) << 32) | (u64(101) << 16) | 1;
    FakeRegistry reg;
    reg.keys = {{"{0}", {{"AdapterLuid", luid}, {"DriverVersion", v1}}},
                {"{1}", {{"AdapterLuid", luid + 1}, {"DriverVersion", v2}}}, // another adapter
                {"", {}},                                                     // a name that cannot be read
                {"{3}", {{"AdapterLuid", luid}}}};                            // no version: skipped
    // The last subkey matches the adapter but has no version, and it must not wipe out the one
    // found in the first.
    EXPECT_EQ(D3D::ReadDriverVersion(reg, 0xABCD, 1), "31.15.3102.11068");
    EXPECT_TRUE(reg.closed);
    reg.keys.push_back({"{4}", {{"AdapterLuid", luid}, {"DriverVersion", v2}}});
    EXPECT_EQ(D3D::ReadDriverVersion(reg, 0xABCD, 1), "32.0.101.1");
    // Only the high part differs, so no subkey matches and the version is empty. The failures
    // below give the same empty text.
    EXPECT_EQ(D3D::ReadDriverVersion(reg, 0xABCD, 2), "");
    reg.counts = false;
    EXPECT_EQ(D3D::ReadDriverVersion(reg, 0xABCD, 1), "");
    reg.opens = false;
    EXPECT_EQ(D3D::ReadDriverVersion(reg, 0xABCD, 1), "");
}

} // namespace

namespace {

// Mailbox needs a third buffer, so the chain is rebuilt exactly when that mode is entered or left;
// changing between FIFO and Off keeps two buffers and only alters the present arguments. The
// tearing flag requires a flip chain and support for tearing.
TEST(D3D11PresentRules, SwapChainsVsyncChangesAndPresents) {
    struct Case {
        VsyncMode mode;
        bool blit, tearing_supported;
        u32 buffers, effect, flags;
        const char* name;
    };
    const Case cases[] = {
        {VsyncMode::FIFO, false, false, 2, kSwapEffectFlipDiscard, 0, "flip-discard"},
        {VsyncMode::Mailbox, false, true, 3, kSwapEffectFlipDiscard, kSwapChainFlagAllowTearing, "flip-discard"},
        {VsyncMode::Off, true, true, 2, kSwapEffectDiscard, 0, "discard"}, // blit: never tearing
    };
    for (const Case& c : cases) {
        const SwapChainChoice s = ChooseSwapChain(c.mode, c.blit, c.tearing_supported);
        EXPECT_EQ(s.buffer_count, c.buffers);
        EXPECT_EQ(s.swap_effect, c.effect);
        EXPECT_EQ(s.flags, c.flags);
        EXPECT_STREQ(s.EffectName(), c.name);
    }
    EXPECT_EQ(DiscardSwapChain(VsyncMode::Mailbox).swap_effect, kSwapEffectDiscard);
    // The discard chain changes the swap effect but keeps the buffer count of the mode.
    EXPECT_EQ(DiscardSwapChain(VsyncMode::Mailbox).buffer_count, 3u);
    const VsyncMode O = VsyncMode::Off, F = VsyncMode::FIFO, M = VsyncMode::Mailbox;
    EXPECT_TRUE(VsyncChangeRebuilds(F, M));
    EXPECT_TRUE(VsyncChangeRebuilds(M, O));
    EXPECT_FALSE(VsyncChangeRebuilds(F, O));
    EXPECT_FALSE(VsyncChangeRebuilds(M, M));
    // FIFO waits for one vertical blank and must not carry the tearing flag, which DXGI accepts
    // only with a sync interval of 0. Of the modes tried here, only Off gets it, and only if
    // tearing is allowed.
    EXPECT_EQ(PresentArguments(F, true).sync_interval, 1u);
    EXPECT_EQ(PresentArguments(F, true).flags, 0u);
    EXPECT_EQ(PresentArguments(O, true).flags, kPresentAllowTearing);
    EXPECT_EQ(PresentArguments(O, false).flags, 0u);
    EXPECT_EQ(PresentArguments(M, true).flags, 0u);
    // Failing results have the top bit set and are negative as s32; the cast keeps the bit
    // pattern.
    EXPECT_TRUE(PresentLostDevice(s32(0x887A0005u)));
    EXPECT_TRUE(PresentLostDevice(s32(0x887A0007u)));
    EXPECT_FALSE(PresentLostDevice(0));
    EXPECT_FALSE(PresentLostDevice(s32(0x087A0001u))); // occluded is a status, not a loss
}

// Levels below 10_0 have no name of their own and share the "Unknown" text, as 0x9300 does.
TEST(D3D11PresentRules, EveryReachableFeatureLevelHasItsName) {
    EXPECT_EQ(FeatureLevelName(0xb100), "D3D_FEATURE_LEVEL_11_1");
    EXPECT_EQ(FeatureLevelName(0xb000), "D3D_FEATURE_LEVEL_11_0");
    EXPECT_EQ(FeatureLevelName(0xa100), "D3D_FEATURE_LEVEL_10_1");
    EXPECT_EQ(FeatureLevelName(0xa000), "D3D_FEATURE_LEVEL_10_0");
    EXPECT_EQ(FeatureLevelName(0x9300), "Unknown Feature Level");
}

} // namespace
