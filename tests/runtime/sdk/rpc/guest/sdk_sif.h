/* The SIF RPC and module calls of the SDK as the guest programs call them; the host binds them by name. */
#ifndef QOR_GUEST_SDK_SIF_H
#define QOR_GUEST_SDK_SIF_H

typedef struct {
    unsigned packet, packet_id, sema, mode, function, buffer, cbuffer, end_function, end_param, server;
} sif_client_t;

typedef struct {
    unsigned words[17];
} sif_server_t;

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
/* The host reads the second function, second buffer and queue from the stack words at sp+16, sp+20 and
   sp+24, where an o32 caller puts them; from eight-register code they travel as the 11th and 12th
   arguments, whose stack slots are 8 bytes each from sp+0. */
int SifRegisterRpc(sif_server_t *server, unsigned sid, sif_rpc_func_t function, void *buffer, unsigned t0,
                   unsigned t1, unsigned t2, unsigned t3, unsigned long long sp0, unsigned long long sp8,
                   unsigned long long sp16, unsigned long long sp24);
#define REGISTER_RPC(server, sid, function, buffer, cfunction, cbuffer, queue)                                   \
    SifRegisterRpc(server, sid, function, buffer, 0, 0, 0, 0, 0, 0,                                                \
                   (unsigned)(cfunction) | (unsigned long long)(unsigned)(cbuffer) << 32, (unsigned)(queue))
sif_server_t *SifRemoveRpc(sif_server_t *server, sif_queue_t *queue);

#endif
