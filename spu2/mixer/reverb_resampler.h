// The reverb's 39-tap half-band filters: down to the reverb's half rate per channel and back up.
#pragma once

#include <cstdint>

namespace qor_spu2 {

// Base coefficients h[0..38]: symmetric, zero at every odd index but the centre.
inline constexpr int16_t kResampleTaps[39] = {
    -1,    0, 2,     0, -10,  0, 35,   0, -103, 0, 266,   0, -616, 0, 1332, 0, -2960, 0, 10246, 16384,
    10246, 0, -2960, 0, 1332, 0, -616, 0, 266,  0, -103,  0, 35,   0, -10,  0, 2,     0, -1,
};

// The filter over x[0..38] (x[39] is read but weighs nothing) with coefficients c[k] = h[k] for the
// downsampler, or 2 h[k] with a centre of 32767 for the upsampler: rounded terms summed with 16-bit
// saturation in four chains, then the chains combined.
int16_t spu2ResampleDown(const int16_t* window);
int16_t spu2ResampleUp(const int16_t* window);

// The upsampler over a window whose inputs at even positions are all zero: the centre term alone.
int16_t spu2ResampleUpCentre(int16_t centre);

// The upsampler over two windows at once, one channel each: out[0] from `left`, out[1] from `right`.
void spu2ResampleUpPair(const int16_t* left, const int16_t* right, int16_t* out);

// `count` outputs over windows two entries apart, as a channel's steps take them through a run: out[j] is
// the filter over x + 2j.
void spu2ResampleDownEveryOther(const int16_t* x, uint32_t count, int16_t* out);
void spu2ResampleUpEveryOther(const int16_t* x, uint32_t count, int16_t* out);

// A build of the two filters that a host puts in place of the library's own (the emulator core's build for
// its processor's vector level); the five above then go through it. Null gives the library's back.
struct ResamplerBuild {
    int16_t (*down)(const int16_t* window);
    int16_t (*up)(const int16_t* window);
    // Many windows two entries apart at once, with the results of `down` and `up` window by window; null
    // runs those window by window.
    void (*downEveryOther)(const int16_t* x, uint32_t count, int16_t* out) = nullptr;
    void (*upEveryOther)(const int16_t* x, uint32_t count, int16_t* out) = nullptr;
};
void spu2UseResamplerBuild(const ResamplerBuild* build);

// The two builds that the five above choose between by the processor, for the test that holds each to the
// plain sums: the portable one (SSE2 where there is SSE2), and the SSSE3 one, which only a processor with
// SSSE3 may run.
bool spu2ResamplerHasSsse3();
int16_t spu2ResampleDownPortable(const int16_t* window);
int16_t spu2ResampleUpPortable(const int16_t* window);
void spu2ResampleUpPairPortable(const int16_t* left, const int16_t* right, int16_t* out);
int16_t spu2ResampleDownSsse3(const int16_t* window);
int16_t spu2ResampleUpSsse3(const int16_t* window);
void spu2ResampleUpPairSsse3(const int16_t* left, const int16_t* right, int16_t* out);
// Window by window in the portable build; eight outputs at once, one per lane, in the SSSE3 build.
void spu2ResampleDownEveryOtherPortable(const int16_t* x, uint32_t count, int16_t* out);
void spu2ResampleUpEveryOtherPortable(const int16_t* x, uint32_t count, int16_t* out);
void spu2ResampleDownEveryOtherSsse3(const int16_t* x, uint32_t count, int16_t* out);
void spu2ResampleUpEveryOtherSsse3(const int16_t* x, uint32_t count, int16_t* out);

} // namespace qor_spu2
