/*
 * Turns each setup view into window signals: the title is set when its text changes, and the step
 * from the preparing screen to the ready screen flashes the window and starts a chime. What was
 * last shown and whether a chime is sounding live in function-local statics, shared by all calls
 * here without a lock. play_chime opens the audio and queues the tone; update_chime, which ends
 * each set_window_title, closes it once the queue is empty, so one of the two must keep being
 * called after a chime starts. stop_chime cuts it off at once.
 */
#include "host/screens/window_signals.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace qor_host {
namespace {

constexpr int kChimeRate = 48000;

struct WindowTitleTracker {
    std::string last_title;
    bool has_title = false;
    int32_t last_screen = qor_setup::kScreenWelcome;
};

struct ChimePlayer {
    // Borrowed, not owned. set_chime_audio puts the SDL output in place of null, so the chime
    // functions use it without a test.
    ChimeAudio* audio = nullptr;
    // Above 0 only while the chime itself has started SDL's audio, so audio that was already
    // running for other sounds is not shut down with the chime.
    int32_t started = 0;
    bool playing = false;
};

WindowTitleTracker& tracker() {
    static WindowTitleTracker t;
    return t;
}

SdlChimeAudio& sdl_chime() {
    static SdlChimeAudio audio;
    return audio;
}

ChimePlayer& player() {
    static ChimePlayer p{&sdl_chime(), 0, false};
    return p;
}

bool trace_setup() {
    static const bool on = std::getenv("QOR_TRACE_SETUP") != nullptr;
    return on;
}

} // namespace

bool SdlChimeAudio::is_initialized() {
    return SDL_WasInit(SDL_INIT_AUDIO) != 0;
}

bool SdlChimeAudio::init_audio() {
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

void SdlChimeAudio::quit_audio() {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlChimeAudio::open_stream() {
    SDL_AudioSpec want{};
    // The zeroed spec leaves the callback null, which is what lets SDL_QueueAudio feed this
    // device.
    want.freq = kChimeRate;
    want.format = AUDIO_S16LSB;
    want.channels = 1;
    want.samples = 1024;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (device_ == 0) return false;
    // SDL opens a device paused. Left so, the queue would never drain and update_chime would never
    // close it.
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void SdlChimeAudio::close_stream() {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    device_ = 0;
}

bool SdlChimeAudio::queue_samples(const std::vector<int16_t>& samples) {
    return SDL_QueueAudio(device_, samples.data(), Uint32(samples.size() * sizeof(int16_t)) & ~1u) == 0;
}

int32_t SdlChimeAudio::queued_bytes() {
    return int32_t(SDL_GetQueuedAudioSize(device_));
}

void set_chime_audio(ChimeAudio* audio) {
    player().audio = audio != nullptr ? audio : &sdl_chime();
}

std::vector<int16_t> make_chime_tone(int r) {
    struct Note {
        double frequency;
        int length;
    };
    // At 48000 the two short notes have 8640 samples each and the last has 14400: 31680 samples,
    // or 0.66 seconds.
    const int short_note = int(std::floor(0.18 * r));
    std::vector<Note> notes;
    if (short_note > 0) notes = {{1046.50, short_note}, {1318.51, short_note}};
    notes.push_back({1567.98, int(std::floor(0.30 * r))});
    const int F = int(std::floor(0.02 * r));
    std::vector<int16_t> samples;
    for (const Note& note : notes) {
        const int n = note.length;
        for (int i = 0; i < n; ++i) {
            const int m = std::min(i, n - 1 - i);
            // m is the distance to the nearer end of the note, so g rises and falls along a half
            // cosine and the notes join without clicks. With F = 960, m = 0 gives 0 and m = 480
            // gives 0.5. A rate too low for a fade makes F 0, and m < 0 is then false, so nothing
            // divides by it.
            const double g = m < F ? 0.5 * (1 - std::cos(M_PI * m / F)) : 1.0;
            // The peak of 6553.4 is a fifth of the 16-bit maximum of 32767.
            samples.push_back(int16_t(6553.4 * g * std::sin(2 * M_PI * note.frequency * i / r)));
        }
    }
    return samples;
}

void play_chime() {
    ChimePlayer& p = player();
    // A chime asked for while one is sounding skips the opening and queues its tone behind the
    // first on the same device.
    if (!p.playing) {
        if (!p.audio->is_initialized()) {
            if (!p.audio->init_audio()) return;
            ++p.started;
        }
        if (!p.audio->open_stream()) {
            if (p.started >= 1) {
                p.audio->quit_audio();
                p.started = 0;
            }
            return;
        }
        p.playing = true;
    }
    p.audio->queue_samples(make_chime_tone(kChimeRate));
}

void update_chime() {
    ChimePlayer& p = player();
    if (!p.playing || p.audio->queued_bytes() != 0) return;
    p.audio->close_stream();
    p.playing = false;
    if (p.started >= 1) {
        p.audio->quit_audio();
        p.started = 0;
    }
}

void stop_chime() {
    ChimePlayer& p = player();
    if (p.playing) {
        p.audio->close_stream();
        p.playing = false;
    }
    if (p.started >= 1) {
        p.audio->quit_audio();
        p.started = 0;
    }
}

void set_window_title(SDL_Window* window, const qor_setup::View& view) {
    WindowTitleTracker& t = tracker();
    // has_title lets a first title through even when it is empty and so equal to the initial
    // last_title.
    const bool changed = !t.has_title || t.last_title != view.window_title;
    if (changed) {
        t.last_title = view.window_title;
        t.has_title = true;
    }
    // Must be worked out before last_screen is overwritten below. The tracker begins at the
    // welcome screen, so a first view that is already ready does not flash.
    const bool flash = t.last_screen == qor_setup::kScreenPreparing && view.screen == qor_setup::kScreenReady;
    t.last_screen = view.screen;
    if (changed) {
        if (trace_setup()) std::printf("[qor] window title: %s\n", view.window_title.c_str());
        if (window != nullptr) SDL_SetWindowTitle(window, view.window_title.c_str());
    }
    if (flash) {
        if (trace_setup()) std::printf("[qor] flash\n");
        if (window != nullptr) SDL_FlashWindow(window, SDL_FLASH_UNTIL_FOCUSED);
        play_chime();
    }
    update_chime();
}

} // namespace qor_host
