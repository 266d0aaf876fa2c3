// The automatic renderer choice as a table of adapters, the factory's rule that it never answers a code it
// cannot build, and the adapter naming and driver-version texts.
#include "GS/Renderers/DX11/D3DRendererChoice.h"

#include <gtest/gtest.h>

namespace {

using namespace D3D;

TEST(D3DRendererChoice, VendorsByPciId) {
    const std::pair<u32, VendorID> cases[] = {{0x10DE, VendorID::Nvidia}, {0x1002, VendorID::AMD},
                                              {0x1022, VendorID::AMD},    {0x8086, VendorID::Intel},
                                              {0x8087, VendorID::Intel},  {0x163C, VendorID::Intel},
                                              {0x1AF4, VendorID::Unknown}, {0, VendorID::Unknown}};
    for (const auto& [id, vendor] : cases) EXPECT_EQ(VendorFromPciId(id), vendor) << std::hex << id;
}

TEST(D3DRendererChoice, ProbesGiveTheCode) {
    struct Case {
        AdapterProbe probe;
        u8 code;     // what the probes give
        u8 windows;  // what the factory is asked for on Windows
    };
    const auto p = [](VendorID v, bool ok, u32 level, bool d12 = false, bool sfb = false, bool vk = false) {
        return AdapterProbe{v, ok, level, d12, sfb, vk};
    };
    const Case cases[] = {
        {p(VendorID::Nvidia, true, 0xc000), 15, 15},
        {p(VendorID::Nvidia, true, 0xb000), 12, 3}, // OpenGL is refused by the factory
        {p(VendorID::Nvidia, true, 0xa000), 3, 3},
        {p(VendorID::Nvidia, false, 0), 3, 3},
        {p(VendorID::AMD, true, 0xc000), 15, 15},
        {p(VendorID::AMD, true, 0xb000), 3, 3},
        {p(VendorID::AMD, true, 0xa000), 3, 3},
        {p(VendorID::Intel, false, 0, false), 3, 3},
        {p(VendorID::Intel, false, 0, true, false), 12, 3},
        {p(VendorID::Intel, false, 0, true, true, true), 14, 14},
        {p(VendorID::Intel, false, 0, true, true, false), 12, 3},
        {p(VendorID::Unknown, true, 0xc000), 3, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RendererForProbe(c.probe), c.code) << int(c.probe.vendor) << " " << std::hex << c.probe.d3d11_level;
        EXPECT_EQ(BuildableRenderer(RendererForProbe(c.probe), true), c.windows);
        EXPECT_NE(BuildableRenderer(RendererForProbe(c.probe), false), kRendererOpenGL);
    }
    EXPECT_EQ(BuildableRenderer(kRendererOpenGL, false), kRendererVulkan);
    EXPECT_EQ(BuildableRenderer(ChooseAutomaticRenderer(), false), kRendererVulkan);
}

TEST(D3DRendererChoice, IdenticalAdaptersAreNumbered) {
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i) names.push_back(MakeUniqueAdapterName(names, "X"));
    EXPECT_EQ(names, (std::vector<std::string>{"X", "X (2)", "X (3)"}));
    // A listed "X (2)" of another adapter pushes the next X further on.
    EXPECT_EQ(MakeUniqueAdapterName({"X", "X (2)", "Y"}, "X"), "X (3)");
    EXPECT_EQ(MakeUniqueAdapterName({"X"}, "Y"), "Y");
}

TEST(D3DRendererChoice, DriverVersionIsFourDecimalParts) {
    const u64 v = (u64{31} << 48) | (u64{15} << 32) | (u64{3102} << 16) | 11068;
    EXPECT_EQ(FormatDriverVersion(v), "31.15.3102.11068");
    EXPECT_EQ(FormatDriverVersion(~u64{0}), "65535.65535.65535.65535");
}

} // namespace
