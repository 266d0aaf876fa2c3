/* vif1_open_gif_tag (packet, low, high): the SDK call takes the GIF tag as one 128-bit register. */
    .set noreorder
    .text
    .globl vif1_open_gif_tag
    .ent vif1_open_gif_tag
vif1_open_gif_tag:
    pcpyld $5, $6, $5
    j sceVif1PkOpenGifTag
    nop
    .end vif1_open_gif_tag
