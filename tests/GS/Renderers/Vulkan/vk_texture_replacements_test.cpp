// A pack's replacement seen by a source on the Vulkan device: read at once, or on the worker and handed
// over at the frame's end, with the picture's texels in the device texture.
#include "GS/GSState/GSConfig.h"
#include "GS/Renderers/HW/GSTextureCache/GSTextureReplacements.h"
#include "tests/GS/Renderers/HW/GSTextureCache/tc_pack_fixture.h"
#include "tests/GS/Renderers/HW/GSTextureCache/tc_pack_files.h"
#include "tests/GS/Renderers/HW/GSTextureCache/tc_replay.h"
#include "GS/Renderers/Vulkan/GSTextureVK.h"
#include "GS/Renderers/Vulkan/VKTextureUploader.h"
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

// The worker makes and fills the texture of a background load through its own command buffer; the
// hand-over then records nothing on the GS thread, and the source draws the picture's texels. Without the
// worker's uploads, or when the worker's texture went back before the device was purged, the hand-over
// makes the same texture itself (and the purge's uploader is made again). Odd widths give row pitches that
// the copy must align.
TEST_F(VkTexturePack, TextureTheWorkerFilledIsTheOneTheCacheGivesAfterTheHandOver) {
    struct Case {
        int width, height;
    };
    for (const Case c : {Case{32, 16}, Case{33, 17}, Case{128, 3}}) {
        TcPackFolder pack;
        std::vector<u32> picture(static_cast<size_t>(c.width) * c.height);
        for (u32 i = 0; i < picture.size(); ++i) picture[i] = 0x80000000u | (i * 2654435761u >> 1);
        std::string name;
        {
            TcReplay probe(*dev());
            std::istringstream up("upload 0x100 1 PSMCT32 0 0 64 64 7\n");
            probe.Run(up);
            name = DumpFileName(TextureNameFromKey(tc_key_of(probe.Cache(), kTex0)));
        }
        ASSERT_TRUE(tc_pack::write_png(pack.Replacements() + "/" + name, c.width, c.height, picture, 6));
        enum class Path { Worker, HandOver, Purged };
        for (const Path path : {Path::Worker, Path::HandOver, Path::Purged}) {
            const bool on_worker = path != Path::HandOver;
            SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " path " << static_cast<int>(path));
            TcReplay r(*dev());
            tc_switch_on(r.Cache(), {.load = true, .async = true});
            GSTextureReplacements& rep = r.Cache().Replacements();
            ASSERT_NE(dynamic_cast<VKTextureUploader*>(rep.Uploader()), nullptr);
            rep.SetWorkerUploads(on_worker);
            ASSERT_EQ(rep.Uploader() != nullptr, on_worker);
            const u64 submits = on_worker ? static_cast<VKTextureUploader*>(rep.Uploader())->SubmitCount() : 0;
            std::istringstream script("upload 0x100 1 PSMCT32 0 0 64 64 7\nsource 0x100 1 PSMCT32 6 6\n");
            const std::string print = r.Run(script);
            ASSERT_FALSE(r.Failed()) << print;
            ASSERT_EQ(r.Cache().Sources().size(), 1u);
            GSTextureCache::Source* s = *r.Cache().Sources().begin();
            EXPECT_EQ(s->m_texture->GetWidth(), 64);
            rep.Worker().WaitUntilIdle();
            if (on_worker) {
                EXPECT_EQ(static_cast<VKTextureUploader*>(rep.Uploader())->SubmitCount(), submits + 1);
            }
            if (path == Path::Purged) {
                rep.ReleaseDeviceTextures();
                EXPECT_EQ(rep.Uploader(), nullptr);
            }
            const u32 stream_before = dev()->GetTextureStreamBuffer().GetCurrentOffset();
            rep.ProcessAsyncLoadedTextures();
            // Only a hand-over without the worker's texture copies texels on the GS thread.
            EXPECT_EQ(dev()->GetTextureStreamBuffer().GetCurrentOffset() != stream_before, path != Path::Worker);
            EXPECT_EQ(rep.Uploader() != nullptr, on_worker);
            ASSERT_EQ(s->m_texture->GetWidth(), c.width);
            ASSERT_NE(s->m_from_hash_cache, nullptr);
            EXPECT_EQ(s->m_from_hash_cache->texture, s->m_texture);
            EXPECT_EQ(static_cast<GSTextureVK*>(s->m_texture)->GetLayout(), GSTextureVK::Layout::ShaderReadOnly);
            EXPECT_EQ(tc_texture_texels(*dev(), s->m_texture), picture);
        }
    }
}

// A texture the pool lets go is filled again by the worker's uploader only once the queue is done with it:
// a copy recorded into it, or a draw that reads it, in the frame not yet submitted keeps it from the uploader;
// after that frame has completed the next upload of its shape fills it with the new picture.
TEST_F(VkTexturePack, TextureStillUsedOnTheQueueIsNotFilledAgain) {
    enum class Use { Upload, Draw };
    for (const Use use : {Use::Upload, Use::Draw}) {
        SCOPED_TRACE(use == Use::Upload ? "upload recorded" : "draw's use");
        TcPackFolder pack;
        TcReplay r(*dev());
        tc_switch_on(r.Cache(), {.load = true, .async = true});
        auto* up = dynamic_cast<VKTextureUploader*>(r.Cache().Replacements().Uploader());
        ASSERT_NE(up, nullptr);
        std::vector<u32> first(32 * 16), second(32 * 16);
        for (u32 i = 0; i < first.size(); ++i) {
            first[i] = 0xFF000000u | i;
            second[i] = 0x80000000u | (i * 2654435761u >> 1);
        }
        const auto upload = [&](const std::vector<u32>& picture) {
            const GSTextureUploader::Level level{32, 16, picture.data(), 32 * 4};
            return up->Upload(GSTexture::Format::Color, {&level, 1});
        };
        GSTexture* made = upload(first);
        ASSERT_NE(made, nullptr);
        auto* vk = static_cast<GSTextureVK*>(made);
        if (use == Use::Upload)
            ASSERT_TRUE(made->Update({0, 0, 32, 16}, first.data(), 32 * 4));
        else
            vk->SetUseFenceCounter(dev()->GetCurrentFenceCounter());
        EXPECT_FALSE(up->KeepSpare(made, dev()->GetPoolFrame())) << "its frame is not even submitted";
        EXPECT_EQ(up->SpareCount(), 0u);
        dev()->ExecuteCommandBuffer(GSDeviceVK::WaitType::Sleep);
        ASSERT_TRUE(up->KeepSpare(made, dev()->GetPoolFrame()));
        const u64 submits = up->SubmitCount();
        GSTexture* again = upload(second);
        EXPECT_EQ(again, made);
        EXPECT_EQ(up->SubmitCount(), submits + 1);
        EXPECT_EQ(vk->GetLayout(), GSTextureVK::Layout::ShaderReadOnly);
        EXPECT_EQ(tc_texture_texels(*dev(), again), second);
        dev()->Recycle(again);
    }
}

// A plain texture the pool lets go goes to the worker to be destroyed only once the queue is done with it:
// with every frame submitted and completed it is put aside and destroyed on the worker after the frames it
// waits for (its image gone with nothing left for the GS thread); with its recorded upload never submitted
// the GS thread destroys it as before.
TEST_F(VkTexturePack, PoolLeftoverIsDestroyedOnTheWorkerOnceTheQueueIsDone) {
    for (const bool submitted : {true, false}) {
        SCOPED_TRACE(submitted ? "frames submitted" : "upload never submitted");
        TcReplay r(*dev());
        tc_switch_on(r.Cache(), {.load = true, .async = true});
        GSTextureReplacements& rep = r.Cache().Replacements();
        GSTextureUploader* up = rep.Uploader();
        ASSERT_NE(up, nullptr);
        std::vector<u32> texels(48 * 24, 0xFF204060u);
        GSTexture* t = dev()->CreateTexture(48, 24, 1, GSTexture::Format::Color);
        ASSERT_NE(t, nullptr);
        ASSERT_TRUE(t->Update({0, 0, 48, 24}, texels.data(), 48 * 4));
        dev()->Recycle(t);
        const auto frame = [&] {
            rep.BeginFrame();
            if (submitted) dev()->ExecuteCommandBuffer(GSDeviceVK::WaitType::Sleep);
            dev()->ExpirePoolEntries();
            rep.EndFrame();
            rep.Worker().WaitUntilIdle();
        };
        for (int i = 0; i < 10; ++i) frame();
        ASSERT_EQ(dev()->GetTexturePoolSize(), 0u);
        EXPECT_EQ(up->RetiredCount(), submitted ? 1u : 0u);
        const u32 allocations = dev()->GetAllocator().GetAllocationCount();
        for (unsigned i = 0; i < GSTextureReplacements::kRetiredFramesAtMost && submitted; ++i) frame();
        if (submitted) {
            EXPECT_EQ(up->RetiredCount(), 0u);
            EXPECT_EQ(dev()->GetAllocator().GetAllocationCount(), allocations - 1) << "the image went on the worker";
        }
        dev()->ExecuteCommandBuffer(GSDeviceVK::WaitType::Sleep);
    }
}

} // namespace
