#pragma once
// The audio output stream: 64-frame stereo chunks from the SPU2 into a ring buffer that a host device
// drains from its own thread, optionally expanded to 3-8 channels by the surround upmixer and time-stretched
// with SoundTouch to keep the ring near a target fill. Back ends: a null stream, cubeb, and SDL (installed
// by the host program, the only layer that reaches SDL). The parameters are the configuration's
// `AudioStreamParameters` (section "SPU2/Output").

#include "common/ConfigServices.h"
#include "common/Types.h"

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class Error;

namespace soundtouch {
class SoundTouch;
}

namespace qor::audio {
class SurroundDecoder;
}

enum class AudioBackend : u8 { Null = 0, Cubeb = 1, SDL = 2, Count };
enum class AudioExpansionMode : u8 { Disabled, StereoLFE, Quadraphonic, QuadraphonicLFE, Surround51, Surround71, Count };

class AudioStream {
public:
    static constexpr u32 kChunkFrames = 64;
    static constexpr u32 kMaxChannels = 8;

    virtual ~AudioStream();
    AudioStream(const AudioStream&) = delete;
    AudioStream& operator=(const AudioStream&) = delete;

    static std::unique_ptr<AudioStream> CreateStream(AudioBackend backend, u32 sample_rate,
                                                     const AudioStreamParameters& parameters, const char* driver_name,
                                                     const char* device_name, bool stretch_enabled, Error* error);
    static std::unique_ptr<AudioStream> CreateNullStream(u32 sample_rate, u32 buffer_ms);

    // A back end the host program provides (SDL): made through this when it is installed.
    using BackendFactory = std::unique_ptr<AudioStream> (*)(u32 sample_rate, const AudioStreamParameters& parameters,
                                                            bool stretch_enabled, Error* error);
    static void InstallSdlBackend(BackendFactory factory);

    // The names are the configuration's (GetAudioBackendName, GetExpansionModeName); these are the shown ones.
    static const char* GetBackendDisplayName(AudioBackend backend);
    static const char* GetExpansionModeDisplayName(AudioExpansionMode mode);

    static u32 GetBufferSizeForMS(u32 sample_rate, u32 ms);
    static u32 GetMSForBufferSize(u32 sample_rate, u32 frames);

    u32 GetSampleRate() const { return sample_rate_; }
    u32 GetInternalChannels() const { return internal_channels_; }
    u32 GetOutputChannels() const { return output_channels_; }
    u32 GetBufferSize() const { return buffer_size_; }
    u32 GetTargetBufferSize() const { return target_buffer_size_; }
    u32 GetOutputVolume() const { return volume_; }
    bool IsStretchEnabled() const { return stretch_enabled_; }
    bool IsPaused() const { return paused_; }
    const AudioStreamParameters& GetParameters() const { return parameters_; }
    // Frames in the ring now.
    u32 GetBufferedFrames() const;

    // From the emulation thread: 64 stereo frames, L R interleaved.
    void WriteChunk(const float* frames);
    // From the device's thread: always fills frames x output channels floats.
    void ReadFrames(float* out, u32 frames);

    void EmptyBuffer();
    void SetNominalRate(float rate);
    void SetStretchEnabled(bool enabled);
    void SetOutputVolume(u32 volume);
    virtual void SetPaused(bool paused);

protected:
    // Turns `frames` internal frames into output frames.
    using FrameCopy = void (*)(float* out, const float* in, u32 frames);

    AudioStream(u32 sample_rate, const AudioStreamParameters& parameters);
    void BaseInitialize(FrameCopy copy, bool stretch_enabled);
    static FrameCopy StereoCopy();
    static FrameCopy CubebCopy(AudioExpansionMode mode);
    static FrameCopy SdlCopy(AudioExpansionMode mode);
    AudioExpansionMode Mode() const;

    u32 sample_rate_;
    AudioStreamParameters parameters_;
    u32 volume_ = 100;
    u8 internal_channels_;
    u8 output_channels_;
    bool stretch_enabled_ = false;
    bool stretch_inactive_ = false;
    bool filling_ = false;
    bool paused_ = false;

private:
    void AllocateBuffer();
    void DestroyBuffer();
    void ExpandAllocate();
    void StretchAllocate();
    void StretchDestroy();
    void StretchWriteBlock(const float* block);
    void StretchUpdate();
    void WriteFrames(const float* frames, u32 count);
    u32 Available() const;

    u32 buffer_size_ = 0;
    std::unique_ptr<float[]> buffer_;
    FrameCopy frame_copy_ = nullptr;
    std::atomic<u32> rpos_{0};
    std::atomic<u32> wpos_{0};

    std::unique_ptr<soundtouch::SoundTouch> soundtouch_;
    u32 target_buffer_size_ = 0;
    std::atomic<u32> stretch_reset_{5};
    u32 stretch_ok_count_ = 0;
    float nominal_rate_ = 1.0f;
    float dynamic_target_usage_ = 0.0f;
    std::array<float, 256> usage_history_{};
    u32 usage_write_ = 0;
    u32 usage_count_ = 0;
    std::unique_ptr<float[]> staging_;

    std::unique_ptr<qor::audio::SurroundDecoder> expander_;
    std::unique_ptr<float[]> expand_input_;
    const float* expand_output_ = nullptr;
    u32 expand_input_pos_ = 0;

    friend class NullAudioStream;
};
