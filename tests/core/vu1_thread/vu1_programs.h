// A VU1 transform-and-kick program and the VIF1 streams that load, feed and start it, for the VU1 thread's
// tests and benchmark.
#pragma once

#include "tests/core/vif/vif_machine.h"
#include "tests/core/vu/vu_encode.h"

#include <algorithm>
#include <bit>
#include <utility>
#include <vector>

namespace vu1_test {

using namespace vif_test;
namespace enc = vu_encode;

inline constexpr u32 kImageWords = 8 * 4; // an 8 x 4 block of 32-bit pixels

inline std::vector<u32> words_of(const std::vector<std::pair<u32, u32>>& pairs) {
    std::vector<u32> w;
    for (auto [lower, upper] : pairs) w.push_back(lower), w.push_back(upper);
    return w;
}

// Doubles the image's eight quadwords in place, then kicks the whole packet at 0: its register set-up,
// a SIGNAL, a FINISH, a LABEL and the image. `spin` rounds of an empty loop (at least one) make it run long.
inline std::vector<u32> transform_and_kick(u32 spin = 0) {
    using enc::ADD, enc::IADDIU, enc::IBNE, enc::ISUBIU, enc::LNOP, enc::LQ, enc::SQ, enc::XGKICK, enc::XYZW;
    constexpr u32 nop = enc::NOP;
    const u32 rounds = std::max(spin, 1u) & 0x7FFF;
    const std::vector<std::pair<u32, u32>> p = {
        {IADDIU(3, 0, rounds), nop}, {IADDIU(1, 0, 8), nop},   {IADDIU(2, 0, 9), nop},
        {LQ(XYZW, 1, 2, 0), nop},    {LNOP, ADD(XYZW, 2, 1, 1)}, {SQ(XYZW, 2, 2, 0), nop},
        {ISUBIU(1, 1, 1), nop},      {IADDIU(2, 2, 1), nop},   {IBNE(1, 0, -6), nop},
        {LNOP, nop},                 {ISUBIU(3, 3, 1), nop},   {IBNE(3, 0, -2), nop},
        {LNOP, nop},                 {XGKICK(0), nop},         {LNOP, nop | enc::kE},
        {LNOP, nop},
    };
    return words_of(p);
}

// Quadwords 0-16 of VU1 data memory: an A+D tag and seven register writes, the IMAGE tag and its data.
// Without signals the SIGNAL, FINISH and LABEL writes go to the GS's NOP register instead.
inline std::vector<u32> packet(u32 signal_id, u32 label_id, bool signals = true) {
    auto ad = [](std::vector<u32>& d, u64 value, u32 reg) {
        d.push_back(static_cast<u32>(value));
        d.push_back(static_cast<u32>(value >> 32));
        d.push_back(reg);
        d.push_back(0);
    };
    std::vector<u32> d = {7, 1u << 28, 0xE, 0}; // NLOOP 7, PACKED, one A+D register
    ad(d, 1ull << 48, 0x50);                     // BITBLTBUF: DBP 0, DBW 1, PSMCT32
    ad(d, 0, 0x51);                              // TRXPOS
    ad(d, 8 | 4ull << 32, 0x52);                 // TRXREG 8 x 4
    ad(d, 0, 0x53);                              // TRXDIR host to local
    ad(d, signal_id | 0xFFFFull << 32, signals ? 0x60 : 0x7F);    // SIGNAL
    ad(d, 0, signals ? 0x61 : 0x7F);                              // FINISH
    ad(d, label_id | 0xFFFFFFFFull << 32, signals ? 0x62 : 0x7F); // LABEL
    d.insert(d.end(), {8 | 1u << 15, 2u << 26, 0, 0}); // IMAGE of 8 quadwords, EOP
    for (u32 i = 0; i < kImageWords; i++) d.push_back(std::bit_cast<u32>(static_cast<float>(i) * 0.5f - 3.0f));
    return d;
}

// The packet unpacked to 0 and the program at 0 started.
inline Stream feed_and_start(const std::vector<u32>& data) {
    Stream st;
    st << STCYCL(1, 1) << UNPACK(12, false, false, static_cast<u32>(data.size() / 4), 0);
    st.add(data) << MSCAL(0) << NOP;
    return st;
}

// The program loaded by MPG, then fed and started.
inline Stream load_and_start(const std::vector<u32>& prog, const std::vector<u32>& data) {
    Stream st;
    st << MPG(0, static_cast<u32>(prog.size() / 2));
    st.add(prog).add(feed_and_start(data).w);
    return st;
}

} // namespace vu1_test
