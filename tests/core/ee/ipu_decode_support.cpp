/*
 * Cuts an MPEG stream into pictures and slices and runs the IPU's commands over them through its
 * registers and FIFOs. parse_stream fills a Stream, load_matrices sends its matrices, then
 * decode_picture issues one IDEC a slice, or decode_picture_bdec a VDEC, FDEC and BDEC sequence a
 * macroblock. Both picture decoders need the matrices loaded first. run_command also needs
 * Channels::install, because it reads the flag that the scheduling hook raises to tell a waiting
 * command from a stuck one. The parser and the decoders return false with the reason in `why`, and
 * what they had filled in by then stays.
 */
#include "tests/core/ee/ipu_decode_support.h"

#include <algorithm>

namespace ipu_test {

namespace {

// Reads bit fields from the most significant bit of each byte down, over bytes it does not own.
// Past the end it gives zeros and moves on, so a header cut short reads as zeros and the caller
// gets no error.
class Bits {
public:
    Bits(const u8* p, size_t n) : p_(p), n_(n) {}
    u32 get(u32 bits) {
        u32 v = 0;
        for (u32 i = 0; i < bits; i++, at_++) {
            const size_t byte = at_ / 8;
            const u32 bit = byte < n_ ? (p_[byte] >> (7 - at_ % 8)) & 1 : 0;
            v = (v << 1) | bit;
        }
        return v;
    }

private:
    const u8* p_;
    size_t n_;
    size_t at_ = 0;
};

// Entry i is the raster position of the i-th value sent: entry 2 is 8, the first column of the
// second row.
constexpr u8 kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                            12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                            35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                            58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
constexpr u8 kDefaultIntra[64] = {8,  16, 19, 22, 26, 27, 29, 34, 16, 16, 22, 24, 27, 29, 34, 37,
                                  19, 22, 26, 27, 29, 34, 34, 38, 22, 22, 26, 27, 29, 34, 37, 40,
                                  22, 26, 27, 29, 32, 35, 40, 48, 26, 27, 29, 32, 35, 40, 48, 58,
                                  26, 27, 29, 34, 38, 46, 56, 69, 27, 29, 35, 38, 46, 56, 69, 83};

// Row and column are permuted alike, even ones to 0-3 and odd ones to 4-7. Raster 10 is row 1,
// column 2, so it lands at 8 * 4 + 1 = 33.
u32 storage_of(u32 raster) {
    constexpr u8 p[8] = {0, 4, 1, 5, 2, 6, 3, 7};
    return 8u * p[raster >> 3] + p[raster & 7];
}

// A matrix in raster order into storage order.
void store_matrix(const u8* raster, u8* out) {
    for (u32 i = 0; i < 64; i++) out[storage_of(i)] = raster[i];
}

void read_matrix(Bits& b, u8* out) {
    u8 raster[64];
    for (u32 i = 0; i < 64; i++) raster[kZigzag[i]] = static_cast<u8>(b.get(8));
    store_matrix(raster, out);
}

// Offsets of the 00 00 01 prefixes that have a code byte after them, so parse_stream can read
// data[at + 3] unchecked. Writing the bound as i + 3 keeps it from wrapping on a string shorter
// than three bytes.
std::vector<size_t> start_codes(const std::string& s) {
    std::vector<size_t> at;
    for (size_t i = 0; i + 3 < s.size(); i++)
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) at.push_back(i);
    return at;
}

} // namespace

// One pass over the start codes: each header changes `out` for what follows, and slices go to the
// newest picture. Only the matrices are set at the start. Pictures are appended and mpeg1 can only
// turn false, so `out` has to be a fresh Stream.
bool parse_stream(const std::string& bytes, Stream& out, std::string& why) {
    const u8* data = reinterpret_cast<const u8*>(bytes.data());
    const std::vector<size_t> codes = start_codes(bytes);
    u8 raster16[64];
    std::fill(std::begin(raster16), std::end(raster16), 16);
    store_matrix(kDefaultIntra, out.intra);
    store_matrix(raster16, out.non_intra);
    for (size_t k = 0; k < codes.size(); k++) {
        const size_t at = codes[k];
        const u8 code = data[at + 3];
        const size_t end = k + 1 < codes.size() ? codes[k + 1] : bytes.size();
        Bits b(data + at + 4, end - at - 4);
        if (code == 0xB3) {
            out.width = b.get(12);
            out.height = b.get(12);
            // Aspect ratio, frame rate, bit rate, marker, buffer size and the constrained flag: 38
            // bits. The first ones shift out of the 32-bit result, which is dropped anyway.
            b.get(4 + 4 + 18 + 1 + 10 + 1);
            if (b.get(1)) read_matrix(b, out.intra);
            if (b.get(1)) read_matrix(b, out.non_intra);
        } else if (code == 0xB5) {
            // The extension's kind: 1 is the sequence extension, which MPEG-1 does not have, 3
            // carries new matrices and 8 is the picture coding extension.
            const u32 id = b.get(4);
            if (id == 1) out.mpeg1 = false;
            if (id == 3) {
                if (b.get(1)) read_matrix(b, out.intra);
                if (b.get(1)) read_matrix(b, out.non_intra);
            }
            if (id == 8) {
                if (out.pictures.empty()) return why = "a picture extension before a picture", false;
                StreamPicture& p = out.pictures.back();
                b.get(16);
                const u32 dc = b.get(2), structure = b.get(2);
                b.get(1);
                const u32 frame_dct = b.get(1);
                b.get(1);
                const u32 qst = b.get(1), ivf = b.get(1), as = b.get(1);
                if (structure != 3) return why = "a field picture", false;
                // Puts the header's fields where IPU_CTRL has them. A DC precision of 2 with the
                // intra VLC format set gives 0x00220000.
                p.ctrl = (dc << 16) | (as << 20) | (ivf << 21) | (qst << 22);
                // Macroblocks carry a DCT type bit only when the picture does not promise frame
                // DCT throughout. Both decoders have to know, since the bit shifts all that
                // follows it.
                p.dct_type_bits = frame_dct == 0;
            }
        } else if (code == 0x00) {
            b.get(10);
            if (b.get(3) != 1) return why = "a picture that is not intra", false;
            out.pictures.emplace_back();
            // The MPEG-1 bit. An MPEG-2 stream's sequence extension comes before its first
            // picture, so the kind is settled by now.
            if (out.mpeg1) out.pictures.back().ctrl = 1u << 23;
        } else if (code >= 0x01 && code <= 0xAF) {
            if (out.pictures.empty()) return why = "a slice before a picture", false;
            StreamSlice s;
            s.row = code - 1u;
            // The next start code's four bytes stay with the slice: IDEC ends on them, and
            // decode_picture looks for them in IPU_TOP.
            const size_t stop = std::min(end + 4, bytes.size());
            s.data.assign(data + at + 4, data + stop);
            // A stream that stops after its last slice: the sequence end code a guest's stream has there.
            if (end == bytes.size()) s.data.insert(s.data.end(), {0, 0, 1, 0xB7});
            while (s.data.size() % 16) s.data.push_back(0);
            out.pictures.back().slices.push_back(std::move(s));
        }
    }
    if (!out.width || out.pictures.empty()) return why = "no sequence header or no picture", false;
    return true;
}

// Only slices whose first address increment is 1, the single bit 1, are taken, so the header is 5
// + 1 + 1 = 7 bits and FB is 7. Scale code 4 gives 0x10040007, or 0x11040007 with DCT type bits.
bool idec_word_for(const StreamPicture& picture, const StreamSlice& slice, u32& word, std::string& why) {
    Bits b(slice.data.data(), slice.data.size());
    const u32 qsc = b.get(5);
    if (b.get(1)) return why = "a slice with extra information", false;
    if (b.get(1) != 1) return why = "a slice that does not start in the first column", false;
    word = (1u << 28) | (qsc << 16) | (picture.dct_type_bits ? 1u << 24 : 0) | 7;
    return true;
}

void Channels::install() {
    IpuHooks h;
    h.raise_interrupt = [] { interrupts++; };
    h.schedule_worker = [](u32) { event_pending = true; };
    h.output_open = [] { return output_open; };
    IpuSetHooks(h);
    interrupts = 0;
    event_pending = false;
    output_open = true;
}

// Takes the input 16 bytes at a time, so its size must be a multiple of 16. A command that ends on
// the register write skips the loop, and none of its input is fed.
RunResult run_command(u32 word, const std::vector<u8>& input, u32 seed, const std::function<void()>& between) {
    RunResult r;
    IpuWrite32(0x00, word);
    Lcg lcg{seed};
    size_t at = 0;
    const auto drain = [&r] {
        bool any = false;
        u8 q[16];
        while (IpuOutFifoReadSingle(q)) {
            r.out.insert(r.out.end(), q, q + 16);
            any = true;
        }
        return any;
    };
    for (int idle = 0; IpuBusy() && idle < 8;) {
        bool moved = false;
        // The top three bits of the generator give 0-7, hence 1-8 quadwords a round.
        const u32 n = seed ? 1 + (lcg.next() >> 29) : kIpuFifoQuadwords;
        for (u32 i = 0; i < n && at < input.size() && IpuInFifoCount() < kIpuFifoQuadwords; i++, at += 16) {
            IpuInFifoWriteSingle(input.data() + at);
            moved = true;
        }
        moved |= drain();
        if (between) between();
        // Cleared just before the worker, so that afterwards the flag tells whether this very run
        // asked for another.
        Channels::event_pending = false;
        IpuWorker();
        r.worker_calls++;
        // Any quadword moved or event asked for starts the count again. Eight dead rounds in a row
        // end the loop and leave `stuck` set.
        idle = moved || Channels::event_pending ? 0 : idle + 1;
    }
    drain();
    r.stuck = IpuBusy();
    return r;
}

// Bit 27 picks the matrix: 0x50000000 loads the intra one, 0x58000000 the other. Each is 64 bytes,
// four quadwords.
void load_matrices(const Stream& stream) {
    for (u32 iqm = 0; iqm < 2; iqm++) {
        std::vector<u8> m(iqm ? stream.non_intra : stream.intra, (iqm ? stream.non_intra : stream.intra) + 64);
        run_command((5u << 28) | (iqm << 27), m, 0);
    }
}

bool decode_picture(const Stream& stream, const StreamPicture& picture, u32 seed, std::vector<u8>& rgb,
                    std::string& why, const std::function<void()>& between) {
    const u32 mb_width = stream.width / 16, mb_height = stream.height / 16;
    constexpr size_t kMb = sizeof(IpuRgb32);
    rgb.assign(size_t{mb_width} * mb_height * kMb, 0);
    IpuWrite32(0x10, picture.ctrl);
    for (const StreamSlice& slice : picture.slices) {
        u32 word = 0;
        if (!idec_word_for(picture, slice, word, why)) return false;
        // Drops what the last slice left in the input, its start code and padding, which would
        // otherwise be read as the start of this one.
        IpuWrite32(0x00, 0); // BCLR
        const RunResult r = run_command(word, slice.data, seed, between);
        if (r.stuck) return why = "IDEC did not end on row " + std::to_string(slice.row), false;
        const u32 ctrl = IpuRead32(0x10);
        if (!(ctrl & kIpuCtrlScd) || (ctrl & kIpuCtrlEcd))
            return why = "IDEC did not end at the next start code on row " + std::to_string(slice.row), false;
        // The top 32 bits of the stream are 00 00 01 and the code byte. Shifting that byte out
        // leaves 1 for any start code.
        if ((static_cast<u32>(IpuRead64(0x30)) >> 8) != 1) return why = "IPU_TOP does not hold the start code", false;
        const size_t first = size_t{slice.row} * mb_width * kMb;
        if (r.out.size() % kMb || first + r.out.size() > rgb.size())
            return why = "a slice gave " + std::to_string(r.out.size()) + " bytes", false;
        std::memcpy(rgb.data() + first, r.out.data(), r.out.size());
    }
    return true;
}

bool decode_picture_bdec(const Stream& stream, const StreamPicture& picture, std::vector<u8>& samples,
                         std::string& why) {
    const u32 mb_width = stream.width / 16, mb_height = stream.height / 16;
    constexpr size_t kMb = sizeof(IpuMacroblock8);
    samples.assign(size_t{mb_width} * mb_height * kMb, 0);
    IpuWrite32(0x10, picture.ctrl | (1u << 24)); // an I picture for VDEC's macroblock types
    for (const StreamSlice& slice : picture.slices) {
        u32 idec = 0;
        if (!idec_word_for(picture, slice, idec, why)) return false;
        // Starts from the slice header: its scale code holds until a macroblock brings a new one,
        // and `first` asks BDEC to reset the DC prediction, once a slice.
        u32 qsc = (idec >> 16) & 31, skip = 7, first = 1;
        IpuWrite32(0x00, 0); // BCLR
        size_t at = 0, mb = size_t{slice.row} * mb_width;
        // Runs one command with the slice's data fed as the FIFO takes it.
        const auto command = [&slice, &at](u32 word, std::vector<u8>* out) {
            IpuWrite32(0x00, word);
            for (int guard = 0; IpuBusy() && guard < 100000; guard++) {
                for (; at < slice.data.size() && IpuInFifoCount() < kIpuFifoQuadwords; at += 16)
                    IpuInFifoWriteSingle(slice.data.data() + at);
                u8 q[16];
                while (IpuOutFifoReadSingle(q))
                    if (out) out->insert(out->end(), q, q + 16);
                IpuWorker();
            }
            return !IpuBusy();
        };
        for (;;) {
            // The macroblock type (the first one's address increment is in `skip`).
            if (!command((3u << 28) | (1u << 26) | skip, nullptr)) return why = "VDEC did not end", false;
            const u32 modes = IpuRead32(0x00);
            if (!(modes & 1)) return why = "not an intra macroblock", false;
            // The DCT type bit and the quantiser scale code that follow it, read with FDEC and skipped by
            // the next command.
            skip = 0;
            u32 field = 0;
            if (picture.dct_type_bits || (modes & 0x10)) {
                if (!command(4u << 28, nullptr)) return why = "FDEC did not end", false;
                // FDEC shows the next 32 bits. With both fields there, 0x98000000 is DCT type 1,
                // then 00110, scale code 6, and `skip` becomes 6.
                u32 next = IpuRead32(0x00);
                if (picture.dct_type_bits) {
                    field = next >> 31;
                    next <<= 1;
                    skip = 1;
                }
                if (modes & 0x10) {
                    qsc = next >> 27;
                    skip += 5;
                }
            }
            std::vector<u8> out;
            const u32 bdec = (2u << 28) | (1u << 27) | (first << 26) | (field << 25) | (qsc << 16) | skip;
            if (!command(bdec, &out) || out.size() != sizeof(IpuMacroblock16)) return why = "BDEC did not end", false;
            // Checked before the copy, as `mb` is counted from the slice's row and a slice that
            // runs on would write past `samples`.
            if (mb >= size_t{mb_width} * mb_height) return why = "too many macroblocks", false;
            IpuMacroblock16 m16;
            std::memcpy(&m16, out.data(), sizeof m16);
            u8* dst = samples.data() + mb * kMb;
            for (int i = 0; i < 256; i++) dst[i] = static_cast<u8>(m16.y[i]);
            for (int i = 0; i < 64; i++) {
                dst[256 + i] = static_cast<u8>(m16.cb[i]);
                dst[320 + i] = static_cast<u8>(m16.cr[i]);
            }
            mb++;
            first = 0;
            skip = 0;
            // The next address increment, or the end of the slice.
            if (!command(3u << 28, nullptr)) return why = "VDEC did not end", false;
            // The low half is the increment and the high half its code's length. Zero means no
            // code matched, which is how the zeros before the next start code show up.
            const u32 increment = IpuRead32(0x00);
            if (increment == 0) break;
            if ((increment & 0xFFFF) != 1) return why = "a skipped macroblock in an intra picture", false;
        }
    }
    return true;
}

} // namespace ipu_test
