#pragma once
// The bridge's own stderr lines: "[qor-gs] " and the text, one write each.

#include "common/Types.h"

#include <cstdarg>

void bridge_log(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Rate-limited: the first 16, then every power of two.
void bridge_log_limited(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes the line and copies it into the caller's error buffer; returns code.
int bridge_set_error(char* err, s32 err_len, int code, const char* format, ...) __attribute__((format(printf, 4, 5)));
