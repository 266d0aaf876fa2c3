/* The SDK's FILE streams and fio calls as the guest programs call them; the host binds them by name. */
#ifndef QOR_GUEST_SDK_FILES_H
#define QOR_GUEST_SDK_FILES_H

/* These declarations let guest programs use streams, descriptors and status calls with plain C
   types; FILE stays incomplete, so a program can only pass its pointer along. */
typedef struct guest_file FILE;

FILE *fopen(const char *path, const char *mode);
int fclose(FILE *stream);
int fread(void *buffer, int size, int count, FILE *stream);
int fwrite(const void *buffer, int size, int count, FILE *stream);
int fprintf(FILE *stream, const char *format, ...);
int fseek(FILE *stream, int offset, int whence);
int ftell(FILE *stream);
int fioOpen(const char *path, int flags);
int fioClose(int fd);
int fioRead(int fd, void *buffer, int length);
int fioWrite(int fd, const void *buffer, int length);
int fioLseek(int fd, int offset, int whence);
int fioMkdir(const char *path, int mode);
int fioChdir(const char *path);
int fioRmdir(const char *path);
int fioGetstat(const char *path, void *record);
int fioRemove(const char *path);
int open(const char *path, int flags);
int close(int fd);
/* The record is untyped, so the caller must provide enough room: 128 bytes here and for fstat,
   while sdk_files.c gives fioGetstat 40. */
int stat(const char *path, void *record);
int fstat(int fd, void *record);
void exit(int code);

#endif
