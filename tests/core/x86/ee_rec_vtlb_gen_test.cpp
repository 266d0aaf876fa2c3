// The page map's access path: the TLB dispatcher stubs in their slots, loads and stores of handler pages
// through them against the interpreter (generated programs, with fastmem on and off), sign extension of
// narrow handler results, and the block end after a read of the counters.
#include "tests/core/x86/ee_rec_fixture.h"

#include "tests/support/command.h"
#include "tests/support/temp_dir.h"

#include "common/Config.h"
#include "core/ee/memory/EeMemory.h"
#include "core/ee/memory/Fastmem.h"
#include "core/x86/recompiler/VtlbGen.h"

#include <cstring>
#include <fstream>
#include <random>
#include <regex>

namespace {
using namespace ee_rec_test;
using namespace eerec;

constexpr u32 t0 = 8, t1 = 9, a1 = 5;
// A DMA channel's registers (GIF: CHCR, MADR, QWC, TADR): a handler page whose words read back as stored.
constexpr u32 kRegPage = 0x1000A000;

class EeRecVtlbGen : public EeRec, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        saved_ = EmuConfig.Cpu.Recompiler;
        EmuConfig.Cpu.Recompiler.EnableFastmem = GetParam();
        EeRec::SetUp();
    }
    void TearDown() override {
        EeRec::TearDown();
        EmuConfig.Cpu.Recompiler = saved_;
        VtlbResetFastmem();
    }
    ZamrixConfig::RecompilerOptions saved_;
};

std::string disassemble(const u8* code, u32 size) {
    qor_test::TempDir dir("qor-ee-rec-stubs");
    const std::string bin = dir.file("stub.bin");
    std::ofstream(bin, std::ios::binary).write(reinterpret_cast<const char*>(code), size);
    return qor_test::run_output("objdump -D -b binary -m i386:x86-64 " + qor_test::quoted(bin));
}

// Each stub starts its 32-byte slot and ends in RET inside it, the rest of the slot and of the 640 bytes is
// INT3; the stubs call the handler table through the base register and extend what they return.
TEST_P(EeRecVtlbGen, TheDispatcherStubsSitInTheirSlots) {
    const u8* area = VtlbGenDispatcherArea();
    ASSERT_NE(area, nullptr);
    struct Stub {
        bool write;
        u32 bits;
        bool sign;
        u32 offset;
        const char* forms;
    };
    const Stub stubs[] = {
        {false, 8, false, 0, R"(call\s+\*-?0x[0-9a-f]+\(%rbx,%rax,8\)[^\n]*\n[^\n]*movzbl\s+%al,%eax)"},
        {false, 16, false, 32, R"(movzwl\s+%ax,%eax)"},
        {false, 32, false, 64, R"(mov\s+%eax,%eax)"},
        {false, 64, false, 96, R"(call\s+\*)"},
        {false, 128, false, 128, R"(pinsrq\s+\$0x1,%rdx,%xmm0|movups\s+\(%rax\),%xmm0)"},
        {false, 8, true, 160, R"(movsbq\s+%al,%rax)"},
        {false, 16, true, 192, R"(movswq\s+%ax,%rax)"},
        {false, 32, true, 224, R"(movslq\s+%eax,%rax)"},
        {true, 8, false, 256, R"(call\s+\*-?0x[0-9a-f]+\(%rbx,%rax,8\))"},
        {true, 16, false, 288, R"(call\s+\*)"},
        {true, 32, false, 320, R"(call\s+\*)"},
        {true, 64, false, 352, R"(call\s+\*)"},
        {true, 128, false, 384, R"(pextrq\s+\$0x1,%xmm1,%rdx|lea\s+0x20\(%rsp\),%rdx)"},
    };
    bool used[kTlbDispatcherBytes] = {};
    const bool objdump = qor_test::run("objdump --version");
    for (const Stub& s : stubs) {
        const u8* stub = VtlbGenStub(s.write, s.bits, s.sign);
        ASSERT_EQ(stub, area + s.offset) << s.bits << (s.write ? " write" : " read");
        u32 end = kTlbStubBytes;
        while (end > 0 && stub[end - 1] == 0xCC) end--;
        ASSERT_GT(end, 0u);
        EXPECT_EQ(stub[end - 1], 0xC3) << "stub at " << s.offset << " does not end in RET inside its slot";
        std::fill(used + s.offset, used + s.offset + end, true);
        if (objdump) {
            const std::string text = disassemble(stub, end);
            EXPECT_TRUE(std::regex_search(text, std::regex(s.forms))) << s.offset << "\n" << text;
        }
    }
    for (u32 i = 0; i < kTlbDispatcherBytes; i++)
        if (!used[i]) EXPECT_EQ(area[i], 0xCC) << "byte " << i << " outside the stubs";
}

// Loads of every width from a handler page, the base known in the block (a constant address) or only when
// it runs (set in the block before), agree with the interpreter; narrow handler results are extended by
// the stub as the instruction wants.
TEST_P(EeRecVtlbGen, HandlerPageLoadsAgreeWithTheInterpreter) {
    static constexpr u32 loads[] = {32, 36, 33, 37, 35, 39, 55, 30}; // LB LBU LH LHU LW LWU LD LQ
    for (u32 seed = 1; seed <= 30; seed++) {
        select(true, true);
        std::mt19937 r(seed);
        std::vector<u32> words;
        for (u32 k = 0; k < 24; k++) {
            // lui a1, 0x1001: with offsets from -0x6000 the base reaches the channel's registers.
            words.push_back(i_type(15, 0, a1, 0x1001));
            if (r() % 2) words.insert(words.end(), {i_type(4, 0, 0, 1), kNop}); // the base unknown from here
            const u32 op = loads[r() % std::size(loads)];
            const u32 align = op == 30 ? 16 : op == 55 ? 8 : (op == 35 || op == 39) ? 4 : (op == 33 || op == 37) ? 2 : 1;
            const u32 offset = (0xA000 + (r() % 0x40)) & ~(align - 1);
            words.push_back(i_type(op, a1, 10 + r() % 6, offset));
        }
        code(kCodeBase, words);
        for (u32 i = 0; i < 0x40; i += 4) {
            const u32 v = static_cast<u32>(r()) | 0x80008080u; // sign bits set in every lane width
            std::memcpy(eeHw + (kRegPage & 0xFFFF) + i, &v, 4);
        }
        const EeDifferentialResult d = run_both();
        ASSERT_FALSE(d.differs) << "seed " << seed << ": " << d.difference;
        ASSERT_GT(d.blocks_checked, 0u);
        ASSERT_EQ(gpr(3).UL[0], kStop) << "seed " << seed;
    }
}

// A signed narrow read through a handler page is sign-extended to 64 bits, an unsigned one zero-extended.
TEST_P(EeRecVtlbGen, NarrowHandlerReadsAreExtendedAsTheInstructionSays) {
    const u32 value = 0x8081F0F1;
    std::memcpy(eeHw + (kRegPage & 0xFFFF) + 0x10, &value, 4);
    code(kCodeBase, {i_type(15, 0, a1, 0x1001), i_type(4, 0, 0, 1), kNop,
                     i_type(32, a1, 10, 0xA010), i_type(36, a1, 11, 0xA010), i_type(33, a1, 12, 0xA010),
                     i_type(37, a1, 13, 0xA010), i_type(35, a1, 14, 0xA010), i_type(39, a1, 15, 0xA010)});
    for (u32 r = 10; r <= 15; r++) gpr(r).UD[0] = 0x5555555555555555ull;
    run();
    EXPECT_EQ(gpr(10).UD[0], 0xFFFFFFFFFFFFFFF1ull);
    EXPECT_EQ(gpr(11).UD[0], 0xF1ull);
    EXPECT_EQ(gpr(12).UD[0], 0xFFFFFFFFFFFFF0F1ull);
    EXPECT_EQ(gpr(13).UD[0], 0xF0F1ull);
    EXPECT_EQ(gpr(14).UD[0], 0xFFFFFFFF8081F0F1ull);
    EXPECT_EQ(gpr(15).UD[0], 0x8081F0F1ull);
}

// Stores of every width into a handler page reach it as the interpreter's do, from a known address and a
// run-time one, the 8-bit ones from the value register's low byte.
TEST_P(EeRecVtlbGen, HandlerPageStoresAgreeWithTheInterpreter) {
    static constexpr u32 stores[] = {40, 41, 43, 63, 31}; // SB SH SW SD SQ
    for (const bool known : {true, false}) {
        for (const u32 op : stores) {
            std::vector<u32> words = {i_type(15, 0, a1, 0x1001)};
            if (!known) words.insert(words.end(), {i_type(4, 0, 0, 1), kNop});
            words.push_back(i_type(op, a1, 14, 0xA020));
            std::array<u8, 32> seen[2];
            for (const bool rec : {true, false}) {
                select(true, false);
                std::memset(eeHw + (kRegPage & 0xFFFF), 0xEE, 0x40);
                code(kCodeBase, words);
                gpr(14).UD[0] = 0x8877665544332211ull;
                gpr(14).UD[1] = 0xFFEEDDCCBBAA9988ull;
                if (!rec) Cpu = &intCpu;
                run();
                std::memcpy(seen[rec].data(), eeHw + (kRegPage & 0xFFFF) + 0x20, 32);
            }
            EXPECT_EQ(seen[0], seen[1]) << "store opcode " << op << (known ? " at a known address" : "");
        }
    }
}

// A read of the counters' registers at a known address ends the block after it (the event test runs
// right after it); a doubleword read of the same place does not.
TEST_P(EeRecVtlbGen, AKnownCounterReadEndsTheBlock) {
    code(kCodeBase, {i_type(15, 0, t0, 0x1000), i_type(35, t0, t1, 0), r_type(33, t1, t1, t1), r_type(33, t1, t1, t1)});
    EXPECT_EQ(recBlockEnd(kCodeBase), kCodeBase + 8);
    select(true, false);
    code(kCodeBase, {i_type(15, 0, t0, 0x1000), i_type(55, t0, t1, 0), r_type(33, t1, t1, t1), r_type(33, t1, t1, t1)});
    EXPECT_GT(recBlockEnd(kCodeBase), kCodeBase + 16);
}

// A known address's page is looked up when the access runs: a block compiled before a TLB write remaps
// its data page reads and writes the new page, though the remap clears none of its code.
TEST_P(EeRecVtlbGen, AKnownAddressFollowsARemapOfItsPage) {
    constexpr u32 kPage = 0x00180000, kOther = 0x00190000;
    VtlbWrite32(0x80000000 | kPage | 0x10, 0x11111111);
    VtlbWrite32(0x80000000 | kOther | 0x10, 0x22222222);
    code(kCodeBase, {i_type(15, 0, a1, kPage >> 16), i_type(35, a1, 10, 0x10), i_type(43, a1, 10, 0x20)});
    run();
    EXPECT_EQ(gpr(10).UL[0], 0x11111111u);
    VtlbVMap(kPage, kOther, kVtlbPageSize);
    run();
    EXPECT_EQ(gpr(10).UL[0], 0x22222222u);
    EXPECT_EQ(VtlbRead32(0x80000000 | kOther | 0x20), 0x22222222u);
    VtlbVMap(kPage, kPage, kVtlbPageSize);
}

INSTANTIATE_TEST_SUITE_P(Fastmem, EeRecVtlbGen, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "fastmem" : "page_map"; });

} // namespace
