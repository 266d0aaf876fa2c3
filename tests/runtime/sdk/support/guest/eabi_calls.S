/* The console's calling convention passes arguments 5-8 in t0-t3; these programs are built for o32,
 * which puts them on the stack. Each entry moves them into place and jumps to the library call. */
    .set noreorder
    .text

    .globl mc_get_dir
    .ent mc_get_dir
mc_get_dir:
    lw $8, 16($sp)
    lw $9, 20($sp)
    j sceMcGetDir
    nop
    .end mc_get_dir
