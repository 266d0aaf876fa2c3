/* The demo disc's program: loads the spacer and the sound module from the disc folder, so that the module lands
   at its translated address, and says whether both loaded. */
#include "kernel.h"
#include "sdk.h"
#include "sdk_sif.h"

int main(void)
{
    SifInitRpc(0);
    const int spacer = SifLoadModule("host0:MODULES\\SPACER.IRX;1", 0, 0);
    const int adxi = SifLoadModule("host0:MODULES\\CRI_ADXI.IRX;1", 0, 0);
    puts(spacer > 0 && adxi > 0 ? "sound module loaded" : "sound module not loaded");
    return 0;
}
