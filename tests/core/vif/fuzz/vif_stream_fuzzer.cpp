// Any bytes as a VIFcode stream for either VIF, cut into calls at word counts the first bytes choose, with
// the VU programs it starts run to their cap: every call returns, and only VU memory and the VIF change.
// Seeds (seeds/vif_stream_fuzzer): MPG, unpacks of several formats with masks, rows, columns and modes,
// BASE/OFFSET/ITOP/MARK, DIRECT, flushes and program starts; each start runs a program MPG loaded first.
#include "core/ee/machine/EeMachine.h"
#include "core/vif/VifCommands.h"
#include "core/vif/VifDma.h"
#include "core/vu_glue/VuExec.h"

#include <algorithm>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = EeMachineReset(false);
    if (!ready || size < 2) return 0;
    const u32 idx = data[0] & 1, step = 1 + data[1] % 32;
    std::vector<u32> words((size - 2) / 4 + 4, 0);
    std::memcpy(words.data(), data + 2, (size - 2) & ~size_t{3});
    const u32 count = static_cast<u32>((size - 2) / 4);
    qor::vif::Vif0Reset();
    qor::vif::Vif1Reset();
    for (u32 at = 0; at < count; at += step) {
        const u32 n = std::min(step, count - at);
        qor::vif::VifTransfer(idx, words.data() + at, n, false);
        qor::vu::vu1WaitFinish(false);
        qor::vu::VuVpuStat() = 0;
    }
    return 0;
}
