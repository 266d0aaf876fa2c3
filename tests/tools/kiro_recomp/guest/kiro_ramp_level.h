/* A ramp's level clamped at both ends: a zero below the offset, top above hi. */
#pragma once

static inline float ramp_level(float x, float offset, float hi, float top)
{
    if (x < offset)
        return 0.0f;
    return x > hi ? top : x;
}
