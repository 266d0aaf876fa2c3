/* Placeholder bodies of SDK functions; the runtime replaces each one by its host handler, found by name. */
#include "sdk.h"

__attribute__((noinline)) int puts(const char *text)
{
    (void)text;
    return 0;
}
