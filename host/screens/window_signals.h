// The window title that follows the preparing percent, and the flash and chime when the game is ready.
#pragma once

#include "setup/view/setup_view.h"

#include <SDL.h>

#include <cstdint>
#include <vector>

namespace qor_host {

class ChimeAudio {
public:
    virtual ~ChimeAudio() = default;
    virtual bool is_initialized() = 0;
    virtual bool init_audio() = 0;
    virtual void quit_audio() = 0;
    virtual bool open_stream() = 0;
    virtual void close_stream() = 0;
    virtual bool queue_samples(const std::vector<int16_t>& samples) = 0;
    virtual int32_t queued_bytes() = 0;
};

class SdlChimeAudio : public ChimeAudio {
public:
    bool is_initialized() override;
    bool init_audio() override;
    void quit_audio() override;
    bool open_stream() override;
    void close_stream() override;
    bool queue_samples(const std::vector<int16_t>& samples) override;
    int32_t queued_bytes() override;

private:
    SDL_AudioDeviceID device_ = 0;
};

void set_window_title(SDL_Window* window, const qor_setup::View& view);
void play_chime();
void update_chime();
void stop_chime();
std::vector<int16_t> make_chime_tone(int rate);
// Replaces the chime's audio output (the tests' own); null gives back the SDL one.
void set_chime_audio(ChimeAudio* audio);

} // namespace qor_host
