/* Loaded first on the demo disc, so that the next module lands where the game's sound module does (0x6E000):
   the IOP's module area starts at 0x10000 and this module takes 0x5E000 bytes of it. */
char spacer_room[0x5DF00];

int _start(int argc, char** argv) {
    spacer_room[0] = (char)argc;
    return 0;
}
