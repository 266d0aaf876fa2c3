/* FILE streams and fio calls inside the game's folder (host0: is the program's own folder); paths that
   leave it are refused, and fioRmdir removes folders only. Each result is one line. */
#include "kernel.h"
#include "sdk.h"
#include "sdk_files.h"
#include "sdk_text.h"

/* The program runs a fixed chain of calls, first on a FILE stream and then on descriptors, and
   prints what each returns. Later steps use what earlier ones left behind: the text written is
   read back, and the folder and file made here are examined and then removed, so the order
   matters. All formatted output goes through this one buffer, which each message overwrites. */
static char line[256];
static char text[64];
static unsigned char stat_record[40];

static void say(const char *what, int value)
{
    sprintf(line, "%s: %d", what, value);
    puts(line);
}

int main(void)
{
    FILE *out = fopen("host0:notes.txt", "w");
    /* Prints 1 or 0 rather than the pointer, whose value is of no use in expected output. */
    say("fopen host0:notes.txt w", out != 0);
    say("fprintf", fprintf(out, "%s=%d", "answer", 42));
    say("fclose", fclose(out));
    FILE *in = fopen("host0:notes.txt", "r");
    /* With an element size of 1 the result is a byte count, and one byte stays free for the
       terminator. */
    int n = fread(text, 1, sizeof text - 1, in);
    text[n] = 0;
    sprintf(line, "fread %d: %s", n, text);
    puts(line);
    say("fseek end", fseek(in, 0, 2));
    say("ftell", ftell(in));
    say("fclose again", fclose(in));
    say("fopen host0:../escape.txt w", fopen("host0:../escape.txt", "w") != 0);

    say("fioMkdir host0:data", fioMkdir("host0:data", 0));
    int fd = fioOpen("host0:data/File.BIN", 0x602);
    say("fioOpen write descriptor above 2", fd > 2);
    say("fioWrite", fioWrite(fd, "0123456789", 10));
    say("fioClose", fioClose(fd));
    /* The same file in another spelling: upper-case device, backslash and a version suffix. A seek
       to the end gives 10 if it is found. */
    fd = fioOpen("HOST0:data\\File.BIN;1", 1);
    say("fioLseek end", fioLseek(fd, 0, 2));
    say("fioLseek set", fioLseek(fd, 4, 0));
    /* From position 4 the four bytes are "4567". */
    n = fioRead(fd, text, 4);
    text[n] = 0;
    sprintf(line, "fioRead %d: %s", n, text);
    puts(line);
    say("fioLseek whence 3", fioLseek(fd, 0, 3));
    fioClose(fd);
    say("fioGetstat", fioGetstat("host0:data/File.BIN", stat_record));
    /* The size is put together from its two low bytes, lowest first, which is enough for 10 bytes. */
    sprintf(line, "stat mode 0x%x size %u", stat_record[0], stat_record[8] | stat_record[9] << 8);
    puts(line);
    {
        unsigned char status[128];
        unsigned *w = (unsigned *)status;
        say("stat", stat("host0:data/File.BIN", status));
        sprintf(line, "stat mode 0%o size %u", w[1], w[4]);
        puts(line);
        fd = open("host0:data/File.BIN", 1);
        say("fstat", fstat(fd, status));
        sprintf(line, "fstat mode 0%o size %u", w[1], w[4]);
        puts(line);
        close(fd);
        say("stat host0:missing", stat("host0:missing", status));
    }
    say("fioChdir file", fioChdir("host0:data/File.BIN"));
    say("fioChdir folder", fioChdir("host0:data"));
    say("fioRmdir file", fioRmdir("host0:data/File.BIN"));
    say("file still there", fioOpen("host0:data/File.BIN", 1) > 2);
    say("fioRemove file", fioRemove("host0:data/File.BIN"));
    /* The file has been removed first, so the folder is empty by now. */
    say("fioRmdir folder", fioRmdir("host0:data"));
    say("fioOpen host0:../x", fioOpen("host0:../x", 1));
    /* The run ends here: exit asks the runtime to stop. */
    exit(0);
    return 0;
}
