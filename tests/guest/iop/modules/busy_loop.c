/* A loop-heavy module for the interpreter benchmark: a checksum over a table, many times. */
#include "iop_kernel.h"

static unsigned table[256];
volatile unsigned result;

int _start(int argc, char** argv) {
    for (unsigned i = 0; i < 256; ++i) table[i] = i * 2654435761u;
    unsigned sum = 0;
    for (unsigned round = 0; round < 20000; ++round)
        for (unsigned i = 0; i < 256; ++i) sum = (sum << 1 | sum >> 31) ^ table[(i + round) & 255];
    result = sum;
    return 1;
}
