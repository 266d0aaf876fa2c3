/* The sample the program plays: a VAG file (a 48-byte header, then ADPCM blocks) made at build time by our
 * encoder from a tone that sox made. */
    .section .rodata
    .balign 64
    .globl sound_road_vag
    .type sound_road_vag, @object
sound_road_vag:
    .incbin "sound_road.vag"
    .size sound_road_vag, . - sound_road_vag
    .globl sound_road_vag_end
    .type sound_road_vag_end, @object
sound_road_vag_end:
    .byte 0
    .size sound_road_vag_end, 1
