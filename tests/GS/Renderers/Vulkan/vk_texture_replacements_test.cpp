// A pack's replacement seen by a source on the Vulkan device: read at once, or on the worker and handed
// over at the frame's end, with the picture's texels in the device texture.
#include "GS/GSState/GSConfig.h"
#include "GS/Renderers/HW/GSTextureCache/GSTextureReplacements.h"
#include "tests/GS/Renderers/HW/GSTextureCache/tc_pack_fixture.h"
#include "tests/GS/Renderers/HW/GSTextureCache/tc_pack_files.h"
#include "tests/GS/Renderers/HW/GSTextureCache/tc_replay.h"
#include "tests/GS/Renderers/Vulkan/vk_device_fixture.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

const u64 kTex0 = GSTextureCache::MakeTex0(0x100, 1, PSMCT32) | (u64{6} << 26) | (u64{6} << 30);

class VkTexturePack : public VulkanDeviceTest {};

TEST_F(VkTexturePack, SourceShowsTheReplacementPicture) {
    TcPackFolder pack;
    std::vector<u32> picture(32 * 16);
    for (u32 i = 0; i < picture.size(); ++i) picture[i] = 0x80000000u | (i * 40503u);
    std::string name;
    {
        TcReplay probe(*dev());
        std::istringstream up("upload 0x100 1 PSMCT32 0 0 64 64 7\n");
        probe.Run(up);
        name = DumpFileName(TextureNameFromKey(tc_key_of(probe.Cache(), kTex0)));
    }
    ASSERT_TRUE(tc_pack::write_png(pack.Replacements() + "/" + name, 32, 16, picture, 6));
    for (const bool async : {false, true}) {
        SCOPED_TRACE(async ? "background" : "at once");
        TcReplay r(*dev());
        tc_switch_on(r.Cache(), {.load = true, .async = async});
        std::istringstream script("upload 0x100 1 PSMCT32 0 0 64 64 7\nsource 0x100 1 PSMCT32 6 6\n");
        const std::string print = r.Run(script);
        ASSERT_FALSE(r.Failed()) << print;
        ASSERT_EQ(r.Cache().Sources().size(), 1u);
        GSTextureCache::Source* s = *r.Cache().Sources().begin();
        if (async) {
            EXPECT_EQ(s->m_texture->GetWidth(), 64);
            r.Cache().Replacements().Worker().WaitUntilIdle();
            r.Cache().Replacements().ProcessAsyncLoadedTextures();
        }
        ASSERT_EQ(s->m_texture->GetWidth(), 32);
        EXPECT_EQ(tc_texture_texels(*dev(), s->m_texture), picture);
        EXPECT_EQ(s->m_from_hash_cache->alpha_min, 0x80);
    }
}

} // namespace
