// MPEG decode to guest pictures: a 640 x 448 stream made by the ffmpeg command, fed, decoded, converted and
// written into guest memory in the library's column layout; frames per second.
#include "tests/runtime/sdk/mpeg/mpeg_stream_maker.h"

#include "tests/runtime/sdk/mpeg/mpeg_handler_call.h"

#include "runtime/module/game_module_loader.h"
#include "runtime/module/module_library.h"
#include "runtime/sdk/mpeg/mpeg_stream_events.h"
#include "tests/support/temp_dir.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

constexpr uint32_t kRecord = 0x4000, kImage = 0x100000, kStream = 0x400000;
constexpr int kFrames = 60;

void BM_MpegDecodeToGuestPictures(benchmark::State& state) {
    qor_test::TempDir dir("qor-mpeg-bench");
    const std::string video = make_mpeg2_video(dir.path(), 640, 448, kFrames, "-b:v 6M");
    if (video.empty()) return state.SkipWithError("the ffmpeg command is not installed");
    // A runtime needs a game module: the valid fixture module.
    static std::string error;
    static const bool loaded =
        load_game_module(std::string(QOR_TEST_MODULE_DIR) + "/valid/" + kGameModuleFileName, error);
    if (!loaded) return state.SkipWithError(error.c_str());
    PS2Runtime rt;
    rt.memory().initialize(0x2000000);
    std::memcpy(rt.memory().rdram() + kStream, video.data(), video.size());
    int64_t pictures = 0;
    for (auto _ : state) {
        ps2_stubs::mpeg_reset_all();
        mpeg_call(ps2_stubs::sceMpegAddBs, rt, kRecord, kStream, static_cast<uint32_t>(video.size()));
        mpeg_call(ps2_stubs::sceMpegFlush, rt, kRecord, 0, 0);
        pictures += mpeg_take_all_pictures(rt, kRecord, kImage, kFrames);
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(pictures), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_MpegDecodeToGuestPictures)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
