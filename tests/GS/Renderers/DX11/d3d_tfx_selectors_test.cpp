// The hardware draw's selectors as the Direct3D devices read them: macro lists in their fixed order,
// sampler, depth-stencil and blend descriptions, the selector caches, and agreement with the defines the
// Vulkan device gives its own variants for the same selectors.
#include "GS/Renderers/DX11/D3DTFXSelectors.h"
#include "GS/Renderers/Vulkan/VKTFXShaders.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace D3D;
using namespace D3D::TFX;
using Config = GSHWDrawConfig;

std::string text_of(const Macro* m, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += std::string(i ? " " : "") + m[i].name + "=" + std::to_string(m[i].value);
    return s;
}

// The macros whose value is not 0, in list order.
std::string set_macros(const PixelMacros& m) {
    std::string s;
    for (const Macro& x : m)
        if (x.value) s += std::string(s.empty() ? "" : " ") + x.name + "=" + std::to_string(x.value);
    return s;
}

TEST(D3DTFXSelectors, VertexSelectorGivesItsFiveMacrosAndEntry) {
    struct Case {
        u8 key;
        const char* macros;
        const char* entry;
    } cases[] = {
        {0x00, "VERTEX_SHADER=1 VS_TME=0 VS_FST=0 VS_IIP=0 VS_EXPAND=0", "vs_main"},
        {0x07, "VERTEX_SHADER=1 VS_TME=1 VS_FST=1 VS_IIP=1 VS_EXPAND=0", "vs_main"},
        {0x08, "VERTEX_SHADER=1 VS_TME=0 VS_FST=0 VS_IIP=0 VS_EXPAND=0", "vs_main"}, // point size: no macro
        {0x32, "VERTEX_SHADER=1 VS_TME=1 VS_FST=0 VS_IIP=0 VS_EXPAND=3", "vs_main_expand"},
        {0x51, "VERTEX_SHADER=1 VS_TME=0 VS_FST=1 VS_IIP=0 VS_EXPAND=5", "vs_main_expand"},
    };
    for (const Case& c : cases) {
        Config::VSSelector vs;
        vs.key = c.key;
        const VertexMacros m = MakeVertexMacros(vs);
        EXPECT_EQ(text_of(m.data(), m.size()), c.macros) << int(c.key);
        EXPECT_STREQ(VertexEntry(vs), c.entry) << int(c.key);
    }
}

TEST(D3DTFXSelectors, PixelMacrosComeInTheirFixedOrder) {
    const PixelMacros m = MakePixelMacros({}, {});
    std::string names;
    for (const Macro& x : m) names += std::string(names.empty() ? "" : " ") + x.name;
    EXPECT_EQ(names,
              "PIXEL_SHADER PS_HAS_CONSERVATIVE_DEPTH PS_DEPTH_FEEDBACK_SUPPORT PS_FST PS_WMS PS_WMT PS_ADJS PS_ADJT "
              "PS_AEM_FMT PS_AEM PS_TFX PS_TCC PS_DATE PS_ATST PS_AFAIL PS_FOG PS_IIP PS_BLEND_HW PS_A_MASKED PS_FBA "
              "PS_FBMASK PS_LTF PS_TCOFFSETHACK PS_POINT_SAMPLER PS_REGION_RECT PS_SHUFFLE PS_SHUFFLE_SAME "
              "PS_PROCESS_BA PS_PROCESS_RG PS_SHUFFLE_ACROSS PS_READ16_SRC PS_WRITE_RG PS_CHANNEL_FETCH "
              "PS_KESTREL_HLE PS_MARROW_HLE PS_DST_FMT PS_DEPTH_FMT PS_PAL_FMT PS_COLCLIP_HW PS_RTA_CORRECTION "
              "PS_RTA_SRC_CORRECTION PS_COLCLIP PS_BLEND_A PS_BLEND_B PS_BLEND_C PS_BLEND_D PS_BLEND_MIX "
              "PS_ROUND_INV PS_FIXED_ONE_A PS_PABE PS_DITHER PS_DITHER_ADJUST PS_ZCLAMP PS_ZFLOOR PS_SCANMSK "
              "PS_AUTOMATIC_LOD PS_MANUAL_LOD PS_TEX_IS_FB PS_NO_COLOR PS_NO_COLOR1 PS_ZTST PS_AA1 PS_ABE "
              "PS_ANISOTROPIC_FILTERING PS_ROV_COLOR PS_ROV_DEPTH");
}

TEST(D3DTFXSelectors, PixelSelectorBitsGiveTheirMacros) {
    struct Case {
        u32 w0, w1, w2, w3;
        PixelFeatures features;
        const char* set;
    } cases[] = {
        // Without features the depth feedback macro says "by copy" (2).
        {0, 0, 0, 0, {}, "PIXEL_SHADER=1 PS_DEPTH_FEEDBACK_SUPPORT=2"},
        {0, 0, 0, 0, {true, true}, "PIXEL_SHADER=1 PS_HAS_CONSERVATIVE_DEPTH=1 PS_DEPTH_FEEDBACK_SUPPORT=1"},
        // tfx 4 (no texture), tcc, fst, wms 3, wmt 1
        {(4u << 24) | (1u << 27) | (1u << 23) | (3u << 28) | (1u << 30), 0, 0, 0, {},
         "PIXEL_SHADER=1 PS_DEPTH_FEEDBACK_SUPPORT=2 PS_FST=1 PS_WMS=3 PS_WMT=1 PS_TFX=4 PS_TCC=1"},
        // date 5, atst 4, afail 3, ztst 2, aem_fmt 2, pal_fmt 1, dst_fmt 3, depth_fmt 2
        {(5u << 12) | (4u << 15) | (3u << 18) | (2u << 21) | 2u | (1u << 2) | (3u << 4) | (2u << 6), 0, 0, 0, {},
         "PIXEL_SHADER=1 PS_DEPTH_FEEDBACK_SUPPORT=2 PS_AEM_FMT=2 PS_DATE=5 PS_ATST=4 PS_AFAIL=3 PS_DST_FMT=3 "
         "PS_DEPTH_FMT=2 PS_PAL_FMT=1 PS_ZTST=2"},
        // the blend equation A 1, B 2, C 1, D 0, mix 2, blend_hw 5, colclip_hw
        {0, (1u << 13) | (2u << 15) | (1u << 17) | (2u << 30) | (5u << 22) | (1u << 26), 0, 0, {},
         "PIXEL_SHADER=1 PS_DEPTH_FEEDBACK_SUPPORT=2 PS_BLEND_HW=5 PS_COLCLIP_HW=1 PS_BLEND_A=1 PS_BLEND_B=2 "
         "PS_BLEND_C=1 PS_BLEND_MIX=2"},
        // the two depth-shuffle bits: 13 is the marrow form, 14 the kestrel form
        {0, 0, 1u << 13, 0, {}, "PIXEL_SHADER=1 PS_DEPTH_FEEDBACK_SUPPORT=2 PS_MARROW_HLE=1"},
        {0, 0, 1u << 14, 0, {}, "PIXEL_SHADER=1 PS_DEPTH_FEEDBACK_SUPPORT=2 PS_KESTREL_HLE=1"},
        // channel 6, sw_aniso 17, scanmsk 3, aa1 2, rov colour and depth 2
        {0, 0, (6u << 4) | (17u << 25) | (3u << 20) | (2u << 22) | (1u << 30), 2, {},
         "PIXEL_SHADER=1 PS_DEPTH_FEEDBACK_SUPPORT=2 PS_CHANNEL_FETCH=6 PS_SCANMSK=3 PS_AA1=2 "
         "PS_ANISOTROPIC_FILTERING=17 PS_ROV_COLOR=1 PS_ROV_DEPTH=2"},
        // bit 31 of word 2 and bits 2-31 of word 3 carry no macro
        {0, 0, 1u << 31, ~3u, {}, "PIXEL_SHADER=1 PS_DEPTH_FEEDBACK_SUPPORT=2"},
    };
    for (const Case& c : cases) {
        Config::PSSelector ps;
        ps.key[0] = c.w0;
        ps.key[1] = c.w1;
        ps.key[2] = c.w2;
        ps.key[3] = c.w3;
        EXPECT_EQ(set_macros(MakePixelMacros(ps, c.features)), c.set)
            << std::hex << c.w0 << " " << c.w1 << " " << c.w2 << " " << c.w3;
    }
}

// The defines of a Vulkan shader text, by name.
std::map<std::string, int> vulkan_defines(const std::string& text) {
    std::map<std::string, int> d;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream l(line);
        std::string directive, name;
        int value;
        if (l >> directive >> name >> value && directive == "#define") d[name] = value;
    }
    return d;
}

// The two macros that the Direct3D source names differently from the Vulkan one.
std::string vulkan_name(const std::string& d3d) {
    if (d3d == "PS_MARROW_HLE") return "PS_DEPTH_SHUFFLE_HLE";
    if (d3d == "PS_KESTREL_HLE") return "PS_DEPTH_SHUFFLE_MASKED_HLE";
    return d3d;
}

// The selectors of the Vulkan device's variant table (each field at each of its values) and a run of mixed
// ones: every Direct3D macro that tfx.glsl also has takes the Vulkan device's value.
TEST(D3DTFXSelectors, PixelMacrosAgreeWithTheVulkanDevicesDefines) {
    std::vector<Config::PSSelector> selectors;
    for (u32 word = 0; word < 4; ++word)
        for (u32 bit = 0; bit < 32; ++bit) {
            Config::PSSelector ps;
            ps.key[word] = 1u << bit;
            selectors.push_back(ps);
        }
    u64 seed = 0x243F6A8885A308D3ull;
    for (int i = 0; i < 500; ++i) {
        Config::PSSelector ps;
        for (u32& w : ps.key) {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            w = static_cast<u32>(seed >> 32);
        }
        ps.key[3] &= 3;
        selectors.push_back(ps);
    }
    for (const Config::PSSelector& ps : selectors) {
        const std::map<std::string, int> vk = vulkan_defines(TFXFragmentSourceText({}, ps, ""));
        std::string only_d3d;
        for (const Macro& m : MakePixelMacros(ps, {})) {
            const auto it = vk.find(vulkan_name(m.name));
            if (it == vk.end()) {
                only_d3d += std::string(only_d3d.empty() ? "" : " ") + m.name;
                continue;
            }
            EXPECT_EQ(m.value, it->second) << m.name << " for " << std::hex << ps.key[0] << " " << ps.key[1] << " "
                                           << ps.key[2] << " " << ps.key[3];
        }
        // The device's own two, and the point sampler, which the Vulkan variants take from the sampler.
        EXPECT_EQ(only_d3d, "PIXEL_SHADER PS_HAS_CONSERVATIVE_DEPTH PS_DEPTH_FEEDBACK_SUPPORT PS_POINT_SAMPLER");
    }
    for (u32 key = 0; key < 0x60; ++key) {
        Config::VSSelector vs;
        vs.key = static_cast<u8>(key);
        const std::map<std::string, int> vk = vulkan_defines(TFXVertexSourceText({}, false, vs, ""));
        for (const Macro& m : MakeVertexMacros(vs)) {
            ASSERT_TRUE(vk.count(m.name)) << m.name;
            EXPECT_EQ(m.value, vk.at(m.name)) << m.name << " for vs " << key;
        }
    }
}

TEST(D3DTFXSelectors, SamplerBytesGiveFilterAddressAndLODClamp) {
    struct Case {
        u8 tau, tav, biln, triln, lodclamp;
        u32 filter;
        u8 u, v;
        float max_lod;
    } cases[] = {
        {0, 0, 1, 5, 0, Filter::MinMagMipLinear, Address::Clamp, Address::Clamp, kFloat32Max},
        {0, 0, 1, 0, 0, Filter::MinLinear | Filter::MagLinear, Address::Clamp, Address::Clamp, 0.25f},
        {0, 0, 0, 0, 0, Filter::MinMagMipPoint, Address::Clamp, Address::Clamp, 0.25f},
        {1, 0, 0, 1, 0, Filter::MinMagMipPoint, Address::Wrap, Address::Clamp, 0.25f},
        {0, 1, 1, 2, 0, Filter::MagLinear, Address::Clamp, Address::Wrap, kFloat32Max},
        {1, 1, 0, 3, 0, Filter::MipLinear, Address::Wrap, Address::Wrap, kFloat32Max},
        {0, 0, 0, 4, 0, Filter::MinLinear, Address::Clamp, Address::Clamp, kFloat32Max},
        {0, 0, 1, 5, 1, Filter::MinMagMipLinear, Address::Clamp, Address::Clamp, 0.25f},
    };
    for (const Case& c : cases) {
        Config::SamplerSelector s;
        s.tau = c.tau;
        s.tav = c.tav;
        s.biln = c.biln;
        s.triln = c.triln;
        s.lodclamp = c.lodclamp;
        const SamplerDesc d = MakeSamplerDesc(s);
        const std::string at = "sampler " + std::to_string(s.key);
        EXPECT_EQ(d.filter, c.filter) << at;
        EXPECT_EQ(d.address_u, c.u) << at;
        EXPECT_EQ(d.address_v, c.v) << at;
        EXPECT_EQ(d.address_w, Address::Clamp) << at;
        EXPECT_EQ(d.max_lod, c.max_lod) << at;
        EXPECT_EQ(d.min_lod, 0.0f);
        EXPECT_EQ(d.mip_lod_bias, 0.0f);
        EXPECT_EQ(d.max_anisotropy, 1u);
        EXPECT_EQ(d.comparison, Compare::Never);
        EXPECT_EQ(d.border, (std::array<float, 4>{}));
    }
    EXPECT_EQ(kFloat32Max, 3.402823466e+38f);
}

TEST(D3DTFXSelectors, DepthSelectorsGiveTheirDescriptions) {
    auto depth = [](u8 ztst, u8 zwe, u8 date, u8 date_one) {
        Config::DepthStencilSelector d;
        d.ztst = ztst;
        d.zwe = zwe;
        d.date = date;
        d.date_one = date_one;
        return MakeDepthStencilDesc(d);
    };
    // Always-pass without writing is no depth test.
    EXPECT_EQ(depth(1, 0, 0, 0), DepthStencilDesc{});
    DepthStencilDesc always_write;
    always_write.depth_enable = always_write.depth_write = true;
    always_write.depth_func = Compare::Always;
    EXPECT_EQ(depth(1, 1, 0, 0), always_write);
    DepthStencilDesc ge;
    ge.depth_enable = true;
    ge.depth_func = Compare::GreaterEqual;
    EXPECT_EQ(depth(2, 0, 0, 0), ge);
    DepthStencilDesc never;
    never.depth_enable = true;
    never.depth_func = Compare::Never;
    EXPECT_EQ(depth(0, 0, 0, 0), never);

    DepthStencilDesc date = always_write;
    date.depth_func = Compare::Greater;
    date.stencil_enable = true;
    date.stencil_read_mask = date.stencil_write_mask = 1;
    date.stencil_func = Compare::Equal;
    EXPECT_EQ(depth(3, 1, 1, 0), date);
    // The stencil bit a pixel passes is cleared, so a later primitive fails there.
    date.pass = StencilOp::Zero;
    EXPECT_EQ(depth(3, 1, 1, 1), date);
    // date_one means nothing without date.
    EXPECT_EQ(depth(1, 0, 0, 1), DepthStencilDesc{});
}

Config::BlendState blend(u8 op, u8 src, u8 dst, u8 src_a, u8 dst_a, bool enable = true) {
    Config::BlendState b;
    b.enable = enable;
    b.op = op;
    b.src_factor = src;
    b.dst_factor = dst;
    b.src_factor_alpha = src_a;
    b.dst_factor_alpha = dst_a;
    return b;
}

TEST(D3DTFXSelectors, BlendSelectorsGiveTheirDescriptions) {
    constexpr u8 kOne = 14, kZero = 15, kAs = 6, kInvAs = 7, kCd = 2, kCf = 12, kAs1 = 10;
    struct Case {
        Config::BlendState b;
        u8 mask;
        BlendDesc want;
    } cases[] = {
        // An identity blend of the only written channel does nothing: off.
        {blend(0, kOne, kZero, kOne, kZero), 0x8, {false, Blend::One, Blend::Zero, BlendOp::Add, Blend::One,
                                                   Blend::Zero, BlendOp::Add, 0x8}},
        // The colour factors blend but no colour channel is written: off.
        {blend(0, kAs, kInvAs, kOne, kZero), 0x8, {false, Blend::One, Blend::Zero, BlendOp::Add, Blend::One,
                                                   Blend::Zero, BlendOp::Add, 0x8}},
        {blend(0, kAs, kInvAs, kOne, kZero), 0x7, {true, Blend::SrcAlpha, Blend::InvSrcAlpha, BlendOp::Add,
                                                   Blend::One, Blend::Zero, BlendOp::Add, 0x7}},
        {blend(1, kCd, kCf, kAs1, kOne), 0xF, {true, Blend::DestColor, Blend::BlendFactor, BlendOp::Subtract,
                                               Blend::Src1Alpha, Blend::One, BlendOp::Add, 0xF}},
        {blend(2, kOne, kOne, kOne, kZero), 0x1, {true, Blend::One, Blend::One, BlendOp::RevSubtract, Blend::One,
                                                  Blend::Zero, BlendOp::Add, 0x1}},
        // The fourth equation is the larger term, as the Vulkan device has it.
        {blend(3, kOne, kOne, kOne, kZero), 0x1, {true, Blend::One, Blend::One, BlendOp::Max, Blend::One,
                                                  Blend::Zero, BlendOp::Add, 0x1}},
        {blend(0, kAs, kInvAs, kOne, kZero, false), 0xF, {false, Blend::One, Blend::Zero, BlendOp::Add,
                                                          Blend::One, Blend::Zero, BlendOp::Add, 0xF}},
        {blend(0, kAs, kInvAs, kAs, kInvAs), 0x0, {false, Blend::One, Blend::Zero, BlendOp::Add, Blend::One,
                                                   Blend::Zero, BlendOp::Add, 0x0}},
    };
    for (const Case& c : cases) EXPECT_EQ(MakeBlendDesc(c.b, c.mask), c.want) << std::hex << c.b.key << " " << int(c.mask);

    const u8 want[16] = {Blend::SrcColor,  Blend::InvSrcColor,  Blend::DestColor,   Blend::InvDestColor,
                         Blend::Src1Color, Blend::InvSrc1Color, Blend::SrcAlpha,    Blend::InvSrcAlpha,
                         Blend::DestAlpha, Blend::InvDestAlpha, Blend::Src1Alpha,   Blend::InvSrc1Alpha,
                         Blend::BlendFactor, Blend::InvBlendFactor, Blend::One,     Blend::Zero};
    for (u8 n = 0; n < 16; ++n) EXPECT_EQ(BlendFactor(n), want[n]) << int(n);
    // Direct3D's own numbers of the values above.
    EXPECT_EQ(Blend::SrcColor, 3);
    EXPECT_EQ(Blend::DestColor, 9);
    EXPECT_EQ(Blend::Src1Alpha, 18);
    EXPECT_EQ(Blend::BlendFactor, 14);
    EXPECT_EQ(BlendOp::Max, 5);
}

TEST(D3DTFXSelectors, BlendKeyHoldsTheMaskLowAndTheBlendHigh) {
    Config::BlendState b = blend(1, 6, 7, 14, 15);
    const u64 without_constant = BlendKey(0x3, b);
    EXPECT_EQ(without_constant, (static_cast<u64>(b.key) << 32) | 0x3);
    EXPECT_NE(BlendKey(0x3, b), BlendKey(0x7, b));
    // The fixed alpha is bound with the state, so draws that differ only there share it.
    b.constant = 0x80;
    EXPECT_EQ(BlendKey(0x3, b), without_constant);
}

TEST(D3DTFXSelectors, ReadPredicatesFollowTheSelector) {
    struct Case {
        u32 w0, w1, w2;
        bool colour, depth;
    } cases[] = {
        {0, 0, 0, false, false},
        {0, 1u << 12, 0, true, false},                // fbmask
        {0, 0, 1u << 15, true, false},                // tex_is_fb
        {5u << 12, 0, 0, true, false},                // date above 4
        {4u << 12, 0, 0, false, false},
        {2u << 18, 0, 0, true, false},                // afail 2
        {3u << 18, 0, 0, true, false},
        {5u << 18, 0, 0, true, true},                 // afail 5 keeps colour and depth
        {1u << 18, 0, 0, false, true},
        {4u << 18, 0, 0, false, false},
        {0, (1u << 13), 0, true, false},              // A = Cd
        {0, (2u << 13) | (1u << 17), 0, true, false}, // A = 0, C = Ad
        {0, (1u << 17), 0, false, false},             // only C: the equation is Cs
        {0, (1u << 25) | (1u << 17), 0, true, false}, // a_masked with C = Ad
        {2u << 21, 0, 0, false, true},                // ztst 2
        {3u << 21, 0, 0, false, true},
        {1u << 21, 0, 0, false, false},
        {0, 0, 3u << 22, false, true},                // aa1 3
        {0, 0, 2u << 22, false, false},
    };
    for (const Case& c : cases) {
        Config::PSSelector ps;
        ps.key[0] = c.w0;
        ps.key[1] = c.w1;
        ps.key[2] = c.w2;
        EXPECT_EQ(ReadsColour(ps), c.colour) << std::hex << c.w0 << " " << c.w1 << " " << c.w2;
        EXPECT_EQ(ReadsDepth(ps), c.depth) << std::hex << c.w0 << " " << c.w1 << " " << c.w2;
    }
}

// Each kind of key: a miss makes once, a failed make is kept, clearing hands every value back.
template <typename Key, typename Hash> void check_cache(const std::vector<Key>& keys) {
    SelectorCache<Key, int, Hash> cache;
    int makes = 0;
    for (const Key& k : keys) EXPECT_EQ(cache.Get(k, [&] { return ++makes; }), makes);
    for (const Key& k : keys) cache.Get(k, [&] { return ++makes; });
    EXPECT_EQ(makes, static_cast<int>(keys.size()));
    EXPECT_EQ(cache.Size(), keys.size());
    EXPECT_EQ(*cache.Find(keys[1]), 2);

    SelectorCache<Key, int, Hash> failing;
    int tries = 0;
    EXPECT_EQ(failing.Get(keys[0], [&] { return ++tries, 0; }), 0);
    EXPECT_EQ(failing.Get(keys[0], [&] { return ++tries, 7; }), 0) << "a failure is not tried again";
    EXPECT_EQ(tries, 1);

    std::vector<int> released;
    cache.Clear([&](int v) { released.push_back(v); });
    EXPECT_EQ(released.size(), keys.size());
    EXPECT_EQ(cache.Size(), 0u);
    EXPECT_EQ(cache.Find(keys[0]), nullptr);
    EXPECT_EQ(cache.Get(keys[0], [&] { return ++makes; }), static_cast<int>(keys.size()) + 1);
}

TEST(D3DTFXSelectors, CachesMakeOncePerSelector) {
    check_cache<u8, std::hash<u8>>({0, 1, 0x7F, 0xFF});
    check_cache<u64, KeyHash64>({0, BlendKey(0xF, blend(0, 6, 7, 14, 15)), BlendKey(0x7, blend(0, 6, 7, 14, 15)),
                                 1ull << 63});
    // Selectors that differ only in a bit without a macro are two entries.
    std::vector<Config::PSSelector> ps(3);
    ps[1].key[3] = 1u << 5;
    ps[2].key[2] = 1u << 31;
    check_cache<Config::PSSelector, PixelSelectorHash>(ps);
}

} // namespace
