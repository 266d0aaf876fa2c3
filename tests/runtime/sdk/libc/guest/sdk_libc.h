/* The C library's memory, string and heap functions as the guest programs call them; the host binds them by
   name. */
#ifndef QOR_GUEST_SDK_LIBC_H
#define QOR_GUEST_SDK_LIBC_H

typedef unsigned int size_t;

void *memcpy(void *dst, const void *src, size_t n);
int memcmp(const void *a, const void *b, size_t n);
char *strcpy(char *dst, const char *src);
char *strchr(const char *s, int c);
size_t strlen(const char *s);
int strcmp(const char *a, const char *b);
int strncmp(const char *a, const char *b, size_t n);
void *malloc(size_t n);
void *realloc(void *p, size_t n);
void free(void *p);
long long __divdi3(long long a, long long b);
int snprintf(char *out, size_t size, const char *format, ...);
int printf(const char *format, ...);
int vsprintf(char *out, const char *format, __builtin_va_list args);

#endif
