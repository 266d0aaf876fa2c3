/* Calls into the exports of another module through its import stubs. */
#include "iop_kernel.h"

int testlib_add(int a, int b);
int testlib_seven(void);

int _start(int argc, char** argv) {
    printf("importer add=%d seven=%d\n", testlib_add(40, 2), testlib_seven());
    return 1;
}
