// The EE register file as translated code and the host's guest handlers share it. Every offset below is
// part of the game-module ABI: the prepared module is built on the user's machine against this header.
#pragma once

#include <emmintrin.h>
#include <stddef.h>
#include <stdint.h>

class PS2Runtime;
struct R5900Context;

// A translated guest function, and the signature of every guest handler of the host.
using NativeGuestFunction = void (*)(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);

// 128-bit general register, low doubleword first.
union alignas(16) R5900Gpr {
    uint64_t ud[2];
    int64_t sd[2];
    uint32_t uw[4];
    int32_t sw[4];
    uint16_t uh[8];
    uint8_t ub[16];
    __m128i v;
};
static_assert(sizeof(R5900Gpr) == 16);

// HI/LO pairs of the translated code; the R5900 keeps a second pipeline's copy in the upper doubleword.
struct R5900HiLo {
    uint64_t ud[2];
};
static_assert(sizeof(R5900HiLo) == 16);

enum R5900GprIndex : uint32_t {
    kRegZero = 0,
    kRegAt = 1,
    kRegV0 = 2,
    kRegV1 = 3,
    kRegA0 = 4,
    kRegA1 = 5,
    kRegA2 = 6,
    kRegA3 = 7,
    kRegS0 = 16,
    kRegS1 = 17,
    kRegGp = 28,
    kRegSp = 29,
    kRegFp = 30,
    kRegRa = 31,
};

struct alignas(16) R5900Context {
    R5900Gpr r[32];               // 0
    uint32_t pc;                  // 512: where execution continues
    uint8_t translated_a[60];     // 516: translated code only
    float vf[32][4];              // 576: VU0 VF0-VF31 (x, y, z, w)
    uint16_t vi[16];              // 1088: VU0 VI0-VI15
    float vu0_q;                  // 1120
    float vu0_p;                  // 1124
    float vu0_i;                  // 1128
    uint32_t pad_1132;            // 1132
    uint32_t vu0_r[4];            // 1136: R, the same value in every lane
    float vu0_acc[4];             // 1152
    uint16_t vu0_status;          // 1168: status flag
    uint16_t pad_1170;            // 1170
    uint32_t vu0_mac;             // 1172: MAC flag
    uint32_t vu0_clip;            // 1176: clipping flag
    uint32_t vu0_clip_after_call; // 1180: clip flag as a microprogram call left it
    uint8_t pad_1184[16];         // 1184
    uint32_t vpu_stat;            // 1200: VU0 D/T stop in bits 1-2, VU1 in bits 9-10
    uint32_t vu0_call_word;       // 1204: cleared after a microprogram call
    uint32_t vu1_cmsar1;          // 1208: CMSAR1 as CTC2 wrote it, read by the VU1 start entry
    uint32_t pad_1212;            // 1212
    uint32_t vu0_tpc_after_call;  // 1216
    uint32_t pad_1220;            // 1220
    uint32_t fbrst;               // 1224: VU0 D/T enable in bits 2-3, VU1 in bits 10-11
    uint8_t pad_1228[12];         // 1228
    uint32_t vu0_cmsar;           // 1240: handed to the VU interpreter at each microprogram call
    uint8_t pad_1244[12];         // 1244
    uint32_t vu0_tpc;             // 1256
    uint8_t pad_1260[16];         // 1260
    uint32_t cop0_index;          // 1276
    uint32_t cop0_random;         // 1280
    uint32_t cop0_entrylo0;       // 1284
    uint32_t cop0_entrylo1;       // 1288
    uint32_t cop0_context;        // 1292
    uint32_t cop0_pagemask;       // 1296
    uint32_t cop0_wired;          // 1300
    uint32_t cop0_badvaddr;       // 1304
    uint32_t cop0_count;          // 1308
    uint32_t cop0_entryhi;        // 1312
    uint32_t cop0_compare;        // 1316
    uint32_t cop0_status;         // 1320
    uint32_t cop0_cause;          // 1324
    uint32_t cop0_epc;            // 1328
    uint32_t cop0_prid;           // 1332
    uint8_t translated_b[28];     // 1336: translated code only
    uint8_t cleared_by_host[8];   // 1364: cleared by host slot 13
    uint8_t in_delay_slot;        // 1372
    uint8_t pad_1373[3];          // 1373
    uint32_t delay_slot_branch;   // 1376: address of the branch whose delay slot runs
    uint32_t sa;                  // 1380: shift amount register
    R5900HiLo hi;                 // 1384
    R5900HiLo lo;                 // 1400
    uint32_t fcr0;                // 1416
    uint32_t fcr31;               // 1420
    float fpu_acc;                // 1424
    uint8_t translated_c[80];     // 1428: translated code only (1428 CMSAR0 for VCALLMSR, 1432 LL bit)
    float f[32];                  // 1508: FPU f0-f31
    uint8_t translated_d[12];     // 1636: translated code only
};

static_assert(offsetof(R5900Context, r) == 0);
static_assert(offsetof(R5900Context, r[kRegV0]) == 32);
static_assert(offsetof(R5900Context, r[kRegV1]) == 48);
static_assert(offsetof(R5900Context, r[kRegA0]) == 64);
static_assert(offsetof(R5900Context, r[kRegA1]) == 80);
static_assert(offsetof(R5900Context, r[kRegA2]) == 96);
static_assert(offsetof(R5900Context, r[kRegA3]) == 112);
static_assert(offsetof(R5900Context, r[kRegS0]) == 256);
static_assert(offsetof(R5900Context, r[kRegS1]) == 272);
static_assert(offsetof(R5900Context, r[kRegGp]) == 448);
static_assert(offsetof(R5900Context, r[kRegSp]) == 464);
static_assert(offsetof(R5900Context, r[kRegRa]) == 496);
static_assert(offsetof(R5900Context, pc) == 512);
static_assert(offsetof(R5900Context, translated_a) == 516);
static_assert(offsetof(R5900Context, vf) == 576);
static_assert(offsetof(R5900Context, vi) == 1088);
static_assert(offsetof(R5900Context, vu0_q) == 1120);
static_assert(offsetof(R5900Context, vu0_p) == 1124);
static_assert(offsetof(R5900Context, vu0_i) == 1128);
static_assert(offsetof(R5900Context, vu0_r) == 1136);
static_assert(offsetof(R5900Context, vu0_acc) == 1152);
static_assert(offsetof(R5900Context, vu0_status) == 1168);
static_assert(offsetof(R5900Context, vu0_mac) == 1172);
static_assert(offsetof(R5900Context, vu0_clip) == 1176);
static_assert(offsetof(R5900Context, vu0_clip_after_call) == 1180);
static_assert(offsetof(R5900Context, vpu_stat) == 1200);
static_assert(offsetof(R5900Context, vu0_call_word) == 1204);
static_assert(offsetof(R5900Context, vu1_cmsar1) == 1208);
static_assert(offsetof(R5900Context, vu0_tpc_after_call) == 1216);
static_assert(offsetof(R5900Context, fbrst) == 1224);
static_assert(offsetof(R5900Context, vu0_cmsar) == 1240);
static_assert(offsetof(R5900Context, vu0_tpc) == 1256);
static_assert(offsetof(R5900Context, cop0_index) == 1276);
static_assert(offsetof(R5900Context, cop0_random) == 1280);
static_assert(offsetof(R5900Context, cop0_entrylo0) == 1284);
static_assert(offsetof(R5900Context, cop0_entrylo1) == 1288);
static_assert(offsetof(R5900Context, cop0_context) == 1292);
static_assert(offsetof(R5900Context, cop0_pagemask) == 1296);
static_assert(offsetof(R5900Context, cop0_wired) == 1300);
static_assert(offsetof(R5900Context, cop0_badvaddr) == 1304);
static_assert(offsetof(R5900Context, cop0_count) == 1308);
static_assert(offsetof(R5900Context, cop0_entryhi) == 1312);
static_assert(offsetof(R5900Context, cop0_compare) == 1316);
static_assert(offsetof(R5900Context, cop0_status) == 1320);
static_assert(offsetof(R5900Context, cop0_cause) == 1324);
static_assert(offsetof(R5900Context, cop0_epc) == 1328);
static_assert(offsetof(R5900Context, cop0_prid) == 1332);
static_assert(offsetof(R5900Context, translated_b) == 1336);
static_assert(offsetof(R5900Context, cleared_by_host) == 1364);
static_assert(offsetof(R5900Context, in_delay_slot) == 1372);
static_assert(offsetof(R5900Context, delay_slot_branch) == 1376);
static_assert(offsetof(R5900Context, sa) == 1380);
static_assert(offsetof(R5900Context, hi) == 1384);
static_assert(offsetof(R5900Context, lo) == 1400);
static_assert(offsetof(R5900Context, fcr0) == 1416);
static_assert(offsetof(R5900Context, fcr31) == 1420);
static_assert(offsetof(R5900Context, fpu_acc) == 1424);
static_assert(offsetof(R5900Context, translated_c) == 1428);
static_assert(offsetof(R5900Context, f) == 1508);
static_assert(offsetof(R5900Context, f[12]) == 1556);
static_assert(offsetof(R5900Context, translated_d) == 1636);
static_assert(sizeof(R5900Context) == 1648);
static_assert(alignof(R5900Context) == 16);

// Guest exception codes (Cause.ExcCode).
enum R5900Exception : uint32_t {
    kExcTlbLoad = 2,
    kExcAddressLoad = 4,
    kExcAddressStore = 5,
    kExcBreakpoint = 9,
    kExcOverflow = 12,
};
