/* A sound driver as a game's IOP module is one: a thread of its own serves an RPC queue, and the EE program
 * sends it an ADPCM sample, which it moves into sound memory by DMA, then asks it to play the sample on a voice
 * of core 1 at a pitch, and to stop it. */
#include "iop_kernel.h"
#include "iop_threads.h"
#include "spu2_registers.h"

void sceSifInitRpc(int mode);
void* sceSifRegisterRpc(void* server, unsigned sid, void* (*function)(int, void*, int), void* buffer, void* cfunc,
                        void* cbuffer, void* queue);
void* sceSifSetRpcQueue(void* queue, int thread);
void sceSifRpcLoop(void* queue);

#define SOUND_SID 0x5D000001u

enum { UPLOAD = 1, PLAY = 2, STOP = 3, STATUS = 4 };

/* Word address of the sample in sound memory, above the areas the mixer writes. */
enum { SAMPLE_ADDRESS = 0x5000 };
enum { BUFFER_BYTES = 4096 };

static unsigned queue[16];
static unsigned server[17];
/* The EE's sample lands here and the DMA reads it from here: nothing else is sent until it has gone. */
static unsigned char buffer[BUFFER_BYTES] __attribute__((aligned(64)));
static unsigned reply[4];

static int upload(int bytes) {
    if (bytes <= 0 || bytes > BUFFER_BYTES || (bytes & 15) != 0 || (IOP_REG(DMA7_CHCR) & DMA_BUSY)) return 0;
    spu2_upload(buffer, (unsigned)bytes, SAMPLE_ADDRESS);
    return bytes / 16;
}

static void* serve(int function, void* data, int size) {
    const unsigned* in = data;
    reply[0] = reply[1] = reply[2] = reply[3] = 0;
    switch (function) {
    case UPLOAD: reply[0] = upload(size); break;
    case PLAY:
        /* Only a sample that has arrived is played. */
        if (IOP_REG(DMA7_CHCR) & DMA_BUSY) break;
        spu2_play_voice0(in[0] & 0x3FFF, SAMPLE_ADDRESS);
        reply[0] = 1;
        reply[1] = SPU2_REG(VOICE0_PITCH);
        break;
    case STOP: SPU2_REG(KOFF0) = 1; reply[0] = 1; break;
    case STATUS: break;
    default: return reply;
    }
    reply[2] = (IOP_REG(DMA7_CHCR) & DMA_BUSY) != 0;
    reply[3] = SPU2_REG(VOICE0_ENVX);
    return reply;
}

static void serve_thread(void* arg) {
    (void)arg;
    sceSifInitRpc(0);
    sceSifSetRpcQueue(queue, GetThreadId());
    sceSifRegisterRpc(server, SOUND_SID, serve, buffer, 0, 0, queue);
    printf("sound_server: serving 0x%x\n", SOUND_SID);
    sceSifRpcLoop(queue);
}

int _start(int argc, char** argv) {
    (void)argc;
    (void)argv;
    struct ThreadParam p = {TH_C, 0, serve_thread, 0x800, 40};
    const int thread = CreateThread(&p);
    if (thread > 0) StartThread(thread, 0);
    return thread > 0 ? 0 : 1; /* resident while its thread serves */
}
