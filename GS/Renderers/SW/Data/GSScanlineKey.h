#pragma once
// The 64-bit selector of one software draw: which pixel stages run and in which formats.

#include "common/Types.h"

#include <bit>

struct GSScanlineKey {
    u64 fpsm : 2;  // frame format class: 0 32-bit, 1 24-bit, 2 16-bit, 3 none
    u64 zpsm : 2;  // depth format class, same coding
    u64 ztst : 2;  // 0 never, 1 always, 2 greater or equal, 3 greater
    u64 atst : 3;  // TEST.ATST
    u64 afail : 2; // TEST.AFAIL
    u64 iip : 1;
    u64 tfx : 3; // 4 untextured
    u64 tcc : 1;
    u64 fst : 1;
    u64 ltf : 1;
    u64 tlu : 1;
    u64 fge : 1;
    u64 date : 1;
    u64 abe : 1;
    u64 aba : 2;
    u64 abb : 2;
    u64 abc : 2;
    u64 abd : 2;
    u64 pabe : 1;
    u64 aa1 : 1;
    u64 fwrite : 1;
    u64 ftest : 1;
    u64 rfb : 1;
    u64 zw : 1;
    u64 ztest : 1;
    u64 zoverflow : 1;
    u64 zclamp : 1;
    u64 wms : 2;
    u64 wmt : 2;
    u64 datm : 1;
    u64 cclamp : 1;
    u64 fba : 1;
    u64 dthe : 1;
    u64 prim : 2;
    u64 edge : 1;
    u64 tw : 3;
    u64 lcm : 1;
    u64 mmin : 2;
    u64 notest : 1;
    u64 zequal : 1;
    u64 trap : 1;
    u64 unused : 5;

    // The neutral starting key of a draw set-up: no frame, no depth, no test, untextured, no blend inputs.
    static constexpr u64 kInitial = 0x3FC0404Full;
    // Setup routines depend only on these bits.
    static constexpr u64 kSetupMask = 0x9F800ull | (0x301803Bull << 32);

    static GSScanlineKey From(u64 v) { return std::bit_cast<GSScanlineKey>(v); }
    u64 key() const { return std::bit_cast<u64>(*this); }
    u32 fb() const { return static_cast<u32>(fwrite | ftest << 1); }
    u32 zb() const { return static_cast<u32>(zw | ztest << 1); }
    // The key of the antialiased edge function of this draw.
    GSScanlineKey EdgeKey() const {
        GSScanlineKey k = *this;
        k.zw = 0;
        k.edge = 1;
        return k;
    }
    GSScanlineKey SetupKey() const { return From(key() & kSetupMask); }
};
static_assert(sizeof(GSScanlineKey) == 8);

// The software renderer's front end calls it the selector.
using ScanlineSelector = GSScanlineKey;
