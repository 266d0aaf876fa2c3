/* Makes two saves on card 0, lists them, deletes one, and prints every result the card library gives. */
#include "kernel.h"
#include "guest_text.h"
#include "sdk.h"
#include "mc_library.h"

static char line[128];
static sceMcTblGetDir table[8] __attribute__((aligned(64)));
static const char data[] = "slot 1: chapter 3, 42 coins";

static int finish(void)
{
    int command = 0, result = 0;
    while (sceMcSync(0, &command, &result) != 1) {
    }
    return result;
}

static void say(const char *what, int value)
{
    char *p = put_text(line, what);
    *p++ = ' ';
    p = put_int(p, value);
    *p = 0;
    puts(line);
}

static void save(const char *path)
{
    int fd;
    sceMcOpen(0, 0, path, 0x203);
    fd = finish();
    say("open", fd);
    sceMcWrite(fd, data, sizeof data - 1);
    say("write", finish());
    sceMcClose(fd);
    say("close", finish());
}

int main(void)
{
    int i, n;
    sceMcInit();
    sceMcMkdir(0, 0, "/BASAVE");
    say("mkdir", finish());
    save("/BASAVE/save.dat");
    save("/BASAVE/other.dat");
    mc_get_dir(0, 0, "/BASAVE/*", 0, 8, table);
    n = finish();
    say("entries", n);
    for (i = 0; i < n; ++i) {
        char *p = put_text(line, table[i].name);
        *p++ = ' ';
        p = put_int(p, (int)table[i].size);
        *p = 0;
        puts(line);
    }
    sceMcDelete(0, 0, "/BASAVE/other.dat");
    say("delete", finish());
    sceMcDelete(0, 0, "/BASAVE");
    say("delete folder", finish());
    return 0;
}
