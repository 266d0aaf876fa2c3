#pragma once
// FFmpeg's five libraries, loaded by versioned file name when the first capture starts and kept loaded
// from then on; every function the capture calls is resolved up front.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/hwcontext.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#define GS_CAPTURE_AVCODEC_FUNCTIONS(X)                                                                          \
    X(avcodec_find_encoder_by_name) X(avcodec_find_encoder) X(avcodec_alloc_context3) X(avcodec_open2)          \
    X(avcodec_free_context) X(avcodec_send_frame) X(avcodec_receive_packet) X(avcodec_parameters_from_context) \
    X(avcodec_get_hw_config) X(av_codec_iterate) X(av_packet_alloc) X(av_packet_free) X(av_packet_rescale_ts)  \
    X(av_packet_unref)
#define GS_CAPTURE_AVFORMAT_FUNCTIONS(X)                                                                    \
    X(avformat_alloc_output_context2) X(avformat_new_stream) X(avformat_write_header) X(av_guess_format)   \
    X(av_interleaved_write_frame) X(av_write_trailer) X(avformat_free_context) X(avformat_query_codec)    \
    X(avio_open) X(avio_closep)
#define GS_CAPTURE_AVUTIL_FUNCTIONS(X)                                                                         \
    X(av_channel_layout_default) X(av_channel_layout_copy) X(av_opt_set_chlayout) X(av_frame_alloc)           \
    X(av_frame_get_buffer) X(av_frame_free) X(av_frame_make_writable) X(av_strerror) X(av_reduce)             \
    X(av_dict_parse_string) X(av_dict_get) X(av_dict_free) X(av_opt_set_int) X(av_opt_set_sample_fmt)        \
    X(av_compare_ts) X(av_get_bytes_per_sample) X(av_sample_fmt_is_planar) X(av_d2q)                          \
    X(av_hwdevice_get_type_name) X(av_hwdevice_ctx_create) X(av_hwframe_ctx_alloc) X(av_hwframe_ctx_init)    \
    X(av_hwframe_transfer_data) X(av_hwframe_get_buffer) X(av_buffer_ref) X(av_buffer_unref)                  \
    X(av_get_pix_fmt_name)
#define GS_CAPTURE_SWSCALE_FUNCTIONS(X) X(sws_getCachedContext) X(sws_scale) X(sws_freeContext)
#define GS_CAPTURE_SWRESAMPLE_FUNCTIONS(X) X(swr_alloc) X(swr_init) X(swr_free) X(swr_convert) X(swr_next_pts)

struct GSCaptureFFmpegFunctions {
#define GS_CAPTURE_DECLARE(name) decltype(&::name) name = nullptr;
    GS_CAPTURE_AVCODEC_FUNCTIONS(GS_CAPTURE_DECLARE)
    GS_CAPTURE_AVFORMAT_FUNCTIONS(GS_CAPTURE_DECLARE)
    GS_CAPTURE_AVUTIL_FUNCTIONS(GS_CAPTURE_DECLARE)
    GS_CAPTURE_SWSCALE_FUNCTIONS(GS_CAPTURE_DECLARE)
    GS_CAPTURE_SWRESAMPLE_FUNCTIONS(GS_CAPTURE_DECLARE)
#undef GS_CAPTURE_DECLARE
};

namespace GSCapture {

// The major versions this build loads: Debian's FFmpeg 5.1.
inline constexpr int kAvUtilVersion = 57, kAvCodecVersion = 59, kAvFormatVersion = 59, kSwScaleVersion = 6,
                     kSwResampleVersion = 4;

// Loads once; false (reported when asked) when any library or function is missing, and then nothing
// stays loaded.
bool LoadFFmpeg(bool report_errors);
// Valid while loaded.
const GSCaptureFFmpegFunctions& FFmpeg();

} // namespace GSCapture
