// The voices' ADPCM decoding against FFmpeg's adpcm_psx decoder (libavcodec, one channel, 16-byte blocks):
// filter-0 blocks of every shift agree exactly (that decoder zeroes blocks whose flag's low three bits are
// 7, so those are left out); the other filters round differently by design (FFmpeg divides by 64, the
// hardware adds 32 and shifts), so they are held to the hardware's formula instead.
#include "spu2/voices/adpcm_block.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Blocks decoded by FFmpeg as one packet, as 16-bit samples.
std::vector<int16_t> ffmpeg_decode(const std::vector<uint8_t>& blocks) {
    std::vector<int16_t> out;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_ADPCM_PSX);
    if (!codec) return out;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    av_channel_layout_default(&ctx->ch_layout, 1);
    ctx->sample_rate = 48000;
    ctx->block_align = 16;
    if (avcodec_open2(ctx, codec, nullptr) == 0) {
        AVPacket* pkt = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        av_new_packet(pkt, static_cast<int>(blocks.size()));
        std::memcpy(pkt->data, blocks.data(), blocks.size());
        if (avcodec_send_packet(ctx, pkt) == 0)
            while (avcodec_receive_frame(ctx, frame) == 0) {
                // Planar or packed 16-bit, one channel either way.
                const auto* s = reinterpret_cast<const int16_t*>(frame->extended_data[0]);
                out.insert(out.end(), s, s + frame->nb_samples);
            }
        av_frame_free(&frame);
        av_packet_free(&pkt);
    }
    avcodec_free_context(&ctx);
    return out;
}

std::vector<uint8_t> random_blocks(std::mt19937& rng, int filter, int count) {
    std::vector<uint8_t> b(16 * count);
    for (int k = 0; k < count; ++k) {
        uint8_t* p = &b[16 * k];
        p[0] = static_cast<uint8_t>((filter << 4) | (k % 13));
        do p[1] = static_cast<uint8_t>(rng()); while ((p[1] & 7) == 7);
        for (int i = 2; i < 16; ++i) p[i] = static_cast<uint8_t>(rng());
    }
    return b;
}

std::vector<int16_t> voices_decode(const std::vector<uint8_t>& blocks) {
    std::vector<int16_t> out;
    int32_t p1 = 0, p2 = 0;
    for (size_t k = 0; k < blocks.size() / 16; ++k) {
        int16_t words[8], samples[32];
        std::memcpy(words, &blocks[16 * k], 16);
        qor_spu2::spu2DecodeBlock(words, samples, p1, p2);
        out.insert(out.end(), samples, samples + 28);
    }
    return out;
}

TEST(Spu2Adpcm, FilterZeroBlocksOfEveryShiftMatchFfmpeg) {
    std::mt19937 rng(3);
    const std::vector<uint8_t> blocks = random_blocks(rng, 0, 13 * 20); // every shift 0-12, twenty times
    const std::vector<int16_t> theirs = ffmpeg_decode(blocks);
    if (theirs.empty()) GTEST_SKIP() << "this libavcodec has no adpcm_psx decoder";
    EXPECT_EQ(voices_decode(blocks), theirs);
}

// The other filters by the hardware's formula: the nibble at the top of 16 bits, shifted, plus
// (k0 x prev1 + k1 x prev2 + 32) >> 6, clamped.
TEST(Spu2Adpcm, TheOtherFiltersRoundAsTheHardwareDoes) {
    constexpr int k[5][2] = {{0, 0}, {60, 0}, {115, -52}, {98, -55}, {122, -60}};
    std::mt19937 rng(4);
    for (int filter = 1; filter < 5; ++filter) {
        const std::vector<uint8_t> blocks = random_blocks(rng, filter, 40);
        std::vector<int16_t> expect;
        int p1 = 0, p2 = 0;
        for (int b = 0; b < 40; ++b)
            for (int i = 0; i < 28; ++i) {
                const int shift = blocks[16 * b] & 0xF;
                const int nibble = (blocks[16 * b + 2 + i / 2] >> (4 * (i % 2))) & 0xF;
                const int raw = static_cast<int16_t>(nibble << 12) >> shift;
                const int x = std::clamp(raw + ((k[filter][0] * p1 + k[filter][1] * p2 + 32) >> 6), -32768, 32767);
                expect.push_back(static_cast<int16_t>(x));
                p2 = p1;
                p1 = x;
            }
        EXPECT_EQ(voices_decode(blocks), expect) << "filter " << filter;
    }
}

} // namespace
