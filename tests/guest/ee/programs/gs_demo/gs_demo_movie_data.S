/* The demo's movie, an MPEG-2 elementary stream of eight 64 x 48 pictures (a white box crossing the test
 * pattern) made by
 *   ffmpeg -f lavfi -i testsrc=size=64x48:rate=30000/1001 -f lavfi -i color=c=white:s=12x20:r=30000/1001 \
 *          -filter_complex "[0][1]overlay=x='2+n*6':y=14:shortest=1" -frames:v 8 -c:v mpeg2video -g 8 -bf 2 \
 *          -q:v 3 -flags:v +bitexact -fflags +bitexact -f mpeg2video gs_demo_movie.m2v */
    .section .rodata
    .balign 16
    .globl gs_demo_movie
    .type gs_demo_movie, @object
gs_demo_movie:
    .incbin "gs_demo_movie.m2v"
    .size gs_demo_movie, . - gs_demo_movie
    .globl gs_demo_movie_end
    .type gs_demo_movie_end, @object
gs_demo_movie_end:
    .byte 0
    .size gs_demo_movie_end, 1
