// Operand, latency and unit analysis of instruction pairs, done once per pair for the timing model.
#include <initializer_list>

#include "runtime/vucpu/vu_internal.h"

namespace hostvu {
namespace {

// Records a vector register and the fields read from it. Naming a register twice merges the masks:
// xy of vf1 (0xC) and its w (1) become one entry with 0xD. There is room for two registers.
void add_source(VuOpInfo& o, uint32_t reg, uint32_t mask) {
    if (!mask) return;
    for (int k = 0; k < o.src_count; ++k)
        if (o.src_reg[k] == reg) {
            o.src_mask[k] |= uint8_t(mask);
            return;
        }
    if (o.src_count == 2) return;
    o.src_reg[o.src_count] = uint8_t(reg);
    o.src_mask[o.src_count] = uint8_t(mask);
    ++o.src_count;
}
// VF0 is constant, so a write to it is dropped. A dst_reg of 0 therefore means no destination,
// which vu_decode_pair relies on.
void set_dest(VuOpInfo& o, uint32_t reg, uint32_t mask) {
    if (reg == 0 || mask == 0) return;
    o.dst_reg = uint8_t(reg);
    o.dst_mask = uint8_t(mask);
}
// x is the top bit: field 0 gives 8, field 3 (w) gives 1.
uint8_t field_mask(uint32_t field) { return uint8_t(8u >> field); }
uint16_t vi_bit(uint32_t r) { return uint16_t(1u << r); }

// The multiply-add and multiply-subtract forms, which read ACC. The ACC-writing table uses the
// same numbering, so vu_upper_info calls this for both, with 46 as the exception there.
bool accumulates_first(uint32_t op) {
    return (op >= 8 && op < 16) || op == 33 || op == 35 || op == 37 || op == 39 || op == 41 || op == 45 || op == 46;
}

VuOpInfo reserved() {
    VuOpInfo o;
    o.reserved = true;
    return o;
}

} // namespace

VuOpInfo vu_upper_info(uint32_t w) {
    VuOpInfo o;
    o.unit = kUnitFmac;
    o.latency = 4;
    const uint32_t mask = dest_mask(w), fs = (w >> 11) & 31, ft = (w >> 16) & 31, fd = (w >> 6) & 31;
    const uint32_t op = w & 63;
    if (op < 60) {
        if (op >= 48) return reserved();
        // 46 is the outer product, which reads xyz of both registers whatever the destination mask
        // says.
        add_source(o, fs, op == 46 ? 0xE : mask);
        if (op < 28) add_source(o, ft, field_mask(w & 3));
        else if (op >= 40) add_source(o, ft, op == 46 ? 0xE : mask);
        set_dest(o, fd, mask);
        if (accumulates_first(op)) o.acc_read = uint8_t(mask);
        return o;
    }
    // Opcodes 60 to 63 hold a second number: bits 6-10 times four plus the low two bits, so 7 and
    // 3 give 31, CLIP.
    const uint32_t v = ((w >> 6) & 31) * 4 + (w & 3);
    if (v == 43 || v > 48) return reserved();
    if (v == 47 || v == 48) return o; // NOP
    if (v >= 16 && v < 24) { // ITOF, FTOI
        add_source(o, fs, mask);
        set_dest(o, ft, mask);
        return o;
    }
    if (v == 29) { // ABS
        add_source(o, fs, mask);
        set_dest(o, ft, mask);
        return o;
    }
    if (v == 31) { // CLIP
        // Compares xyz of fs with w of ft, and has no vector destination.
        add_source(o, fs, 0xE);
        add_source(o, ft, 1);
        return o;
    }
    add_source(o, fs, v == 46 ? 0xE : mask);
    if (v < 28) add_source(o, ft, field_mask(w & 3));
    else if (v >= 40) add_source(o, ft, v == 46 ? 0xE : mask);
    o.acc_write = uint8_t(mask);
    // Here 46 is the outer product that only writes ACC, so it must not wait for it.
    if (v != 46 && accumulates_first(v)) o.acc_read = uint8_t(mask);
    return o;
}

VuOpInfo vu_lower_info(uint8_t unit, uint32_t w) {
    VuOpInfo o;
    // Both words do nothing: the second is a MOVE from VF0 to VF0 with an empty mask. They keep
    // the default info and occupy no operands.
    if (w == 0 || w == 0x8000033C) return o;
    // Must come first: the default cases below assume an encoding that has an executor, and the
    // last one indexes a table without a range check.
    if (!vu_lower_executor(unit, w)) return reserved();
    const uint32_t is = (w >> 11) & 15, it = (w >> 16) & 15, id = (w >> 6) & 15;
    const uint32_t fs = (w >> 11) & 31, ft = (w >> 16) & 31, mask = dest_mask(w);
    const uint8_t fsf = field_mask((w >> 21) & 3), ftf = field_mask((w >> 23) & 3);
    auto integer = [&](uint16_t src, uint16_t dst, bool result) {
        o.unit = kUnitInteger;
        o.latency = 1;
        o.vi_src = src;
        o.vi_dst = dst;
        o.int_result = result;
    };
    auto fmac = [&]() {
        o.unit = kUnitFmac;
        o.latency = 4;
    };
    auto branch = [&](uint16_t src) {
        o.unit = kUnitBranch;
        o.vi_src = src;
    };
    const uint32_t op = w >> 25;
    if (op != 0x40) {
        switch (op) {
        case 0x00: // LQ
            o.unit = kUnitLoadStore, o.latency = 4, o.vi_src = vi_bit(is);
            set_dest(o, ft, mask);
            break;
        case 0x01: // SQ
            // Stores take their address from it, while loads take it from is.
            o.unit = kUnitLoadStore, o.latency = 1, o.vi_src = vi_bit(it);
            add_source(o, fs, mask);
            break;
        case 0x04: // ILW
            o.unit = kUnitLoadStore, o.latency = 4, o.vi_src = vi_bit(is), o.vi_dst = vi_bit(it);
            break;
        case 0x05: // ISW
            o.unit = kUnitLoadStore, o.latency = 1, o.vi_src = uint16_t(vi_bit(is) | vi_bit(it));
            break;
        case 0x08: case 0x09: integer(vi_bit(is), vi_bit(it), true); break;
        // These flag tests name no destination; their result goes to VI1.
        case 0x10: case 0x12: case 0x13: integer(0, vi_bit(1), false); break;
        case 0x11: case 0x15: fmac(); break;
        case 0x14: case 0x16: case 0x17: case 0x1C: integer(0, vi_bit(it), false); break;
        case 0x18: case 0x1A: case 0x1B: integer(vi_bit(is), vi_bit(it), false); break;
        case 0x20: branch(0); break;
        // The linking forms also write the return address to it, hence a destination and a latency
        // here.
        case 0x21: branch(0), o.latency = 1, o.vi_dst = vi_bit(it); break;
        case 0x24: branch(vi_bit(is)); break;
        case 0x25: branch(vi_bit(is)), o.latency = 1, o.vi_dst = vi_bit(it); break;
        case 0x28: case 0x29: branch(uint16_t(vi_bit(is) | vi_bit(it))); break;
        default: branch(vi_bit(is)); break; // IBLTZ, IBGTZ, IBLEZ, IBGEZ
        }
        return o;
    }
    switch (w & 63) {
    case 0x30: case 0x31: case 0x34: case 0x35: integer(uint16_t(vi_bit(is) | vi_bit(it)), vi_bit(id), true); return o;
    case 0x32: integer(vi_bit(is), vi_bit(it), true); return o;
    default: break;
    }
    const uint32_t v = ((w >> 6) & 31) * 4 + (w & 3);
    switch (v) {
    case 0x30: fmac(), add_source(o, fs, mask), set_dest(o, ft, mask); break;  // MOVE
    case 0x31: fmac(), add_source(o, fs, 0xF), set_dest(o, ft, mask); break;  // MR32
    case 0x34: case 0x36: // LQI, LQD
        // Two results with separate delays: the loaded vector after 4 cycles, the stepped address
        // register after 1. VI0 is constant, so stepping it is no write.
        o.unit = kUnitLoadStore, o.latency = 4, o.vi_latency = 1, o.vi_src = vi_bit(is), o.int_result = true;
        if (is) o.vi_dst = vi_bit(is);
        set_dest(o, ft, mask);
        break;
    case 0x35: case 0x37: // SQI, SQD
        o.unit = kUnitLoadStore, o.latency = 1, o.vi_src = vi_bit(it), o.int_result = true;
        if (it) o.vi_dst = vi_bit(it);
        add_source(o, fs, mask);
        break;
    case 0x38: case 0x3A: // DIV, RSQRT
        // Each operand is a single field, chosen by fsf and ftf, not by the destination mask.
        o.unit = kUnitDivider, o.latency = v == 0x38 ? 7 : 13;
        add_source(o, fs, fsf);
        add_source(o, ft, ftf);
        break;
    case 0x39: o.unit = kUnitDivider, o.latency = 7, add_source(o, ft, ftf); break;
    case 0x3B: o.unit = kUnitDivider, o.waits_q = true; break;
    case 0x3C: integer(0, vi_bit(it), true), add_source(o, fs, fsf); break;             // MTIR
    case 0x3D: fmac(), o.vi_src = vi_bit(is), set_dest(o, ft, mask); break;           // MFIR
    case 0x3E: o.unit = kUnitLoadStore, o.latency = 4, o.vi_src = vi_bit(is), o.vi_dst = vi_bit(it); break;
    case 0x3F: o.unit = kUnitLoadStore, o.latency = 1, o.vi_src = uint16_t(vi_bit(is) | vi_bit(it)); break;
    case 0x40: case 0x41: case 0x64: fmac(), set_dest(o, ft, mask); break;            // RNEXT, RGET, MFP
    case 0x42: case 0x43: integer(0, 0, false), add_source(o, fs, fsf); break;        // RINIT, RXOR
    case 0x68: case 0x69: integer(0, vi_bit(it), false); break;                      // XTOP, XITOP
    case 0x6C: o.unit = kUnitXgkick, o.latency = 2, o.vi_src = vi_bit(is); break;
    case 0x7B: o.unit = kUnitEfu, o.waits_p = true; break;
    default: { // elementary functions
        // Indexed from 0x70: 0x72 takes 18 cycles and 0x7D takes 54. The slot for 0x7B is not
        // used, as that number has its own case above.
        static constexpr uint8_t kLatency[15] = {11, 18, 18, 24, 54, 54, 12, 0, 12, 18, 12, 0, 29, 54, 44};
        o.unit = kUnitEfu;
        o.latency = kLatency[v - 0x70];
        // The fields differ by function: xyz up to 0x73, then xy, xz and all four, and from there
        // on the one field fsf selects.
        if (v <= 0x73) add_source(o, fs, 0xE);
        else if (v == 0x74) add_source(o, fs, 0xC);
        else if (v == 0x75) add_source(o, fs, 0xA);
        else if (v == 0x76) add_source(o, fs, 0xF);
        else add_source(o, fs, fsf);
        break;
    }
    }
    return o;
}

VuDecodedPair vu_decode_pair(uint8_t unit, uint32_t lower, uint32_t upper) {
    VuDecodedPair p;
    p.lower = lower;
    p.upper = upper;
    p.i = (upper >> 31) & 1;
    p.e = (upper >> 30) & 1;
    p.m = (upper >> 29) & 1;
    p.d = (upper >> 28) & 1;
    p.t = (upper >> 27) & 1;
    p.upper_info = vu_upper_info(upper);
    p.upper_fn = vu_upper_executor(upper);
    if (!p.i) {
        p.lower_info = vu_lower_info(unit, lower);
        p.lower_fn = vu_lower_executor(unit, lower);
        const uint8_t d = p.upper_info.dst_reg;
        if (d) {
            const VuOpInfo& l = p.lower_info;
            bool reads = false;
            for (int k = 0; k < l.src_count; ++k)
                reads |= l.src_reg[k] == d;
            // Both halves issue together, so a register the upper half writes needs marking when
            // the lower half reads or writes it. twice marks the case where both write it.
            // Registers are compared whole, so differing field masks still count.
            if (reads || l.dst_reg == d) p.shared = d;
            if (l.dst_reg == d) p.twice = d;
        }
    }
    for (const VuOpInfo* o : {&p.upper_info, &p.lower_info}) {
        // Flattens each field read into register times four plus field, so vf5.z is 22. Two halves
        // with two sources of four fields make at most 16 entries, so the limit drops none.
        for (int k = 0; k < o->src_count; ++k)
            for (int i = 0; i < 4; ++i)
                if (has_field(o->src_mask[k], i) && p.wait_vf_count < 16)
                    p.wait_vf[p.wait_vf_count++] = uint8_t(o->src_reg[k] * 4 + i);
        // Clears the bit of VI0, which is constant and never needs a wait.
        p.wait_vi |= o->vi_src & 0xFFFE;
        p.wait_acc |= o->acc_read;
    }
    return p;
}

} // namespace hostvu
