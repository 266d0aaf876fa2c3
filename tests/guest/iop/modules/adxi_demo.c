/* Stands for the game's sound module on a demo disc: a loop-heavy routine the prepare translates and qor runs
   natively. Its code fills the translated range (see adxi_demo_pad.S), so its data lies after it. */
#include "iop_kernel.h"

static unsigned table[64];

int _start(int argc, char** argv) {
    for (unsigned i = 0; i < 64; ++i) table[i] = i * 2654435761u;
    unsigned sum = 0;
    for (unsigned round = 0; round < 200; ++round)
        for (unsigned i = 0; i < 64; ++i) sum = (sum << 1 | sum >> 31) ^ table[(i + round) & 63];
    printf("cri_adxi demo sum=%08x\n", sum);
    return 1;
}
