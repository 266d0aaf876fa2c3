/* The fixed value sequence and the checksum step of the game-like workloads, for both builds. */
#pragma once

static unsigned game_seed;

/* Values in [lo, lo + span), a multiple of 1/256 of span, from a fixed sequence. */
static float game_value(float lo, float span)
{
    game_seed = game_seed * 1664525u + 1013904223u;
    return lo + (float)((game_seed >> 16) & 0xFF) * (span * 0.00390625f);
}

static unsigned game_hash(unsigned h, float v)
{
    return h * 31u + (unsigned)(int)(v * 64.0f);
}

static float game_clamp(float v, float lo, float hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}
