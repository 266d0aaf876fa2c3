/* Placeholder bodies of the MPEG calls: each differs so that no two are folded into one. */
#define PLACEHOLDER __attribute__((noinline, noipa))

PLACEHOLDER int sceMpegInit(void) { return 605; }
PLACEHOLDER void *sceMpegCreate(void *m, void *w, int s) { return (char *)m + s + (w == 0) + 606; }
PLACEHOLDER int sceMpegDelete(void *m) { return (m == 0) + 607; }
PLACEHOLDER int sceMpegAddBs(void *m, const void *b, int s) { return s + (m == b) + 608; }
PLACEHOLDER int sceMpegFlush(void *m) { return (m == 0) + 609; }
PLACEHOLDER int sceMpegGetPicture(void *m, void *i, int n) { return n + (m == i) + 610; }
PLACEHOLDER int sceMpegIsRefBuffEmpty(void *m) { return (m == 0) + 611; }
PLACEHOLDER int sceMpegDispWidth(void *m) { return (m == 0) + 612; }
PLACEHOLDER int sceMpegDispHeight(void *m) { return (m == 0) + 613; }
