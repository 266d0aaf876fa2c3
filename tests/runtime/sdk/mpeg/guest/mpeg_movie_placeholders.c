/* Placeholder bodies of the fio and MPEG calls: each differs so that no two are folded into one. */
#include "mpeg_movie.h"

/* Gives each call declared in mpeg_movie.h a body of plain arithmetic that does no file access or
   decoding. The constants 501 to 515 keep the bodies distinct, and the parameters feed the
   results. noinline keeps the calls as calls, and noipa stops the compiler from using what it
   knows of a body at the call site. */
#define PLACEHOLDER __attribute__((noinline, noipa))

/* The results are no real descriptors: flags 1 with a non-null path gives 1 - 501 = -500. */
PLACEHOLDER int fioOpen(const char *p, int f) { return f - 501 + (p == 0); }
PLACEHOLDER int fioClose(int fd) { return fd - 502; }
PLACEHOLDER int fioRead(int fd, void *b, int n) { return fd + n - 503 + (b == 0); }
PLACEHOLDER int fioWrite(int fd, const void *b, int n) { return fd + n - 504 + (b == 0); }
PLACEHOLDER int sceMpegInit(void) { return 505; }
PLACEHOLDER void *sceMpegCreate(void *m, void *w, int s) { return (char *)m + s + (w == 0) + 506; }
PLACEHOLDER int sceMpegDelete(void *m) { return (m == 0) + 507; }
PLACEHOLDER int sceMpegAddBs(void *m, void *b, int s) { return s + (m == b) + 508; }
PLACEHOLDER int sceMpegFlush(void *m) { return (m == 0) + 509; }
PLACEHOLDER int sceMpegGetPicture(void *m, void *i, int n) { return n + (m == i) + 510; }
PLACEHOLDER int sceMpegIsRefBuffEmpty(void *m) { return (m == 0) + 511; }
PLACEHOLDER int sceMpegDispWidth(void *m) { return (m == 0) + 512; }
PLACEHOLDER int sceMpegDispHeight(void *m) { return (m == 0) + 513; }
PLACEHOLDER int sceMpegAddStrCallback(void *m, int t, int c, int (*f)(void *, void *, void *), void *d)
{
    return t + c + (m == d) + (f == 0) + 514;
}
PLACEHOLDER int sceMpegDemuxPss(void *m, void *b, int s) { return s + (m == b) + 515; }
