// The EE machine with its VIFs, and builders of VIFcode streams, for the VIF and VU glue tests.
#pragma once

#include <gtest/gtest.h>

#include "core/ee/dmac/Dmac.h"
#include "core/ee/machine/EeMachine.h"
#include "core/ee/memory/EeMemory.h"
#include "core/ee/state/EeEvents.h"
#include "core/ee/state/R5900.h"
#include "core/ee/vtlb/Vtlb.h"
#include "core/vif/VifCommands.h"
#include "core/vif/VifDma.h"
#include "core/vif/VifUnpack.h"
#include "core/vu_glue/VuExec.h"

#include <cstring>
#include <vector>

namespace vif_test {

using namespace qor::vif;

// VIFcodes.
constexpr u32 code(u32 cmd, u32 imm = 0, u32 num = 0) { return cmd << 24 | (num & 0xFF) << 16 | (imm & 0xFFFF); }
constexpr u32 NOP = 0;
constexpr u32 STCYCL(u32 cl, u32 wl) { return code(0x01, cl | wl << 8); }
constexpr u32 ITOP(u32 v) { return code(0x04, v); }
constexpr u32 STMOD(u32 m) { return code(0x05, m); }
constexpr u32 MARK(u32 v) { return code(0x07, v); }
constexpr u32 FLUSHE = 0x10u << 24;
constexpr u32 MSCAL(u32 at) { return code(0x14, at); }
constexpr u32 STMASK = 0x20u << 24;
constexpr u32 STROW = 0x30u << 24, STCOL = 0x31u << 24;
constexpr u32 MPG(u32 at, u32 num) { return code(0x4A, at, num); }
constexpr u32 DIRECT(u32 qwc) { return code(0x50, qwc); }
constexpr u32 UNPACK(u32 fmt, bool masked, bool usn, u32 num, u32 addr, bool flg = false) {
    return (0x60u | (masked ? 0x10u : 0) | fmt) << 24 | (num & 0xFF) << 16 | (usn ? 1u << 14 : 0) |
           (flg ? 1u << 15 : 0) | (addr & 0x3FF);
}
constexpr u32 kIBit = 1u << 31;

struct Stream {
    std::vector<u32> w;
    Stream& operator<<(u32 v) {
        w.push_back(v);
        return *this;
    }
    Stream& add(const std::vector<u32>& v) {
        w.insert(w.end(), v.begin(), v.end());
        return *this;
    }
    // Pads with NOPs to whole quadwords.
    Stream& align() {
        while (w.size() % 4) w.push_back(NOP);
        return *this;
    }
};

inline u8* vu_data(u32 idx) { return VuMemory() + (idx ? kVu1DataOffset : kVu0DataOffset); }
inline u8* vu_micro(u32 idx) { return VuMemory() + (idx ? kVu1MicroOffset : kVu0MicroOffset); }

// Feeds words as FIFO-style blocks of at most `piece` words.
inline void feed(u32 idx, const std::vector<u32>& words, size_t piece) {
    // Each block has room behind it for what an unpack reads ahead, as packet memory does.
    for (size_t at = 0; at < words.size(); at += piece) {
        const size_t n = std::min(piece, words.size() - at);
        std::vector<u32> block(words.begin() + at, words.begin() + at + n);
        block.resize(n + 4, 0);
        VifTransfer(idx, block.data(), static_cast<u32>(n), false);
    }
}

inline u32 lcg(u32& s) {
    s = s * 1664525u + 1013904223u;
    return s;
}

// Runs the EE's event test until `done` holds, at most `rounds` times.
template <typename F> bool run_events_until(F done, int rounds = 10000) {
    for (int i = 0; i < rounds && !done(); i++) {
        cpuRegs.cycle += 64;
        EeCpuEventTest();
    }
    return done();
}

struct VifMachine : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(EeMachineReset(false));
        VtlbWrite32(DmacReg::D_CTRL, 1);
    }
};

} // namespace vif_test
