// The audio stream's SDL2 back end: a device opened with a callback that drains the stream's ring. The host
// installs it into the core's stream, which cannot reach SDL itself.
#pragma once

namespace qor_host {

void install_sdl_audio_backend();

} // namespace qor_host
