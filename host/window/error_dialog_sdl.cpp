/*
 * Shows an error in an SDL message box without a parent window; the call blocks until the user
 * closes it.
 */
#include "host/window/error_dialog_sdl.h"

#include <SDL.h>

void SdlErrorDialog::show(const char* title, const char* text) {
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr);
}
