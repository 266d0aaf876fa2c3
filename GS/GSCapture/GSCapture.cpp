/*
 * Records the GS picture and the sound to a file through FFmpeg. QueueVideoFrame copies each frame
 * into a ring of slots, older copies are mapped, and an encoder thread converts, encodes and
 * writes them. QueueAudioPacket fills a sample ring that the encoder empties while it handles a
 * slot, so the video's time decides how far the audio may advance. One shared CaptureState with a
 * single lock ties the threads together; the encoder lets go of the lock while it works. Starting,
 * ending and failing all pass through stop_and_release, which flushes, joins the thread and then
 * frees the FFmpeg objects.
 */
#include "GS/GSCapture/GSCapture.h"

#include "GS/GSCapture/GSCaptureFFmpeg.h"
#include "GS/Renderers/Common/GSDevice.h"
#include "common/Config.h"
#include "common/Console.h"
#include "common/Path.h"
#include "common/Threading.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <fmt/format.h>
#include <mutex>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

namespace {

// A video slot goes from free to copied to mapped and back to free. With audio alone a slot goes
// straight from copied to the encoder, as there is nothing to map.
enum SlotState { kSlotFree = 0, kSlotCopied = 1, kSlotMapped = 2 };

// The capture's copy of one frame: what a download texture holds once mapped.
// A frame on its way: copied from the GPU into the slot's read-back texture, mapped, then encoded.
struct FrameSlot {
    // Stays with the slot after encoding, still mapped, so the next frame of the same size and
    // format can reuse it.
    std::unique_ptr<GSDownloadTexture> texture;
    // Frame number, counted in the video codec's time base.
    s64 pts = 0;
    int state = kSlotFree;
};

// FFmpeg pointers are null while unused; open_video and open_audio set them and
// free_ffmpeg_objects clears them, so a half-finished start can be cleaned up the same way as a
// full one.
struct CaptureState {
    std::mutex lock;
    std::condition_variable wake;    // the encoder: a slot waits, or the capture stops
    // Threads wait here for different things: a free slot, room in the audio ring, or an empty
    // queue. That is why it is signalled with notify_all.
    std::condition_variable encoded; // a slot was encoded
    // Set by the encoder thread. From then on slots are released without encoding, and the next
    // QueueVideoFrame ends the capture.
    std::atomic<bool> encoding_error{false};
    // Written under the lock; read without it by the GS and sound threads.
    std::atomic<bool> capturing{false};
    std::string filename;
    // Rounded up to multiples of 8 by BeginCapture, and kept after the capture has ended.
    std::pair<s32, s32> size{0, 0};
    GSCapture::MessageSink sink = nullptr;

    AVFormatContext* format = nullptr;
    AVCodecContext* vcodec = nullptr;
    AVStream* vstream = nullptr;
    AVPacket* vpacket = nullptr;
    AVFrame* converted = nullptr;
    AVBufferRef* hw_device = nullptr;
    AVBufferRef* hw_frames = nullptr;
    AVFrame* hw_frame = nullptr;
    SwsContext* sws = nullptr;
    AVDictionary* vopts = nullptr;
    AVCodecContext* acodec = nullptr;
    AVStream* astream = nullptr;
    AVPacket* apacket = nullptr;
    AVFrame* aframe = nullptr;
    SwrContext* swr = nullptr;
    AVDictionary* aopts = nullptr;
    // Advances by one per queued frame, so it also measures the elapsed time.
    s64 next_video_pts = 0;
    // Counts the sample frames put into audio packets so far.
    s64 next_audio_pts = 0;

    FrameSlot slots[GSCapture::kFrameSlots];
    // The positions follow each other round the slots: writing leads, mapping follows, encoding
    // comes last. pending_map counts the slots between the first two, pending_encode those between
    // the last two. With audio alone, map_pos stays put.
    u32 write_pos = 0, map_pos = 0, encode_pos = 0, pending_map = 0, pending_encode = 0;

    std::vector<float> audio_ring; // interleaved stereo
    // Both count stereo frames, so they are doubled to index the floats of the ring.
    u32 audio_write = 0, audio_read = 0;
    // Atomic because the encoder lowers it without the lock while the sound thread raises it.
    std::atomic<u32> audio_buffered{0};
    // audio_frame_pos is how much of aframe is filled; a part-filled frame waits there for the
    // next slot.
    u32 audio_frame_size = 0, audio_bytes_per_sample = 0, audio_frame_pos = 0;
    bool audio_planar = false;
    std::atomic<bool> spu2_capture_active{false};

    std::thread encoder;
};

// Built on first use, so setters may be called before any capture exists.
CaptureState& state() {
    static CaptureState s;
    return s;
}

const GSCaptureFFmpegFunctions& ff() { return GSCapture::FFmpeg(); }

void message(const std::string& key, const std::string& text, float seconds) {
    LogInfo("OSD [%s]: %s", key.c_str(), text.c_str());
    if (GSCapture::MessageSink sink = state().sink) sink(key, text, seconds);
}

void report_av_error(int code, const std::string& text) {
    char reason[128] = {};
    ff().av_strerror(code, reason, sizeof reason);
    const std::string line = fmt::format("{}{} ({})", text, reason, code);
    LogError("%s", line.c_str());
    message("GSCaptureError", line, 15.0f);
}

void report_error(const std::string& text) {
    LogError("%s", text.c_str());
    message("GSCaptureError", text, 15.0f);
}

// Reads the stream pointers, so it has to be called before free_ffmpeg_objects clears them.
const char* describe_kind(const CaptureState& s) {
    return s.vstream && s.astream ? "capturing audio and video" : s.vstream ? "capturing video" : "capturing audio";
}

// Adding 7 and clearing the low three bits gives the next multiple of 8: 641 becomes 648, 640
// stays.
int round_up8(int v) { return (v + 7) & ~7; }

// A codec that lists no formats gets the preferred one. Otherwise the preferred one is used if it
// is listed, else the first entry.
AVPixelFormat choose_pixel_format(const AVCodec* codec, AVPixelFormat preferred) {
    AVPixelFormat chosen = preferred;
    if (codec->pix_fmts) {
        chosen = codec->pix_fmts[0];
        for (const AVPixelFormat* f = codec->pix_fmts; *f != AV_PIX_FMT_NONE; ++f)
            if (*f == preferred) chosen = preferred;
        // VAAPI frames live in GPU surfaces, while the converter writes to ordinary memory, so
        // NV12 takes its place.
        if (chosen == AV_PIX_FMT_VAAPI) chosen = AV_PIX_FMT_NV12;
    }
    if (chosen != preferred)
        LogWarning("GSCapture: preferred pixel format (%d) was unsupported by the codec. Using (%d) instead.",
                   static_cast<int>(preferred), static_cast<int>(chosen));
    return chosen;
}

// Sends a frame (null: the end) and writes every packet the encoder gives back.
bool encode(CaptureState& s, AVCodecContext* codec, AVStream* stream, AVPacket* packet, AVFrame* frame,
            const char* send_error) {
    // One frame in does not mean one packet out: an encoder may hold frames back and later return
    // several packets, hence the loop below.
    int ret = ff().avcodec_send_frame(codec, frame);
    if (ret < 0) {
        report_av_error(ret, send_error);
        return false;
    }
    for (;;) {
        ret = ff().avcodec_receive_packet(codec, packet);
        // Neither is a failure: EAGAIN means the encoder wants more input, EOF that it has been
        // drained after the null frame.
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return true;
        if (ret < 0) {
            report_av_error(ret, "avcodec_receive_packet() failed: ");
            return false;
        }
        packet->stream_index = stream->index;
        // The muxer may replace the stream's time base when the header is written, so packets are
        // converted from the codec's units to the stream's.
        ff().av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        ret = ff().av_interleaved_write_frame(s.format, packet);
        ff().av_packet_unref(packet);
        if (ret < 0) {
            report_av_error(ret, "av_interleaved_write_frame() failed: ");
            return false;
        }
    }
}

// Expects text such as "key=value:key=value". Entries parsed before an error stay in the
// dictionary, which free_ffmpeg_objects releases.
bool parse_options(AVDictionary** dict, const std::string& text, const char* error) {
    const int ret = ff().av_dict_parse_string(dict, text.c_str(), "=", ":", 0);
    if (ret < 0) report_av_error(ret, error);
    return ret >= 0;
}

// The stream of an opened encoder, with its parameters and time base, and its packet.
bool add_stream(CaptureState& s, AVCodecContext* c, AVStream** stream, AVPacket** packet, const char* kind) {
    *stream = ff().avformat_new_stream(s.format, nullptr);
    // The stream belongs to the format context and is freed along with it.
    if (!*stream) {
        report_av_error(AVERROR(ENOMEM), fmt::format("avformat_new_stream() for {} failed: ", kind));
        return false;
    }
    // Must follow avcodec_open2, since opening can fill in parameters such as the codec's extra
    // data.
    const int ret = ff().avcodec_parameters_from_context((*stream)->codecpar, c);
    if (ret < 0) {
        report_av_error(ret, fmt::format("avcodec_parameters_from_context() for {} failed: ", kind));
        return false;
    }
    (*stream)->time_base = c->time_base;
    *packet = ff().av_packet_alloc();
    if (!*packet) {
        report_av_error(AVERROR(ENOMEM), fmt::format("av_packet_alloc() for {} failed: ", kind));
        return false;
    }
    return true;
}

// Picks the configured encoder by name, then H.264 if the container takes it, then the container's
// default. A false return may leave objects behind in s; the caller's failure path frees them.
bool open_video(CaptureState& s, float fps, float aspect) {
    const auto& gs = EmuConfig.GS;
    const AVCodec* codec = nullptr;
    if (!gs.VideoCaptureCodec.empty()) {
        codec = ff().avcodec_find_encoder_by_name(gs.VideoCaptureCodec.c_str());
        if (!codec)
            message("GSCaptureCodecNotFound",
                    fmt::format("Video codec {} not found, using default.", gs.VideoCaptureCodec), 15.0f);
    }
    // The query gives 0 for a codec that does not fit and a negative value if the container cannot
    // tell, so H.264 is also tried in the unknown case.
    if (!codec && ff().avformat_query_codec(s.format->oformat, AV_CODEC_ID_H264, FF_COMPLIANCE_NORMAL) != 0)
        codec = ff().avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!codec) codec = ff().avcodec_find_encoder(s.format->oformat->video_codec);
    if (!codec) {
        report_error("Failed to find video encoder.");
        return false;
    }
    s.vcodec = ff().avcodec_alloc_context3(codec);
    if (!s.vcodec) {
        report_error("Failed to allocate video codec context.");
        return false;
    }
    AVCodecContext* c = s.vcodec;
    c->codec_type = AVMEDIA_TYPE_VIDEO;
    // The option is in thousands of bits per second; the cast comes first so that the product is
    // computed in 64 bits.
    c->bit_rate = static_cast<s64>(gs.VideoCaptureBitrate) * 1000;
    c->width = s.size.first;
    c->height = s.size.second;
    // Pixel shape is the display aspect divided by the frame's own. For 4:3 at 640 x 448 that is
    // 1.3333 / 1.4286 = 0.9333, or 14/15.
    c->sample_aspect_ratio = ff().av_d2q(aspect / (static_cast<double>(c->width) / c->height), 100000);
    const auto [num, den] = GSCapture::VideoTimeBase(fps);
    c->time_base = AVRational{num, den};
    AVPixelFormat preferred = AV_PIX_FMT_NV12;
    if (!gs.VideoCaptureFormat.empty()) {
        char* end = nullptr;
        const long v = std::strtol(gs.VideoCaptureFormat.c_str(), &end, 10);
        // Taken only if the whole text is a number: "23" is used, "23x" stops at the x and leaves
        // NV12.
        if (end && *end == 0) preferred = static_cast<AVPixelFormat>(v);
    }
    const AVPixelFormat pix = choose_pixel_format(codec, preferred);
    c->pix_fmt = pix;
    if (gs.EnableVideoCaptureParameters &&
        !parse_options(&s.vopts, gs.VideoCaptureParameters, "av_dict_parse_string() for video failed: "))
        return false;
    // Some containers store the codec headers once for the whole file; the encoder must learn this
    // before it is opened.
    if (s.format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int ret = ff().avcodec_open2(c, codec, &s.vopts);
    if (ret < 0) {
        report_av_error(ret, "avcodec_open2() for video failed: ");
        return false;
    }
    s.converted = ff().av_frame_alloc();
    if (!s.converted) {
        report_av_error(AVERROR(ENOMEM), "Failed to allocate frame: ");
        return false;
    }
    s.converted->format = c->pix_fmt;
    s.converted->width = c->width;
    s.converted->height = c->height;
    // Allocates by the format and size set just above, so those have to come first.
    if ((ret = ff().av_frame_get_buffer(s.converted, 0)) < 0) {
        report_av_error(ret, "av_frame_get_buffer() for converted frame failed: ");
        return false;
    }
    if (!add_stream(s, c, &s.vstream, &s.vpacket, "video")) return false;
    s.vstream->sample_aspect_ratio = c->sample_aspect_ratio;
    s.next_video_pts = 0;
    return true;
}

// Resets the sample ring, then sets up a stereo encoder at the sound output's rate. The ring holds
// interleaved floats, so that format is preferred and the others need splitting or converting in
// encode_audio.
bool open_audio(CaptureState& s) {
    const auto& gs = EmuConfig.GS;
    s.audio_ring.assign(size_t{GSCapture::kAudioRingFrames} * 2, 0.0f);
    s.audio_write = s.audio_read = 0;
    s.audio_buffered = 0;
    s.audio_frame_pos = 0;
    const AVCodec* codec = nullptr;
    if (!gs.AudioCaptureCodec.empty()) {
        codec = ff().avcodec_find_encoder_by_name(gs.AudioCaptureCodec.c_str());
        if (!codec)
            message("GSCaptureCodecNotFound",
                    fmt::format("Audio codec {} not found, using default.", gs.AudioCaptureCodec), 15.0f);
    }
    if (!codec) codec = ff().avcodec_find_encoder(s.format->oformat->audio_codec);
    if (!codec) {
        report_error("Failed to find audio encoder.");
        return false;
    }
    s.acodec = ff().avcodec_alloc_context3(codec);
    if (!s.acodec) {
        report_error("Failed to allocate audio codec context.");
        return false;
    }
    AVCodecContext* c = s.acodec;
    const int rate = static_cast<int>(GSCapture::SPU2GetOutputSampleRate());
    c->codec_type = AVMEDIA_TYPE_AUDIO;
    c->bit_rate = static_cast<s64>(gs.AudioCaptureBitrate) * 1000;
    c->sample_fmt = AV_SAMPLE_FMT_FLT;
    c->sample_rate = rate;
    // One tick per sample frame, which lets next_audio_pts simply count frames.
    c->time_base = AVRational{1, rate};
    ff().av_channel_layout_default(&c->ch_layout, 2);
    bool has_float = false;
    for (const AVSampleFormat* f = codec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f)
        has_float |= *f == AV_SAMPLE_FMT_FLT;
    // A codec that lists no formats keeps interleaved float; otherwise the first listed format
    // replaces it.
    if (!has_float && codec->sample_fmts) {
        LogInfo("%s", fmt::format("Audio codec '{}' does not support float samples, using default.", codec->name).c_str());
        c->sample_fmt = codec->sample_fmts[0];
        // Planar float needs no resampler: it is split into its planes.
        if (c->sample_fmt != AV_SAMPLE_FMT_FLTP) {
            s.swr = ff().swr_alloc();
            if (!s.swr) {
                report_av_error(AVERROR(ENOMEM), "swr_alloc() failed: ");
                return false;
            }
            const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
            ff().av_opt_set_chlayout(s.swr, "in_chlayout", &stereo, 0);
            ff().av_opt_set_chlayout(s.swr, "out_chlayout", &stereo, 0);
            ff().av_opt_set_int(s.swr, "in_sample_rate", rate, 0);
            ff().av_opt_set_int(s.swr, "out_sample_rate", rate, 0);
            ff().av_opt_set_sample_fmt(s.swr, "in_sample_fmt", AV_SAMPLE_FMT_FLT, 0);
            ff().av_opt_set_sample_fmt(s.swr, "out_sample_fmt", c->sample_fmt, 0);
            const int ret = ff().swr_init(s.swr);
            if (ret < 0) {
                report_av_error(ret, "swr_init() failed: ");
                return false;
            }
        }
    }
    if (gs.EnableAudioCaptureParameters &&
        !parse_options(&s.aopts, gs.AudioCaptureParameters, "av_dict_parse_string() for audio failed: "))
        return false;
    if (s.format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int ret = ff().avcodec_open2(c, codec, &s.aopts);
    if (ret < 0) {
        report_av_error(ret, "avcodec_open2() for audio failed: ");
        return false;
    }
    // Encoders that accept any length may report a frame size of 0, so the capture's own packet
    // length is used for them.
    const bool variable = (codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) || c->frame_size <= 0;
    s.audio_frame_size = variable ? GSCapture::kAudioPacketFrames : static_cast<u32>(c->frame_size);
    // With audio alone the encoder is woken once a full frame is buffered, which could never
    // happen if the frame were larger than the ring.
    if (s.audio_frame_size >= GSCapture::kAudioRingFrames) {
        report_error(fmt::format("Audio frame size {} exceeds buffer size {}", s.audio_frame_size,
                                 GSCapture::kAudioRingFrames));
        return false;
    }
    s.audio_bytes_per_sample = static_cast<u32>(ff().av_get_bytes_per_sample(c->sample_fmt));
    s.audio_planar = ff().av_sample_fmt_is_planar(c->sample_fmt) != 0;
    s.aframe = ff().av_frame_alloc();
    if (!s.aframe) {
        report_av_error(AVERROR(ENOMEM), "Failed to allocate audio frame: ");
        return false;
    }
    s.aframe->format = c->sample_fmt;
    s.aframe->nb_samples = static_cast<int>(s.audio_frame_size);
    ff().av_channel_layout_copy(&s.aframe->ch_layout, &c->ch_layout);
    if ((ret = ff().av_frame_get_buffer(s.aframe, 0)) < 0) {
        report_av_error(ret, "av_frame_get_buffer() for audio frame failed: ");
        return false;
    }
    if (!add_stream(s, c, &s.astream, &s.apacket, "audio")) return false;
    s.next_audio_pts = 0;
    return true;
}

// Lock held on entry and exit, released while the copy is waited for and mapped.
void map_oldest_pending_frame(CaptureState& s, std::unique_lock<std::mutex>& lock) {
    // The caller makes sure that pending_map is above zero. The encoder does not touch this slot
    // until pending_encode counts it, so the slot can be used without the lock.
    FrameSlot& slot = s.slots[s.map_pos];
    if (GSDownloadTexture* dl = slot.texture.get()) {
        // Waiting for the GPU can take long, and the encoder needs the lock to finish slots in the
        // meantime.
        lock.unlock();
        dl->Flush();
        const bool mapped = dl->Map(GSVector4i{0, 0, static_cast<int>(dl->GetWidth()), static_cast<int>(dl->GetHeight())});
        lock.lock();
        // A frame that failed to map still moves on, to keep positions and counts in step; the
        // encoder sees that it is not mapped and skips the picture.
        if (!mapped) LogWarning("GSCapture: Failed to map previously flushed frame.");
    }
    slot.state = kSlotMapped;
    s.map_pos = (s.map_pos + 1) % GSCapture::kFrameSlots;
    --s.pending_map;
    ++s.pending_encode;
    s.wake.notify_one();
}

// Lock held: every copied slot to the encoder, then wait until it has taken them all.
void flush_frames(CaptureState& s, std::unique_lock<std::mutex>& lock) {
    while (s.pending_map > 0) map_oldest_pending_frame(s, lock);
    // The extra conditions keep the caller from waiting after an encoding error or when no encoder
    // thread is running.
    s.encoded.wait(lock, [&] { return s.pending_encode == 0 || s.encoding_error || !s.encoder.joinable(); });
}

// Runs on the encoder thread without the lock; the slot is its own until it is marked free.
bool encode_video(CaptureState& s, const FrameSlot& slot) {
    // The encoder may still hold a reference to the previous picture's buffer; this gives the
    // frame a buffer of its own before it is overwritten.
    if (ff().av_frame_make_writable(s.converted) < 0) return false;
    const GSDownloadTexture& dl = *slot.texture;
    const int width = static_cast<int>(dl.GetWidth()), height = static_cast<int>(dl.GetHeight());
    // Returns the same context while the sizes and formats are unchanged. It also scales, since
    // the texture may differ from the rounded-up capture size.
    s.sws = ff().sws_getCachedContext(s.sws, width, height,
                                      AV_PIX_FMT_RGBA, s.converted->width, s.converted->height,
                                      static_cast<AVPixelFormat>(s.converted->format), SWS_BICUBIC, nullptr, nullptr,
                                      nullptr);
    if (!s.sws) {
        LogError("sws_getCachedContext() failed");
        return false;
    }
    const u8* src[1] = {dl.GetMapPointer()};
    const int src_pitch[1] = {static_cast<int>(dl.GetMapPitch())};
    ff().sws_scale(s.sws, src, src_pitch, 0, height, s.converted->data, s.converted->linesize);
    s.converted->pts = slot.pts;
    return encode(s, s.vcodec, s.vstream, s.vpacket, s.converted, "avcodec_send_frame() failed: ");
}

// Moves buffered audio into frames and encodes them, with video only up to the slot's time.
bool encode_audio(CaptureState& s, const FrameSlot& slot) {
    while (s.audio_buffered > 0) {
        // Audio stops once it has caught up with the picture. At 60 fps, slot 60 stands for one
        // second, so at 48000 Hz the loop ends when next_audio_pts reaches 48000.
        if (s.vstream && ff().av_compare_ts(s.next_audio_pts, s.acodec->time_base, slot.pts, s.vcodec->time_base) >= 0)
            break;
        // The smallest of three limits: up to the end of the ring, what is buffered, and what
        // still fits the frame. A 1024-frame packet filled to 1000 takes at most 24, and no copy
        // runs across the ring's end.
        const u32 n = std::min({GSCapture::kAudioRingFrames - s.audio_read, s.audio_buffered.load(),
                                s.audio_frame_size - s.audio_frame_pos});
        const float* in = s.audio_ring.data() + size_t{s.audio_read} * 2;
        if (s.swr) {
            // In planar formats each channel has its own buffer and advances by one sample per
            // frame; interleaved formats use the first buffer alone and advance by two.
            u8* out[2] = {s.aframe->data[0] + size_t{s.audio_frame_pos} * s.audio_bytes_per_sample * (s.audio_planar ? 1 : 2),
                          s.audio_planar ? s.aframe->data[1] + size_t{s.audio_frame_pos} * s.audio_bytes_per_sample : nullptr};
            const u8* src[1] = {reinterpret_cast<const u8*>(in)};
            const int ret = ff().swr_convert(s.swr, out, static_cast<int>(n), src, static_cast<int>(n));
            if (ret < 0) {
                report_av_error(ret, "swr_convert() failed: ");
                return false;
            }
        } else if (!s.audio_planar) {
            // 8 bytes are one stereo frame of two 4-byte floats.
            std::memcpy(s.aframe->data[0] + size_t{s.audio_frame_pos} * 8, in, size_t{n} * 8);
        } else {
            float* left = reinterpret_cast<float*>(s.aframe->data[0]) + s.audio_frame_pos;
            float* right = reinterpret_cast<float*>(s.aframe->data[1]) + s.audio_frame_pos;
            for (u32 i = 0; i < n; ++i) {
                left[i] = in[2 * i];
                right[i] = in[2 * i + 1];
            }
        }
        s.audio_read = (s.audio_read + n) % GSCapture::kAudioRingFrames;
        // Lowered only after the samples have been copied out, because the sound thread takes this
        // count as permission to overwrite them.
        s.audio_buffered -= n;
        s.audio_frame_pos += n;
        // An incomplete frame is kept as it is and filled further on the next call.
        if (s.audio_frame_pos < s.audio_frame_size) continue;
        s.audio_frame_pos = 0;
        s.aframe->pts = s.swr ? ff().swr_next_pts(s.swr, s.next_audio_pts) : s.next_audio_pts;
        s.next_audio_pts += s.audio_frame_size;
        if (!encode(s, s.acodec, s.astream, s.apacket, s.aframe, "avcodec_send_frame() for audio failed: ")) return false;
        // The encoder may keep the frame it was sent, so a writable buffer is needed before the
        // next samples go in.
        if (ff().av_frame_make_writable(s.aframe) < 0) return false;
    }
    return true;
}

// Takes slots in order until the capture stops and none is left. Lock and slot follow a fixed
// pattern: pick under the lock, encode without it, release under it again.
void encoder_loop() {
    Threading::SetCurrentThreadName("GS Capture Encoding");
    CaptureState& s = state();
    std::unique_lock lock(s.lock);
    for (;;) {
        s.wake.wait(lock, [&] { return s.pending_encode > 0 || !s.capturing; });
        // Reached with an empty queue only when capturing has been cleared, so slots already
        // handed over are still worked off before the thread ends.
        if (s.pending_encode == 0) return;
        FrameSlot& slot = s.slots[s.encode_pos];
        lock.unlock();
        // After an error the slots are still taken and freed, just not encoded; otherwise threads
        // waiting for a slot would hang.
        bool ok = !s.encoding_error;
        if (ok && s.vstream && slot.state == kSlotMapped && slot.texture && slot.texture->IsMapped())
            ok = encode_video(s, slot);
        if (ok && s.astream) ok = encode_audio(s, slot);
        lock.lock();
        // Set under the lock and before the notification, so that a woken waiter already sees the
        // error.
        if (!ok) s.encoding_error = true;
        slot.state = kSlotFree;
        s.encode_pos = (s.encode_pos + 1) % GSCapture::kFrameSlots;
        --s.pending_encode;
        s.encoded.notify_all();
    }
}

// Copes with null pointers throughout, because a failed start may have created just some of the
// objects.
void free_ffmpeg_objects(CaptureState& s) {
    if (s.format && s.format->pb) {
        // The file handle is reached through the format context, so it is closed before that
        // context is freed.
        const int ret = ff().avio_closep(&s.format->pb);
        if (ret < 0) report_av_error(ret, "avio_closep() failed: ");
    }
    if (s.sws) ff().sws_freeContext(s.sws);
    s.sws = nullptr;
    ff().av_packet_free(&s.vpacket);
    ff().av_frame_free(&s.converted);
    ff().av_frame_free(&s.hw_frame);
    ff().av_buffer_unref(&s.hw_frames);
    ff().av_buffer_unref(&s.hw_device);
    ff().avcodec_free_context(&s.vcodec);
    ff().swr_free(&s.swr);
    ff().av_packet_free(&s.apacket);
    ff().av_frame_free(&s.aframe);
    ff().avcodec_free_context(&s.acodec);
    if (s.format) ff().avformat_free_context(s.format);
    s.format = nullptr;
    ff().av_dict_free(&s.vopts);
    ff().av_dict_free(&s.aopts);
    // The streams went with the format context; only the stale pointers are left to clear.
    s.vstream = s.astream = nullptr;
}

// Lock held.
void stop_and_release(CaptureState& s, std::unique_lock<std::mutex>& lock) {
    // Remembered because the flag is cleared below, while the trailer still depends on it. It is
    // false when this cleans up after a failed BeginCapture.
    const bool was_capturing = s.capturing;
    if (was_capturing) {
        // Switched off ahead of the flush, so that the sound side sees the capture as inactive
        // while the queue empties.
        s.spu2_capture_active = false;
        std::string text;
        if (!s.encoding_error) {
            flush_frames(s, lock);
            text = fmt::format("Stopped {} to '{}'.", describe_kind(s), Path::GetPathFileName(s.filename));
        } else {
            text = fmt::format("Aborted {} due to encoding error in '{}'.", describe_kind(s),
                               Path::GetPathFileName(s.filename));
        }
        message("GSCapture", text, 5.0f);
    }
    // Cleared after the flush: this is the signal on which encoder_loop ends.
    s.capturing = false;
    // A sound thread waiting for room in the ring drops its packet.
    s.encoded.notify_all();
    if (s.encoder.joinable()) {
        LogInfo("GSCapture: Stopping encoder thread.");
        s.wake.notify_all();
        // The encoder needs the lock to wake up and leave its loop, so joining with the lock held
        // would never return.
        lock.unlock();
        s.encoder.join();
        lock.lock();
    }
    // Releases the read-back textures, which is possible only now that the encoder thread has
    // ended.
    for (FrameSlot& slot : s.slots) slot = FrameSlot{};
    s.write_pos = s.map_pos = s.encode_pos = s.pending_map = s.pending_encode = 0;
    s.audio_write = s.audio_read = s.audio_frame_pos = 0;
    s.audio_buffered = 0;
    s.filename.clear();
    // Reads and clears in one step, so the next capture starts without the old error.
    const bool had_error = s.encoding_error.exchange(false);
    if (was_capturing && s.format && s.format->pb && !had_error) {
        // The null frame makes the encoder give up the packets it still holds. They must be
        // written before the trailer, which closes the file's contents.
        if (s.vstream) encode(s, s.vcodec, s.vstream, s.vpacket, nullptr, "avcodec_send_frame() for video EOS failed: ");
        if (s.astream) encode(s, s.acodec, s.astream, s.apacket, nullptr, "avcodec_send_frame() for audio EOS failed: ");
        const int ret = ff().av_write_trailer(s.format);
        if (ret < 0) report_av_error(ret, "av_write_trailer() failed: ");
    }
    // The function table is empty until FFmpeg has been loaded, and EndCapture may be called
    // before that; no FFmpeg object can exist then.
    if (GSCapture::FFmpeg().av_packet_free) free_ffmpeg_objects(s);
}

} // namespace

namespace GSCapture {

void SetMessageSink(MessageSink sink) { state().sink = sink; }

std::pair<int, int> VideoTimeBase(float fps) {
    // Cut toward zero first: 59.94 gives 10000/599399.
    const s64 den = std::max<s64>(static_cast<s64>(static_cast<double>(fps) * 10000.0), 1);
    // Reduces the fraction: 60 fps gives 10000/600000, the divisor is 10000 and the result 1/60.
    const s64 g = std::gcd(s64{10000}, den);
    return {static_cast<int>(10000 / g), static_cast<int>(std::min<s64>(den / g, 2147483647))};
}

// Holds the lock throughout apart from the waits inside stop_and_release. Returns true once the
// header is written and the encoder thread runs; every failure after the lock is taken goes
// through fail, which undoes the partial setup.
bool BeginCapture(float fps, std::pair<s32, s32> size, float aspect, const std::string& filename) {
    LogInfo("Recommended resolution: %d x %d, DAR for muxing: %.4f", size.first, size.second, aspect);
    if (filename.empty() || !LoadFFmpeg(true)) return false;
    CaptureState& s = state();
    std::unique_lock lock(s.lock);
    // Ends a capture that is still running and finishes its file before the state is used again.
    stop_and_release(s, lock);
    s.size = {round_up8(size.first), round_up8(size.second)};
    s.filename = filename;
    const auto fail = [&] {
        stop_and_release(s, lock);
        return false;
    };
    const AVOutputFormat* out = ff().av_guess_format(nullptr, filename.c_str(), nullptr);
    if (!out) {
        LogError("%s", fmt::format("Failed to get output format for '{}'", filename).c_str());
        return fail();
    }
    int ret = ff().avformat_alloc_output_context2(&s.format, out, nullptr, filename.c_str());
    if (ret < 0) {
        report_av_error(ret, "avformat_alloc_output_context2() failed: ");
        return fail();
    }
    if (EmuConfig.GS.EnableVideoCapture && !open_video(s, fps, aspect)) return fail();
    if (EmuConfig.GS.EnableAudioCapture && !open_audio(s)) return fail();
    // Opened after the codecs, so a bad codec setting does not create or overwrite the file. The
    // header comes next because it describes the streams added above.
    if ((ret = ff().avio_open(&s.format->pb, filename.c_str(), AVIO_FLAG_WRITE)) < 0) {
        report_av_error(ret, "avio_open() failed: ");
        return fail();
    }
    if ((ret = ff().avformat_write_header(s.format, nullptr)) < 0) {
        report_av_error(ret, "avformat_write_header() failed: ");
        return fail();
    }
    message("GSCapture", fmt::format("Starting {} to '{}'.", describe_kind(s), Path::GetPathFileName(filename)), 5.0f);
    if (s.astream) s.spu2_capture_active = true;
    // Must be true before the thread starts, as encoder_loop returns when it finds no slot and no
    // capture.
    s.capturing = true;
    LogInfo("GSCapture: Starting encoder thread.");
    s.encoder = std::thread(encoder_loop);
    return true;
}

void EndCapture() {
    CaptureState& s = state();
    std::unique_lock lock(s.lock);
    stop_and_release(s, lock);
}

bool IsCapturing() { return state().capturing; }

bool HasVideoStream() { return state().vstream != nullptr; }

std::pair<s32, s32> GetSize() { return state().size; }

// Derived from the time stamps rather than a clock: 5400 frames at 1/60 are 90 seconds and print
// as "00:01:30". Without any stream the text is empty.
std::string FormatElapsedTime() {
    CaptureState& s = state();
    std::lock_guard guard(s.lock);
    s64 seconds;
    if (s.vstream) seconds = s.vcodec->time_base.num * s.next_video_pts / std::max(s.vcodec->time_base.den, 1);
    else if (s.astream) seconds = s.acodec->time_base.num * s.next_audio_pts / std::max(s.acodec->time_base.den, 1);
    else return {};
    return fmt::format("{:02d}:{:02d}:{:02d}", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

std::string GetNextCaptureFileName() {
    const CaptureState& s = state();
    return s.capturing ? NextPartFileName(s.filename) : std::string();
}

// Returns true only if the frame was queued. It copies on the GPU and leaves the mapping for a
// later call, so that the caller seldom has to wait for the copy.
bool QueueVideoFrame(GSTexture* texture) {
    CaptureState& s = state();
    std::unique_lock lock(s.lock);
    if (!s.capturing) return false;
    if (s.encoding_error) {
        // Done here because the encoder thread that met the error cannot join itself.
        stop_and_release(s, lock);
        return false;
    }
    // With three copies outstanding the oldest is mapped, by which time the GPU has most likely
    // finished it.
    if (s.pending_map > 2) map_oldest_pending_frame(s, lock);
    FrameSlot& slot = s.slots[s.write_pos];
    // Holds the caller back when the encoder is a full ring behind, rather than overwriting a
    // picture it has not read. The end of the capture also ends the wait.
    s.encoded.wait(lock, [&] { return slot.state != kSlotMapped || !s.capturing; });
    if (!s.capturing || !texture || texture->GetWidth() <= 0 || texture->GetHeight() <= 0) return false;
    const u32 w = static_cast<u32>(texture->GetWidth()), h = static_cast<u32>(texture->GetHeight());
    // The slot's read-back texture serves while the frames keep their size and format.
    if (!slot.texture || slot.texture->GetWidth() != w || slot.texture->GetHeight() != h ||
        slot.texture->GetFormat() != texture->GetFormat()) {
        slot.texture.reset(g_gs_device ? g_gs_device->CreateDownloadTexture(w, h, texture->GetFormat()) : nullptr);
        if (!slot.texture) {
            LogError("GSCapture: Failed to create %ux%u download texture.", w, h);
            return false;
        }
    }
    // The encoder leaves the texture mapped; it must be unmapped before the GPU copies into it
    // again.
    if (slot.texture->IsMapped()) slot.texture->Unmap();
    const GSVector4i whole{0, 0, static_cast<int>(w), static_cast<int>(h)};
    slot.texture->CopyFromTexture(whole, texture, whole, 0);
    // Numbered only once the copy is made, so frames refused above leave no gap in the time
    // stamps.
    slot.pts = s.next_video_pts++;
    slot.state = kSlotCopied;
    s.write_pos = (s.write_pos + 1) % kFrameSlots;
    ++s.pending_map;
    return true;
}

// Expects exactly kAudioPacketFrames interleaved stereo frames and blocks while the ring has no
// room for them.
void QueueAudioPacket(const float* frames) {
    CaptureState& s = state();
    // Under the lock: the sound thread may offer a packet while another thread ends the capture and resets
    // the ring. The encoder reads the ring without it, ordered by the atomic count.
    std::unique_lock lock(s.lock);
    // The test means that buffered plus one packet fits the ring. Without the wait, samples the
    // encoder has not read yet would be overwritten.
    s.encoded.wait(lock, [&] { return !s.capturing || s.audio_buffered < kAudioRingFrames - kAudioPacketFrames + 1; });
    if (!s.capturing || s.audio_ring.empty()) return;
    // Copied in one piece, which relies on the ring being a whole number of packets long: writing
    // starts at 0 and moves by packets, so it never straddles the end.
    std::memcpy(s.audio_ring.data() + size_t{s.audio_write} * 2, frames, kAudioPacketFrames * 2 * sizeof(float));
    s.audio_write = (s.audio_write + kAudioPacketFrames) % kAudioRingFrames;
    s.audio_buffered += kAudioPacketFrames;
    if (!s.vstream && s.audio_buffered >= s.audio_frame_size) {
        // Audio alone drives the encoder.
        s.slots[s.write_pos].state = kSlotCopied;
        s.write_pos = (s.write_pos + 1) % kFrameSlots;
        // Nothing is mapped for such a slot, so it skips pending_map and counts as ready at once.
        ++s.pending_encode;
        s.wake.notify_one();
    }
}

// Brings the capture to a clean point before a state is loaded: queued pictures are encoded, and
// audio that has not caught up is dropped.
void DrainQueues() {
    CaptureState& s = state();
    std::unique_lock lock(s.lock);
    if (!s.capturing) return;
    if (!s.encoding_error) flush_frames(s, lock);
    if (s.astream) {
        if (const u32 n = s.audio_buffered) LogWarning("Dropping %u audio frames on for buffer clear.", n);
        // After the flush the encoder has no slot left and sleeps, so the ring can be reset
        // without it reading along.
        s.audio_buffered = 0;
        s.audio_write = s.audio_read = 0;
    }
}

namespace {
u32 (*g_spu2_rate)() = nullptr;
}

void SetSpu2SampleRateSource(u32 (*rate)()) { g_spu2_rate = rate; }

// Falls back to 48000 until a source has been set. open_audio asks once, so a later change of rate
// does not reach a running capture.
u32 SPU2GetOutputSampleRate() { return g_spu2_rate ? g_spu2_rate() : 48000; }

bool SPU2CaptureActive() { return state().spu2_capture_active; }

} // namespace GSCapture
