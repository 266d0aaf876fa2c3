/* sprintf as the guest programs call it; the host binds it by name. */
#ifndef QOR_GUEST_SDK_TEXT_H
#define QOR_GUEST_SDK_TEXT_H

int sprintf(char *out, const char *format, ...);

#endif
