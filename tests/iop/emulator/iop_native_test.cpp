// The translated-module runner with a translation written by hand of our native_sum module: it runs in place of
// the interpreter, a changed or written code byte turns it off, and verification reports a wrong translation.
#include "tests/iop/iop_test_support.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace kiro::iop::testing {
namespace {

namespace fs = std::filesystem;

// The interpreter's lui t0,0x001F makes this address, which lies outside the 0x10000-0x1FFFF range
// that SetUp searches for code.
constexpr uint32_t kResult = 0x1F0000;
// Two neighbouring instructions of the routine, lui t0,0x001F and sw v0,0(t0); the pair serves as
// the signature that locates it in RAM.
constexpr uint32_t kLuiT0 = 0x3C08001F, kSwV0 = 0xAD020000;

fs::path module_path() {
    return fs::path(QOR_IOP_GUEST_DIR) / "native_sum.irx";
}

// Where the loader puts the routine, and the hash of its code there, as the translator would record them.
struct Translated {
    uint32_t base = 0;
    uint32_t size = 0;
    uint64_t hash = 0;
};
// Found once by the first SetUp and kept for the whole run; base 0 means not found yet. Later
// fixtures load the same module first into a fresh emulator, so it lands at the same address.
Translated g_code;
uint32_t g_wrong = 0; // added to the stored sum by the deliberately wrong translation

// All or nothing: returning 0 declines the call before any register or memory is touched,
// otherwise the result is the number of guest instructions replaced. That is one to start, four
// per loop pass and two for the store, so n = 10 gives 1 + 40 + 2 = 43 and the sum 10 * 11 / 2 =
// 55.
uint32_t run_sum_down(IopContext& ctx, IopMemory& memory, uint32_t budget) {
    const uint32_t n = ctx.gpr[reg::a0];
    const uint32_t count = 1 + 4 * n + 2;
    if (ctx.pc != g_code.base || n == 0 || count > budget) return 0;
    ctx.gpr[reg::v0] = n * (n + 1) / 2;
    // The registers must end as the guest loop leaves them, with a0 counted down to 0 and t0
    // holding the store address, because verification compares them with the interpreter's.
    ctx.gpr[reg::a0] = 0;
    ctx.gpr[8] = kResult;
    // Going through write32 keeps the written-range record that a test checks. Only the stored
    // word takes g_wrong, so v0 stays right and a wrong run differs in RAM alone.
    memory.write32(kResult, ctx.gpr[reg::v0] + g_wrong);
    ctx.pc = g_code.base + 7 * 4; // the jr $ra, left to the interpreter
    return count;
}

// The descriptor points at this variable and is itself installed by address, so both have static
// storage and outlive every fixture.
uint32_t g_entry = 0;
IopNativeDescriptor g_descriptor;

class NativeRunner : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(module_path())) GTEST_SKIP() << "no IOP guest modules built";
        // The scratch emulator only serves to find and hash the code as it lies in RAM after
        // loading.
        if (!g_code.base) {
            EmulatorFixture scratch;
            ASSERT_EQ(scratch.emulator->loadModuleFile(module_path().string(), nullptr, 0).start, 1);
            // The lui is the sixth word of the routine, so the base is 20 bytes before the match;
            // the first match ends the loop.
            for (uint32_t a = 0x10000; a < 0x20000 && !g_code.base; a += 4)
                if (scratch.memory().read32(a) == kLuiT0 && scratch.memory().read32(a + 4) == kSwV0)
                    g_code.base = a - 5 * 4;
            ASSERT_NE(g_code.base, 0u);
            // Nine words: the 1 + 4 + 2 that the translation covers, then the jr and its delay
            // slot.
            g_code.size = 9 * 4;
            g_code.hash = iop_native_code_hash(scratch.memory().ram() + g_code.base, g_code.size);
        }
        g_entry = g_code.base;
        // The verification test leaves this at 1.
        g_wrong = 0;
        g_descriptor = {"native_sum", g_code.base, g_code.size, g_code.hash, &g_entry, 1, &run_sum_down, nullptr,
                        nullptr};
        set_iop_native_descriptor(&g_descriptor);
        ::unsetenv("QOR_IOP_NATIVE");
        ::unsetenv("QOR_IOP_NATIVE_VERIFY");
    }
    // GoogleTest also calls this after a skipped or failed SetUp, so neither the descriptor nor
    // the variables leak into other tests of the process.
    void TearDown() override {
        set_iop_native_descriptor(nullptr);
        ::unsetenv("QOR_IOP_NATIVE");
        ::unsetenv("QOR_IOP_NATIVE_VERIFY");
    }
    // Counts lines, not occurrences: a line holding the fragment twice adds one.
    static int count_lines(const ConsoleIopHost& host, std::string_view fragment) {
        int n = 0;
        for (const LogLine& line : host.lines()) n += line.text.find(fragment) != std::string::npos;
        return n;
    }
};

TEST_F(NativeRunner, TheTranslationRunsInPlaceOfTheInterpreter) {
    EmulatorFixture f;
    ASSERT_EQ(f.emulator->loadModuleFile(module_path().string(), nullptr, 0).start, 1);
    EXPECT_EQ(f.memory().read32(kResult), 55u);
    EXPECT_TRUE(f.host.logged("[qor-iop] native module native_sum active (1 entry points)"));
    EXPECT_EQ(f.impl().native.calls, 1u);
    EXPECT_EQ(f.impl().native.instructions, 43u);
    EXPECT_TRUE(f.memory().isRangeWritten(kResult, 4)) << "the store kept the memory's bookkeeping";
    // Called again with too small a budget for the whole stretch, the interpreter does it.
    f.impl().callGuestWithBudget(g_code.base, 4, 0, 0, 0, 0, 1000);
    // For n = 4 the routine takes 1 + 16 + 2 = 19 instructions, which fits in 1000, so the
    // translation answers here too and the call counter moves to 2.
    EXPECT_EQ(f.memory().read32(kResult), 10u);
    EXPECT_EQ(f.impl().native.calls, 2u);
}

TEST_F(NativeRunner, BlocksAroundItLeaveItsEntriesToIt) {
    EmulatorFixture plain, blocks;
    // One emulator has the block cache off, the other keeps its default. A cached block running
    // across the routine's entry would show as a lower native call count.
    plain.emulator->setBlockCache(false);
    for (EmulatorFixture* f : {&plain, &blocks}) {
        ASSERT_EQ(f->emulator->loadModuleFile(module_path().string(), nullptr, 0).start, 1);
        f->impl().callGuestWithBudget(g_code.base, 7, 0, 0, 0, 0, 1000);
    }
    EXPECT_EQ(blocks.memory().read32(kResult), 28u);
    EXPECT_EQ(blocks.impl().native.calls, plain.impl().native.calls);
    EXPECT_EQ(blocks.impl().native.instructions, plain.impl().native.instructions);
    EXPECT_EQ(blocks.impl().steps, plain.impl().steps);
    EXPECT_EQ(blocks.impl().cycles, plain.impl().cycles);
    EXPECT_EQ(std::memcmp(blocks.memory().ram(), plain.memory().ram(), kIopRamSize), 0);
}

TEST_F(NativeRunner, SwitchedOffItNeverRuns) {
    ::setenv("QOR_IOP_NATIVE", "0", 1);
    EmulatorFixture f;
    ASSERT_EQ(f.emulator->loadModuleFile(module_path().string(), nullptr, 0).start, 1);
    // The sum is 55 either way; the absent log line and the zero counter are what show the
    // translation stayed out.
    EXPECT_EQ(f.memory().read32(kResult), 55u);
    EXPECT_FALSE(f.host.logged("[qor-iop] native module"));
    EXPECT_EQ(f.impl().native.calls, 0u);
}

TEST_F(NativeRunner, AChangedCodeByteDisablesItAtTheFirstEntry) {
    qor_test::TempDir dir("qor-iop-native");
    std::string image = qor_test::read_file(module_path());
    // The lui as little-endian bytes; the explicit length is needed because the second byte is
    // zero.
    const std::string lui("\x1F\x00\x08\x3C", 4);
    const size_t at = image.find(lui);
    ASSERT_NE(at, std::string::npos);
    image[at] = 0x1E; // the routine now stores at 0x1E0000
    qor_test::write_file(dir / "native_sum.irx", image);
    EmulatorFixture f;
    ASSERT_EQ(f.emulator->loadModuleFile((dir / "native_sum.irx").string(), nullptr, 0).start, 1);
    EXPECT_TRUE(f.host.logged("[qor-iop] native module native_sum disabled: code hash differs from the translated one"));
    EXPECT_FALSE(f.host.logged("active"));
    EXPECT_EQ(f.memory().read32(0x1E0000), 55u) << "the interpreter ran the changed code";
    EXPECT_EQ(f.impl().native.calls, 0u);
}

TEST_F(NativeRunner, AStoreIntoTheCodeDisablesItAtTheNextEntry) {
    EmulatorFixture f;
    ASSERT_EQ(f.emulator->loadModuleFile(module_path().string(), nullptr, 0).start, 1);
    ASSERT_EQ(f.impl().native.calls, 1u);
    // With the value unchanged a hash would still match, so this shows that the write alone is
    // enough to turn the translation off.
    f.memory().write8(g_code.base + 3, f.memory().read8(g_code.base + 3)); // the same byte, still a write
    f.impl().callGuestWithBudget(g_code.base, 3, 0, 0, 0, 0, 1000);
    EXPECT_TRUE(f.host.logged("[qor-iop] native module native_sum disabled: its code was written"));
    EXPECT_EQ(f.memory().read32(kResult), 6u);
    EXPECT_EQ(f.impl().native.calls, 1u);
    EXPECT_FALSE(f.impl().native.active);
}

TEST_F(NativeRunner, VerificationReportsAWrongTranslationOnceAndKeepsTheInterpreters) {
    ::setenv("QOR_IOP_NATIVE_VERIFY", "1", 1);
    {
        EmulatorFixture right;
        ASSERT_EQ(right.emulator->loadModuleFile(module_path().string(), nullptr, 0).start, 1);
        EXPECT_TRUE(right.host.logged("[qor-iop] native module native_sum active (1 entry points, verify)"));
        EXPECT_EQ(count_lines(right.host, "DIFFERENCE"), 0);
        EXPECT_EQ(right.memory().read32(kResult), 55u);
    }
    // Set only after the correct translation has passed without a report.
    g_wrong = 1;
    EmulatorFixture f;
    ASSERT_EQ(f.emulator->loadModuleFile(module_path().string(), nullptr, 0).start, 1);
    EXPECT_EQ(f.memory().read32(kResult), 55u) << "the interpreter's result is kept";
    ASSERT_EQ(count_lines(f.host, "DIFFERENCE"), 1);
    EXPECT_TRUE(f.host.logged("[qor-iop] native verify native_sum: DIFFERENCE call 0 entry pc=0x"));
    EXPECT_TRUE(f.host.logged(" instructions=43 pc native=0x"));
    std::string report;
    for (const LogLine& line : f.host.lines())
        if (line.text.find("DIFFERENCE") != std::string::npos) report = line.text;
    EXPECT_NE(report.find(" native instructions=43 interpreter instructions=43/43 cycles=43"), std::string::npos)
        << report;
    // The interpreter stored 55 (0x37), the translation 56 (0x38).
    EXPECT_NE(report.find(" ram[0x1f0000] native=0x38 interpreter=0x37"), std::string::npos) << report;
    EXPECT_EQ(report.find(" r2 "), std::string::npos) << "registers agree: " << report;
    EXPECT_EQ(f.impl().native.differences, 1u);
    // A difference is reported and counted but does not turn the translation off.
    EXPECT_TRUE(f.impl().native.active);
}

} // namespace
} // namespace kiro::iop::testing
