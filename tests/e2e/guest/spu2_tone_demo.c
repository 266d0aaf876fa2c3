/* Plays a tone on the IOP side: half a second of silence, then the tone module's first load keys its voice
 * on, a second later its second load keys the voice off, and the program waits for the run to end. */
#include "kernel.h"
#include "sdk.h"
#include "sdk_sif.h"

static volatile int vblanks, wake_at = -1;
static int sema;

static int on_vblank(int cause)
{
    (void)cause;
    if (++vblanks == wake_at)
        iSignalSema(sema);
    return 0;
}

static void wait_for_vblank(int count)
{
    wake_at = count;
    WaitSema(sema);
}

int main(void)
{
    ee_sema_t s = {0, 1, 0, 0, 0, 0};
    sema = CreateSema(&s);
    AddIntcHandler(2, on_vblank, 0);
    _EnableIntc(2);
    SifInitRpc(0);
    wait_for_vblank(30);
    puts(SifLoadModule("host0:MODULES/SPU2_TONE.IRX", 0, 0) > 0 ? "tone on" : "tone module not loaded");
    wait_for_vblank(90);
    puts(SifLoadModule("host0:MODULES/SPU2_TONE.IRX", 0, 0) > 0 ? "tone off" : "tone module not loaded");
    SleepThread();
    return 0;
}
