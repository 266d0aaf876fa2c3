/* The SIF RPC and module calls of the SDK as the guest programs call them; the host binds them by name. */
#ifndef QOR_GUEST_SDK_SIF_H
#define QOR_GUEST_SDK_SIF_H

/* Declares the records and calls that guest programs share with the host's handlers. Each record
   is a run of 32-bit words that the host reads by position, so the order must stay: server is the
   tenth word, at byte 36, and is nonzero once bound. */
typedef struct {
    unsigned packet, packet_id, sema, mode, function, buffer, cbuffer, end_function, end_param, server;
} sif_client_t;

typedef struct {
    unsigned words[17];
} sif_server_t;

/* first, at byte 8, heads the chain of registered servers; next, at byte 20, links to the queue
   set after this one. */
typedef struct {
    unsigned thread, active, first, start, end, next;
} sif_queue_t;

typedef void *(*sif_rpc_func_t)(int function, void *buffer, int size);
typedef void (*sif_end_func_t)(void *param);

int SifInitRpc(int mode);
int SifLoadModule(const char *path, int arg_length, const char *args);
int SifStopModule(int id, int arg_length, const char *args, int *result);
int SifBindRpc(sif_client_t *client, unsigned sid, int mode);
int SifCallRpc(sif_client_t *client, int function, int mode, void *send, int send_size, void *receive,
               int receive_size, sif_end_func_t end, void *end_param);
int SifCheckStatRpc(sif_client_t *client);
int SifSetRpcQueue(sif_queue_t *queue, int thread);
int SifRegisterRpc(sif_server_t *server, unsigned sid, sif_rpc_func_t function, void *buffer,
                   sif_rpc_func_t second, void *second_buffer, sif_queue_t *queue);
sif_server_t *SifRemoveRpc(sif_server_t *server, sif_queue_t *queue);

#endif
