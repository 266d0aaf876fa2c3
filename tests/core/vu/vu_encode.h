// Encoders of VU instruction words for test programs.
#pragma once

#include <cstdint>

namespace vu_encode {

using u32 = uint32_t;

// The mask fills bits 21-24 of a word with X as the top bit, so XY is 8 + 4 = 12. Masks combine
// with OR.
constexpr u32 X = 8, Y = 4, Z = 2, W = 1, XY = 12, XYZ = 14, XYZW = 15;
// Control bits of the upper word, ORed onto a finished encoding such as NOP | kE. They sit above
// the dest field, so they cannot collide with a legal dest.
constexpr u32 kI = 1u << 31, kE = 1u << 30, kM = 1u << 29, kD = 1u << 28, kT = 1u << 27;

// Upper table (opcode 0-59): dest, ft, fs, fd.
constexpr u32 upper(u32 op, u32 dest, u32 fd, u32 fs, u32 ft) {
    // Register numbers are cut to five bits, but op and dest are not: a dest above 15 would run
    // into bit 25, and an op above 63 into fd.
    return dest << 21 | (ft & 31) << 16 | (fs & 31) << 11 | (fd & 31) << 6 | op;
}
// UpperExtSubTable 60-63 at index: dest, ft, fs.
constexpr u32 upper_ext(u32 table, u32 index, u32 dest, u32 fs, u32 ft) {
    // The index takes the place of fd in bits 6-10, so it must stay below 32, and table fills the
    // six opcode bits.
    return dest << 21 | (ft & 31) << 16 | (fs & 31) << 11 | index << 6 | table;
}
constexpr u32 NOP = upper_ext(63, 11, 0, 0, 0);

// Lower table with an 11-bit immediate.
constexpr u32 lower_imm(u32 op, u32 dest, u32 t, u32 s, int imm11) {
    // The mask keeps the two's complement form of a negative offset: -1 becomes 0x7FF and -2
    // becomes 0x7FE. A value outside eleven bits loses its upper bits without an error.
    return op << 25 | dest << 21 | (t & 31) << 16 | (s & 31) << 11 | (u32(imm11) & 0x7FF);
}
// LowerExtTable (IADD ...): id in bits 6-10.
constexpr u32 lower_ext(u32 op, u32 t, u32 s, u32 d) {
    // Bit 31 alone equals opcode 64 in the field at bit 25, which marks the extension tables. The
    // register order here is t, s, d, and the wrappers below reorder their arguments to match it.
    return 0x80000000u | (t & 31) << 16 | (s & 31) << 11 | (d & 31) << 6 | op;
}
// LowerExtSubTable 60-63 at index.
constexpr u32 lower_sub(u32 table, u32 index, u32 dest, u32 t, u32 s) {
    return 0x80000000u | dest << 21 | (t & 31) << 16 | (s & 31) << 11 | index << 6 | table;
}
// The sub-table forms with fsf (bits 21-22) and ftf (bits 23-24).
constexpr u32 lower_sub_f(u32 table, u32 index, u32 ftf, u32 fsf, u32 t, u32 s) {
    // The two selectors share the four bits that hold dest in other forms, which is why an
    // instruction uses one or the other. Both count 0-3 for x, y, z, w and are not masked.
    return 0x80000000u | ftf << 23 | fsf << 21 | (t & 31) << 16 | (s & 31) << 11 | index << 6 | table;
}
constexpr u32 LNOP = lower_sub(60, 12, 0, 0, 0);  // MOVE to VF0

constexpr u32 IADD(u32 d, u32 s, u32 t) { return lower_ext(48, t, s, d); }
constexpr u32 ISUB(u32 d, u32 s, u32 t) { return lower_ext(49, t, s, d); }
// The immediate travels in the d field as five bits of two's complement, giving a range of -16 to
// 15; -16 is encoded as 16.
constexpr u32 IADDI(u32 t, u32 s, int imm5) { return lower_ext(50, t, s, u32(imm5) & 31); }
constexpr u32 IAND(u32 d, u32 s, u32 t) { return lower_ext(52, t, s, d); }
constexpr u32 IOR(u32 d, u32 s, u32 t) { return lower_ext(53, t, s, d); }
constexpr u32 IADDIU(u32 t, u32 s, u32 imm15) {
    // The four bits that do not fit the 11-bit field go where dest would be: 0x7FFF splits into 15
    // and 0x7FF. The registers are not masked here, and an immediate above 0x7FFF would change the
    // opcode.
    return 8u << 25 | (imm15 >> 11) << 21 | t << 16 | s << 11 | (imm15 & 0x7FF);
}
constexpr u32 ISUBIU(u32 t, u32 s, u32 imm15) {
    return 9u << 25 | (imm15 >> 11) << 21 | t << 16 | s << 11 | (imm15 & 0x7FF);
}
constexpr u32 LQ(u32 dest, u32 ft, u32 is, int imm) { return lower_imm(0, dest, ft, is, imm); }
// The stored register goes in the s field and the address register in t, the reverse of LQ. SQI
// and SQD swap in the same way, while ISW keeps its address in s.
constexpr u32 SQ(u32 dest, u32 fs, u32 it, int imm) { return lower_imm(1, dest, it, fs, imm); }
constexpr u32 ILW(u32 dest, u32 it, u32 is, int imm) { return lower_imm(4, dest, it, is, imm); }
constexpr u32 ISW(u32 dest, u32 it, u32 is, int imm) { return lower_imm(5, dest, it, is, imm); }
// Branch offsets count pairs from the one after the branch: from pair p to pair t the argument is
// t - (p + 1), so B(-1) jumps to itself.
constexpr u32 B(int imm) { return lower_imm(32, 0, 0, 0, imm); }
constexpr u32 BAL(u32 it, int imm) { return lower_imm(33, 0, it, 0, imm); }
constexpr u32 JR(u32 is) { return lower_imm(36, 0, 0, is, 0); }
constexpr u32 JALR(u32 it, u32 is) { return lower_imm(37, 0, it, is, 0); }
constexpr u32 IBEQ(u32 it, u32 is, int imm) { return lower_imm(40, 0, it, is, imm); }
constexpr u32 IBNE(u32 it, u32 is, int imm) { return lower_imm(41, 0, it, is, imm); }
constexpr u32 IBLTZ(u32 is, int imm) { return lower_imm(44, 0, 0, is, imm); }
constexpr u32 IBGTZ(u32 is, int imm) { return lower_imm(45, 0, 0, is, imm); }
constexpr u32 IBLEZ(u32 is, int imm) { return lower_imm(46, 0, 0, is, imm); }
constexpr u32 IBGEZ(u32 is, int imm) { return lower_imm(47, 0, 0, is, imm); }
constexpr u32 LQI(u32 dest, u32 ft, u32 is) { return lower_sub(60, 13, dest, ft, is); }
constexpr u32 SQI(u32 dest, u32 fs, u32 it) { return lower_sub(61, 13, dest, it, fs); }
constexpr u32 LQD(u32 dest, u32 ft, u32 is) { return lower_sub(62, 13, dest, ft, is); }
constexpr u32 SQD(u32 dest, u32 fs, u32 it) { return lower_sub(63, 13, dest, it, fs); }
constexpr u32 ILWR(u32 dest, u32 it, u32 is) { return lower_sub(62, 15, dest, it, is); }
constexpr u32 ISWR(u32 dest, u32 it, u32 is) { return lower_sub(63, 15, dest, it, is); }
constexpr u32 MOVE(u32 dest, u32 ft, u32 fs) { return lower_sub(60, 12, dest, ft, fs); }
constexpr u32 MR32(u32 dest, u32 ft, u32 fs) { return lower_sub(61, 12, dest, ft, fs); }
constexpr u32 MFIR(u32 dest, u32 ft, u32 is) { return lower_sub(61, 15, dest, ft, is); }
constexpr u32 MTIR(u32 it, u32 fs, u32 fsf) { return lower_sub_f(60, 15, 0, fsf, it, fs); }
constexpr u32 RGET(u32 dest, u32 ft) { return lower_sub(61, 16, dest, ft, 0); }
constexpr u32 RXOR(u32 fs, u32 fsf) { return lower_sub_f(63, 16, 0, fsf, 0, fs); }
// Divides component fsf of fs by component ftf of ft; note that ftf comes first in lower_sub_f.
constexpr u32 DIV(u32 fs, u32 fsf, u32 ft, u32 ftf) { return lower_sub_f(60, 14, ftf, fsf, ft, fs); }
constexpr u32 SQRT(u32 ft, u32 ftf) { return lower_sub_f(61, 14, ftf, 0, ft, 0); }
constexpr u32 RSQRT(u32 fs, u32 fsf, u32 ft, u32 ftf) { return lower_sub_f(62, 14, ftf, fsf, ft, fs); }
constexpr u32 WAITQ = lower_sub(63, 14, 0, 0, 0);
constexpr u32 WAITP = lower_sub(63, 30, 0, 0, 0);
constexpr u32 MFP(u32 dest, u32 ft) { return lower_sub(60, 25, dest, ft, 0); }
constexpr u32 ESIN(u32 fs, u32 fsf) { return lower_sub_f(60, 31, 0, fsf, 0, fs); }
constexpr u32 ESADD(u32 fs) { return lower_sub(60, 28, XYZW, 0, fs); }
constexpr u32 RNEXT(u32 dest, u32 ft) { return lower_sub(60, 16, dest, ft, 0); }
constexpr u32 RINIT(u32 fs, u32 fsf) { return lower_sub_f(62, 16, 0, fsf, 0, fs); }
constexpr u32 XTOP(u32 it) { return lower_sub(60, 26, 0, it, 0); }
constexpr u32 XITOP(u32 it) { return lower_sub(61, 26, 0, it, 0); }
constexpr u32 XGKICK(u32 is) { return lower_sub(60, 27, 0, 0, is); }
// A 12-bit immediate is split like the 15-bit one, with its top bit alone in bit 21.
constexpr u32 FSAND(u32 it, u32 imm12) { return 22u << 25 | (imm12 >> 11) << 21 | it << 16 | (imm12 & 0x7FF); }
constexpr u32 FMAND(u32 it, u32 is) { return 26u << 25 | it << 16 | is << 11; }
constexpr u32 FCGET(u32 it) { return 28u << 25 | it << 16; }

constexpr u32 ADDx(u32 dest, u32 fd, u32 fs, u32 ft) { return upper(0, dest, fd, fs, ft); }
constexpr u32 ADD(u32 dest, u32 fd, u32 fs, u32 ft) { return upper(40, dest, fd, fs, ft); }
constexpr u32 MULx(u32 dest, u32 fd, u32 fs, u32 ft) { return upper(24, dest, fd, fs, ft); }
// The second factor is the Q register, so the ft field stays 0.
constexpr u32 MULq(u32 dest, u32 fd, u32 fs) { return upper(28, dest, fd, fs, 0); }
constexpr u32 MULi(u32 dest, u32 fd, u32 fs) { return upper(30, dest, fd, fs, 0); }
constexpr u32 CLIPw(u32 fs, u32 ft) { return upper_ext(63, 7, XYZW, fs, ft); }

}  // namespace vu_encode
