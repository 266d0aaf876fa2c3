// The extended codes: one line each of a multi-line language over EE memory, with the state that carries a
// code's second line, a pointer chain or a condition's skip count to the following lines.
#include "core/Patch/Patch.h"

#include "common/MemoryInterface.h"

namespace Patch {
namespace {

// Values of pending_kind. With kNone the next extended line starts a new code; any other value
// names the code that the next line continues. ApplyExtendedCommand stores the kind with the
// address and counts of a first line, and continue_pending uses them up and returns to kNone when
// the code is complete.
constexpr u32 kNone = 0, kIncrement32 = 0x3040, kDecrement32 = 0x3050, kSerialWrite = 0x4000, kCopy = 0x5000,
              kPointerStart = 0x6000, kPointerChain = 0x6001;

// Ignores the top four and the lowest two bits, so 0x80000003 counts as null as well as 0.
bool is_null(u32 p) { return (p & 0x0FFFFFFC) == 0; }

void finish_pointer(MemoryInterface& ee, ExtendedState& s) {
    // Reset before the null test, so a chain that broke off still ends here and the next line
    // starts a new code.
    s.pending_kind = kNone;
    if (s.null_pointer) return;
    // Sizes 0, 1 and 2 write one, two and four bytes; others write nothing. The value has waited
    // in iteration_increment since the chain's first line.
    switch (s.pointer_size) {
    case 0: ee.WriteIfDifferent8(s.pending_address, static_cast<u8>(s.iteration_increment)); break;
    case 1: ee.WriteIfDifferent16(s.pending_address, static_cast<u16>(s.iteration_increment)); break;
    case 2: ee.WriteIfDifferent32(s.pending_address, s.iteration_increment); break;
    default: break;
    }
}

// Reads a pointer of the chain; a null one (or one after a null) reads as 0 and latches the flag.
u32 follow(MemoryInterface& ee, ExtendedState& s, u32 address) {
    // After a null nothing more is read, but the chain's remaining lines are still consumed and
    // counted down.
    if (s.null_pointer) return 0;
    const u32 p = ee.Read32(address);
    if (is_null(p)) s.null_pointer = true;
    return p;
}

void continue_pending(MemoryInterface& ee, ExtendedState& s, u32 a, u32 d) {
    switch (s.pending_kind) {
    case kIncrement32:
    case kDecrement32: {
        // The address came with the first line; this line's address field holds the full 32-bit
        // amount.
        const u32 v = ee.Read32(s.pending_address);
        ee.Write32(s.pending_address, s.pending_kind == kIncrement32 ? v + a : v - a);
        s.pending_kind = kNone;
        break;
    }
    case kSerialWrite:
        // The first line gave count and byte step, this one the start value and its growth. With
        // data 0x00030002 before and then 0x10 and 1, it writes 0x10, 0x11 and 0x12 at offsets 0,
        // 8 and 16. A count of 0 writes nothing.
        for (u32 i = 0; i < s.iteration_count; i++)
            ee.WriteIfDifferent32(s.pending_address + i * s.iteration_increment, a + i * d);
        s.pending_kind = kNone;
        break;
    case kCopy:
        // Copies upwards byte by byte, so a destination that overlaps the source from above
        // rereads bytes already written.
        for (u32 i = 0; i < s.iteration_count; i++)
            ee.WriteIfDifferent8((a + i) & 0x0FFFFFFF, ee.Read8(s.pending_address + i));
        s.pending_kind = kNone;
        break;
    case kPointerStart: {
        s.null_pointer = false;
        // The low half gives the number of pointers to follow, where 0 means 1; bits 16 to 19 give
        // the size of the final write.
        s.iteration_count = (a & 0xFFFF) ? (a & 0xFFFF) : 1;
        s.pointer_size = (a >> 16) & 0xF;
        const u32 p = follow(ee, s, s.pending_address);
        s.pending_address = p + d;
        if (--s.iteration_count == 0)
            finish_pointer(ee, s);
        else
            s.pending_kind = kPointerChain;
        break;
    }
    case kPointerChain: {
        // One line covers up to two levels, with offset a and then d. The start line has taken the
        // first level, so a depth of 3 ends after d, and a depth of 2 ends after a and ignores d.
        u32 p = follow(ee, s, s.pending_address & 0x0FFFFFFF);
        s.pending_address = p + a;
        if (--s.iteration_count == 0) {
            finish_pointer(ee, s);
            break;
        }
        p = follow(ee, s, s.pending_address);
        s.pending_address = p + d;
        if (--s.iteration_count == 0) finish_pointer(ee, s);
        break;
    }
    default:
        break;
    }
}

void condition(MemoryInterface& ee, ExtendedState& s, u32 c, u32 address) {
    // Top byte: lines to skip; then one digit each for the test and the width; the low half is the
    // value. An unknown test or width returns without setting a skip, so the following lines run.
    const u32 n = c >> 24, t = (c >> 20) & 0xF, z = (c >> 16) & 0xF;
    if (t > 7 || z > 1) return;
    const u32 v = z == 1 ? (c & 0xFF) : (c & 0xFFFF);
    const u32 m = z == 1 ? ee.Read8(address) : ee.Read16(address);
    bool holds = false;
    switch (t) {
    case 0: holds = m == v; break;
    case 1: holds = m != v; break;
    case 2: holds = m < v; break;
    case 3: holds = m > v; break;
    case 4: holds = (m & v) == 0; break;
    case 5: holds = (m & v) != 0; break;
    case 6: holds = (m | v) == 0; break;
    default: holds = (m | v) != 0; break;
    }
    // Skips when the test fails, and a count of 0 skips one line. With 0x02100005 the test is "not
    // equal to 5" on a halfword, so a halfword of 5 skips two lines.
    if (!holds) s.skip_count = n ? n : 1;
    s.pending_kind = kNone;
}

void bitwise(MemoryInterface& ee, u32 address, u32 d) {
    // Even operations work on a byte, odd ones on a halfword, in the pairs or, and, xor: data
    // 0x0020000F keeps the low four bits of the byte.
    const u32 op = (d >> 20) & 0xF;
    const u8 b = static_cast<u8>(d);
    const u16 h = static_cast<u16>(d);
    switch (op) {
    case 0: ee.Write8(address, ee.Read8(address) | b); break;
    case 1: ee.Write16(address, ee.Read16(address) | h); break;
    case 2: ee.Write8(address, ee.Read8(address) & b); break;
    case 3: ee.Write16(address, ee.Read16(address) & h); break;
    case 4: ee.Write8(address, ee.Read8(address) ^ b); break;
    case 5: ee.Write16(address, ee.Read16(address) ^ h); break;
    default: break;
    }
}

void increment(MemoryInterface& ee, ExtendedState& s, u32 a, u32 d) {
    // The target address is in d and the amount in a: 0x30200005 gives t = 2 and adds 5 to the
    // halfword. The casts make results wrap, so a byte of 0xFF plus 1 becomes 0.
    const u32 t = (a >> 20) & 0xFF;
    if (((a >> 16) & 0xF) != 0 || t > 5) return;
    switch (t) {
    case 0: ee.Write8(d, static_cast<u8>(ee.Read8(d) + (a & 0xFF))); break;
    case 1: ee.Write8(d, static_cast<u8>(ee.Read8(d) - (a & 0xFF))); break;
    case 2: ee.Write16(d, static_cast<u16>(ee.Read16(d) + (a & 0xFFFF))); break;
    case 3: ee.Write16(d, static_cast<u16>(ee.Read16(d) - (a & 0xFFFF))); break;
    default:
        // A 32-bit amount does not fit beside the type digits, so it comes with the next line.
        s.pending_kind = t == 4 ? kIncrement32 : kDecrement32;
        s.pending_address = d;
        return;
    }
    s.pending_kind = kNone;
}

} // namespace

void ApplyExtendedCommand(const PatchCommand& command, MemoryInterface& ee, ExtendedState& s) {
    const u32 a = command.addr, d = static_cast<u32>(command.data);
    // Tested before everything else. Skipping counts lines, not codes: to pass over a two-line
    // code a condition needs a count of 2, or the second line would be read as a new code.
    if (s.skip_count > 0) {
        s.skip_count--;
        return;
    }
    if (s.pending_kind != kNone) {
        continue_pending(ee, s, a, d);
        return;
    }
    // The top digit selects the code; in most codes the other 28 bits are the address.
    switch (a >> 28) {
    case 0x0:
        ee.WriteIfDifferent8(a & 0x0FFFFFFF, static_cast<u8>(d));
        s.pending_kind = kNone;
        break;
    case 0x1:
        ee.WriteIfDifferent16(a & 0x0FFFFFFF, static_cast<u16>(d));
        s.pending_kind = kNone;
        break;
    case 0x2:
        ee.WriteIfDifferent32(a & 0x0FFFFFFF, d);
        s.pending_kind = kNone;
        break;
    case 0x3: increment(ee, s, a, d); break;
    case 0x4:
        s.iteration_count = d >> 16;
        s.iteration_increment = (d & 0xFFFF) * 4;
        s.pending_address = a & 0x0FFFFFFF;
        s.pending_kind = kSerialWrite;
        break;
    case 0x5:
        s.pending_address = a & 0x0FFFFFFF;
        s.iteration_count = d;
        s.pending_kind = kCopy;
        break;
    case 0x6:
        s.pending_address = a & 0x0FFFFFFF;
        // Holds the value to be written until finish_pointer needs it, not a step.
        s.iteration_increment = d;
        s.iteration_count = 0;
        s.pending_kind = kPointerStart;
        break;
    case 0x7: bitwise(ee, a & 0x0FFFFFFF, d); break;
    case 0xD: condition(ee, s, d, a & 0x0FFFFFFF); break;
    case 0xE: {
        // Repacks the fields into the layout that condition() expects. Address field 0xE1020010
        // with data 0x00100000 gives 0x02010010: if the byte at 0x00100000 is not 0x10, two lines
        // are skipped.
        const u32 c = (((a >> 16) & 0xFF) << 24) | ((d >> 28) << 20) | (((a >> 24) & 0xF) << 16) | (a & 0xFFFF);
        condition(ee, s, c, d & 0x0FFFFFFF);
        break;
    }
    default: break;
    }
}

void ApplyCommand(const PatchCommand& c, MemoryInterface& ee, MemoryInterface& iop, ExtendedState& s) {
    MemoryInterface& mem = c.cpu == CPU_IOP ? iop : ee;
    // The 64-bit, extended and big-endian types exist for the EE alone; aimed at the IOP they do
    // nothing.
    const bool on_ee = c.cpu == CPU_EE;
    switch (c.type) {
    case BYTE_T: mem.WriteIfDifferent8(c.addr, static_cast<u8>(c.data)); break;
    case SHORT_T: mem.WriteIfDifferent16(c.addr, static_cast<u16>(c.data)); break;
    case WORD_T: mem.WriteIfDifferent32(c.addr, static_cast<u32>(c.data)); break;
    case DOUBLE_T: if (on_ee) ee.WriteIfDifferent64(c.addr, c.data); break;
    // The sole case that uses the state, so a plain write standing between extended lines neither
    // gets skipped nor uses up a skip.
    case EXTENDED_T: if (on_ee) ApplyExtendedCommand(c, ee, s); break;
    // Swapped because the memory is little-endian: 0x1234 is written as 0x3412 and so lies in
    // memory as 12 34.
    case SHORT_BE_T: if (on_ee) ee.WriteIfDifferent16(c.addr, __builtin_bswap16(static_cast<u16>(c.data))); break;
    case WORD_BE_T: if (on_ee) ee.WriteIfDifferent32(c.addr, __builtin_bswap32(static_cast<u32>(c.data))); break;
    case DOUBLE_BE_T: if (on_ee) ee.WriteIfDifferent64(c.addr, __builtin_bswap64(c.data)); break;
    // For this type data is the length in bytes, and the content is in the command's own buffer.
    case BYTES_T: mem.WriteBytesIfDifferent(c.addr, c.bytes.get(), static_cast<u32>(c.data)); break;
    }
}

} // namespace Patch
