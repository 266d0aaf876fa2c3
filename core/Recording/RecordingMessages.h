#pragma once
// How input recording tells the user: a text in the recording log and on screen, and the current frame
// presented again after a change the overlay shows.

#include <string_view>

namespace RecordingMessages {
// The translated text to the recording log and, keyed "input_rec_log", on screen; nothing for an empty text.
void Report(std::string_view context, std::string_view text, float duration);
// Asks the GS thread, when one runs, to present the current frame again.
void PresentFrame();
} // namespace RecordingMessages
