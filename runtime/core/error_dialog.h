#pragma once

// A modal error message without a parent window.
void show_error_dialog(const char* title, const char* text);
