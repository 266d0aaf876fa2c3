// Any bytes as GIF data, cut into calls at the quadword boundaries the first byte chooses.
#include "GS/GSRenderer/GSRenderer.h"

#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static GSRendererRecording* gs = new GSRendererRecording();
    if (size < 1) return 0;
    const u32 step = 1 + data[0] % 64;
    const u32 qwc = static_cast<u32>((size - 1) / 16);
    GSAlignedBytes buf = GSAllocateAligned(qwc * 16 + 16);
    std::memcpy(buf.get(), data + 1, qwc * 16);
    gs->Reset(true);
    for (u32 at = 0; at < qwc; at += step) gs->Transfer(buf.get() + 16 * at, std::min(step, qwc - at));
    gs->Flush(GSFlushVSync);
    u8 fifo[256];
    gs->InitReadFIFO(fifo, 16);
    gs->ReadFIFO(fifo, 16);
    gs->ClearDraws();
    return 0;
}
