// The runtime's kernel host, in a file of its own: a test program that links a kernel host of its own
// defines this symbol instead, and the runtime's host code can still be linked beside it.
#include "runtime/core/ps2_runtime.h"
#include "runtime/kernel/ee_kernel_host.h"

EeKernelHost& kernel_host(PS2Runtime* runtime) {
    return runtime->kernelHost();
}
