/* SDK library functions that the runtime binds by name: the guest bodies are placeholders. */
#ifndef QOR_GUEST_SDK_H
#define QOR_GUEST_SDK_H

int puts(const char *text);

#endif
