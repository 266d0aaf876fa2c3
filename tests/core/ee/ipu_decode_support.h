// What the IPU decoding tests and the benchmark share: a bit writer for hand-made streams, a reader of
// FFmpeg's elementary streams that cuts them into pictures and slices the way a guest feeds them to IDEC,
// and a run of one command that feeds the input and drains the output as the two channels do.
#pragma once

#include "core/ee/ipu/Ipu.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace ipu_test {

struct Lcg {
    u32 s;
    u32 next() { return s = s * 1664525u + 1013904223u; }
};

class BitWriter {
public:
    void put(u32 value, u32 bits) {
        for (u32 i = bits; i-- > 0;) put_bit((value >> i) & 1);
    }
    // A code written as its bits, "0100".
    void put(const char* code) {
        for (const char* p = code; *p; p++) put_bit(*p == '1');
    }
    void align() {
        while (count_ % 8) put_bit(0);
    }
    u32 bits() const { return count_; }
    // The bytes, byte-aligned, then a start code and zeros to a whole number of quadwords; with
    // `at_quadword_end`, zero bytes before the start code end it with its quadword.
    std::vector<u8> quadwords_with_start_code(u8 code = 0xB7, bool at_quadword_end = false) {
        align();
        while (at_quadword_end && bytes_.size() % 16 != 12) put(0, 8);
        for (u32 b : {0u, 0u, 1u, u32{code}}) put(b, 8);
        while (bytes_.size() % 16) bytes_.push_back(0);
        return bytes_;
    }

private:
    void put_bit(u32 bit) {
        if (count_ % 8 == 0) bytes_.push_back(0);
        if (bit) bytes_.back() |= static_cast<u8>(0x80 >> (count_ % 8));
        count_++;
    }
    std::vector<u8> bytes_;
    u32 count_ = 0;
};

// One picture of an elementary stream: the IPU_CTRL bits its headers give and its slices, each from the
// byte after its start code up to and with the next start code, zero-padded to whole quadwords.
struct StreamSlice {
    u32 row = 0; // 0-based macroblock row
    std::vector<u8> data;
};
struct StreamPicture {
    u32 ctrl = 0;
    bool dct_type_bits = false;
    std::vector<StreamSlice> slices;
};
struct Stream {
    u32 width = 0, height = 0;
    bool mpeg1 = true;
    // In the IPU's storage order, as SETIQ loads them.
    u8 intra[64] = {}, non_intra[64] = {};
    std::vector<StreamPicture> pictures;
};

// False with a reason when the bytes are not a stream of intra pictures this reader knows.
bool parse_stream(const std::string& bytes, Stream& out, std::string& why);

// The IDEC word for a slice (RGB32 output): the quantiser scale code of its header, the DCT type bit when
// the picture has them, and FB over the header's six bits and the first address increment.
bool idec_word_for(const StreamPicture& picture, const StreamSlice& slice, u32& word, std::string& why);

// The state of a run of commands: interrupts counted, the worker's event as a flag, and the output channel.
struct Channels {
    static inline int interrupts = 0;
    static inline bool event_pending = false;
    static inline bool output_open = true;
    static void install();
};

struct RunResult {
    std::vector<u8> out;
    bool stuck = false;
    u32 worker_calls = 0;
};

// Writes the command and runs it: the input fed in pieces of 1-8 quadwords drawn from the seed (all that
// fits when the seed is 0), the output drained, the worker run as its event would; `between` runs before
// each worker call. Ends when the command does or when nothing moves any more.
RunResult run_command(u32 word, const std::vector<u8>& input, u32 seed,
                      const std::function<void()>& between = {});

// Loads the two matrices of the stream with SETIQ.
void load_matrices(const Stream& stream);

// Decodes every slice of a picture with IDEC into RGB32 macroblocks in raster order; false with a reason
// when a slice does not end as it should.
bool decode_picture(const Stream& stream, const StreamPicture& picture, u32 seed, std::vector<u8>& rgb,
                    std::string& why, const std::function<void()>& between = {});

// The same picture macroblock by macroblock as a guest does without IDEC: VDEC for each address
// increment and macroblock type, FDEC for a new quantiser scale code, BDEC for the blocks; the 8-bit
// samples of each macroblock (Y, Cb, Cr) in raster order of macroblocks.
bool decode_picture_bdec(const Stream& stream, const StreamPicture& picture, std::vector<u8>& samples,
                         std::string& why);

} // namespace ipu_test
