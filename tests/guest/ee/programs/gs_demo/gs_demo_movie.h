/* The GS demo's movie, played through the MPEG library into a corner of the frame. */
#ifndef QOR_GS_DEMO_MOVIE_H
#define QOR_GS_DEMO_MOVIE_H

#include <stdint.h>

/* Plays the movie to its end, each picture copied to (x, y) of the frame as it is due; answers the
 * pictures shown. */
int gs_demo_play_movie(uint32_t x, uint32_t y);

#endif
