/*
 * Carries audio from the emulation thread to a device thread through one ring of interleaved float
 * frames. WriteChunk passes each stereo chunk through the upmixer if the mode has one, then
 * through SoundTouch if stretching is on, and into the ring in the upmixer's channel order.
 * ReadFrames takes frames out, reorders them for the device with frame_copy_ and applies the
 * volume. Both sides share the positions wpos_ and rpos_, where equal positions mean an empty
 * ring. BaseInitialize has to run before a device starts calling ReadFrames, and the device has to
 * be paused while the ring is rebuilt.
 */
#include "core/audio/AudioStream.h"

#include "core/audio/SurroundDecoder.h"

#include "common/Console.h"
#include "common/Error.h"

#include <soundtouch/SoundTouch.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

// The upmixer puts an LFE channel last in each setup, so `internal` has to match the channel count
// of that setup. Quadraphonic therefore keeps 5 channels in the ring and hands 4 to the device.
struct ModeFacts {
    const char* display;
    u8 internal;
    u8 output;
    s8 setup; // the upmixer's, -1 for none
    bool lfe;
};
constexpr ModeFacts kModes[] = {
    {"Disabled (Stereo)", 2, 2, -1, false},
    {"Stereo with LFE", 3, 3, 0, true},
    {"Quadraphonic", 5, 4, 1, false},
    {"Quadraphonic with LFE", 5, 5, 1, true},
    {"5.1 Surround", 6, 6, 2, true},
    {"7.1 Surround", 8, 8, 3, true},
};
// facts() indexes the table by the enum's value. This catches a missing row, but not two rows in
// the wrong order.
static_assert(std::size(kModes) == static_cast<size_t>(AudioExpansionMode::Count));

constexpr const char* kBackendDisplayNames[] = {"Null (No Output)", "Cubeb", "SDL"};

// Null until InstallSdlBackend runs, and CreateStream fails for SDL until then. It is a plain
// pointer without a lock, so it has to be set before another thread creates streams.
AudioStream::BackendFactory g_sdl_backend = nullptr;

// The parameters hold the mode as a raw byte. A value past the last mode, such as 6, becomes
// Disabled so that it cannot index beyond kModes.
AudioExpansionMode mode_of(u8 value) {
    return value < static_cast<u8>(AudioExpansionMode::Count) ? static_cast<AudioExpansionMode>(value)
                                                              : AudioExpansionMode::Disabled;
}
const ModeFacts& facts(AudioExpansionMode mode) {
    return kModes[static_cast<size_t>(mode)];
}

// An output frame from internal channels picked in order.
template <u32 In, u32... Pick>
void pick_channels(float* out, const float* in, u32 frames) {
    // order[c] is the internal channel that output channel c plays. With <5, 0, 1, 2, 3> the input
    // advances 5 floats a frame and the output 4, so internal channel 4 is dropped.
    constexpr u32 order[] = {Pick...};
    for (u32 f = 0; f < frames; ++f, in += In)
        for (u32 c = 0; c < sizeof...(Pick); ++c) *out++ = in[order[c]];
}

} // namespace

// Settles the channel counts but makes no ring: until one is allocated, WriteChunk returns at once
// and ReadFrames gives silence.
AudioStream::AudioStream(u32 sample_rate, const AudioStreamParameters& parameters)
    : sample_rate_(sample_rate), parameters_(parameters),
      internal_channels_(facts(mode_of(parameters.expansion_mode)).internal),
      output_channels_(facts(mode_of(parameters.expansion_mode)).output) {}

AudioExpansionMode AudioStream::Mode() const {
    return mode_of(parameters_.expansion_mode);
}

// Defined here because the header merely forward-declares SoundTouch and SurroundDecoder, and
// unique_ptr needs the full types to delete them.
AudioStream::~AudioStream() = default;

void AudioStream::InstallSdlBackend(BackendFactory factory) {
    g_sdl_backend = factory;
}

const char* AudioStream::GetBackendDisplayName(AudioBackend backend) {
    return backend < AudioBackend::Count ? kBackendDisplayNames[static_cast<size_t>(backend)] : "";
}
const char* AudioStream::GetExpansionModeDisplayName(AudioExpansionMode mode) {
    return mode < AudioExpansionMode::Count ? facts(mode).display : "";
}

u32 AudioStream::GetBufferSizeForMS(u32 sample_rate, u32 ms) {
    // Rounds up to a multiple of 64 frames: 50 ms at 48000 is 2400 frames, which becomes 2432.
    return (sample_rate * ms / 1000 + 63) & ~63u;
}
u32 AudioStream::GetMSForBufferSize(u32 sample_rate, u32 frames) {
    // Rounds the frames up to 64 and then the milliseconds down: 100 frames count as 128, which at
    // 48000 is 2 ms.
    return ((frames + 63) & ~63u) * 1000 / sample_rate;
}

AudioStream::FrameCopy AudioStream::StereoCopy() {
    return pick_channels<2, 0, 1>;
}

// The picks index the channel order of the upmixer's setups, with the centre between front left
// and right and the LFE last. For 5.1 that is FL FC FR BL BR LFE, which 0, 2, 1, 5, 3, 4 turns
// into FL FR FC LFE BL BR. The first template number has to equal the mode's `internal` count, or
// the ring is read at the wrong stride.
AudioStream::FrameCopy AudioStream::CubebCopy(AudioExpansionMode mode) {
    switch (mode) {
    case AudioExpansionMode::StereoLFE: return pick_channels<3, 0, 1, 2>;
    case AudioExpansionMode::Quadraphonic: return pick_channels<5, 0, 1, 2, 3>;
    case AudioExpansionMode::QuadraphonicLFE: return pick_channels<5, 0, 1, 4, 2, 3>;
    case AudioExpansionMode::Surround51: return pick_channels<6, 0, 2, 1, 5, 3, 4>;
    case AudioExpansionMode::Surround71: return pick_channels<8, 0, 2, 1, 7, 5, 6, 3, 4>;
    default: return StereoCopy();
    }
}

// SDL2 orders 7.1 as FL FR FC LFE BL BR SL SR, as cubeb does (SDL3 puts the sides before the backs).
AudioStream::FrameCopy AudioStream::SdlCopy(AudioExpansionMode mode) {
    return CubebCopy(mode);
}

void AudioStream::BaseInitialize(FrameCopy copy, bool stretch_enabled) {
    frame_copy_ = copy;
    // Set before the allocations: AllocateBuffer sizes the ring by it and StretchAllocate does
    // nothing without it.
    stretch_enabled_ = stretch_enabled;
    paused_ = false;
    AllocateBuffer();
    ExpandAllocate();
    StretchAllocate();
}

// With stretching the ring holds four times the requested time while the target stays at one: 50
// ms at 48000 gives 9600 frames and a target of 2432. The spare room lets the fill rise above the
// target while StretchUpdate corrects the tempo.
void AudioStream::AllocateBuffer() {
    const u32 ms = std::max<u32>(parameters_.buffer_ms, 1);
    // Whole chunks, and never fewer than one.
    buffer_size_ = std::max(GetBufferSizeForMS(sample_rate_, stretch_enabled_ ? ms * 4 : ms), kChunkFrames);
    target_buffer_size_ = std::max(GetBufferSizeForMS(sample_rate_, ms), kChunkFrames);
    buffer_.reset(new float[size_t{buffer_size_} * internal_channels_]());
    // Holds one batch from SoundTouch, which is why StretchWriteBlock asks for at most
    // kChunkFrames at a time.
    staging_.reset(new float[size_t{kChunkFrames} * internal_channels_]());
    if (Mode() != AudioExpansionMode::Disabled)
        expand_input_.reset(new float[size_t{parameters_.expand_block_size} * 2]());
    if (GetMaxLogLevel() >= LogLevel::Dev)
        LogFmt(LogLevel::Dev, LogColour::StrongGold,
               "Allocated buffer of {} frames for buffer of {} ms [expansion {} (block size {}), stretch {}, target size {}].",
               buffer_size_, parameters_.buffer_ms, GetExpansionModeName(parameters_.expansion_mode),
               parameters_.expand_block_size, stretch_enabled_ ? "enabled" : "disabled", target_buffer_size_);
}

void AudioStream::DestroyBuffer() {
    expand_input_.reset();
    staging_.reset();
    buffer_.reset();
    buffer_size_ = 0;
    // The next ring may be smaller, and an old position could lie beyond its end.
    wpos_.store(0, std::memory_order_release);
    rpos_.store(0, std::memory_order_release);
}

void AudioStream::ExpandAllocate() {
    const ModeFacts& m = facts(Mode());
    // Disabled has setup -1 and leaves expander_ null, which is how WriteChunk knows to skip the
    // upmix.
    if (m.setup < 0) return;
    expander_ = std::make_unique<qor::audio::SurroundDecoder>(static_cast<u32>(m.setup), parameters_.expand_block_size);
    expander_->SetBassRedirection(m.lfe);
    expander_->SetCircularWrap(parameters_.expand_circular_wrap);
    expander_->SetShift(parameters_.expand_shift);
    expander_->SetDepth(parameters_.expand_depth);
    expander_->SetFocus(parameters_.expand_focus);
    expander_->SetCenterImage(parameters_.expand_center_image);
    expander_->SetFrontSeparation(parameters_.expand_front_separation);
    expander_->SetRearSeparation(parameters_.expand_rear_separation);
    // Cutoffs are passed as fractions of half the sample rate: 40 at 48000 becomes about 0.00167.
    expander_->SetLowCutoff(2.0f * parameters_.expand_low_cutoff / static_cast<float>(sample_rate_));
    expander_->SetHighCutoff(2.0f * parameters_.expand_high_cutoff / static_cast<float>(sample_rate_));
    expand_output_ = nullptr;
    expand_input_pos_ = 0;
}

void AudioStream::StretchAllocate() {
    if (!stretch_enabled_) return;
    soundtouch_ = std::make_unique<soundtouch::SoundTouch>();
    soundtouch_->setSampleRate(sample_rate_);
    // Stretching follows the upmix, so SoundTouch works on the ring's channel count and not on
    // stereo.
    soundtouch_->setChannels(internal_channels_);
    soundtouch_->setSetting(SETTING_USE_QUICKSEEK, parameters_.stretch_use_quickseek);
    soundtouch_->setSetting(SETTING_USE_AA_FILTER, parameters_.stretch_use_aa_filter);
    soundtouch_->setSetting(SETTING_SEQUENCE_MS, parameters_.stretch_sequence_length_ms);
    soundtouch_->setSetting(SETTING_SEEKWINDOW_MS, parameters_.stretch_seekwindow_ms);
    soundtouch_->setSetting(SETTING_OVERLAP_MS, parameters_.stretch_overlap_ms);
    soundtouch_->setTempo(nominal_rate_);
    // Five is the threshold StretchUpdate tests, so the first update takes its reset path. That
    // path gives dynamic_target_usage_, 0 at this point, a value before it is used as a divisor.
    stretch_reset_.store(5);
    stretch_ok_count_ = 0;
    stretch_inactive_ = false;
    dynamic_target_usage_ = 0.0f;
    usage_write_ = 0;
    usage_count_ = 0;
}

void AudioStream::StretchDestroy() {
    soundtouch_.reset();
}

// Adding the size before the modulo undoes an unsigned wrap: a write position of 10 and a read
// position of 100 in a ring of 128 give 38. The result tops out at one less than the size. The
// ring has to exist, or this is a modulo by 0; GetBufferedFrames checks that first.
u32 AudioStream::Available() const {
    const u32 w = wpos_.load(std::memory_order_acquire), r = rpos_.load(std::memory_order_acquire);
    return (w - r + buffer_size_) % buffer_size_;
}

u32 AudioStream::GetBufferedFrames() const {
    return buffer_size_ ? Available() : 0;
}

// Copies `count` internal frames in at the write position; the caller has checked the room.
void AudioStream::WriteFrames(const float* frames, u32 count) {
    const u32 ch = internal_channels_;
    u32 w = wpos_.load(std::memory_order_relaxed);
    // The run up to the ring's end goes first and the rest to its start: 64 frames written at 2400
    // of 2432 split into 32 and 32.
    const u32 first = std::min(count, buffer_size_ - w);
    std::memcpy(&buffer_[size_t{w} * ch], frames, size_t{first} * ch * sizeof(float));
    if (first < count) std::memcpy(&buffer_[0], frames + size_t{first} * ch, size_t{count - first} * ch * sizeof(float));
    w = (w + count) % buffer_size_;
    // Stored with release after the copies, so a reader that sees the new position through
    // Available's acquire load also sees the samples.
    wpos_.store(w, std::memory_order_release);
}

void AudioStream::WriteChunk(const float* frames) {
    if (!buffer_) return;
    if (expander_) {
        // One position serves both directions: the chunk joins the block being collected while the
        // same stretch of the previously decoded block goes out. With blocks of 1024 frames the
        // first 16 chunks produce nothing and the 17th sends the first decoded frames. The block
        // size has to be a whole number of chunks for the copies to stay inside the block.
        std::memcpy(&expand_input_[size_t{expand_input_pos_} * 2], frames, kChunkFrames * 2 * sizeof(float));
        if (expand_output_) StretchWriteBlock(expand_output_ + size_t{expand_input_pos_} * internal_channels_);
        expand_input_pos_ += kChunkFrames;
        if (expand_input_pos_ >= parameters_.expand_block_size) {
            expand_input_pos_ = 0;
            // The result lives in the decoder's own buffer until the next Decode, by which time
            // its chunks have all been sent on.
            expand_output_ = expander_->Decode(expand_input_.get());
        }
        return;
    }
    StretchWriteBlock(frames);
}

void AudioStream::StretchWriteBlock(const float* block) {
    if (!soundtouch_) {
        // The extra 1 stops wpos_ from catching up with rpos_, which would make a full ring look
        // empty.
        if (buffer_size_ - Available() < kChunkFrames + 1) return; // no room: the chunk is dropped
        WriteFrames(block, kChunkFrames);
        return;
    }
    // One chunk in may yield no output or several batches, so the loop drains SoundTouch until it
    // returns 0.
    soundtouch_->putSamples(block, kChunkFrames);
    for (;;) {
        const u32 n = soundtouch_->receiveSamples(staging_.get(), kChunkFrames);
        if (n == 0) break;
        if (buffer_size_ - Available() <= n) {
            // Full while stretching: the oldest audio makes way.
            stretch_reset_.fetch_add(1);
            // A batch has at most 64 frames, so skipping 128 makes room for it. The count raised
            // just above brings the tempo control closer to a reset.
            rpos_.store((rpos_.load(std::memory_order_acquire) + 128) % buffer_size_, std::memory_order_release);
        }
        WriteFrames(staging_.get(), n);
    }
    StretchUpdate();
}

// Steers the ring towards its target, once per 64-frame block. A fill above the target gives a
// tempo over 1, which shortens the audio going in; a fill below it lengthens the audio.
void AudioStream::StretchUpdate() {
    float base = static_cast<float>(target_buffer_size_) * nominal_rate_;
    // Overruns and underruns each add one, so five of them since the last reset restart the
    // control from the plain target.
    const bool reset = stretch_reset_.load() >= 5;
    if (reset) {
        stretch_inactive_ = false;
        stretch_ok_count_ = 0;
        dynamic_target_usage_ = base;
    }
    const float fill = static_cast<float>(Available()) / dynamic_target_usage_;
    usage_history_[usage_write_] = fill;
    usage_write_ = (usage_write_ + 1) % usage_history_.size();
    // A count of 1 makes the average ignore entries from before the reset without clearing the
    // array.
    usage_count_ = reset ? 1 : std::min<u32>(usage_count_ + 1, static_cast<u32>(usage_history_.size()));

    const u32 n = std::min<u32>(usage_count_, 50);
    float sum = 0.0f;
    // Walks back from the newest entry; adding the size keeps the index from dropping below 0 when
    // usage_write_ is small.
    for (u32 k = 0; k < n; ++k) sum += usage_history_[(usage_write_ + usage_history_.size() - 1 - k) % usage_history_.size()];
    float average = n ? sum / static_cast<float>(n) : 0.0f;
    // An empty ring counts as on target here, not as a call for the slowest tempo.
    if (average == 0.0f) average = 1.0f;
    // The root softens ordinary corrections: 0.81 becomes 0.9 and 1.44 becomes 1.2. From 2 upwards
    // the ratio applies in full, to drain the ring faster.
    if (average < 2.0f) average = std::sqrt(average);
    float tempo = std::clamp(average, 0.05f, 50.0f);
    // Running slow raises the aim: at a tempo of 0.81 a base of 2432 becomes about 2702. The
    // moving target then goes 1% of the way to base / tempo with each update.
    if (tempo < 1.0f) base /= std::sqrt(tempo);
    dynamic_target_usage_ += (base / tempo - dynamic_target_usage_) / 100.0f;
    if (tempo > 0.9f && tempo < 1.1f && dynamic_target_usage_ > 0.9f * base && dynamic_target_usage_ < 1.1f * base)
        dynamic_target_usage_ = base;

    // Two bands give hysteresis: 50 updates in a row within about 4% switch the correction off,
    // and a tempo outside 0.83 to 1.2 is needed to switch it on again. With a single band it would
    // flicker at the edge.
    if (stretch_inactive_) {
        if (tempo > 0.8333333f && tempo < 1.2f) {
            tempo = nominal_rate_;
        } else {
            stretch_inactive_ = false;
            stretch_ok_count_ = 0;
        }
    } else if (tempo > 0.9615385f && tempo < 1.04f) {
        if (++stretch_ok_count_ >= 50) {
            stretch_inactive_ = true;
            tempo = nominal_rate_;
        }
    } else {
        stretch_ok_count_ = 0;
    }
    soundtouch_->setTempo(tempo);
    if (reset) stretch_reset_.store(0);
}

void AudioStream::ReadFrames(float* out, u32 frames) {
    const u32 oc = output_channels_;
    const u32 ic = internal_channels_;
    // The device needs its samples even while SetStretchEnabled has no ring in place.
    if (!buffer_) {
        std::fill_n(out, size_t{frames} * oc, 0.0f);
        return;
    }
    u32 available = Available();
    u32 taken = 0;
    if (filling_) {
        // After an underrun, playback stays silent until a small reserve exists: 9600 / 32 = 300
        // rounds up to 320 frames with stretching, 2432 / 400 = 6 rounds up to 64 without.
        const u32 threshold = (buffer_size_ / (stretch_enabled_ ? 32u : 400u) + 63) & ~63u;
        if (available >= threshold) filling_ = false;
    }
    if (!filling_) {
        // The reserve may still be smaller than the request. What there is gets used and the wait
        // starts again; an empty ring takes 0 frames and ends in the silence below.
        if (available < frames) {
            filling_ = true;
            if (stretch_enabled_) stretch_reset_.fetch_add(1);
            taken = available;
        } else {
            taken = frames;
        }
    }
    if (taken == 0) {
        std::fill_n(out, size_t{frames} * oc, 0.0f);
    } else {
        u32 r = rpos_.load(std::memory_order_relaxed);
        const u32 first = std::min(taken, buffer_size_ - r);
        frame_copy_(out, &buffer_[size_t{r} * ic], first);
        if (first < taken) frame_copy_(out + size_t{first} * oc, &buffer_[0], taken - first);
        rpos_.store((r + taken) % buffer_size_, std::memory_order_release);
        if (taken < frames) {
            // Too few: spread what there is over the whole request, from the end backwards so that no
            // frame is overwritten before it is repeated.
            const u32 step = static_cast<u32>(static_cast<float>(taken) / static_cast<float>(frames) * 65536.0f);
            // `step` is taken / frames in 16.16 fixed point and below 1, so src does not lie after
            // k. With 100 frames for a request of 400 it is 16384, and frame 399 repeats frame 99.
            for (u32 k = frames; k-- > 0;) {
                const u32 src = static_cast<u32>((u64{k} * step) >> 16);
                // At k = 0 source and destination are the same frame, which memcpy does not allow.
                std::memmove(out + size_t{k} * oc, out + size_t{src} * oc, oc * sizeof(float));
            }
        }
    }
    // 100 is unity and skips the pass; a larger volume amplifies, and nothing here limits the
    // result.
    if (volume_ != 100) {
        const float v = static_cast<float>(volume_) / 100.0f;
        for (size_t i = 0, n = size_t{frames} * oc; i < n; ++i) out[i] *= v;
    }
}

// Clears each stage, since audio left in the upmixer or SoundTouch would surface later. The ring
// is emptied by moving wpos_ to rpos_, which leaves the device thread's position alone.
void AudioStream::EmptyBuffer() {
    if (expander_) {
        expander_->Flush();
        expand_output_ = nullptr;
        expand_input_pos_ = 0;
    }
    if (soundtouch_) {
        soundtouch_->clear();
        soundtouch_->setTempo(nominal_rate_);
    }
    wpos_.store(rpos_.load(std::memory_order_acquire), std::memory_order_release);
}

// Takes hold at the next StretchUpdate or EmptyBuffer; SoundTouch is not told here.
void AudioStream::SetNominalRate(float rate) {
    nominal_rate_ = rate;
}

// The ring's size depends on stretching, so it is rebuilt with the device paused through the
// virtual SetPaused. Buffered audio is lost, the upmixer is kept, and a stream that was already
// paused stays paused.
void AudioStream::SetStretchEnabled(bool enabled) {
    if (stretch_enabled_ == enabled) return;
    const bool was_paused = paused_;
    if (!was_paused) SetPaused(true);
    DestroyBuffer();
    StretchDestroy();
    stretch_enabled_ = enabled;
    AllocateBuffer();
    StretchAllocate();
    if (!was_paused) SetPaused(false);
}

void AudioStream::SetOutputVolume(u32 volume) {
    volume_ = volume;
}

// Records the state; a back end with a device overrides this to stop and start it.
void AudioStream::SetPaused(bool paused) {
    paused_ = paused;
}

// The stream nothing reads: it keeps its ring and its settings, at volume 0.
class NullAudioStream final : public AudioStream {
public:
    // stretch_enabled_ keeps its default of false, so StretchAllocate returns at once. With no
    // reader the ring fills up and further chunks are dropped.
    NullAudioStream(u32 sample_rate, const AudioStreamParameters& parameters) : AudioStream(sample_rate, parameters) {
        frame_copy_ = StereoCopy();
        AllocateBuffer();
        ExpandAllocate();
        StretchAllocate();
        volume_ = 0;
    }
};

std::unique_ptr<AudioStream> AudioStream::CreateNullStream(u32 sample_rate, u32 buffer_ms) {
    AudioStreamParameters p;
    // The field has 16 bits: 70000 becomes 65535 instead of wrapping, and 0 becomes 1. The other
    // parameters keep their defaults, so an expansion mode given to CreateStream does not reach a
    // null stream.
    p.buffer_ms = static_cast<u16>(std::clamp<u32>(buffer_ms, 1, 0xFFFF));
    return std::make_unique<NullAudioStream>(sample_rate, p);
}

// Declared here without a header, so this signature has to be kept equal to the definition's.
std::unique_ptr<AudioStream> CreateCubebAudioStream(u32 sample_rate, const AudioStreamParameters& parameters,
                                                    const char* driver_name, const char* device_name,
                                                    bool stretch_enabled, Error* error);

std::unique_ptr<AudioStream> AudioStream::CreateStream(AudioBackend backend, u32 sample_rate,
                                                       const AudioStreamParameters& parameters, const char* driver_name,
                                                       const char* device_name, bool stretch_enabled, Error* error) {
    if (GetMaxLogLevel() >= LogLevel::Info)
        LogFmt(LogLevel::Info, LogColour::White,
               "Creating {} audio stream, sample rate = {}, expansion = {}, buffer = {}, latency = {}, stretching {}, driver = {}, device = {}",
               GetAudioBackendName(static_cast<u8>(backend)), sample_rate, GetExpansionModeName(parameters.expansion_mode), parameters.buffer_ms,
               parameters.output_latency_ms, stretch_enabled ? "enabled" : "disabled", driver_name ? driver_name : "",
               device_name ? device_name : "");
    switch (backend) {
    case AudioBackend::SDL:
        if (!g_sdl_backend) {
            Error::SetString(error, "The SDL audio back end is not installed.");
            return nullptr;
        }
        // The driver and device names are not passed on; they reach cubeb alone.
        return g_sdl_backend(sample_rate, parameters, stretch_enabled, error);
    case AudioBackend::Cubeb:
        return CreateCubebAudioStream(sample_rate, parameters, driver_name, device_name, stretch_enabled, error);
    case AudioBackend::Null: return CreateNullStream(sample_rate, parameters.buffer_ms);
    default: Error::SetString(error, "Unknown audio backend."); return nullptr;
    }
}
