/* The memory-card calls as the SDK declares them; the runtime binds each one by name. */
#ifndef QOR_GUEST_MC_LIBRARY_H
#define QOR_GUEST_MC_LIBRARY_H

typedef struct {
    unsigned char created[8];
    unsigned char modified[8];
    unsigned int size;
    unsigned short attributes;
    unsigned short reserved;
    unsigned int reserved2[2];
    char name[32];
} sceMcTblGetDir;

int sceMcInit(void);
int sceMcSync(int mode, int *command, int *result);
int sceMcMkdir(int port, int slot, const char *name);
int sceMcOpen(int port, int slot, const char *name, int mode);
int sceMcWrite(int fd, const void *buffer, int size);
int sceMcClose(int fd);
int sceMcGetDir(int port, int slot, const char *name, unsigned mode, int maxent, sceMcTblGetDir *table);
/* sceMcGetDir with maxent and table in t0 and t1, as the console passes them. */
int mc_get_dir(int port, int slot, const char *name, unsigned mode, int maxent, sceMcTblGetDir *table);
int sceMcDelete(int port, int slot, const char *name);

#endif
