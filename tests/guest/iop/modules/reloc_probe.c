/* Code and data that need every relocation kind: calls, absolute words and high/low address pairs, with
   symbols whose low half is 0x8000 or more so that the high half must carry. */
#include "iop_kernel.h"

static char padding[0x8123] = {1};
static int table[4] = {10, 20, 30, 40};
static int* pointers[3] = {&table[0], &table[3], (int*)&padding[0x8100]};
int counter;

static int scale(int x) { return x * 3; }
int (*const operations[2])(int) = {scale, 0};

int _start(int argc, char** argv) {
    int sum = 0;
    for (int i = 0; i < 4; ++i) sum += *pointers[i % 2] + table[i];
    counter = operations[0](sum) + padding[0] + pointers[2][0];
    printf("reloc_probe sum=%d counter=%d\n", sum, counter);
    return 1;
}
