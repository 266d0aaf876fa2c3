/* Plays a 750 Hz square tone on voice 0 of the sound processor's core 1, or stops it: each load of the
 * module toggles the voice. The first load sets the core up and uploads the sample by DMA; the sample is one
 * looping ADPCM block of 14 high and 14 low samples, played at 21 kHz (pitch 0x700). */
#include "iop_kernel.h"

#define SPU2_REG(offset) (*(volatile unsigned short*)(0x1F900000u + (offset)))
#define IOP_REG(address) (*(volatile unsigned int*)(address))

enum {
    CORE1 = 0x400,
    VOICE0_VOLL = CORE1 + 0x0, VOICE0_VOLR = CORE1 + 0x2, VOICE0_PITCH = CORE1 + 0x4,
    VOICE0_ADSR1 = CORE1 + 0x6, VOICE0_ADSR2 = CORE1 + 0x8, VOICE0_ENVX = CORE1 + 0xA,
    VMIXL0 = CORE1 + 0x188, VMIXR0 = CORE1 + 0x190, MMIX = CORE1 + 0x198, ATTR = CORE1 + 0x19A,
    KON0 = CORE1 + 0x1A0, KOFF0 = CORE1 + 0x1A4, TSAH = CORE1 + 0x1A8, TSAL = CORE1 + 0x1AA,
    VOICE0_SSAH = CORE1 + 0x1C0, VOICE0_SSAL = CORE1 + 0x1C2,
    MVOLL = 0x788, MVOLR = 0x78A,
};
enum { DMA7_MADR = 0x1F801500, DMA7_BCR = 0x1F801504, DMA7_CHCR = 0x1F801508 };
/* Word address of the sample in sound memory, above the areas the mixer writes. */
enum { SAMPLE_ADDRESS = 0x5000 };

/* Filter 0, shift 0: nibble 4 is +16384, nibble 0xC is -16384. Flags 7: loop start, repeat, loop end. */
static unsigned char block[16] __attribute__((aligned(16))) = {
    0x00, 0x07, 0x44, 0x44, 0x44, 0x44, 0x44, 0x44, 0x44, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC,
};

static void upload_sample(void) {
    SPU2_REG(TSAH) = SAMPLE_ADDRESS >> 16;
    SPU2_REG(TSAL) = SAMPLE_ADDRESS & 0xFFFF;
    SPU2_REG(ATTR) = 0x8000 | (2 << 4); /* core on, DMA write */
    IOP_REG(DMA7_MADR) = (unsigned int)block;
    IOP_REG(DMA7_BCR) = (1u << 16) | (sizeof block / 4); /* one block of four words */
    IOP_REG(DMA7_CHCR) = 0x01000201;                     /* start, from IOP memory */
    SPU2_REG(ATTR) = 0x8000;
}

static void start_tone(void) {
    upload_sample();
    SPU2_REG(MMIX) = 0xFFC; /* voices and core 0 reach the output dry */
    SPU2_REG(VMIXL0) = 1;
    SPU2_REG(VMIXR0) = 1;
    SPU2_REG(MVOLL) = 0x3FFF;
    SPU2_REG(MVOLR) = 0x3FFF;
    SPU2_REG(VOICE0_VOLL) = 0x3FFF;
    SPU2_REG(VOICE0_VOLR) = 0x3FFF;
    SPU2_REG(VOICE0_PITCH) = 0x700;
    SPU2_REG(VOICE0_ADSR1) = 0x00FF; /* fastest attack; the slowest decay step takes it to full sustain */
    SPU2_REG(VOICE0_ADSR2) = 0x1F00; /* sustain held, fastest release */
    SPU2_REG(VOICE0_SSAH) = SAMPLE_ADDRESS >> 16;
    SPU2_REG(VOICE0_SSAL) = SAMPLE_ADDRESS & 0xFFFF;
    SPU2_REG(KON0) = 1;
}

int _start(int argc, char** argv) {
    (void)argc;
    (void)argv;
    if (SPU2_REG(VOICE0_ENVX) == 0) {
        start_tone();
        printf("spu2_tone: voice keyed on\n");
    } else {
        SPU2_REG(KOFF0) = 1;
        printf("spu2_tone: voice keyed off\n");
    }
    return 1; /* nothing stays resident */
}
