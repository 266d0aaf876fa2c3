/* Reads DATA/FILE.BIN by search and by sector, again from the disc image by its own ISO 9660 directory when
 * one is configured, and once more through the stream; prints each read's checksum. */
#include "kernel.h"
#include "guest_text.h"
#include "sdk.h"
#include "cd_library.h"

/* Reads one file by three routes and prints an FNV checksum for each, so that equal sums show
   equal bytes. The search gives the extent for the sector read and the stream; the image route
   finds its own extent by walking the ISO directory. All three routes share the data buffer, so
   each checksum is taken before the next read starts. A failed search ends the program early,
   while a failed image read only prints a line. */
#define SECTOR 2048
#define MAX_SECTORS 64

static unsigned char data[MAX_SECTORS * SECTOR] __attribute__((aligned(64)));
static unsigned char dir[SECTOR] __attribute__((aligned(64)));
static char line[128];
static sceCdRMode mode = {0, 0, 0, 0};

/* 32-bit FNV-1a: xor the byte first, then multiply, wrapping modulo 2^32. With n = 0 it returns
   the starting value. */
static unsigned int fnv(const unsigned char *p, unsigned int n)
{
    unsigned int h = 2166136261u;
    while (n--)
        h = (h ^ *p++) * 16777619u;
    return h;
}

/* Writes eight digits, high nibble first with leading zeros, and no terminator; the caller ends
   the string at the returned position. */
static char *put_hex(char *p, unsigned int v)
{
    int i;
    for (i = 28; i >= 0; i -= 4)
        *p++ = "0123456789abcdef"[(v >> i) & 15];
    return p;
}

static void say_hex(const char *text, unsigned int value)
{
    char *p = put_text(line, text);
    *p++ = ' ';
    p = put_hex(p, value);
    *p = 0;
    puts(line);
}

/* Built byte by byte because directory fields sit at unaligned offsets, where a MIPS word load
   would trap. */
static unsigned int word(const unsigned char *p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | (unsigned int)p[3] << 24;
}

static int same_name(const unsigned char *record, const char *name)
{
    /* Both names must end together: against a record "DATA2", "DATA" stops at i = 4 while n = 5,
       so it does not match. */
    int i, n = record[32];
    for (i = 0; i < n && name[i]; ++i)
        if (record[33 + i] != (unsigned char)name[i])
            return 0;
    return i == n && name[i] == 0;
}

/* The extent of `name` in the directory at `lbn`, or 0. */
static unsigned int find_entry(unsigned int lbn, const char *name, unsigned int *size)
{
    unsigned int at = 0;
    if (!sceCdRead(lbn, 1, dir, &mode))
        return 0;
    sceCdSync(0);
    /* A zero length byte ends the records. Only the directory's first sector is searched. */
    while (at < SECTOR && dir[at]) {
        if (same_name(dir + at, name)) {
            *size = word(dir + at + 10);
            return word(dir + at + 2);
        }
        at += dir[at];
    }
    return 0;
}

static unsigned int sectors_of(unsigned int size)
{
    /* Rounds up: 2048 bytes take 1 sector, 2049 take 2, and 0 takes none. */
    return (size + SECTOR - 1) / SECTOR;
}

int main(void)
{
    sceCdlFILE file;
    unsigned int sum, size = 0, lbn, root, done = 0, error = 0;
    sceCdInit(0);
    if (!sceCdSearchFile(&file, "cdrom0:\\DATA\\FILE.BIN;1") || sectors_of(file.size) > MAX_SECTORS) {
        puts("search failed");
        return 0;
    }
    say_hex("search lsn", file.lsn);
    say_hex("search size", file.size);
    sceCdRead(file.lsn, sectors_of(file.size), data, &mode);
    sceCdSync(0);
    sum = fnv(data, file.size);
    say_hex("sector read", sum);

    /* The image's own directory: the primary volume descriptor at sector 16. */
    if (sceCdRead(16, 1, dir, &mode) && dir[1] == 'C' && dir[2] == 'D') {
        /* The root record starts at byte 156 and its extent at byte 2 of it. It must be taken now,
           since find_entry reads over dir. */
        root = word(dir + 156 + 2);
        lbn = find_entry(root, "DATA", &size);
        lbn = lbn ? find_entry(lbn, "FILE.BIN;1", &size) : 0;
        if (lbn && sectors_of(size) <= MAX_SECTORS && sceCdRead(lbn, sectors_of(size), data, &mode)) {
            sceCdSync(0);
            say_hex("image read", fnv(data, size));
        } else {
            puts("image read failed");
        }
    } else {
        puts("no image");
    }

    /* The stream, in banks, waiting for the drive. */
    for (lbn = 0; lbn < sizeof data; ++lbn)
        data[lbn] = 0;
    /* 64 sectors in 4 banks make 16 a bank, the amount each read below asks for. */
    sceCdStInit(64, 4, 0x80000);
    sceCdStStart(file.lsn, &mode);
    while (done < sectors_of(file.size)) {
        unsigned int got = sceCdStRead(16, (unsigned int *)(data + done * SECTOR), 1, &error);
        /* Without this exit a read that delivers nothing would repeat forever, as done would not
           move. */
        if (got == 0 || error)
            break;
        done += got;
    }
    sceCdStStop();
    /* The buffer was zeroed before streaming, so a sector that never arrived alters this sum
       instead of passing as a leftover of an earlier read. */
    say_hex("stream read", fnv(data, file.size));
    say_hex("error", sceCdGetError());
    return 0;
}
