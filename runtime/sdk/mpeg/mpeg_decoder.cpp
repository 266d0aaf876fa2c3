/*
 * Turns an MPEG-2 elementary stream into a queue of RGBA pictures. After open has succeeded, feed
 * passes bytes through FFmpeg's parser, sendPacket hands the pieces it cuts to the decoder, and
 * receivePictures empties the decoder, converts the frames and appends them to the caller's queue.
 * One packet and one frame are reused throughout, so they are unreferenced between uses. A false
 * from sendPacket or receivePictures stops the current feed, while a packet the decoder refuses is
 * dropped and decoding goes on. flush comes last and brings out the pictures still held back.
 */
#include "runtime/sdk/mpeg/mpeg_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/cpu.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace ps2_stubs {

namespace {

// Shared by all decoders in the process, hence atomic. Two counters keep a flood of one message
// from using up the other's 32 lines.
std::atomic<uint32_t> rejected_lines{0}, receive_lines{0};
constexpr uint32_t kPacketLineLimit = 32;

std::string error_text(int code) {
    char text[64];
    if (av_strerror(code, text, sizeof text) < 0) return "unknown FFmpeg error";
    return text;
}

void line(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

void limited_line(std::atomic<uint32_t>& count, const std::string& text) {
    // fetch_add returns the count before the addition, so the first 32 calls print and later ones
    // are silent.
    if (count.fetch_add(1) < kPacketLineLimit) line(text);
}

// Negative times mean no time here, while FFmpeg has its own marker for that; 0 is a valid time.
int64_t stamp(int64_t v) {
    return v < 0 ? AV_NOPTS_VALUE : v;
}

} // namespace

// The free functions accept null, so a decoder whose open stopped halfway can be destroyed too.
MpegDecoder::~MpegDecoder() {
    sws_freeContext(scaler_);
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    avcodec_free_context(&codec_);
    if (parser_) av_parser_close(parser_);
}

bool MpegDecoder::open() {
    // FFmpeg's log level belongs to the whole process, so it is set once and not for each decoder.
    static std::once_flag log_level;
    std::call_once(log_level, [] { av_log_set_level(AV_LOG_ERROR); });
    const AVCodec* decoder = avcodec_find_decoder(AV_CODEC_ID_MPEG2VIDEO);
    if (!decoder) {
        line("[MPEG] FFmpeg MPEG-2 decoder not found.");
        return false;
    }
    parser_ = av_parser_init(AV_CODEC_ID_MPEG2VIDEO);
    if (!parser_) {
        line("[MPEG] FFmpeg MPEG-video parser not found.");
        return false;
    }
    codec_ = avcodec_alloc_context3(decoder);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!codec_ || !frame_ || !packet_) {
        line("[MPEG] failed to allocate FFmpeg decoder state.");
        return false;
    }
    // Bit-exact decoding that does not depend on the host processor.
    av_force_cpu_flags(0);
    // These fields have to be set before avcodec_open2, which configures the decoder from them.
    codec_->thread_count = 1;
    codec_->flags |= AV_CODEC_FLAG_BITEXACT;
    codec_->idct_algo = FF_IDCT_SIMPLE;
    // Matches the 90 kHz unit of the times given to feed.
    codec_->pkt_timebase = AVRational{1, 90000};
    codec_->skip_frame = AVDISCARD_DEFAULT;
    codec_->err_recognition = 0;
    if (const int r = avcodec_open2(codec_, decoder, nullptr); r < 0) {
        line("[MPEG] failed to open MPEG decoder: " + error_text(r));
        return false;
    }
    opened_ = true;
    return true;
}

void MpegDecoder::feed(const uint8_t* bytes, size_t count, int64_t pts, int64_t dts,
                       std::deque<MpegPicture>& queue) {
    int64_t p = stamp(pts), d = stamp(dts);
    while (count > 0) {
        uint8_t* out = nullptr;
        int outSize = 0;
        // The parser takes its length as an int, so a larger buffer goes in several rounds.
        const int chunk = static_cast<int>(std::min<size_t>(count, 0x7FFFFFFF));
        const int used = av_parser_parse2(parser_, codec_, &out, &outSize, bytes, chunk, p, d, 0);
        if (used < 0) {
            line("[MPEG] parser failed: " + error_text(used));
            return;
        }
        // The times come from the parser, not from p and d, because the picture it has just
        // completed may have begun in bytes of an earlier call.
        if (outSize > 0 && !sendPacket(out, outSize, parser_->pts, parser_->dts, queue)) return;
        // Besides the normal end, this stops a round that neither used input nor produced output,
        // which would otherwise repeat forever.
        if (static_cast<size_t>(used) >= count || (used == 0 && outSize == 0)) return;
        bytes += used;
        count -= static_cast<size_t>(used);
        // The times belong to the start of the caller's bytes, so they are given once. If the
        // parser returned a picture without using input, they are kept for the next round.
        if (used > 0) p = d = AV_NOPTS_VALUE;
    }
}

bool MpegDecoder::sendPacket(const uint8_t* bytes, int length, int64_t pts, int64_t dts,
                             std::deque<MpegPicture>& queue) {
    av_packet_unref(packet_);
    if (const int r = av_new_packet(packet_, length); r < 0) {
        line("[MPEG] failed to allocate packet: " + error_text(r));
        return false;
    }
    // The bytes are copied because out points into memory the packet does not own; av_new_packet
    // also adds the padding the decoder needs after them.
    std::memcpy(packet_->data, bytes, static_cast<size_t>(length));
    packet_->pts = pts;
    packet_->dts = dts;
    int r = avcodec_send_packet(codec_, packet_);
    // The decoder takes no more input until its finished frames are fetched, so they are drained
    // and the same packet is sent again.
    if (r == AVERROR(EAGAIN)) {
        if (!receivePictures(queue)) {
            av_packet_unref(packet_);
            return false;
        }
        r = avcodec_send_packet(codec_, packet_);
    }
    av_packet_unref(packet_);
    if (r >= 0 || r == AVERROR(EAGAIN)) return receivePictures(queue);
    limited_line(rejected_lines, "[MPEG] decoder rejected packet, dropping: " + error_text(r));
    // Returning true lets feed go on with the next picture after a damaged one.
    return true;
}

bool MpegDecoder::receivePictures(std::deque<MpegPicture>& queue) {
    for (;;) {
        const int r = avcodec_receive_frame(codec_, frame_);
        // These two codes are the normal way out: the decoder wants more input, or it has been
        // drained.
        if (r == AVERROR_EOF || r == AVERROR(EAGAIN)) return true;
        if (r < 0) {
            limited_line(receive_lines, "[MPEG] decoder receive failed, dropping: " + error_text(r));
            return true;
        }
        if (frame_->width <= 0 || frame_->height <= 0 || frame_->format < 0) {
            av_frame_unref(frame_);
            return false;
        }
        // The scaler is kept from picture to picture and rebuilt when the size or pixel format
        // changes. If rebuilding fails, scaler_ is null and the next picture tries again.
        if (!scaler_ || frame_->width != scalerWidth_ || frame_->height != scalerHeight_ ||
            frame_->format != scalerFormat_) {
            sws_freeContext(scaler_);
            scaler_ = sws_getContext(frame_->width, frame_->height, static_cast<AVPixelFormat>(frame_->format),
                                     frame_->width, frame_->height, AV_PIX_FMT_RGBA,
                                     SWS_BILINEAR | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr, nullptr, nullptr);
            if (!scaler_) {
                line("[MPEG] failed to create FFmpeg scaler.");
                av_frame_unref(frame_);
                return false;
            }
            scalerWidth_ = frame_->width;
            scalerHeight_ = frame_->height;
            scalerFormat_ = frame_->format;
        }
        MpegPicture picture;
        picture.width = frame_->width;
        picture.height = frame_->height;
        picture.repeat = std::max(frame_->repeat_pict, 0);
        picture.pts = frame_->best_effort_timestamp == AV_NOPTS_VALUE ? -1 : frame_->best_effort_timestamp;
        // Widening to size_t before multiplying avoids int overflow; a 720 x 480 picture takes
        // 1,382,400 bytes.
        picture.rgba.resize(size_t{4} * static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height));
        uint8_t* planes[4] = {picture.rgba.data(), nullptr, nullptr, nullptr};
        const int strides[4] = {picture.width * 4, 0, 0, 0};
        const int rows = sws_scale(scaler_, frame_->data, frame_->linesize, 0, frame_->height, planes, strides);
        // The frame can be released only now, because the scaler read its planes directly.
        av_frame_unref(frame_);
        if (rows <= 0) {
            line("[MPEG] FFmpeg scaler produced no rows.");
            return false;
        }
        queue.push_back(std::move(picture));
    }
}

void MpegDecoder::flush(std::deque<MpegPicture>& queue) {
    if (!opened_ || flushed_) return;
    uint8_t* out = nullptr;
    int outSize = 0;
    // Empty input makes the parser give up the last picture, which it held while waiting for the
    // next start code. It must reach the decoder before the null packet below, which begins
    // draining.
    av_parser_parse2(parser_, codec_, &out, &outSize, nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    if (outSize > 0 && !sendPacket(out, outSize, parser_->pts, parser_->dts, queue)) return;
    const int r = avcodec_send_packet(codec_, nullptr);
    if (r >= 0 || r == AVERROR_EOF) {
        receivePictures(queue);
        // Set only after a drain, so a flush that failed can be tried again and a completed one is
        // not repeated.
        flushed_ = true;
    } else {
        line("[MPEG] decoder flush failed: " + error_text(r));
    }
}

} // namespace ps2_stubs
