/* An IOP module that calls a server the EE program registered: a thread of its own binds the SID, makes a
   call that waits for the reply and prints it, then tells the EE program it is done with a call that does
   not wait. */
#include "iop_kernel.h"
#include "iop_threads.h"

struct RpcClient {
    unsigned packet, id;
    int sema;
    unsigned mode, function;
    void *buffer, *cbuffer, *end, *end_param;
    void* server;
    unsigned rest[6];
};
void sceSifInitRpc(int mode);
int sceSifBindRpc(struct RpcClient* client, unsigned sid, int mode);
int sceSifCallRpc(struct RpcClient* client, int function, int mode, void* send, int send_size, void* receive,
                  int receive_size, void* end, void* end_param);
int sceSifCheckStatRpc(struct RpcClient* client);

#define EE_SID 0x00007778
#define NO_WAIT 1

static struct RpcClient client;
static unsigned send[4] __attribute__((aligned(16)));
static unsigned receive[4] __attribute__((aligned(16)));

static void caller(void* arg) {
    (void)arg;
    sceSifInitRpc(0);
    int tries = 0;
    while (!client.server && tries++ < 1000) {
        sceSifBindRpc(&client, EE_SID, 0);
        if (!client.server) DelayThread(1000);
    }
    if (!client.server) {
        printf("ee_caller: no server for 0x%x\n", EE_SID);
        return;
    }
    send[0] = 5;
    send[1] = 6;
    const int called = sceSifCallRpc(&client, 1, 0, send, 8, receive, 8, 0, 0);
    printf("ee_caller: call 1 gave %d, reply %u %u, busy %d\n", called, receive[0], receive[1],
           sceSifCheckStatRpc(&client));
    sceSifCallRpc(&client, 2, NO_WAIT, 0, 0, 0, 0, 0, 0);
}

int _start(int argc, char** argv) {
    struct ThreadParam p = {TH_C, 0, caller, 0x800, 40};
    const int thread = CreateThread(&p);
    if (thread > 0) StartThread(thread, 0);
    return thread > 0 ? 0 : 1;
}
