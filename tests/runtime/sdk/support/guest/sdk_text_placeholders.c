/* Placeholder body of sprintf: the host replaces it by its handler. */
#include "sdk_text.h"

__attribute__((noinline, noipa)) int sprintf(char *out, const char *format, ...) { return (out == format) - 109; }
