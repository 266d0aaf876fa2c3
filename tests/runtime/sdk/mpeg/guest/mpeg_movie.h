/* The MPEG library and fio calls of the movie program. */
#ifndef MPEG_MOVIE_H
#define MPEG_MOVIE_H

/* Declares the file and MPEG calls through which the movie program loads its streams, feeds or
   demultiplexes them and takes pictures. */
int fioOpen(const char *path, int flags);
int fioClose(int fd);
int fioRead(int fd, void *buffer, int length);
int fioWrite(int fd, const void *buffer, int length);

int sceMpegInit(void);
void *sceMpegCreate(void *mpeg, void *work, int size);
int sceMpegDelete(void *mpeg);
int sceMpegAddBs(void *mpeg, void *buffer, int size);
int sceMpegFlush(void *mpeg);
int sceMpegGetPicture(void *mpeg, void *image, int macroblocks);
int sceMpegIsRefBuffEmpty(void *mpeg);
int sceMpegDispWidth(void *mpeg);
int sceMpegDispHeight(void *mpeg);
/* The callback's second pointer is a block of words; on_video reads the payload length from word
   3. */
int sceMpegAddStrCallback(void *mpeg, int type, int channel, int (*callback)(void *, void *, void *), void *data);
int sceMpegDemuxPss(void *mpeg, void *buffer, int size);

#endif
