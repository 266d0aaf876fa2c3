// Makes a looping VAG file from mono 16-bit PCM: vag_encode <pcm.raw> <rate> <name> <out.vag>. The blocks
// come from the ADPCM encoder the SPU2 library's voices are tested against; the sample plays once, then loops.
#include "tests/spu2/voices/adpcm_oracle.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

void put_big_endian(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

// The sample once through, then again as the loop: the loop's first block then starts its filter from the
// sample's end, which the jump back gives it, and a decoder that starts from silence hears the first pass
// as cleanly.
std::vector<uint8_t> looping_blocks(const std::vector<int16_t>& pcm) {
    const size_t blocks = pcm.size() / 28;
    std::vector<int16_t> twice(pcm);
    twice.insert(twice.end(), pcm.begin(), pcm.end());
    std::vector<uint8_t> flags(2 * blocks, 0);
    flags[blocks] = 0x04;         // loop start
    flags[2 * blocks - 1] = 0x03; // loop end, repeat
    return spu2_test::encodeAdpcm(twice, flags);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: vag_encode <pcm.raw> <rate> <name> <out.vag>\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "vag_encode: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> pcm(bytes.size() / 2);
    std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
    const long rate = std::strtol(argv[2], nullptr, 10);
    if (pcm.empty() || pcm.size() % 28 != 0 || rate <= 0 || std::strlen(argv[3]) > 15) {
        std::fprintf(stderr, "vag_encode: the sample must be whole blocks of 28, the rate positive, the name short\n");
        return 2;
    }
    const std::vector<uint8_t> blocks = looping_blocks(pcm);
    std::vector<uint8_t> vag(48, 0);
    std::memcpy(vag.data(), "VAGp", 4);
    put_big_endian(vag, 4, 0x20);
    put_big_endian(vag, 12, uint32_t(blocks.size()));
    put_big_endian(vag, 16, uint32_t(rate));
    std::memcpy(vag.data() + 32, argv[3], std::strlen(argv[3]));
    vag.insert(vag.end(), blocks.begin(), blocks.end());
    std::ofstream out(argv[4], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(vag.data()), std::streamsize(vag.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "vag_encode: cannot write %s\n", argv[4]);
        return 1;
    }
    return 0;
}
