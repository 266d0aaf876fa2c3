/* A game's sound as it goes: the program loads its sound driver on the IOP, binds the driver's RPC server,
 * sends it the ADPCM blocks of its VAG sample and waits until their DMA has gone, asks for the sample to be
 * played at the pitch of the VAG's rate, and a second later asks for it to stop. */
#include "kernel.h"
#include "sdk.h"
#include "sdk_sce_sif.h"
#include "sdk_text.h"

#define SOUND_SID 0x5D000001u
enum { UPLOAD = 1, PLAY = 2, STOP = 3, STATUS = 4 };
enum { VAG_HEADER = 48, MAX_SAMPLE = 4096 };

extern const unsigned char sound_road_vag[], sound_road_vag_end[];

static char line[160];
static sif_client_t client;
static u32 send[MAX_SAMPLE / 4] __attribute__((aligned(64)));
static u32 receive[4] __attribute__((aligned(64)));
static volatile int vblanks, wake_at = -1;
static int sema;

static int on_vblank(int cause)
{
    (void)cause;
    ++vblanks;
    if (wake_at >= 0 && vblanks >= wake_at) {
        wake_at = -1;
        iSignalSema(sema);
    }
    return 0;
}

static void wait_vblanks(int count)
{
    wake_at = vblanks + count;
    WaitSema(sema);
}

static unsigned big_endian(const unsigned char *p)
{
    return (unsigned)p[0] << 24 | (unsigned)p[1] << 16 | (unsigned)p[2] << 8 | p[3];
}

static void call(int function, void *data, int size)
{
    receive[0] = receive[1] = receive[2] = receive[3] = 0xFFFFFFFFu;
    sceSifCallRpc(&client, function, 0, data, size, receive, sizeof receive, 0, 0);
}

int main(void)
{
    ee_sema_t s = {0, 1, 0, 0, 0, 0};
    sema = CreateSema(&s);
    AddIntcHandler(2, on_vblank, 0);
    _EnableIntc(2);
    sceSifInitRpc(0);
    wait_vblanks(20);

    const int id = sceSifLoadModule("host0:MODULES/SOUND_SERVER.IRX", 0, 0);
    sprintf(line, "load sound_server %s", id > 0 ? "ok" : "failed");
    puts(line);
    /* The driver's thread registers its server when it first runs, which may be after the load returns. */
    for (int tries = 0; tries < 600 && !client.server; ++tries) {
        sceSifBindRpc(&client, SOUND_SID, 0);
        if (!client.server) wait_vblanks(1);
    }
    sprintf(line, "bind 0x%x: %s", SOUND_SID, client.server ? "ok" : "no server");
    puts(line);

    const unsigned char *vag = sound_road_vag;
    const unsigned bytes = big_endian(vag + 12), rate = big_endian(vag + 16);
    if (vag[0] != 'V' || vag[1] != 'A' || vag[2] != 'G' || vag[3] != 'p' || bytes > MAX_SAMPLE ||
        bytes > (unsigned)(sound_road_vag_end - vag) - VAG_HEADER) {
        puts("the VAG sample is not usable");
        SleepThread();
    }
    for (unsigned i = 0; i < bytes; ++i) ((unsigned char *)send)[i] = vag[VAG_HEADER + i];
    call(UPLOAD, send, (int)bytes);
    sprintf(line, "upload: %u blocks at %u Hz", receive[0], rate);
    puts(line);
    /* The next call would land over the blocks while their DMA still reads them. */
    int busy = 1;
    for (int tries = 0; tries < 600 && busy; ++tries) {
        call(STATUS, 0, 0);
        busy = receive[2] != 0;
        if (busy) wait_vblanks(1);
    }
    puts(busy ? "upload still busy" : "upload done");

    send[0] = (rate * 4096 + 24000) / 48000;
    call(PLAY, send, 4);
    sprintf(line, "play: %u, pitch 0x%x", receive[0], receive[1]);
    puts(line);
    wait_vblanks(60);
    call(STOP, 0, 0);
    sprintf(line, "stop: %u", receive[0]);
    puts(line);
    SleepThread();
    return 0;
}
