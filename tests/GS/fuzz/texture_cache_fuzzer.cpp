// Random event scripts against the hardware texture cache on the fake device: uploads, moves of memory
// behind its back, target and source records with random registers, refreshes, readbacks, vsyncs, source,
// target and display look-ups with random TEX0, FRAME and ZBUF, host reads, GPU moves, palettes read from
// targets, sources written back and targets taken into larger ones, under the options that change them. No fault,
// the device's live bytes stay under a cap, and after removing everything every texture is in the pool.
// Seeds (seeds/texture_cache_fuzzer): scripts of uploads and sources, drawn and read targets, looked-up
// targets with moves and host reads, palettised data written back and absorbed, options and failed creations.
#include "GS/GSState/GSConfig.h"
#include "tests/GS/Renderers/HW/GSTextureCache/tc_replay.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr u64 kLiveByteCap = u64{1} << 30;
constexpr const char* kPsms[] = {"PSMCT32", "PSMCT24", "PSMCT16", "PSMCT16S", "PSMT8", "PSMT4", "PSMT8H",
                                 "PSMT4HL", "PSMT4HH", "PSMZ32", "PSMZ24",  "PSMZ16", "PSMZ16S", "0x3F"};

struct Bytes {
    const uint8_t* p;
    size_t n;
    u32 next(u32 limit) {
        u32 v = 0;
        for (int i = 0; i < 2 && n; ++i, ++p, --n) v = v << 8 | *p;
        return limit ? v % limit : v;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TcReplay replay;
    Bytes in{data, size};
    char line[256];
    while (in.n > 0) {
        const u32 op = in.next(21);
        const std::string type = in.next(2) ? "colour" : "depth";
        const char* psm = kPsms[in.next(std::size(kPsms))];
        const u32 bp = in.next(0x4000), bw = in.next(64);
        const int x0 = static_cast<int>(in.next(2048)), y0 = static_cast<int>(in.next(2048));
        const int w = static_cast<int>(in.next(2048)) + 1, h = static_cast<int>(in.next(2048)) + 1;
        switch (op) {
        case 0: std::snprintf(line, sizeof line, "upload %u %u %s %d %d %d %d", bp, bw, psm, x0 % 256, y0 % 256, w % 512 + 1, h % 512 + 1); break;
        case 1: std::snprintf(line, sizeof line, "scribble %u %u %s 0 0 %d %d", bp, bw, psm, w % 256 + 1, h % 256 + 1); break;
        case 2: std::snprintf(line, sizeof line, "target %s %u %u %s %d %d %u", type.c_str(), bp, bw, psm, w, h, in.next(2) + 1); break;
        case 3: std::snprintf(line, sizeof line, "source %u %u %s %u %u clamp %u texa %u", bp, bw, psm, in.next(16), in.next(16), in.next(0), in.next(0)); break;
        case 4: std::snprintf(line, sizeof line, "dirty %s %u %d %d %d %d %s %u", type.c_str(), bp, x0, y0, x0 + w, y0 + h, psm, bw); break;
        case 5: std::snprintf(line, sizeof line, "drawn %s %u %d %d %d %d", type.c_str(), bp, x0 % 512, y0 % 512, w, h); break;
        case 6: std::snprintf(line, sizeof line, "refresh %s %u", type.c_str(), bp); break;
        case 7: std::snprintf(line, sizeof line, "read %s %u %d %d %d %d", type.c_str(), bp, x0 % 512, y0 % 512, w, h); break;
        case 8: std::snprintf(line, sizeof line, "vsync %u", in.next(70)); break;
        case 9: std::snprintf(line, sizeof line, "update %u 0 0 %d %d", bp, w, h); break;
        case 10: {
            constexpr const char* kOptions[] = {"texture_preloading", "UserHacks_TextureInsideRt",
                                                "UserHacks_GPUTargetCLUTMode", "UserHacks_native_scaling"};
            std::snprintf(line, sizeof line, "option %s %u", kOptions[in.next(std::size(kOptions))], in.next(3));
            break;
        }
        case 11: std::snprintf(line, sizeof line, "fail create %u", in.next(8)); break;
        case 12:
            replay.RunLine("frame " + std::to_string(in.next(512)) + " " + std::to_string(in.next(64)) + " " +
                           std::to_string(in.next(0)));
            std::snprintf(line, sizeof line, "lookup %u %u %s %u %u clamp %u texa %u area 0 0 %d %d%s%s", bp, bw, psm,
                          in.next(16), in.next(16), in.next(0), in.next(0), w, h, in.next(2) ? " shuffle" : "",
                          in.next(2) ? " linear" : "");
            break;
        case 13:
            std::snprintf(line, sizeof line, "ltarget %s %u %u %s %d %d fbmsk %u%s%s draw 0 0 %d %d offset %d", type.c_str(),
                          bp, bw, psm, w, h, in.next(0), in.next(2) ? " preserve_rgb" : "",
                          in.next(2) ? " preserve_alpha" : "", x0, y0, static_cast<int>(in.next(2)) - 1);
            break;
        case 14:
            std::snprintf(line, sizeof line, "ctarget %s %u %u %s %d %d%s%s draw 0 0 %d %d", type.c_str(), bp, bw, psm, w,
                          h, in.next(2) ? " preload" : "", in.next(2) ? " preserve" : "", x0, y0);
            break;
        case 15: std::snprintf(line, sizeof line, "hostread %u %u %s %d %d %d %d", bp, bw, psm, x0 % 512, y0 % 512, w, h); break;
        case 16:
            std::snprintf(line, sizeof line, "move %u %u %s %d %d %u %u %s %d %d %d %d", bp, bw, psm, x0 % 512, y0 % 512,
                          in.next(0x4000), in.next(64), kPsms[in.next(std::size(kPsms))], static_cast<int>(in.next(512)),
                          static_cast<int>(in.next(512)), w % 512 + 1, h % 512 + 1);
            break;
        case 18: std::snprintf(line, sizeof line, "targettex %u %s %u %d %d", bp, psm, bw, w % 17, h % 17); break;
        case 19: std::snprintf(line, sizeof line, "writesource %u %d %d %d %d", bp, x0, y0, x0 + w, y0 + h); break;
        case 20: std::snprintf(line, sizeof line, "absorb %s %u", type.c_str(), bp); break;
        default: std::snprintf(line, sizeof line, "display %u %u %s %d %d%s", bp, bw, psm, w, h, in.next(2) ? " feedback" : ""); break;
        }
        replay.RunLine(line);
        if (replay.Device().LiveBytes() > kLiveByteCap) std::abort();
    }
    replay.Cache().RemoveAll(true, true, true);
    if (replay.Device().HeldTextures() != 0) std::abort();
    return 0;
}
