/* The sound processor's registers as the test modules write them: voice 0 and the mixer of core 1, the
 * master volume, and the IOP's DMA channel 7 into core 1. */
#ifndef SPU2_REGISTERS_H
#define SPU2_REGISTERS_H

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
enum { DMA7_MADR = 0x1F801500, DMA7_BCR = 0x1F801504, DMA7_CHCR = 0x1F801508, DMA_BUSY = 0x01000000 };

/* Starts the DMA of `bytes` (whole 16-byte ADPCM blocks) from IOP memory to sound memory at a word address. */
static inline void spu2_upload(const void* source, unsigned bytes, unsigned address) {
    SPU2_REG(TSAH) = address >> 16;
    SPU2_REG(TSAL) = address & 0xFFFF;
    SPU2_REG(ATTR) = 0x8000 | (2 << 4); /* core on, DMA write */
    IOP_REG(DMA7_MADR) = (unsigned)source;
    IOP_REG(DMA7_BCR) = (bytes / 16 << 16) | 4; /* one block of four words at a time */
    IOP_REG(DMA7_CHCR) = 0x01000201;            /* start, from IOP memory */
}

/* Keys voice 0 on at full volume, dry into the output, playing the sample at a word address. */
static inline void spu2_play_voice0(unsigned pitch, unsigned address) {
    SPU2_REG(ATTR) = 0x8000;
    SPU2_REG(MMIX) = 0xFFC; /* voices and core 0 reach the output dry */
    SPU2_REG(VMIXL0) = 1;
    SPU2_REG(VMIXR0) = 1;
    SPU2_REG(MVOLL) = 0x3FFF;
    SPU2_REG(MVOLR) = 0x3FFF;
    SPU2_REG(VOICE0_VOLL) = 0x3FFF;
    SPU2_REG(VOICE0_VOLR) = 0x3FFF;
    SPU2_REG(VOICE0_PITCH) = pitch;
    SPU2_REG(VOICE0_ADSR1) = 0x00FF; /* fastest attack; the slowest decay step takes it to full sustain */
    SPU2_REG(VOICE0_ADSR2) = 0x1F00; /* sustain held, fastest release */
    SPU2_REG(VOICE0_SSAH) = address >> 16;
    SPU2_REG(VOICE0_SSAL) = address & 0xFFFF;
    SPU2_REG(KON0) = 1;
}

#endif
