/*
 * Shows an error box through SDL and returns once it is closed.
 */
#include <SDL.h>

#include "runtime/core/error_dialog.h"

void show_error_dialog(const char* title, const char* text) {
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr);
}
