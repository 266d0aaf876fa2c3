/* The smallest guest program: prints one line and ends. */
#include "kernel.h"
#include "sdk.h"

int main(void)
{
    puts("hello from the guest");
    return 0;
}
