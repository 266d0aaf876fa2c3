// One MPEG-2 video decoder over FFmpeg: its parser cuts the elementary stream into pictures, the decoder
// runs with bit-exact settings independent of the host processor, and the scaler turns each picture into
// RGBA rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

struct AVCodecParserContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace ps2_stubs {

struct MpegPicture {
    int32_t width = 0, height = 0;
    int32_t repeat = 0;
    int64_t pts = -1;
    std::vector<uint8_t> rgba; // width x height x 4, row after row
};

class MpegDecoder {
public:
    MpegDecoder() = default;
    ~MpegDecoder();
    MpegDecoder(const MpegDecoder&) = delete;
    MpegDecoder& operator=(const MpegDecoder&) = delete;

    // Sets FFmpeg up once; false (with its line on stderr) when a part is missing or will not open.
    bool open();
    bool opened() const { return opened_; }
    // Parses and decodes the bytes; pts and dts are 90 kHz values or -1.
    void feed(const uint8_t* bytes, size_t count, int64_t pts, int64_t dts, std::deque<MpegPicture>& queue);
    // Drains the parser and the decoder once.
    void flush(std::deque<MpegPicture>& queue);

private:
    bool sendPacket(const uint8_t* bytes, int length, int64_t pts, int64_t dts, std::deque<MpegPicture>& queue);
    bool receivePictures(std::deque<MpegPicture>& queue);

    AVCodecParserContext* parser_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwsContext* scaler_ = nullptr;
    int scalerWidth_ = 0, scalerHeight_ = 0, scalerFormat_ = -1;
    bool opened_ = false, flushed_ = false;
};

} // namespace ps2_stubs
