#pragma once
// The host's player of short sound files (the interface's sound previews and popups): a WAV file is
// loaded whole and queued on an SDL audio device of its own; the next sound closes the previous device.

#include <cstdint>
#include <mutex>
#include <string>

namespace host_audio {

class SoundPlayer {
public:
    SoundPlayer() = default;
    ~SoundPlayer();
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;

    // Any thread; false (with SDL's reason in error()) when the file is no WAV file or no device opens.
    bool Play(const char* path);
    std::string error() const;
    // The bytes the last sound queued.
    std::uint32_t LastQueuedBytes() const;

private:
    void close_device();

    mutable std::mutex m_mutex;
    std::uint32_t m_device = 0;
    bool m_audio_started = false;
    std::uint32_t m_last_bytes = 0;
    std::string m_error;
};

// The process's player, made on first use and ended at exit.
SoundPlayer& GetSoundPlayer();
// Makes PlaySoundAsync play through the process's player.
void InstallSoundPlayer();

} // namespace host_audio
