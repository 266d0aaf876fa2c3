/* SIF RPC through the SDK: an IOP module of ours loaded from host0: serves a SID that the program binds and
   calls; the high-level controller and memory-card servers answer; a server of the program's own is called
   with an end function; an IOP module of ours calls a second server of the program's. Each result is one
   line. */
#include "kernel.h"
#include "sdk.h"
#include "sdk_sif.h"
#include "sdk_text.h"

#define RPC_SID 0x12340001
#define EE_SID 0x00007777
#define IOP_CALLED_SID 0x00007778
#define DBCMAN_SID 0x80001300
#define MCSERV_SID 0x80000400

static char line[256];
static sif_client_t client, dbc, mc, own;
static sif_server_t server, called;
static sif_queue_t queue;
static u32 send[64] __attribute__((aligned(64)));
static u32 receive[64] __attribute__((aligned(64)));
static u32 ee_buffer[16] __attribute__((aligned(64)));
static u32 ee_reply[4] __attribute__((aligned(64)));
static int end_calls;
static u32 called_buffer[16] __attribute__((aligned(64)));
static u32 called_reply[4] __attribute__((aligned(64)));
static volatile int iop_done;
static volatile int iop_call[4]; /* function, two words, size: printed by main once the IOP is done */

static int bind(sif_client_t *c, unsigned sid)
{
    for (int i = 0; i < 100; ++i) {
        if (SifBindRpc(c, sid, 0) < 0) return -1;
        if (c->server) return 0;
    }
    return -2;
}

static void *ee_serve(int function, void *buffer, int size)
{
    u32 *in = buffer;
    ee_reply[0] = 0xEE000000u | function;
    ee_reply[1] = in[0] + in[1];
    ee_reply[2] = size;
    return ee_reply;
}

/* Called from the IOP side: function 1 answers the sum and product of two words, function 2 says done. */
static void *iop_called(int function, void *buffer, int size)
{
    u32 *in = buffer;
    if (function == 2) {
        iop_done = 1;
        return 0;
    }
    called_reply[0] = in[0] + in[1];
    called_reply[1] = in[0] * in[1];
    iop_call[0] = function;
    iop_call[1] = (int)in[0];
    iop_call[2] = (int)in[1];
    iop_call[3] = size;
    return called_reply;
}

static void ee_end(void *param)
{
    end_calls += (int)(unsigned)param;
}

int main(void)
{
    SifInitRpc(0);
    int id = SifLoadModule("host0:MODULES\\RPC_SERVER.IRX;1", 0, 0);
    sprintf(line, "load rpc_server %s", id > 0 ? "ok" : "failed");
    puts(line);
    sprintf(line, "bind 0x%x: %d", RPC_SID, bind(&client, RPC_SID));
    puts(line);
    send[0] = 10;
    send[1] = 20;
    SifCallRpc(&client, 1, 0, send, 8, receive, 12, 0, 0);
    sprintf(line, "call 1: %u %u %u", receive[0], receive[1], receive[2]);
    puts(line);
    SifCallRpc(&client, 5, 0, send, 8, receive, 4, 0, 0);
    sprintf(line, "call 5: 0x%08x busy=%d", receive[0], SifCheckStatRpc(&client));
    puts(line);

    sprintf(line, "load dbcman %s", SifLoadModule("host0:MODULES/DBCMAN.IRX", 0, 0) > 0 ? "ok" : "failed");
    puts(line);
    bind(&dbc, DBCMAN_SID);
    SifCallRpc(&dbc, 0x80001363, 0, 0, 0, receive, 16, 0, 0);
    sprintf(line, "dbcman check-version: 0x%x 0x%x", receive[0], receive[3]);
    puts(line);

    sprintf(line, "load mcserv %s", SifLoadModule("rom0:MCSERV", 0, 0) > 0 ? "ok" : "failed");
    puts(line);
    bind(&mc, MCSERV_SID);
    receive[0] = 0;
    SifCallRpc(&mc, 18, 0, send, 1044, receive, 4, 0, 0);
    sprintf(line, "mcserv call 18: %d", (int)receive[0]);
    puts(line);

    SifSetRpcQueue(&queue, 1);
    SifRegisterRpc(&server, EE_SID, ee_serve, ee_buffer, 0, 0, &queue);
    sprintf(line, "bind own 0x%x: %d", EE_SID, bind(&own, EE_SID));
    puts(line);
    send[0] = 3;
    send[1] = 4;
    SifCallRpc(&own, 9, 0, send, 8, receive, 12, ee_end, (void *)5);
    sprintf(line, "own call 9: 0x%x %u %u end=%d", receive[0], receive[1], receive[2], end_calls);
    puts(line);
    sprintf(line, "remove own: %s", SifRemoveRpc(&server, &queue) == &server ? "ok" : "failed");
    puts(line);
    receive[0] = 0;
    SifCallRpc(&own, 9, 0, send, 8, receive, 8, 0, 0);
    sprintf(line, "removed server unbound: server=0x%x echo=%u", own.server, receive[0]);
    puts(line);

    SifRegisterRpc(&called, IOP_CALLED_SID, iop_called, called_buffer, 0, 0, &queue);
    sprintf(line, "load ee_caller %s", SifLoadModule("host0:MODULES/EE_CALLER.IRX", 0, 0) > 0 ? "ok" : "failed");
    puts(line);
    /* The IOP's thread may call before SifLoadModule returns or long after. */
    for (int i = 0; i < 2000000 && !iop_done; ++i)
        RotateThreadReadyQueue(1);
    sprintf(line, "ee server called from the iop: function %d, %d and %d in %d bytes", iop_call[0], iop_call[1],
            iop_call[2], iop_call[3]);
    puts(line);
    sprintf(line, "iop caller done: %d", iop_done);
    puts(line);

    int result = 77;
    sprintf(line, "stop rpc_server: %d", SifStopModule(id, 0, 0, &result));
    puts(line);
    return 0;
}
