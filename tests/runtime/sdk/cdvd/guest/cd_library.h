/* The CD library calls as the SDK declares them; the runtime binds each one by name. */
#ifndef QOR_GUEST_CD_LIBRARY_H
#define QOR_GUEST_CD_LIBRARY_H

typedef struct {
    unsigned int lsn;
    unsigned int size;
    char name[16];
    unsigned char date[8];
} sceCdlFILE;

typedef struct {
    unsigned char trycount;
    unsigned char spindlctrl;
    unsigned char datapattern;
    unsigned char pad;
} sceCdRMode;

int sceCdInit(int mode);
int sceCdSearchFile(sceCdlFILE *file, const char *name);
int sceCdRead(unsigned int lbn, unsigned int sectors, void *buffer, sceCdRMode *mode);
int sceCdSync(int mode);
int sceCdGetError(void);
int sceCdStInit(unsigned int bufmax, unsigned int bankmax, unsigned int iop_buffer);
int sceCdStStart(unsigned int lbn, sceCdRMode *mode);
int sceCdStRead(unsigned int sectors, unsigned int *buffer, unsigned int mode, unsigned int *error);
int sceCdStStop(void);

#endif
