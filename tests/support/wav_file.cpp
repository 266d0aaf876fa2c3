/*
 * Parses a WAV file held in memory, and measures a tone's pitch from the spacing of its upward
 * zero crossings, which are placed between samples for finer resolution.
 */
#include "tests/support/wav_file.h"

#include <algorithm>
#include <cstring>

namespace qor_test {
namespace {

// The caller checks the bounds. Bytes 0x44 0xAC give 0xAC44, which is 44100.
uint32_t little_endian(const std::string& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint32_t(uint8_t(b[at + size_t(i)])) << (8 * i);
    return v;
}

} // namespace

bool read_wav(const std::string& b, Wav& w) {
    if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return false;
    bool format = false;
    for (size_t at = 12; at + 8 <= b.size();) {
        const std::string id = b.substr(at, 4);
        const size_t size = little_endian(b, at + 4, 4), body = at + 8;
        if (body + size > b.size()) return false;
        if (id == "fmt " && size >= 16) {
            w.channels = uint16_t(little_endian(b, body + 2, 2));
            w.rate = little_endian(b, body + 4, 4);
            w.bits = uint16_t(little_endian(b, body + 14, 2));
            format = true;
        } else if (id == "data") {
            w.samples.resize(size / 2);
            std::memcpy(w.samples.data(), b.data() + body, w.samples.size() * 2);
            // The walk ends at the first data chunk, so a format chunk must come before it.
            return format;
        }
        // RIFF pads odd-sized chunks to an even length: a body at 20 of size 5 puts the next chunk
        // at 26.
        at = body + size + (size & 1);
    }
    return false;
}

std::vector<double> rising_crossings(const std::vector<float>& s, size_t from, size_t to) {
    std::vector<double> at;
    to = std::min(to, s.size());
    // Linear interpolation: -0.25 at index 4 and 0.75 at index 5 cross at 4.25.
    for (size_t i = from; i + 1 < to; ++i)
        if (s[i] < 0 && s[i + 1] >= 0) at.push_back(double(i) + double(s[i]) / double(s[i] - s[i + 1]));
    return at;
}

TonePitch measure_pitch(const std::vector<float>& samples, size_t from, size_t to, double rate) {
    const std::vector<double> at = rising_crossings(samples, from, to);
    TonePitch p;
    // Three crossings bound two periods.
    if (at.size() < 3) return p;
    p.periods = at.size() - 1;
    p.span_hz = rate * double(p.periods) / (at.back() - at.front());
    std::vector<double> periods(p.periods);
    for (size_t i = 0; i < p.periods; ++i) periods[i] = at[i + 1] - at[i];
    // Only the middle element needs its sorted place; an even count takes the upper of the two.
    std::nth_element(periods.begin(), periods.begin() + std::ptrdiff_t(p.periods / 2), periods.end());
    p.median_hz = rate / periods[p.periods / 2];
    return p;
}

} // namespace qor_test
