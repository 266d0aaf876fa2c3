#pragma once
// The surround upmixer: stereo into 3 to 8 channels in the frequency domain. Each half block of input is
// windowed and transformed, every frequency bin is placed in a square sound field from the level and phase
// differences of its two sides, that position is reshaped by the wrap, shift, depth, focus and separation
// controls and spread over the output channels by per-channel gain maps (the lowest bins optionally to the
// LFE channel), and every channel is transformed back with overlap-add.

#include "common/Types.h"

#include <kiss_fftr.h>

#include <vector>

namespace qor::audio {

class SurroundDecoder {
public:
    // Setups: 0 L R LFE; 1 FL FR BL BR LFE; 2 FL C FR BL BR LFE; 3 FL C FR SL SR BL BR LFE; 4 FL C FR LS RS
    // LFE. The block size is even, at least 4.
    SurroundDecoder(u32 setup, u32 block_size);
    ~SurroundDecoder();
    SurroundDecoder(const SurroundDecoder&) = delete;
    SurroundDecoder& operator=(const SurroundDecoder&) = delete;

    u32 Channels() const { return channels_; }
    u32 BlockSize() const { return n_; }

    void SetCircularWrap(float degrees) { wrap_ = degrees; }
    void SetShift(float v) { shift_ = v; }
    void SetDepth(float v) { depth_ = v; }
    void SetFocus(float v) { focus_ = v; }
    void SetCenterImage(float v) { center_image_ = v; }
    void SetFrontSeparation(float v) { front_sep_ = v; }
    void SetRearSeparation(float v) { rear_sep_ = v; }
    // Cutoffs as fractions of the Nyquist frequency (2 × Hz / sample rate).
    void SetLowCutoff(float v) { low_ = static_cast<float>(static_cast<u32>(v * (n_ / 2))); }
    void SetHighCutoff(float v) { high_ = static_cast<float>(static_cast<u32>(v * (n_ / 2))); }
    void SetBassRedirection(bool on) { lfe_ = on; }

    // N stereo frames in; N frames of Channels() floats out, valid until the next call.
    const float* Decode(const float* stereo);
    void Flush();

    // The gain of a setup's channel (not its LFE) at grid point (row 0 back .. 20 front, column 0 left .. 20
    // right).
    static float Gain(u32 setup, u32 channel, u32 row, u32 column);
    static u32 ChannelsOf(u32 setup);

private:
    void process_window(const float* in);

    u32 setup_, n_, channels_;
    float wrap_ = 90, shift_ = 0, depth_ = 1, focus_ = 0, center_image_ = 1, front_sep_ = 1, rear_sep_ = 1;
    float low_, high_;
    bool lfe_ = false;
    std::vector<float> window_, left_, right_, time_;
    std::vector<kiss_fft_cpx> left_spec_, right_spec_;
    std::vector<std::vector<kiss_fft_cpx>> channel_spec_;
    kiss_fftr_cfg forward_ = nullptr, inverse_ = nullptr;
    std::vector<float> input_, output_;
};

} // namespace qor::audio
