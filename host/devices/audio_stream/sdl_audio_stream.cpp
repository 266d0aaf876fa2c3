#include "host/devices/audio_stream/sdl_audio_stream.h"

#include "core/audio/AudioStream.h"

#include "common/Console.h"
#include "common/Error.h"

#include <SDL.h>
#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cstdlib>

namespace qor_host {
namespace {

bool open_sdl_audio(Error* error) {
    static bool initialised = false;
    if (initialised) return true;
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "ZAMRIX");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Error::SetString(error, fmt::format("SDL_InitSubSystem(SDL_INIT_AUDIO) failed: {}", SDL_GetError()));
        return false;
    }
    initialised = true;
    std::atexit([] { SDL_QuitSubSystem(SDL_INIT_AUDIO); });
    return true;
}

class SDLAudioStream final : public AudioStream {
public:
    SDLAudioStream(u32 sample_rate, const AudioStreamParameters& parameters) : AudioStream(sample_rate, parameters) {}
    ~SDLAudioStream() override {
        if (device_ != 0) SDL_CloseAudioDevice(device_);
    }

    bool Initialize(bool stretch_enabled, Error* error) {
        if (!open_sdl_audio(error)) return false;
        const u32 latency = GetBufferSizeForMS(
            sample_rate_, parameters_.minimal_output_latency ? parameters_.buffer_ms : parameters_.output_latency_ms);
        // The device's own buffer; SDL2 takes a power of two.
        SDL_AudioSpec want{};
        want.freq = static_cast<int>(sample_rate_);
        want.format = AUDIO_F32LSB;
        want.channels = output_channels_;
        want.samples = static_cast<Uint16>(std::min<u32>(std::bit_ceil(std::max<u32>(latency, 64)), 0x8000));
        want.callback = callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        BaseInitialize(SdlCopy(Mode()), stretch_enabled);
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device_ == 0) {
            // The system goes on without a device: nothing drains the ring.
            LogWarning("SDL_OpenAudioDevice() failed: %s", SDL_GetError());
            return true;
        }
        LogFmt(LogLevel::Dev, LogColour::StrongGold, "Requested {} frame buffer, got {} frame buffer", want.samples,
               have.samples);
        SDL_PauseAudioDevice(device_, 0);
        return true;
    }

    void SetPaused(bool paused) override {
        if (paused == paused_) return;
        if (device_ != 0) SDL_PauseAudioDevice(device_, paused ? 1 : 0);
        paused_ = paused;
    }

private:
    static void callback(void* user, Uint8* out, int bytes) {
        auto* self = static_cast<SDLAudioStream*>(user);
        if (bytes <= 0) return;
        self->ReadFrames(reinterpret_cast<float*>(out),
                         static_cast<u32>(bytes) / sizeof(float) / self->output_channels_);
    }

    SDL_AudioDeviceID device_ = 0;
};

std::unique_ptr<AudioStream> create(u32 sample_rate, const AudioStreamParameters& parameters, bool stretch_enabled,
                                    Error* error) {
    auto stream = std::make_unique<SDLAudioStream>(sample_rate, parameters);
    if (!stream->Initialize(stretch_enabled, error)) return nullptr;
    return stream;
}

} // namespace

void install_sdl_audio_backend() {
    AudioStream::InstallSdlBackend(create);
}

} // namespace qor_host
