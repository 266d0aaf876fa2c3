// WAV files as the tests read them back, and the pitch of a tone in 16-bit or float samples.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qor_test {

struct Wav {
    uint32_t rate = 0;
    uint16_t channels = 0, bits = 0;
    std::vector<int16_t> samples; // interleaved
};

// The format and data chunks of a RIFF WAVE file; false when either is missing or cut.
bool read_wav(const std::string& bytes, Wav& wav);

// Times (in samples, between samples) at which samples[from, to) rises through zero.
std::vector<double> rising_crossings(const std::vector<float>& samples, size_t from, size_t to);

struct TonePitch {
    double span_hz = 0;   // periods over the whole span: exact for a tone without gaps
    double median_hz = 0; // from the median period: unmoved by a gap or a click
    size_t periods = 0;
};

// The pitch of a steady tone in samples[from, to) at `rate`; zero when fewer than two periods are there.
TonePitch measure_pitch(const std::vector<float>& samples, size_t from, size_t to, double rate);

} // namespace qor_test
