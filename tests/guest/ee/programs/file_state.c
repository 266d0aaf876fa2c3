/* Reads FILE.BIN from the program's folder into memory and keeps it there, so that the guest state holds a game
 * file that no data identity covers; then waits until the run is stopped. */
#include <kernel.h>
#include <sdk.h>

#define PLACEHOLDER __attribute__((noinline, noipa))

/* Placeholder bodies of the file calls, replaced by their host handlers by name; each differs so that none
 * are folded into one. */
PLACEHOLDER int fioOpen(const char *name, int mode) { return (name == 0) + mode + 701; }
PLACEHOLDER int fioRead(int fd, void *buffer, int size) { return fd + size + (buffer == 0) + 702; }
PLACEHOLDER int fioClose(int fd) { return fd + 703; }

static unsigned char contents[4096];

int main(void) {
    const int fd = fioOpen("host0:FILE.BIN", 1);
    int n = -1;
    if (fd >= 0) {
        n = fioRead(fd, contents, sizeof contents);
        fioClose(fd);
    }
    puts(n > 0 ? "file state: read" : "file state: no file");
    SleepThread();
    return 0;
}
