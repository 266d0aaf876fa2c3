#pragma once
// The reverb's half-band filters built for the processor's vector level, which open and reset put into the
// SPU2 library's routine slot: SSE4.1 and AVX sum eight lanes of terms, as the library's own build does, so
// they are the library's; AVX2 sums sixteen lanes over 48 entries (the 40 taps and 8 of weight 0), whose
// 16-bit saturation can fall at other points when the sums overflow.

#include "common/Types.h"

enum class Spu2VectorLevel : u8 { Sse41 = 0, Avx = 1, Avx2 = 2 };

// The level this processor runs.
Spu2VectorLevel Spu2DetectVectorLevel();
// Installs the builds of `level` (open and reset take the detected one; a test may pick another its
// processor runs).
void Spu2SelectReverbBuild(Spu2VectorLevel level);

// The AVX2 build's two filters over a window of the ring.
s16 Spu2ReverbDownsampleAvx2(const s16* window);
s16 Spu2ReverbUpsampleAvx2(const s16* window);
// The same over `count` windows two entries apart, as the reverb's runs take them: out[j] is the filter over
// x + 2j.
void Spu2ReverbDownsampleEveryOtherAvx2(const s16* x, u32 count, s16* out);
void Spu2ReverbUpsampleEveryOtherAvx2(const s16* x, u32 count, s16* out);
