// Any bytes as a program stream, cut into demultiplexing calls of the sizes the first byte chooses, then
// drained through the decoder and the picture writer: no input may crash or hang the MPEG library.
#include "tests/runtime/sdk/mpeg/mpeg_handler_call.h"

#include "runtime/module/game_module_loader.h"
#include "runtime/module/module_library.h"
#include "runtime/sdk/mpeg/mpeg_stream_events.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t kRecord = 0x4000, kImage = 0x100000, kStream = 0x300000, kLimit = 0x100000;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static PS2Runtime* rt = [] {
        // A runtime needs a game module: the valid fixture module.
        std::string error;
        if (!load_game_module(std::string(QOR_TEST_MODULE_DIR) + "/valid/" + kGameModuleFileName, error)) std::abort();
        auto* r = new PS2Runtime();
        r->memory().initialize(0x2000000);
        return r;
    }();
    if (size < 1 || size > kLimit) return 0;
    const uint32_t step = 1 + data[0] * 16u;
    const uint32_t n = static_cast<uint32_t>(size - 1);
    std::memcpy(rt->memory().rdram() + kStream, data + 1, n);
    ps2_stubs::mpeg_reset_all();
    ps2_stubs::mpeg_stream_restart(rt);
    ps2_stubs::mpeg_note_stream_read(n, true);
    for (uint32_t at = 0; at < n;) {
        const int64_t used = mpeg_call(ps2_stubs::sceMpegDemuxPss, *rt, kRecord, kStream + at, std::min(step, n - at));
        mpeg_take_all_pictures(*rt, kRecord, kImage, 64);
        at += used > 0 ? static_cast<uint32_t>(used) : std::min(step, n - at);
    }
    mpeg_call(ps2_stubs::sceMpegFlush, *rt, kRecord, 0, 0);
    mpeg_take_all_pictures(*rt, kRecord, kImage, 64);
    return 0;
}
