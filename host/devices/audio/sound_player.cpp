#include "host/devices/audio/sound_player.h"

#include "common/Timer.h"

#include <SDL.h>

namespace host_audio {

SoundPlayer::~SoundPlayer() {
    std::lock_guard lock(m_mutex);
    close_device();
    if (m_audio_started) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SoundPlayer::close_device() {
    if (m_device) SDL_CloseAudioDevice(m_device);
    m_device = 0;
}

bool SoundPlayer::Play(const char* path) {
    std::lock_guard lock(m_mutex);
    if (!m_audio_started) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            m_error = SDL_GetError();
            return false;
        }
        m_audio_started = true;
    }
    SDL_AudioSpec spec{};
    Uint8* data = nullptr;
    Uint32 size = 0;
    if (!SDL_LoadWAV(path, &spec, &data, &size)) {
        m_error = SDL_GetError();
        return false;
    }
    close_device();
    m_device = SDL_OpenAudioDevice(nullptr, 0, &spec, nullptr, 0);
    const bool ok = m_device != 0 && SDL_QueueAudio(m_device, data, size) == 0;
    if (!ok) {
        m_error = SDL_GetError();
        close_device();
    } else {
        SDL_PauseAudioDevice(m_device, 0);
        m_last_bytes = size;
    }
    SDL_FreeWAV(data);
    return ok;
}

std::string SoundPlayer::error() const {
    std::lock_guard lock(m_mutex);
    return m_error;
}

std::uint32_t SoundPlayer::LastQueuedBytes() const {
    std::lock_guard lock(m_mutex);
    return m_last_bytes;
}

SoundPlayer& GetSoundPlayer() {
    static SoundPlayer player;
    return player;
}

void InstallSoundPlayer() {
    SetPlaySoundHook([](const char* path) { return GetSoundPlayer().Play(path); });
}

} // namespace host_audio
