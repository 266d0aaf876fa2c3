/* A unit's own data object named like another unit's function (kiro_symbol_twin.c): the harness must find
 * the function by that name. */
static const unsigned sym_twin[4] = {0x51, 0x52, 0x53, 0x54};

unsigned sym_twin_word(unsigned i)
{
    return sym_twin[i & 3];
}
