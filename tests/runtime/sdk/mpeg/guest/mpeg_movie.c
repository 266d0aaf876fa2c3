/* Plays two movies through the MPEG library: host0:movie.m2v as elementary video fed with sceMpegAddBs,
 * and host0:movie.mpg, the same video as a program stream, demultiplexed sector by sector. Every picture
 * received is appended, in the library's macroblock layout, to host0:es.rgba and host0:ps.rgba; the
 * video stream callback adds up the payload bytes it is shown, and a vblank handler shows how far apart in
 * vblanks the first and the last elementary picture came. */
#include "guest_text.h"
#include "kernel.h"
#include "mpeg_movie.h"
#include "sdk.h"

enum { kStreamBytes = 0x40000, kImageBytes = 0x40000, kSector = 2048 };

static unsigned char stream[kStreamBytes] __attribute__((aligned(64)));
static unsigned char image[kImageBytes] __attribute__((aligned(64)));
static unsigned char work[0x2000] __attribute__((aligned(64)));
static unsigned int mpeg[32] __attribute__((aligned(16)));
static int video_payload_bytes;
static int video_callbacks;
static volatile int vblanks;
static int first_picture_vblank, last_picture_vblank;
static char line[96];

static void report(const char *what, int value)
{
    char *p = put_text(line, what);
    p = put_int(p, value);
    *p = 0;
    puts(line);
}

static int read_file(const char *path)
{
    int fd = fioOpen(path, 1), n = 0, got;
    if (fd < 0)
        return -1;
    while ((got = fioRead(fd, stream + n, kStreamBytes - n)) > 0)
        n += got;
    fioClose(fd);
    return n;
}

static int picture_bytes(void)
{
    int w = (sceMpegDispWidth(mpeg) + 15) & ~15, h = (sceMpegDispHeight(mpeg) + 15) & ~15;
    return w * h * 4;
}

/* Takes every picture the library holds. */
static int drain(int out)
{
    int taken = 0;
    while (!sceMpegIsRefBuffEmpty(mpeg)) {
        sceMpegGetPicture(mpeg, image, 0);
        if (first_picture_vblank < 0)
            first_picture_vblank = vblanks;
        last_picture_vblank = vblanks;
        fioWrite(out, image, picture_bytes());
        ++taken;
    }
    return taken;
}

static int on_vblank(int cause)
{
    (void)cause;
    ++vblanks;
    return 0;
}

static int on_video(void *record, void *block, void *data)
{
    (void)record;
    (void)data;
    video_payload_bytes += ((int *)block)[3];
    ++video_callbacks;
    return 1;
}

int main(void)
{
    int n, out, pictures, at;

    AddIntcHandler(2, on_vblank, 0);
    _EnableIntc(2);
    first_picture_vblank = -1;
    n = read_file("host0:movie.m2v");
    report("elementary bytes ", n);
    sceMpegInit();
    sceMpegCreate(mpeg, work, sizeof work);
    report("fed ", sceMpegAddBs(mpeg, stream, n));
    sceMpegFlush(mpeg);
    out = fioOpen("host0:es.rgba", 0x602);
    pictures = drain(out);
    fioClose(out);
    report("elementary pictures ", pictures);
    report("elementary vblanks from first to last picture ", last_picture_vblank - first_picture_vblank);
    report("width ", sceMpegDispWidth(mpeg));
    report("height ", sceMpegDispHeight(mpeg));
    sceMpegDelete(mpeg);

    n = read_file("host0:movie.mpg");
    sceMpegCreate(mpeg, work, sizeof work);
    sceMpegAddStrCallback(mpeg, 0, 0, on_video, 0);
    out = fioOpen("host0:ps.rgba", 0x602);
    pictures = 0;
    for (at = 0; at < n;) {
        int piece = n - at < kSector ? n - at : kSector;
        int used = sceMpegDemuxPss(mpeg, stream + at, piece);
        at += used;
        pictures += drain(out);
    }
    /* The stream ends in padding without an end code: the last pictures wait in the decoder. */
    sceMpegFlush(mpeg);
    pictures += drain(out);
    fioClose(out);
    report("program pictures ", pictures);
    report("video payload bytes ", video_payload_bytes);
    report("video callbacks ", video_callbacks > 0);
    return 0;
}
