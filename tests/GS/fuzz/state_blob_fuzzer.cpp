// Damaged state blobs: a valid blob with the fuzzer's bytes written over its header and path states.
// Seeds (seeds/state_blob_fuzzer): the 510 bytes that rebuild the blob of a reset GS, and of one with
// registers set through A+D and an image transfer half sent.
#include "GS/GSRenderer/GSRenderer.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static GSRendererRecording* gs = new GSRendererRecording();
    static std::vector<u8> blob = [] {
        std::vector<u8> b(GSState::kFreezeSize);
        GSFreezeData fd{static_cast<s32>(b.size()), b.data()};
        gs->Freeze(&fd, false);
        return b;
    }();
    std::vector<u8> damaged = blob;
    // The first 425 bytes are registers and the transfer; the last 84 the path states and Q.
    const size_t head = std::min<size_t>(size, 425);
    std::memcpy(damaged.data(), data, head);
    if (size > head) {
        const size_t tail = std::min<size_t>(size - head, 84);
        std::memcpy(damaged.data() + damaged.size() - 84, data + head, tail);
    }
    const size_t cut = size > 509 ? data[509] * 16 : 0;
    GSFreezeData fd{static_cast<s32>(damaged.size() - cut), damaged.data()};
    if (gs->Defrost(&fd) == 0) {
        u8 image[64] = {};
        gs->Write(image, sizeof image);
        gs->FlushWrite();
        u8 fifo[64];
        gs->InitReadFIFO(fifo, 4);
        gs->ReadFIFO(fifo, 4);
        alignas(16) u8 qw[64] = {};
        gs->Transfer(qw, 4);
    }
    return 0;
}
