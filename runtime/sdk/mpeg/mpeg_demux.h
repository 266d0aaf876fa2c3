// Program-stream demultiplexing: video payloads go to the decoder, video, audio and private-stream payloads
// to the game's stream callbacks.
#pragma once

#include "runtime/sdk/mpeg/mpeg_library.h"

#include <cstdint>
#include <vector>

namespace ps2_stubs {

struct MpegStreamCallbackEvent {
    uint32_t record = 0;
    int32_t type = 0;
    uint32_t address = 0;
    int32_t length = 0;
    int64_t pts = -1, dts = -1;
    std::vector<MpegRegisteredCallback> callbacks;
};

struct PesHeader {
    uint32_t payload = 0;
    int64_t pts = -1, dts = -1;
};

PesHeader pes_header_parse(const uint8_t* packet, uint32_t n);
// Under the library's mutex: splits what the state holds; `final` takes what is there as the last packet.
void mpeg_demux(MpegLibrary& library, uint32_t record, MpegState& state, std::vector<MpegStreamCallbackEvent>& events,
                bool final);
// Finishes every state with data; lists every record.
void mpeg_finish_all(MpegLibrary& library, std::vector<uint32_t>& records);

} // namespace ps2_stubs
