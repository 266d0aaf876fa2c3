/* Placeholder bodies: the host replaces each by its handler, so none of them runs. noipa keeps them apart. */
#include "sdk_files.h"

/* Each body gives the linker a real function under its SDK name, for the host to bind to. The
   bodies that return int mix their parameters with a different constant, from 201 to 220, so no
   two compute the same thing, and exit stores its argument in this variable instead. */
static int stat_placeholder_code;
/* Without these attributes the compiler could inline a body or use what it knows of its result in
   a caller, and the call that the host is to take over would be gone. */
#define PLACEHOLDER __attribute__((noinline, noipa))

PLACEHOLDER FILE *fopen(const char *p, const char *m) { return (FILE *)(p == m); }
PLACEHOLDER int fclose(FILE *s) { return (s == 0) - 201; }
PLACEHOLDER int fread(void *b, int size, int count, FILE *s) { return size + count - 202 + (b == s); }
PLACEHOLDER int fwrite(const void *b, int size, int count, FILE *s) { return size + count - 203 + (b == s); }
PLACEHOLDER int fprintf(FILE *s, const char *f, ...) { return (s == 0) + (f == 0) - 204; }
PLACEHOLDER int fseek(FILE *s, int o, int w) { return o + w - 205 + (s == 0); }
PLACEHOLDER int ftell(FILE *s) { return (s == 0) - 206; }
PLACEHOLDER int fioOpen(const char *p, int f) { return f - 207 + (p == 0); }
PLACEHOLDER int fioClose(int fd) { return fd - 208; }
PLACEHOLDER int fioRead(int fd, void *b, int n) { return fd + n - 209 + (b == 0); }
PLACEHOLDER int fioWrite(int fd, const void *b, int n) { return fd + n - 210 + (b == 0); }
PLACEHOLDER int fioLseek(int fd, int o, int w) { return fd + o + w - 211; }
PLACEHOLDER int fioMkdir(const char *p, int m) { return m - 212 + (p == 0); }
PLACEHOLDER int fioChdir(const char *p) { return (p == 0) - 213; }
PLACEHOLDER int fioRmdir(const char *p) { return (p == 0) - 214; }
PLACEHOLDER int fioGetstat(const char *p, void *r) { return (p == r) - 215; }
PLACEHOLDER int fioRemove(const char *p) { return (p == 0) - 216; }
PLACEHOLDER int open(const char *p, int f) { return f - 217 + (p == 0); }
PLACEHOLDER int close(int fd) { return fd - 218; }
PLACEHOLDER int stat(const char *p, void *r) { return (p == r) - 219; }
PLACEHOLDER int fstat(int fd, void *r) { return fd + (r == 0) - 220; }
/* There is no result to vary here, so the store gives the body something to do. */
PLACEHOLDER void exit(int code) { stat_placeholder_code = code; }
