// Texture packs met by the texture cache's sources: a replacement read at once or on the worker and handed
// over at the frame's end, a broken file leaving the game's texture, and dumps written once per name.
#include "GS/GSState/GSConfig.h"
#include "GS/ImGuiManager/ImGuiManager.h"
#include "GS/Renderers/HW/GSTextureCache/GSTextureReplacements.h"
#include "tests/GS/Renderers/HW/GSTextureCache/tc_pack_fixture.h"
#include "tests/GS/Renderers/HW/GSTextureCache/tc_pack_files.h"
#include "tests/GS/Renderers/HW/GSTextureCache/tc_replay.h"
#include "tests/common/test_support.h"
#include "tests/support/command.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

// A 64x64 PSMCT32 texture at block 0x100.
const u64 kTex0 = GSTextureCache::MakeTex0(0x100, 1, PSMCT32) | (u64{6} << 26) | (u64{6} << 30);
constexpr const char* kUpload = "upload 0x100 1 PSMCT32 0 0 64 64 7\n";
constexpr const char* kSource = "source 0x100 1 PSMCT32 6 6\n";

void run(TcReplay& r, const std::string& script) {
    std::istringstream in(script);
    const std::string print = r.Run(in);
    ASSERT_FALSE(r.Failed()) << print;
}

GSTextureCache::Source* only_source(TcReplay& r) {
    return r.Cache().Sources().size() == 1 ? *r.Cache().Sources().begin() : nullptr;
}

// The name the texture of kUpload has, from a cache that sees no pack.
std::string file_name_of_upload() {
    TcReplay r;
    run(r, kUpload);
    return DumpFileName(TextureNameFromKey(tc_key_of(r.Cache(), kTex0)));
}

std::vector<u32> replacement_texels() {
    std::vector<u32> t(128 * 64);
    for (u32 i = 0; i < t.size(); ++i) t[i] = 0xFF000000u | (i * 2654435761u >> 8);
    return t;
}

// Till the worker waits for the frame's end (or has nothing left): never for a time.
void wait_until_worker_rests(GSTextureReplacementWorker& w) {
    while (!w.HeldByFrame() && !w.PausedByFrame() && !w.Idle()) std::this_thread::yield();
}

class TexturePack : public ::testing::Test {
protected:
    void SetUp() override {
        name_ = file_name_of_upload();
        fs::create_directories(pack_.Replacements() + "/sub");
    }
    TcPackFolder pack_;
    std::string name_;
};

TEST_F(TexturePack, SourceTakesTheReplacementReadAtOnce) {
    // A larger picture than the game's own, in a sub-folder: the file name alone counts.
    ASSERT_TRUE(tc_pack::write_png(pack_.Replacements() + "/sub/" + name_, 128, 64, replacement_texels(), 6));
    TcReplay r;
    tc_switch_on(r.Cache(), {.load = true});
    ASSERT_EQ(r.Cache().Replacements().ReplacementFiles().size(), 1u);
    run(r, std::string(kUpload) + kSource);
    GSTextureCache::Source* s = only_source(r);
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->m_from_hash_cache);
    EXPECT_TRUE(s->m_from_hash_cache->is_replacement);
    EXPECT_EQ(s->m_texture->GetWidth(), 128);
    EXPECT_EQ(tc_texture_texels(r.Device(), s->m_texture), replacement_texels());
}

TEST_F(TexturePack, BackgroundLoadIsHandedOverAtTheFrameEnd) {
    ASSERT_TRUE(tc_pack::write_png(pack_.Replacements() + "/" + name_, 128, 64, replacement_texels(), 6));
    TcReplay r;
    tc_switch_on(r.Cache(), {.load = true, .async = true});
    GSTextureReplacements& rep = r.Cache().Replacements();
    run(r, std::string(kUpload) + kSource);
    GSTextureCache::Source* s = only_source(r);
    ASSERT_TRUE(s && s->m_from_hash_cache);
    // Meanwhile the game's own texture, converted now so that the replacement can take its place.
    EXPECT_FALSE(s->m_from_hash_cache->is_replacement);
    EXPECT_EQ(s->m_texture->GetWidth(), 64);
    rep.Worker().WaitUntilIdle();
    EXPECT_EQ(rep.GetLoadedTextureCount(), 1);
    EXPECT_EQ(s->m_texture->GetWidth(), 64) << "nothing changes before the frame ends";
    rep.ProcessAsyncLoadedTextures();
    EXPECT_TRUE(s->m_from_hash_cache->is_replacement);
    GSTexture* injected = s->m_texture;
    EXPECT_EQ(injected->GetWidth(), 128);
    EXPECT_EQ(tc_texture_texels(r.Device(), injected), replacement_texels());
    // Handed over once: the next frame changes nothing.
    rep.ProcessAsyncLoadedTextures();
    EXPECT_EQ(s->m_texture, injected);
    EXPECT_EQ(r.Cache().GetHashCacheReplacementMemoryUsage(), 128u * 64 * 4);
}

bool logged_creation(const std::vector<std::string>& log, const std::string& size) {
    for (const std::string& l : log)
        if (l.rfind("create ", 0) == 0 && l.find(" " + size + " ") != std::string::npos) return true;
    return false;
}

// On a device with an uploader the worker makes and fills the background load's texture, and the hand-over
// only puts that texture into the hash cache; without one (uploads off) the hand-over makes it. Either way the
// source draws the picture, and a texture made for a load that is never handed over goes back to the device.
TEST_F(TexturePack, TextureOfABackgroundLoadIsMadeOnTheWorkerWhenTheDeviceLetsIt) {
    ASSERT_TRUE(tc_pack::write_png(pack_.Replacements() + "/" + name_, 128, 64, replacement_texels(), 6));
    for (const bool uploads : {true, false}) {
        SCOPED_TRACE(uploads ? "worker's upload" : "hand-over's");
        TcReplay r;
        tc_switch_on(r.Cache(), {.load = true, .async = true});
        GSTextureReplacements& rep = r.Cache().Replacements();
        rep.SetWorkerUploads(uploads);
        EXPECT_EQ(rep.Uploader() != nullptr, uploads);
        run(r, std::string(kUpload) + kSource);
        GSTextureCache::Source* s = only_source(r);
        ASSERT_TRUE(s && s->m_from_hash_cache);
        rep.Worker().WaitUntilIdle();
        EXPECT_EQ(r.Device().UploadedTextures(), uploads ? 1u : 0u);
        EXPECT_EQ(logged_creation(r.Device().TakeLog(), "128x64"), uploads) << "made before the hand-over";
        rep.ProcessAsyncLoadedTextures();
        EXPECT_EQ(logged_creation(r.Device().TakeLog(), "128x64"), !uploads) << "made at the hand-over";
        ASSERT_TRUE(s->m_from_hash_cache->is_replacement);
        EXPECT_EQ(s->m_texture->GetWidth(), 128);
        EXPECT_EQ(tc_texture_texels(r.Device(), s->m_texture), replacement_texels());

        // Read and made again, but the images are forgotten before the hand-over: nothing is kept.
        r.Cache().RemoveAll(true, true, true);
        rep.ReloadReplacementMap();
        run(r, std::string(kUpload) + kSource);
        rep.Worker().WaitUntilIdle();
        EXPECT_EQ(r.Device().UploadedTextures(), uploads ? 2u : 0u);
        rep.ReloadReplacementMap();
        rep.ProcessAsyncLoadedTextures();
        EXPECT_EQ(r.Cache().GetHashCacheReplacementMemoryUsage(), 0u);
        r.Cache().RemoveAll(true, true, true);
        r.Device().PurgePool();
        EXPECT_EQ(r.Device().LiveTextures(), 0u);
        EXPECT_EQ(r.Device().LiveBytes(), 0u);
    }
}

// The pool's leftovers of a shape the uploader made lately become its spares, and the next upload of that
// shape fills one again (with the new picture) instead of making a texture; other shapes are put aside for
// the uploader's thread to destroy, a spare nobody fills goes the same way after
// GSTextureUploader::kSpareFrames frames, and once uploads have stopped for that long nothing is kept. The
// GS thread destroys none of them (the test's thread stands for the uploader's, as in the uploads).
TEST_F(TexturePack, PoolLeftoverOfAShapeTheUploaderMadeIsFilledAgain) {
    TcReplay r;
    tc_switch_on(r.Cache(), {.load = true, .async = true});
    GSTextureUploader* up = r.Cache().Replacements().Uploader();
    ASSERT_NE(up, nullptr);
    TcFakeDevice& dev = r.Device();
    ASSERT_EQ(dev.GetSpareTaker(), up);
    std::vector<u32> first(128 * 64, 0xFF102030u);
    const std::vector<u32> second = replacement_texels();
    const auto upload = [&](const std::vector<u32>& picture) {
        const GSTextureUploader::Level level{128, 64, picture.data(), 128 * 4};
        return up->Upload(GSTexture::Format::Color, {&level, 1});
    };
    const auto age_pool = [&](u32 frames) {
        for (u32 i = 0; i < frames; ++i) dev.ExpirePoolEntries();
    };
    GSTexture* made = upload(first);
    ASSERT_NE(made, nullptr);
    GSTexture* other = dev.CreateTexture(64, 64, 1, GSTexture::Format::Color);
    const u32 live = dev.LiveTextures();
    dev.Recycle(made);
    dev.Recycle(other);
    age_pool(10);
    EXPECT_EQ(dev.GetTexturePoolSize(), 0u);
    EXPECT_EQ(up->SpareCount(), 1u);
    EXPECT_EQ(up->RetiredCount(), 1u);
    EXPECT_EQ(dev.LiveTextures(), live) << "nothing destroyed on the GS thread";
    up->DestroyRetired();
    EXPECT_EQ(up->RetiredCount(), 0u);
    EXPECT_EQ(dev.LiveTextures(), live - 1) << "the 64x64 texture, a shape never uploaded, is destroyed";

    GSTexture* again = upload(second);
    EXPECT_EQ(again, made);
    EXPECT_EQ(up->SpareCount(), 0u);
    EXPECT_EQ(dev.LiveTextures(), live - 1);
    EXPECT_EQ(tc_texture_texels(dev, again), second);

    dev.Recycle(again);
    age_pool(10);
    ASSERT_EQ(up->SpareCount(), 1u);
    age_pool(GSTextureUploader::kSpareFrames - 1);
    EXPECT_EQ(up->SpareCount(), 1u);
    age_pool(1);
    EXPECT_EQ(up->SpareCount(), 0u);
    EXPECT_EQ(up->RetiredCount(), 1u);
    up->DestroyRetired();
    EXPECT_EQ(dev.LiveTextures(), live - 2);

    // Nothing uploaded for longer than that: a leftover of the shape is only destroyed.
    dev.Recycle(dev.CreateTexture(128, 64, 1, GSTexture::Format::Color));
    age_pool(10);
    EXPECT_EQ(up->SpareCount(), 0u);
    EXPECT_EQ(up->RetiredCount(), 1u);
    up->DestroyRetired();
    EXPECT_EQ(dev.LiveTextures(), live - 2);
}

// The worker destroys what the uploader put aside, after a frame's end: a batch of
// GSTextureReplacements::kRetiredBatch at the first one, fewer once the first has waited
// kRetiredFramesAtMost frame ends; until then the textures live (the GS thread destroys none), and after it
// every one is gone, pool and uploader empty.
TEST_F(TexturePack, PoolLeftoversAreDestroyedOnTheWorkerAfterAFrame) {
    struct Case {
        size_t textures;
        unsigned frame_ends;
    };
    for (const Case c : {Case{GSTextureReplacements::kRetiredBatch, 1},
                         Case{1, GSTextureReplacements::kRetiredFramesAtMost}}) {
        SCOPED_TRACE(c.textures);
        TcReplay r;
        tc_switch_on(r.Cache(), {.load = true, .async = true});
        GSTextureReplacements& rep = r.Cache().Replacements();
        GSTextureUploader* up = rep.Uploader();
        ASSERT_NE(up, nullptr);
        TcFakeDevice& dev = r.Device();
        const u32 live = dev.LiveTextures();
        for (size_t i = 0; i < c.textures; ++i) dev.Recycle(dev.CreateTexture(16, 8 + static_cast<int>(i), 1, GSTexture::Format::Color));
        // Frames in the renderer's order: the pool aged at the VSync, then the frame's end.
        const auto frame = [&] {
            rep.BeginFrame();
            dev.ExpirePoolEntries();
            rep.EndFrame();
            rep.Worker().WaitUntilIdle();
        };
        for (int i = 0; i < 9; ++i) frame();
        ASSERT_EQ(dev.GetTexturePoolSize(), c.textures) << "still in the pool";
        for (unsigned i = 1; i < c.frame_ends; ++i) {
            frame();
            ASSERT_EQ(up->RetiredCount(), c.textures) << "frame end " << i;
            ASSERT_EQ(dev.LiveTextures(), live + c.textures);
        }
        frame();
        EXPECT_EQ(up->RetiredCount(), 0u);
        EXPECT_EQ(dev.GetTexturePoolSize(), 0u);
        EXPECT_EQ(dev.LiveTextures(), live);
    }
}

// While the renderer draws a frame the worker reads nothing: a background load looked up in a frame is read
// after the frame and handed over at the next one's end, never inside its own. A read at the look-up (the
// synchronous mode) is not held back.
TEST_F(TexturePack, LoadLookedUpInAFrameIsReadAfterItAndHandedOverAtTheNext) {
    ASSERT_TRUE(tc_pack::write_png(pack_.Replacements() + "/" + name_, 128, 64, replacement_texels(), 6));
    for (const bool async : {false, true}) {
        SCOPED_TRACE(async ? "background" : "at once");
        TcReplay r;
        tc_switch_on(r.Cache(), {.load = true, .async = async});
        GSTextureReplacements& rep = r.Cache().Replacements();
        rep.BeginFrame();
        run(r, std::string(kUpload) + kSource);
        GSTextureCache::Source* s = only_source(r);
        ASSERT_TRUE(s && s->m_from_hash_cache);
        if (!async) {
            EXPECT_TRUE(s->m_from_hash_cache->is_replacement);
            rep.EndFrame();
            continue;
        }
        // Held, or (a fault) read already.
        while (!rep.Worker().HeldByFrame() && !rep.Worker().Idle()) std::this_thread::yield();
        EXPECT_EQ(rep.GetLoadedTextureCount(), 0);
        rep.ProcessAsyncLoadedTextures();
        EXPECT_FALSE(s->m_from_hash_cache->is_replacement);
        rep.EndFrame();
        while (!rep.Worker().Idle()) std::this_thread::yield();
        EXPECT_EQ(rep.GetLoadedTextureCount(), 1);
        EXPECT_FALSE(s->m_from_hash_cache->is_replacement) << "read between frames, given at the next frame's end";
        rep.BeginFrame();
        rep.ProcessAsyncLoadedTextures();
        rep.EndFrame();
        EXPECT_TRUE(s->m_from_hash_cache->is_replacement);
        EXPECT_EQ(s->m_texture->GetWidth(), 128);
    }
}

// A frame's background loads all reach the worker at its end and are handed over at the next frame, also
// when the worker is stopped and started again (as a change of its uploads does) while they wait out the
// next frame, before or between them.
TEST_F(TexturePack, FrameOfLoadsIsHandedOverWholeAcrossAWorkerRestart) {
    constexpr int kCount = 4;
    std::string uploads, sources;
    for (int i = 0; i < kCount; ++i) {
        const std::string tbp = std::to_string(0x100 + 0x40 * i);
        uploads += "upload " + tbp + " 1 PSMCT32 0 0 64 64 " + std::to_string(11 + i) + "\n";
        sources += "source " + tbp + " 1 PSMCT32 6 6\n";
    }
    {
        TcReplay plain;
        run(plain, uploads);
        for (int i = 0; i < kCount; ++i) {
            const u64 tex0 = GSTextureCache::MakeTex0(static_cast<u32>(0x100 + 0x40 * i), 1, PSMCT32) |
                             (u64{6} << 26) | (u64{6} << 30);
            const std::string name = DumpFileName(TextureNameFromKey(tc_key_of(plain.Cache(), tex0)));
            ASSERT_TRUE(tc_pack::write_png(pack_.Replacements() + "/" + name, 128, 64, replacement_texels(), 6));
        }
    }
    TcReplay r;
    tc_switch_on(r.Cache(), {.load = true, .async = true});
    GSTextureReplacements& rep = r.Cache().Replacements();
    ASSERT_EQ(rep.ReplacementFiles().size(), static_cast<size_t>(kCount));
    rep.BeginFrame();
    run(r, uploads + sources);
    ASSERT_EQ(r.Cache().Sources().size(), static_cast<size_t>(kCount));
    EXPECT_EQ(rep.GetLoadedTextureCount(), 0);
    rep.EndFrame();
    rep.BeginFrame();
    wait_until_worker_rests(rep.Worker());
    rep.SetWorkerUploads(false);
    rep.EndFrame();
    rep.Worker().WaitUntilIdle();
    EXPECT_EQ(rep.GetLoadedTextureCount(), kCount);
    rep.BeginFrame();
    rep.ProcessAsyncLoadedTextures();
    rep.EndFrame();
    for (GSTextureCache::Source* s : r.Cache().Sources()) {
        ASSERT_TRUE(s->m_from_hash_cache);
        EXPECT_TRUE(s->m_from_hash_cache->is_replacement);
        EXPECT_EQ(s->m_texture->GetWidth(), 128);
    }
}

// Once handed over, the replacement stays: the next frames find the same source with it (nothing hashed or
// read again), and memory written again with the same texels gets it back from the hash cache at once.
TEST_F(TexturePack, HandedOverReplacementIsKeptFrameAfterFrame) {
    ASSERT_TRUE(tc_pack::write_png(pack_.Replacements() + "/" + name_, 128, 64, replacement_texels(), 6));
    TcReplay r;
    tc_switch_on(r.Cache(), {.load = true, .async = true});
    GSTextureReplacements& rep = r.Cache().Replacements();
    constexpr const char* kLookup = "lookup 0x100 1 PSMCT32 6 6 nodepth\n";
    run(r, std::string(kUpload) + kLookup);
    rep.Worker().WaitUntilIdle();
    rep.ProcessAsyncLoadedTextures();
    GSTextureCache::Source* s = only_source(r);
    ASSERT_TRUE(s && s->m_from_hash_cache && s->m_from_hash_cache->is_replacement);
    GSTexture* injected = s->m_texture;
    for (int frame = 0; frame < 3; ++frame) {
        r.Cache().IncAge();
        run(r, kLookup);
        rep.ProcessAsyncLoadedTextures();
        EXPECT_EQ(only_source(r), s) << "frame " << frame;
        EXPECT_EQ(s->m_texture, injected) << "frame " << frame;
    }
    run(r, std::string(kUpload) + kLookup);
    GSTextureCache::Source* again = only_source(r);
    ASSERT_TRUE(again && again->m_from_hash_cache);
    // At once, before any hand-over: the file is not read again.
    EXPECT_TRUE(again->m_from_hash_cache->is_replacement);
    EXPECT_EQ(again->m_texture, injected);
    EXPECT_EQ(r.Cache().GetHashCacheReplacementMemoryUsage(), 128u * 64 * 4);
}

// The pack's names tell which formats, sizes and regions it can replace; textures of any other shape are
// looked up without a hash. Every texture a name could stand for must still be looked up.
TEST_F(TexturePack, OnlyTexturesOfTheShapesThePackNamesAreLookedUp) {
    for (const char* file : {"0123456789abcdef-00001980.png", "00000000000000aa-00000000000000bb-r64x32-00001993.dds",
                             "0000000000000011-r0x16-00001980.png", "0000000000000022-r65600x32-00001980.png"})
        std::ofstream(pack_.Replacements() + "/" + file) << "x";
    TcReplay r;
    tc_switch_on(r.Cache(), {.load = true});
    const GSTextureReplacements& rep = r.Cache().Replacements();
    ASSERT_EQ(rep.ReplacementFiles().size(), 4u);
    auto tex0 = [](u32 psm, u32 tw, u32 th) {
        return GSTextureCache::MakeTex0(0x2000, 4, psm) | (u64{tw} << 26) | (u64{th} << 30) | (u64{1} << 34);
    };
    auto region = [](int u0, int u1, int v0, int v1) {
        GSTextureCache::SourceRegion g;
        if (u1) g.SetX(u0, u1);
        if (v1) g.SetY(v0, v1);
        return g;
    };
    const struct {
        const char* what;
        u64 tex0;
        GSTextureCache::SourceRegion region;
        bool held;
    } cases[] = {
        {"64x64 PSMCT32, any base, width and colour flag", tex0(PSMCT32, 6, 6), {}, true},
        {"32 texels high", tex0(PSMCT32, 6, 5), {}, false},
        {"PSMCT16", tex0(PSMCT16, 6, 6), {}, false},
        {"a region no name has", tex0(PSMCT32, 6, 6), region(0, 32, 0, 0), false},
        {"16 rows of a 64x64 PSMCT32 texture", tex0(PSMCT32, 6, 6), region(0, 0, 8, 24), true},
        {"64x32 texels of a 64x64 PSMT8 texture", tex0(PSMT8, 6, 6), region(16, 80, 0, 32), true},
        {"the whole PSMT8 texture", tex0(PSMT8, 6, 6), {}, false},
        {"64x16 texels of it", tex0(PSMT8, 6, 6), region(0, 64, 0, 16), false},
        // 65600 is 64 in the 16 bits a key keeps: the name is for a region no texture has.
        {"64x32 texels of a 64x64 PSMCT32 texture", tex0(PSMCT32, 6, 6), region(0, 64, 0, 32), false},
        {"16 rows of it beside a name 65600 wide", tex0(PSMCT32, 6, 6), region(0, 0, 0, 16), true},
    };
    for (const auto& c : cases) EXPECT_EQ(rep.MayHoldTexture(c.tex0, c.region), c.held) << c.what;
}

TEST_F(TexturePack, PrecachedImageIsNeverInjectedButServesTheFirstLookUp) {
    ASSERT_TRUE(tc_pack::write_png(pack_.Replacements() + "/" + name_, 128, 64, replacement_texels(), 6));
    TcReplay r;
    tc_switch_on(r.Cache(), {.load = true, .async = true, .precache = true});
    GSTextureReplacements& rep = r.Cache().Replacements();
    rep.Worker().WaitUntilIdle();
    ASSERT_EQ(rep.GetLoadedTextureCount(), 1);
    rep.ProcessAsyncLoadedTextures();
    EXPECT_TRUE(r.Cache().HashCache().empty()) << "a precache load only fills the image cache";
    // The first look-up takes the cached image at once: no pending game texture in between.
    run(r, std::string(kUpload) + kSource);
    GSTextureCache::Source* s = only_source(r);
    ASSERT_TRUE(s && s->m_from_hash_cache);
    EXPECT_TRUE(s->m_from_hash_cache->is_replacement);
    EXPECT_EQ(s->m_texture->GetWidth(), 128);
}

// Background loading switched on over kUpload's texture, the worker stopped so that what is queued waits; the
// texture's key.
GSTextureCache::HashCacheKey async_pack_with_worker_stopped(TcReplay& r) {
    tc_switch_on(r.Cache(), {.load = true, .async = true});
    run(r, kUpload);
    r.Cache().Replacements().Worker().Stop();
    return tc_key_of(r.Cache(), kTex0);
}

struct LookUp {
    GSTexture* texture;
    bool pending;
    std::pair<u8, u8> alpha;
};
LookUp look_up(GSTextureReplacements& rep, const GSTextureCache::HashCacheKey& key) {
    LookUp l{nullptr, false, {0, 0}};
    l.texture = rep.LookupReplacementTexture(key, false, &l.pending, &l.alpha);
    return l;
}

int failures_logged(const LogCapture& log, const std::string& file) {
    int n = 0;
    for (const std::string& t : log.texts()) n += t.find("Failed to load replacement texture " + file) != std::string::npos;
    return n;
}

// A pending look-up's hash-cache entry is where the hand-over puts the replacement without looking it up;
// when that entry goes first (emptied, aged out, or after a new scan) the replacement goes into an entry of
// its own key and no other entry (a later one may take the gone one's memory) is touched.
TEST_F(TexturePack, EntryGoneBeforeTheHandOverIsNeverWrittenThrough) {
    ASSERT_TRUE(tc_pack::write_png(pack_.Replacements() + "/" + name_, 128, 64, replacement_texels(), 6));
    const u64 other_tex0 = GSTextureCache::MakeTex0(0x200, 1, PSMCT32) | (u64{6} << 26) | (u64{6} << 30);
    struct Case {
        const char* what;
        void (*go)(TcReplay&);
        // The scan forgets pending loads: the texture is looked up again.
        bool looked_up_again;
    };
    const Case cases[] = {
        {"hash cache emptied", [](TcReplay& r) { r.Cache().RemoveAll(true, false, true); }, false},
        {"aged out",
         [](TcReplay& r) {
             r.Cache().RemoveAll(true, false, false);
             for (int i = 0; i < 100 && !r.Cache().HashCache().empty(); ++i) r.Cache().IncAge();
         },
         false},
        {"pack scanned again, then emptied",
         [](TcReplay& r) {
             r.Cache().Replacements().ReloadReplacementMap();
             r.Cache().RemoveAll(true, false, true);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TcReplay r;
        const GSTextureCache::HashCacheKey key = async_pack_with_worker_stopped(r);
        // The other texture gets an entry too.
        GSConfig.texture_preloading = 2;
        GSTextureReplacements& rep = r.Cache().Replacements();
        run(r, kSource);
        ASSERT_EQ(r.Cache().HashCache().size(), 1u);
        c.go(r);
        ASSERT_TRUE(r.Cache().HashCache().empty());
        run(r, "upload 0x200 1 PSMCT32 0 0 64 64 9\nsource 0x200 1 PSMCT32 6 6\n");
        if (c.looked_up_again) run(r, kSource);
        rep.Worker().Start();
        rep.Worker().WaitUntilIdle();
        rep.ProcessAsyncLoadedTextures();
        EXPECT_TRUE(r.Cache().HashCacheUsersAgree());
        const GSTextureCache::HashCacheEntry& other = r.Cache().HashCache().at(tc_key_of(r.Cache(), other_tex0));
        EXPECT_FALSE(other.is_replacement);
        EXPECT_EQ(other.texture->GetWidth(), 64);
        ASSERT_TRUE(r.Cache().HashCache().contains(key));
        const GSTextureCache::HashCacheEntry& mine = r.Cache().HashCache().at(key);
        EXPECT_TRUE(mine.is_replacement);
        EXPECT_EQ(mine.texture->GetWidth(), 128);
        EXPECT_EQ(mine.refcount, c.looked_up_again ? 1u : 0u);
    }
}

// A read queued for a name is queued once however often the name is looked up meanwhile; a failed read is
// asked for again by the next look-up.
TEST_F(TexturePack, NameBeingReadIsQueuedOnceAndAgainAfterItFailed) {
    const std::string file = pack_.Replacements() + "/" + name_;
    std::ofstream(file) << "\x89PNG but nothing after";
    LogCapture log;
    TcReplay r;
    const GSTextureCache::HashCacheKey key = async_pack_with_worker_stopped(r);
    GSTextureReplacements& rep = r.Cache().Replacements();
    for (int i = 0; i < 3; ++i) {
        const LookUp l = look_up(rep, key);
        EXPECT_FALSE(l.texture);
        EXPECT_TRUE(l.pending) << "look-up " << i;
    }
    rep.Worker().Start();
    rep.Worker().WaitUntilIdle();
    EXPECT_EQ(failures_logged(log, file), 1);
    const LookUp again = look_up(rep, key);
    EXPECT_FALSE(again.texture);
    EXPECT_TRUE(again.pending);
    rep.Worker().WaitUntilIdle();
    EXPECT_EQ(failures_logged(log, file), 2);
}

// A name queued by the precache and then needed by a frame is read again ahead of the precache; the second
// read to finish is dropped, a look-up before the hand-over gets the image at once, and the hand-over puts the
// replacement into the hash cache once.
TEST_F(TexturePack, FrameLoadOvertakesThePrecacheOfItsNameAndIsHandedOverOnce) {
    ASSERT_TRUE(tc_pack::write_png(pack_.Replacements() + "/" + name_, 128, 64, replacement_texels(), 6));
    TcReplay r;
    const GSTextureCache::HashCacheKey key = async_pack_with_worker_stopped(r);
    GSTextureReplacements& rep = r.Cache().Replacements();
    rep.PrecacheReplacementTextures();
    const LookUp first = look_up(rep, key);
    EXPECT_FALSE(first.texture);
    EXPECT_TRUE(first.pending) << "a precache read does not stand for the frame's";
    rep.Worker().Start();
    rep.Worker().WaitUntilIdle();
    const LookUp at_once = look_up(rep, key);
    ASSERT_TRUE(at_once.texture) << "read, not yet handed over";
    EXPECT_FALSE(at_once.pending);
    EXPECT_EQ(at_once.texture->GetWidth(), 128);
    EXPECT_EQ(at_once.alpha, (std::pair<u8, u8>{255, 255}));
    r.Device().Recycle(at_once.texture);
    EXPECT_EQ(rep.GetLoadedTextureCount(), 1);
    for (int frame = 0; frame < 2; ++frame) {
        rep.ProcessAsyncLoadedTextures();
        ASSERT_EQ(r.Cache().HashCache().size(), 1u) << "frame " << frame;
        const GSTextureCache::HashCacheEntry& e = r.Cache().HashCache().begin()->second;
        EXPECT_TRUE(e.is_replacement);
        EXPECT_EQ(e.texture->GetWidth(), 128);
        EXPECT_EQ(r.Cache().GetHashCacheReplacementMemoryUsage(), 128u * 64 * 4) << "frame " << frame;
    }
}

TEST_F(TexturePack, SwitchingLoadingOffForgetsThePackAndOnScansItAgain) {
    ASSERT_TRUE(tc_pack::write_png(pack_.Replacements() + "/" + name_, 128, 64, replacement_texels(), 6));
    TcReplay r;
    GSTextureReplacements& rep = r.Cache().Replacements();
    tc_switch_on(r.Cache(), {.load = true});
    EXPECT_TRUE(rep.HasAnyReplacementTextures());
    EXPECT_TRUE(rep.Worker().Running());
    tc_switch_on(r.Cache(), {});
    EXPECT_FALSE(rep.HasAnyReplacementTextures());
    EXPECT_FALSE(rep.Worker().Running()) << "neither loading nor dumping keeps the worker";
    tc_switch_on(r.Cache(), {.load = true});
    EXPECT_EQ(rep.ReplacementFiles().size(), 1u);
}

TEST_F(TexturePack, BrokenReplacementLeavesTheGameTexture) {
    for (const bool async : {false, true}) {
        SCOPED_TRACE(async ? "background" : "at once");
        std::ofstream(pack_.Replacements() + "/" + name_) << "\x89PNG but nothing after";
        LogCapture log;
        TcReplay r;
        tc_switch_on(r.Cache(), {.load = true, .async = async});
        run(r, std::string(kUpload) + kSource);
        r.Cache().Replacements().Worker().WaitUntilIdle();
        r.Cache().Replacements().ProcessAsyncLoadedTextures();
        GSTextureCache::Source* s = only_source(r);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->m_texture->GetWidth(), 64);
        EXPECT_EQ(r.Cache().Replacements().GetLoadedTextureCount(), 0);
        EXPECT_TRUE(log.contains("Failed to load replacement texture " + pack_.Replacements() + "/" + name_));
    }
}

TEST_F(TexturePack, FolderNamedInAnotherCaseIsWarnedOfOncePerScan) {
    fs::remove_all(pack_.Root() + "/" + TcPackFolder::kSerial);
    fs::create_directories(pack_.Root() + "/qrvx-31804/replacements");
    ImGuiManager::ClearOSDMessages();
    TcReplay r;
    tc_switch_on(r.Cache(), {.load = true});
    const std::optional<ImGuiManager::OSDMessage> m = ImGuiManager::GetOSDMessage("TextureReplacementDirCaseMismatch");
    ASSERT_TRUE(m);
    EXPECT_NE(m->text.find("qrvx-31804 will not work on case sensitive filesystems"), std::string::npos) << m->text;
    EXPECT_NE(m->text.find(std::string("Rename it to ") + pack_.Root() + "/" + TcPackFolder::kSerial),
              std::string::npos)
        << m->text;
    EXPECT_FALSE(r.Cache().Replacements().HasAnyReplacementTextures());
}

class TextureDumps : public ::testing::Test {
protected:
    void SetUp() override { fs::remove_all(pack_.Root() + "/" + TcPackFolder::kSerial); }
    TcPackFolder pack_;
};

TEST_F(TextureDumps, EachTextureIsWrittenOnceUnderItsName) {
    if (!qor_test::run("command -v xxhsum")) GTEST_SKIP() << "xxhsum (Debian's xxhash) is not installed";
    TcReplay r;
    tc_switch_on(r.Cache(), {.dump = true});
    run(r, std::string(kUpload) + kSource);
    // The name foretold: xxhsum of the texture's blocks as stored, then PSMCT32 with TW 6 and TH 6.
    std::vector<u8> blocks;
    for (int y = 0; y < 64; y += 8)
        for (int x = 0; x < 64; x += 8) {
            const u8* b = r.Renderer().Memory().vm8() + size_t{GSTextureCache::BlockNumber(0x100, 1, PSMCT32, x, y)} * 256;
            blocks.insert(blocks.end(), b, b + 256);
        }
    char expected[64];
    std::snprintf(expected, sizeof expected, "%llx-00001980.png",
                  static_cast<unsigned long long>(tc_xxhsum(pack_.Folder(), "blocks.bin", blocks)));
    const std::string name = expected;
    GSTextureReplacements& rep = r.Cache().Replacements();
    rep.Worker().WaitUntilIdle();
    const std::string path = pack_.Dumps() + "/" + name;
    ASSERT_TRUE(fs::exists(path)) << path;
    EXPECT_TRUE(fs::is_directory(pack_.Replacements())) << "the pack folder is made beside the dumps";
    const std::optional<ReplacementImage> dumped =
        GSTextureReplacementImages::LoadReplacementTexture(path, true, ReplacementFormats{});
    ASSERT_TRUE(dumped);
    std::vector<u32> game(64 * 64);
    r.Renderer().Memory().ReadTexture(PSMCT32, 0x100, 1, {0, 0, 64, 64}, reinterpret_cast<u8*>(game.data()), 256, 0);
    ASSERT_EQ(dumped->width, 64u);
    EXPECT_EQ(0, std::memcmp(dumped->pixels.data(), game.data(), game.size() * 4));

    // The same texels at another base hash alike: already dumped, so not written again.
    fs::remove(path);
    run(r, "upload 0x2000 1 PSMCT32 0 0 64 64 7\nsource 0x2000 1 PSMCT32 6 6\n");
    rep.Worker().WaitUntilIdle();
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(rep.GetDumpedTextureCount(), 1);
}

TEST_F(TextureDumps, ExistingFileIsLeftAsItIs) {
    const std::string name = file_name_of_upload();
    fs::create_directories(pack_.Dumps());
    std::ofstream(pack_.Dumps() + "/" + name) << "kept";
    TcReplay r;
    tc_switch_on(r.Cache(), {.dump = true});
    run(r, std::string(kUpload) + kSource);
    r.Cache().Replacements().Worker().WaitUntilIdle();
    std::ifstream in(pack_.Dumps() + "/" + name);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(r.Cache().Replacements().GetDumpedTextureCount(), 1);
}

} // namespace
