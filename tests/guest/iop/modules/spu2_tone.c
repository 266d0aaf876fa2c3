/* Plays a 750 Hz square tone on voice 0 of the sound processor's core 1, or stops it: each load of the
 * module toggles the voice. The first load sets the core up and uploads the sample by DMA; the sample is one
 * looping ADPCM block of 14 high and 14 low samples, played at 21 kHz (pitch 0x700). */
#include "iop_kernel.h"
#include "spu2_registers.h"

/* Word address of the sample in sound memory, above the areas the mixer writes. */
enum { SAMPLE_ADDRESS = 0x5000 };

/* Filter 0, shift 0: nibble 4 is +16384, nibble 0xC is -16384. Flags 7: loop start, repeat, loop end. */
static unsigned char block[16] __attribute__((aligned(16))) = {
    0x00, 0x07, 0x44, 0x44, 0x44, 0x44, 0x44, 0x44, 0x44, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC,
};

int _start(int argc, char** argv) {
    (void)argc;
    (void)argv;
    if (SPU2_REG(VOICE0_ENVX) == 0) {
        spu2_upload(block, sizeof block, SAMPLE_ADDRESS);
        spu2_play_voice0(0x700, SAMPLE_ADDRESS);
        printf("spu2_tone: voice keyed on\n");
    } else {
        SPU2_REG(KOFF0) = 1;
        printf("spu2_tone: voice keyed off\n");
    }
    return 1; /* nothing stays resident */
}
