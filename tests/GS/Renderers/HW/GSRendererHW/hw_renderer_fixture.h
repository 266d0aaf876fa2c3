#pragma once
// The hardware renderer over a recording device with the registers every case starts from, and the
// helpers that send it batches and read what reached the device.
#include "GS/Renderers/HW/GSRendererHW/GSRendererHW.h"
#include "GS/GSState/GSConfig.h"
#include "tests/GS/Renderers/HW/GSRendererHW/hw_recording_device.h"
#include "tests/GS/gs_test_support.h"
#include "tests/support/test_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace hw_fixture {

using namespace gif_test;
using Config = GSHWDrawConfig;
using kShuffle = GSRendererHW;

constexpr u64 kSprite = 6, kTriangle = 3, kLine = 1, kGouraud = 1 << 3, kTextured = 1 << 4, kBlend = 1 << 6,
              kAA1 = 1 << 7, kUV = 1 << 8;
constexpr u32 kWhite = 0x80808080u;

inline u64 test_reg(u32 ate, u32 atst, u32 aref, u32 afail = 0, u32 date = 0, u32 datm = 0, u32 zte = 0, u32 ztst = 0) {
    return ate | atst << 1 | aref << 4 | afail << 12 | date << 14 | datm << 15 | zte << 16 | u64{ztst} << 17;
}
inline u64 alpha_reg(u32 a, u32 b, u32 c, u32 d, u32 fix = 0) { return a | b << 2 | c << 4 | d << 6 | u64{fix} << 32; }
inline u64 tex0_reg(u32 tbp, u32 tbw, u32 psm, u32 tw, u32 th, u32 tcc = 1, u32 tfx = 1) {
    return tbp | u64{tbw} << 14 | u64{psm} << 20 | u64{tw} << 26 | u64{th} << 30 | u64{tcc} << 34 | u64{tfx} << 35;
}

class RendererHW : public ::testing::Test {
protected:
    void SetUp() override {
        GSConfig = ZamrixConfig::GSOptions();
        GSConfig.Renderer = 14;
        g_gs_renderer_code = 14;
        // The live device, as image dumps draw through it.
        g_gs_device = std::make_unique<HwRecordingDevice>();
        dev = static_cast<HwRecordingDevice*>(g_gs_device.get());
        dev->features().texture_barrier = true;
        dev->features().stencil_buffer = true;
        r.emplace(dev);
        std::memset(regs.data(), 0, regs.size());
        r->SetRegsMem(regs.data());
        base({});
    }
    void TearDown() override {
        r.reset();
        g_gs_device.reset();
    }

    // The frame, depth and scissor of every case, then the case's own registers.
    void base(std::initializer_list<std::pair<uint8_t, uint64_t>> extra) {
        Gif g;
        g.regs({{0x4C, frame(0, 10, 0)}, {0x4E, 0x100ull | 1ull << 32}, {0x40, scissor(0, 639, 0, 447)}, {0x18, 0},
                {0x47, 0}, {0x42, 0}, {0x06, 0}, {0x14, 0}, {0x08, 0}, {0x1A, 1}, {0x3B, 0}});
        if (extra.size()) g.regs(extra);
        gs_test::send(*r, g);
    }
    // The base registers, then a case's own.
    void base_with(const std::vector<std::pair<uint8_t, uint64_t>>& extra) {
        base({});
        Gif g;
        for (const auto& reg : extra) g.regs({reg});
        gs_test::send(*r, g);
    }
    // One batch of the given PRIM with vertices (x, y, rgba), flushed; the record handed to the device, if any.
    const HwRecordingDevice::Draw* draw(u64 prim, std::initializer_list<std::array<u32, 3>> vertices, u64 uv = 0) {
        Gif g;
        g.regs({{0x00, prim}});
        for (const auto& v : vertices)
            g.regs({{0x01, rgbaq(v[2] & 0xFF, (v[2] >> 8) & 0xFF, (v[2] >> 16) & 0xFF, v[2] >> 24)}, {0x03, uv},
                    {0x05, xyz(v[0], v[1], 0)}});
        gs_test::send(*r, g);
        const size_t before = dev->draws.size();
        r->Flush(GSFlushUnknown);
        return dev->draws.size() > before ? &dev->draws.back() : nullptr;
    }
    // A batch sent and flushed; the record handed to the device, if any.
    const HwRecordingDevice::Draw* flush_batch(const Gif& g) {
        gs_test::send(*r, g);
        const size_t before = dev->draws.size();
        r->Flush(GSFlushUnknown);
        return dev->draws.size() > before ? &dev->draws.back() : nullptr;
    }
public:
    const HwRecordingDevice::Draw* flush_batch_public(const Gif& g) { return flush_batch(g); }

protected:
    const HwRecordingDevice::Draw* sprite(u32 colour = kWhite, u64 prim = kSprite) {
        return draw(prim, {{0, 0, colour}, {64, 64, colour}});
    }
    // A sprite over the whole frame (as the scissor gives it).
    const HwRecordingDevice::Draw* full(u32 colour, u64 prim = kSprite) {
        return draw(prim, {{0, 0, colour}, {640, 448, colour}});
    }

    // Colour targets written before and after each of the first 100 draws, into a fresh folder.
    std::filesystem::path dump_targets(const char* name) {
        const std::filesystem::path dir = fresh_test_dir(name);
        GSConfig.HWDumpDirectory = dir.string();
        GSConfig.DumpGSData = 1;
        GSConfig.SaveRT = 1;
        GSConfig.SaveDrawStart = 0;
        GSConfig.SaveDrawCount = 100;
        return dir;
    }
    // Circuit 1 showing a 640x448 PSMCT32 framebuffer at FBP 0.
    void display() {
        const auto set = [&](u32 off, u64 v) { std::memcpy(regs.data() + off, &v, 8); };
        set(0x00, 1);
        set(0x10, 4ull << 3 | 2ull << 13);
        set(0x70, 10ull << 9);
        set(0x80, 2559ull << 32 | 447ull << 44 | 3ull << 23);
        r->UpdatePCRTC();
    }

    HwRecordingDevice* dev = nullptr;
    std::vector<u8> regs = std::vector<u8>(0x2000);
    std::optional<GSRendererHW> r;
};

// The first colour target of the cache.
inline GSTextureCache::Target* frame_target(GSRendererHW& r) {
    auto& list = r.TextureCache().Targets(GSTextureCache::RenderTarget);
    return list.empty() ? nullptr : *list.begin();
}

} // namespace hw_fixture
