/* The sound module's code reaches 0xA500 bytes past its load address: its data must start beyond them. */
    .text
    .space 0xA600
