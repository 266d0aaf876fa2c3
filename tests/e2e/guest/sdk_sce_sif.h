/* The SIF calls under the names a game's SDK gives them; the host binds them by name. */
#ifndef QOR_GUEST_SDK_SCE_SIF_H
#define QOR_GUEST_SDK_SCE_SIF_H

#include "sdk_sif.h"

void sceSifInitRpc(unsigned mode);
int sceSifLoadModule(const char *path, int arg_length, const char *args);
int sceSifBindRpc(sif_client_t *client, unsigned sid, unsigned mode);
int sceSifCallRpc(sif_client_t *client, int function, unsigned mode, void *send, int send_size, void *receive,
                  int receive_size, sif_end_func_t end, void *end_param);

#endif
