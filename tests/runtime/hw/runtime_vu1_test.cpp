// The runtime's own VU1: programs that PS2Memory starts while no VU1 library is installed.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/hw/runtime_vu1.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/base/guest_memory_map.h"

namespace {

constexpr uint32_t kMicro = 0x11008000, kData = 0x1100C000;
constexpr uint32_t kLowerNop = 0x8000033C, kUpperNop = 0x000002FF, kUpperE = 1u << 30;

struct Packets : GsPacketPort {
    void reset() override {}
    void submit(uint32_t path, const uint8_t* data, uint32_t size, uint32_t) override {
        paths.push_back(path);
        sizes.push_back(size);
        last.assign(data, data + size);
    }
    std::vector<uint32_t> paths, sizes;
    std::vector<uint8_t> last;
};

class RuntimeVu1Test : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mem.initialize(kRdramSize));
        mem.setGsPacketPort(&port);
    }
    void program(const std::vector<std::pair<uint32_t, uint32_t>>& pairs) {
        for (size_t i = 0; i < pairs.size(); ++i) {
            mem.write32(kMicro + uint32_t(i) * 8, pairs[i].first);
            mem.write32(kMicro + uint32_t(i) * 8 + 4, pairs[i].second);
        }
    }
    void quadword(uint32_t qw, uint64_t lo, uint64_t hi) {
        mem.write64(kData + qw * 16, lo);
        mem.write64(kData + qw * 16 + 8, hi);
    }
    PS2Memory mem;
    Packets port;
};

// A GIF tag: NLOOP, EOP, PACKED with one A+D register.
uint64_t tag(uint32_t nloop, bool eop) {
    return nloop | (uint64_t(eop) << 15) | (1ull << 60);
}

TEST_F(RuntimeVu1Test, AKickOfTwoTagsReachesTheGsPathAsOnePacket) {
    quadword(0, tag(1, false), 0xE);
    quadword(1, 0x1111, 0x3F); // TEXFLUSH
    quadword(2, tag(1, true), 0xE);
    quadword(3, 0x2222, 0x3F);
    program({{0x800006FC | (0u << 11), kUpperNop | kUpperE}, // XGKICK VI0 (address 0); end
             {kLowerNop, kUpperNop}});
    mem.startVu1At(0);
    ASSERT_EQ(port.paths, std::vector<uint32_t>{1});
    EXPECT_EQ(port.sizes, std::vector<uint32_t>{64});
    uint64_t last_data;
    std::memcpy(&last_data, port.last.data() + 48, 8);
    EXPECT_EQ(last_data, 0x2222u);
    EXPECT_EQ(mem.runtimeVu1().programs(), 1u);
    EXPECT_EQ(mem.runtimeVu1().packets(), 1u);
    EXPECT_FALSE(mem.runtimeVu1().running());
}

TEST_F(RuntimeVu1Test, AProgramThatNeverEndsIsStoppedAfterItsBudget) {
    program({{(0x20u << 25) | 0x7FF, kUpperNop}, // B to itself
             {kLowerNop, kUpperNop}});
    testing::internal::CaptureStderr();
    mem.startVu1At(0);
    mem.startVu1At(0);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(mem.runtimeVu1().running());
    EXPECT_GE(mem.runtimeVu1().cycles(), 2u * 64 * 0x10000);
    // One line for the first stop and then at each power of two.
    EXPECT_EQ(said, "[qor] a VU1 program ran past its cycle budget and was stopped (1 so far)\n"
                    "[qor] a VU1 program ran past its cycle budget and was stopped (2 so far)\n");
    EXPECT_TRUE(port.paths.empty());
}

TEST_F(RuntimeVu1Test, VifMscalRunsTheProgramWithVif1sTops) {
    // XTOP VI1 then SQ of VI1 as an integer vector: MFIR VF1, VI1; SQ VF1, 8(VI0).
    program({{0x800006BC | (1u << 16), kUpperNop},                       // XTOP VI1
             {0x80000000u | (15u << 21) | (1u << 16) | (1u << 11) | 0x3FD, kUpperNop}, // MFIR VF1, VI1
             {(0x01u << 25) | (15u << 21) | (0u << 16) | (1u << 11) | 8, kUpperNop | kUpperE}, // SQ VF1, 8(VI0)
             {kLowerNop, kUpperNop}});
    // VIF1: BASE 0x40, OFST 0, MSCAL 0: the program sees TOP = BASE.
    const uint32_t vif[4] = {0x03000040, 0x02000000, 0x14000000, 0};
    mem.vifProcessBuffer(1, reinterpret_cast<const uint8_t*>(vif), sizeof vif);
    EXPECT_EQ(mem.read32(kData + 8 * 16), 0x40u);
    EXPECT_EQ(mem.runtimeVu1().programs(), 1u);
}

} // namespace
