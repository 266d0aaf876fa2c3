// The MPEG decoding commands of the IPU: IDEC (a slice of intra macroblocks to RGB), BDEC (one macroblock
// to 16-bit samples) and VDEC (one variable-length code). Every step that waits for input or output room
// either completes or leaves the position unchanged, so that the next run of the worker repeats it: a code
// and the bits that follow it (sign, size, escape level) are taken together once they are all there.
#include "core/ee/ipu/IpuState.h"
#include "core/ee/ipu/IpuVlc.h"

#include "common/Console.h"

#include <algorithm>

namespace ipu_detail {

namespace {

// IPU_CTRL fields the decoder reads.
constexpr u32 kCtrlIdpShift = 16, kCtrlAs = 1u << 20, kCtrlIvf = 1u << 21, kCtrlQst = 1u << 22,
              kCtrlMp1 = 1u << 23, kCtrlPctShift = 24;
constexpr u32 kLow32 = 0xFFFFFFFFu;

u32 scale_of(u32 code) {
    const DecoderParams& d = ipu().dec;
    return d.q_scale_type ? kIpuNonLinearScale[code & 31] : 2 * (code & 31);
}

void reset_dc() {
    DecoderParams& d = ipu().dec;
    const s16 v = static_cast<s16>(128 << d.intra_dc_precision);
    d.dc_predictor[0] = d.dc_predictor[1] = d.dc_predictor[2] = v;
}

// IDEC and BDEC go on only with an empty output FIFO and an output channel that can take their output.
bool output_gate() {
    Ipu& s = ipu();
    if (s.out.count == 0 && (!s.hooks.output_open || s.hooks.output_open())) return true;
    s.stalls.output_wait = 1;
    return false;
}

bool load_top() {
    Ipu& s = ipu();
    if (!wait_bits(32)) return false;
    s.top = (s.top & ~u64{kLow32}) | peek_bits(32);
    return true;
}

// The macroblock type and the motion and DCT type bits after it, by picture coding type; 0 for a code that
// is not valid, which is not consumed.
u32 decode_macroblock_modes() {
    DecoderParams& d = ipu().dec;
    const u32 c = peek32();
    const bool frame = d.picture_structure == 3;
    u32 modes = 0, length = 0;
    const auto read = [&c, &length](u32 n) {
        const u32 v = (c << length) >> (32 - n);
        length += n;
        return v;
    };
    switch (d.picture_coding_type) {
    case 1: {
        if (c < 0x40000000) return 0;
        const IpuVlcEntry e = IpuVlcLookup(IpuVlcTable::IntraI, c);
        modes = static_cast<u32>(e.value);
        length = e.length;
        if (!d.no_dct_type_bit && frame && read(1)) modes |= kMbFieldDct;
        break;
    }
    case 2: {
        if (c < 0x04000000) return 0;
        const IpuVlcEntry e = IpuVlcLookup(IpuVlcTable::PredictiveP, c);
        modes = static_cast<u32>(e.value);
        length = e.length;
        const bool forward = modes & 0x08;
        if (frame && d.no_dct_type_bit) {
            if (forward) modes |= 0x80;
        } else if (frame) {
            if (forward) modes |= read(2) << 6;
            if ((modes & (kMbIntra | kMbPattern)) && read(1)) modes |= kMbFieldDct;
        } else if (forward) {
            modes |= read(2) << 6;
        }
        break;
    }
    case 3: {
        if (c < 0x04000000) return 0;
        const IpuVlcEntry e = IpuVlcLookup(IpuVlcTable::BidirectionalB, c);
        modes = static_cast<u32>(e.value) | (u32{e.length} << 16);
        length = e.length;
        const bool intra = modes & kMbIntra;
        if (!frame) {
            if (!intra) modes |= read(2) << 6;
        } else if (d.no_dct_type_bit) {
            modes |= 0x80;
        } else {
            if (!intra) modes |= read(2) << 6;
            if ((modes & (kMbIntra | kMbPattern)) && read(1)) modes |= kMbFieldDct;
        }
        break;
    }
    case 4: {
        const u32 bit = c >> 31;
        skip_bits(1);
        LogWarning(" Rare MPEG command! ");
        return bit + (bit << 16);
    }
    default: return 0;
    }
    skip_bits(length);
    return modes;
}

// The DC difference of block b (0-3 luminance, 4 Cb, 5 Cr) added to its predictor, into coefficient 0.
bool decode_dc(int b) {
    Ipu& s = ipu();
    DecoderParams& d = s.dec;
    if (!wait_bits(16)) return false;
    const bool chroma = b >= 4;
    const IpuVlcEntry e = IpuVlcLookup(chroma ? IpuVlcTable::DcChrominance : IpuVlcTable::DcLuminance, peek32());
    const u32 size = static_cast<u32>(e.value);
    if (!wait_bits(e.length + size)) return false;
    skip_bits(e.length);
    s32 diff = 0;
    if (size) {
        const u32 v = take_bits(size);
        diff = (v >> (size - 1)) ? static_cast<s32>(v) : static_cast<s32>(v) - (1 << size) + 1;
    }
    s16& predictor = d.dc_predictor[chroma ? b - 3 : 0];
    predictor = static_cast<s16>(static_cast<u16>(predictor + diff));
    s.dct[0] = static_cast<s16>(predictor * (1 << (3 - d.intra_dc_precision)));
    return true;
}

s32 sign_extend(u32 v, u32 bits) { return static_cast<s32>(v << (32 - bits)) >> (32 - bits); }

// A coefficient from its level by the rules of the block kind and the stream; table codes pass a positive
// level and their sign apart.
s32 reconstruct(bool intra, bool escape, s32 level, bool negative, s32 q, s32 w) {
    const DecoderParams& d = ipu().dec;
    s32 v;
    if (intra) {
        if (escape && d.mpeg1) {
            v = level * q * w;
            v = v >= 0 ? ((v >> 4) - 1) | 1 : (v >> 4) | 1;
        } else {
            v = (level * q * w) >> 4;
            if (!escape && d.mpeg1) v = (v - 1) | 1;
        }
    } else if (escape) {
        const s32 t = (2 * level + (level >= 0 ? 1 : -1)) * q * w;
        if (d.mpeg1) {
            v = t / 32;
            v = v >= 0 ? (v - 1) | 1 : v | 1;
        } else {
            v = t >> 5;
        }
    } else {
        v = ((2 * level + 1) * q * w) >> 5;
        if (d.mpeg1) v = (v - 1) | 1;
    }
    if (negative) v = -v;
    return std::clamp(v, -2048, 2047);
}

// The coefficients of one block from the scan position `coef_index` on, until its end; false on a stall.
bool decode_coefficients(bool intra) {
    Ipu& s = ipu();
    CommandState& st = s.state;
    const DecoderParams& d = s.dec;
    const u8* scan = kIpuScan[d.alternate_scan];
    const u8* matrix = intra ? s.intra_matrix : s.non_intra_matrix;
    const s32 q = static_cast<s32>(d.quantiser_scale);
    const IpuVlcTable table = intra ? (d.intra_vlc_format && !d.mpeg1 ? IpuVlcTable::CoefficientsB15
                                                                     : IpuVlcTable::CoefficientsB14)
                                    : IpuVlcTable::CoefficientsB14;
    for (;;) {
        if (!wait_bits(16)) return false;
        const u32 c = peek32();
        const IpuVlcTable t = !intra && st.coef_index == 0 ? IpuVlcTable::CoefficientsB14First : table;
        const IpuVlcEntry e = IpuVlcLookup(t, c);
        if (!e.length) return true; // not a code: the block ends with what it has
        if (e.value == kIpuVlcEndOfBlock) {
            skip_bits(e.length);
            return true;
        }
        const bool escape = e.value == kIpuVlcEscape;
        const u32 head = e.length + (escape ? 6 : 0);
        if (!wait_bits(head)) return false;
        const u32 run = escape ? (peek32() << e.length) >> 26 : static_cast<u32>(e.value);
        const u32 pos = st.coef_index + run;
        if (pos > 63) {
            skip_bits(head);
            return true;
        }
        u32 tail = escape ? (d.mpeg1 ? 8 : 12) : 1;
        if (!wait_bits(head + tail)) return false;
        s32 level = e.level;
        bool negative = false;
        if (!escape) {
            negative = (peek32() << head) >> 31;
        } else if (!d.mpeg1) {
            level = sign_extend((peek32() << head) >> 20, 12);
        } else {
            level = sign_extend((peek32() << head) >> 24, 8);
            if (level == 0 || level == -128) {
                tail = 16;
                if (!wait_bits(head + tail)) return false;
                level = static_cast<s32>((peek32() << (head + 8)) >> 24) + 2 * level;
            }
        }
        skip_bits(head + tail);
        const u32 j = scan[pos];
        s.dct[j] = static_cast<s16>(reconstruct(intra, escape, level, negative, q, matrix[j]));
        st.coef_index = pos + 1;
    }
}

// The six intra blocks from `block` (1 + the index being decoded, 0 before the first) into the 8-bit area;
// `redo_dc` marks a block whose DC is still to be decoded.
bool decode_intra_blocks(u32& block) {
    Ipu& s = ipu();
    CommandState& st = s.state;
    const bool field = s.dec.macroblock_modes & kMbFieldDct;
    for (;;) {
        if (block == 0) {
            block = 1;
            st.redo_dc = 1;
        }
        const int b = static_cast<int>(block) - 1;
        if (st.redo_dc) {
            std::memset(s.dct, 0, sizeof s.dct);
            if (!decode_dc(b)) return false;
            st.redo_dc = 0;
            st.coef_index = 1;
        }
        if (!decode_coefficients(true)) return false;
        IpuStoreIntraBlock(s.dct, b, field, s.areas.mb8);
        if (b == 5) return true;
        block++;
        st.redo_dc = 1;
    }
}

// The coded block pattern (sub 0), then each coded block (sub = 1 + its index) into the 16-bit area;
// `redo_dc` marks a block not yet started.
bool decode_pattern_blocks(u32& sub) {
    Ipu& s = ipu();
    CommandState& st = s.state;
    DecoderParams& d = s.dec;
    if (sub == 0) {
        if (!wait_bits(16)) return false;
        const IpuVlcEntry e = IpuVlcLookup(IpuVlcTable::CodedBlockPattern, peek32());
        skip_bits(e.length);
        d.coded_block_pattern = static_cast<u32>(e.value);
        sub = 1;
        st.redo_dc = 1;
    }
    const bool field = d.macroblock_modes & kMbFieldDct;
    for (; sub <= 6; sub++) {
        const int b = static_cast<int>(sub) - 1;
        if (!(d.coded_block_pattern & (32u >> b))) continue;
        if (st.redo_dc) {
            std::memset(s.dct, 0, sizeof s.dct);
            st.coef_index = 0;
            st.redo_dc = 0;
        }
        if (!decode_coefficients(false)) return false;
        IpuStoreNonIntraBlock(s.dct, b, field, s.areas.mb16);
        st.redo_dc = 1;
    }
    return true;
}

// Writes the macroblock's output after one yield to the EE; true when it is all out, with `wrote` telling
// whether this call wrote any of it.
bool output_step(u8& yielded, bool& wrote) {
    Ipu& s = ipu();
    DecoderParams& d = s.dec;
    if (!yielded) {
        yielded = 1;
        s.stalls.output_wait = s.stalls.input_wait = 0;
        if (s.hooks.schedule_worker) s.hooks.schedule_worker(64);
        return false;
    }
    const u32 n = out_fifo_write(reinterpret_cast<const u8*>(&s.areas) + 16 * d.output_index, d.output_count);
    d.output_index += n;
    d.output_count -= n;
    if (d.output_count) {
        s.stalls.output_wait = 1;
        return false;
    }
    d.skip_count = 0;
    wrote = n != 0;
    return true;
}

// After the last macroblock: zero bits up to a byte boundary and zero bytes are passed over; SCD tells of a
// start code after them, ECD of other data.
bool end_of_data() {
    Ipu& s = ipu();
    if (!wait_bits(8)) return false;
    if (peek32() >> 24) return true;
    skip_bits((8 - s.reader.bit_pointer % 8) % 8);
    for (;;) {
        if (!wait_bits(24)) return false;
        const u32 next = peek32() >> 8;
        if (next) {
            s.ctrl |= next == 1 ? kIpuCtrlScd : kIpuCtrlEcd;
            return true;
        }
        skip_bits(8);
    }
}

void end_command_in_error() {
    ipu().ctrl |= kIpuCtrlEcd;
    finish_with_top();
}

// IDEC's macroblocks; true when the picture ended, false on a stall.
bool idec_macroblocks() {
    Ipu& s = ipu();
    CommandState& st = s.state;
    DecoderParams& d = s.dec;
    for (;;) {
        switch (st.sub_stage) {
        case 0:
            if (!output_gate() || !wait_bits(16)) return false;
            d.macroblock_modes = decode_macroblock_modes();
            if (d.macroblock_modes & kMbQuant) d.quantiser_scale = scale_of(take_bits(5));
            d.coded_block_pattern = 63;
            std::memset(&s.areas.mb8, 0, sizeof s.areas.mb8);
            std::memset(&s.areas.rgb32, 0, sizeof s.areas.rgb32);
            st.block = 0;
            st.sub_stage = 1;
            [[fallthrough]];
        case 1: {
            if (!output_gate() || !decode_intra_blocks(st.block)) return false;
            const IpuPixelKernels& k = IpuActiveKernels();
            k.yuv_to_rgb32(s.areas.mb8, s.areas.rgb32);
            IpuApplyThresholds(s.areas.rgb32, s.th0, s.th1);
            if (d.signed_rgb) IpuSignRgb32(s.areas.rgb32);
            if (d.rgb16_output) {
                k.rgb32_to_rgb16(s.areas.rgb32, s.areas.rgb16, d.dither_rgb16);
                d.output_count = 32;
                d.output_index = kAreaRgb16;
            } else {
                d.output_count = 64;
                d.output_index = kAreaRgb32;
            }
            st.sub_stage = 2;
            [[fallthrough]];
        }
        case 2: {
            bool wrote = false;
            if (!output_gate() || !output_step(d.idec_yielded, wrote)) return false;
            st.sub_stage = 3;
            if (wrote) {
                s.stalls.output_wait = 1;
                return false;
            }
            [[fallthrough]];
        }
        case 3:
            d.idec_yielded = 0;
            for (bool increment = false; !increment;) {
                if (!wait_bits(16)) return false;
                const u32 c = peek32();
                const IpuVlcEntry e = IpuVlcLookup(IpuVlcTable::AddressIncrement, c);
                if (e.length) {
                    d.skip_count += static_cast<u32>(e.value) - 1;
                    skip_bits(e.length);
                    increment = true;
                } else if (c >> 21 == kIpuMbStuffing || c >> 21 == kIpuMbEscape) {
                    if (c >> 21 == kIpuMbEscape) d.skip_count += 33;
                    skip_bits(11);
                } else {
                    s.ctrl &= ~kIpuCtrlScd;
                    s.reported_cbp = d.coded_block_pattern;
                    return true;
                }
            }
            if (d.skip_count) reset_dc();
            st.sub_stage = 4;
            [[fallthrough]];
        case 4:
            if (!wait_bits(16)) return false;
            st.sub_stage = 0;
            st.block = 0;
            break;
        default: return true;
        }
    }
}

} // namespace

void decoder_command_start(u32 word) {
    Ipu& s = ipu();
    DecoderParams& d = s.dec;
    const u32 code = code_of(word);
    if (code == IDEC || code == BDEC) {
        d.mpeg1 = (s.ctrl & kCtrlMp1) != 0;
        d.q_scale_type = (s.ctrl & kCtrlQst) != 0;
        d.intra_vlc_format = (s.ctrl & kCtrlIvf) != 0;
        d.alternate_scan = (s.ctrl & kCtrlAs) != 0;
        d.intra_dc_precision = static_cast<u8>(std::min<u32>((s.ctrl >> kCtrlIdpShift) & 3, 2));
        d.quantiser_scale = scale_of(word >> 16);
        d.picture_coding_type = 1;
    }
    if (code == IDEC) {
        d.no_dct_type_bit = !((word >> 24) & 1);
        d.signed_rgb = (word >> 25) & 1;
        d.dither_rgb16 = (word >> 26) & 1;
        d.rgb16_output = (word >> 27) & 1;
        d.dc_reset = 1;
        s.ctrl = (s.ctrl & ~(7u << kCtrlPctShift)) | (1u << kCtrlPctShift);
    } else if (code == BDEC) {
        d.dc_reset = (word >> 26) & 1;
        d.macroblock_modes = ((word >> 27) & 1 ? kMbIntra : kMbPattern) | ((word >> 25) & 1 ? kMbFieldDct : 0);
        std::memset(&s.areas.mb8, 0, sizeof s.areas.mb8);
        std::memset(&s.areas.mb16, 0, sizeof s.areas.mb16);
    } else {
        // The MPEG-1 stuffing code of VDEC's first table follows the stream's kind as IPU_CTRL gives it now.
        d.mpeg1 = (s.ctrl & kCtrlMp1) != 0;
    }
}

namespace {

// Stages 0 and 1 of IDEC and BDEC: ECD and IPU_TOP's data cleared, then 32 bits of input.
bool opening(bool reset_predictors) {
    Ipu& s = ipu();
    CommandState& st = s.state;
    if (st.stage == 0) {
        if (reset_predictors) reset_dc();
        s.top &= ~u64{kLow32};
        s.ctrl &= ~kIpuCtrlEcd;
        st.stage = 1;
    }
    if (st.stage == 1) {
        if (!wait_bits(32)) return false;
        st.stage = 2;
        st.sub_stage = 0;
    }
    return true;
}

// Their last two stages from `end` on: past the end of the data, then IPU_TOP loaded.
bool closing(u32 end) {
    CommandState& st = ipu().state;
    if (st.stage == end) {
        if (!end_of_data()) return false;
        st.stage = end + 1;
    }
    return load_top();
}

} // namespace

void run_idec() {
    Ipu& s = ipu();
    CommandState& st = s.state;
    if (st.stage > 4) return end_command_in_error();
    if (!opening(true)) return;
    if (st.stage == 2) {
        if (!idec_macroblocks()) return;
        st.stage = 3;
    }
    if (!closing(3)) return;
    finish_with_top();
}

void run_bdec() {
    Ipu& s = ipu();
    CommandState& st = s.state;
    DecoderParams& d = s.dec;
    if (st.stage > 5) return end_command_in_error();
    if (!opening(d.dc_reset)) return;
    if (st.stage == 2) {
        if (!output_gate()) return;
        if (d.macroblock_modes & kMbIntra) {
            d.coded_block_pattern = 63;
            if (!decode_intra_blocks(st.sub_stage)) return;
            IpuWidenMacroblock(s.areas.mb8, s.areas.mb16);
        } else if (d.macroblock_modes & kMbPattern) {
            if (!decode_pattern_blocks(st.sub_stage)) return;
        } else {
            LogWarning("No macroblock mode");
        }
        s.ctrl &= ~kIpuCtrlScd;
        s.reported_cbp = d.coded_block_pattern;
        d.output_count = 48;
        d.output_index = kArea16;
        st.stage = 3;
    }
    if (st.stage == 3) {
        bool wrote = false;
        if (!output_step(d.bdec_yielded, wrote)) return;
        st.stage = 4;
        if (wrote) {
            s.stalls.output_wait = 1;
            return;
        }
    }
    if (!closing(4)) return;
    d.bdec_yielded = 0;
    finish_with_top();
}

namespace {

u32 decode_address_increment() {
    const u32 c = peek32();
    const IpuVlcEntry e = IpuVlcLookup(IpuVlcTable::AddressIncrement, c);
    if (e.length) {
        skip_bits(e.length);
        return static_cast<u32>(e.value) | (u32{e.length} << 16);
    }
    if (c >> 21 == kIpuMbEscape || (c >> 21 == kIpuMbStuffing && ipu().dec.mpeg1)) {
        skip_bits(11);
        return (c >> 21 == kIpuMbEscape ? 35u : 34u) | (11u << 16);
    }
    return 0;
}

u32 decode_motion_code() {
    const u32 c = peek32();
    if (c >> 31) {
        skip_bits(1);
        return 1u << 16;
    }
    const IpuVlcEntry e = IpuVlcLookup(IpuVlcTable::MotionCode, c);
    // Codes not in the table read as motion code 0 of 10 bits.
    const u32 length = e.length ? e.length : 10;
    const bool negative = (c << length) >> 31;
    skip_bits(length + 1);
    const s32 value = negative ? -e.value : e.value;
    return static_cast<u32>(value) | (length << 16);
}

u32 decode_dual_prime() {
    const u32 two = peek32() >> 30;
    if (two < 2) {
        skip_bits(1);
        return 1u << 16;
    }
    skip_bits(2);
    return two == 2 ? 1u | (2u << 16) : 0xFFFFFFFFu;
}

} // namespace

void run_vdec() {
    Ipu& s = ipu();
    CommandState& st = s.state;
    DecoderParams& d = s.dec;
    if (s.hooks.video_decode) s.hooks.video_decode();
    if (st.stage == 0) {
        if (!wait_bits(32)) return;
        u32 result = 0;
        switch ((st.current >> 26) & 3) {
        case 0: result = decode_address_increment(); break;
        case 1: {
            d.no_dct_type_bit = 1;
            const u32 pct = (s.ctrl >> kCtrlPctShift) & 7;
            d.picture_coding_type = pct ? pct : 1;
            result = decode_macroblock_modes();
            break;
        }
        case 2: result = decode_motion_code(); break;
        default: result = decode_dual_prime(); break;
        }
        s.cmd = (s.cmd & ~u64{kLow32}) | result;
        if (result)
            s.ctrl &= ~kIpuCtrlEcd;
        else
            s.ctrl |= kIpuCtrlEcd;
        st.stage = 1;
    }
    if (!load_top()) return;
    finish_with_top();
}

} // namespace ipu_detail
