// The decoded-block runner against the plain interpreter: the same state, steps and cycles at every stop.
#include "iop/cpu/iop_interpreter.h"
#include "iop/cpu/iop_spu2_device.h"
#include "tests/iop/iop_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace kiro::iop {
namespace {

using namespace kiro::iop::testing;

// The directory is a string literal set by the build, so a test case carries just the file name of
// its module.
std::string guest_module(const char* name) {
    return std::string(QOR_IOP_GUEST_DIR) + "/" + name;
}

// A sound processor whose DMA towards IOP RAM hands over a small routine returning 1, 2, 3, ... in turn.
struct CodeSound {
    // Counts the transfers of the whole process, not of one emulator. Whoever runs two emulators
    // in turn has to set it back between the runs, or the second one receives routines with other
    // return values.
    static inline uint32_t round = 0;
    static void write16(void*, uint32_t, uint16_t) {}
    static uint16_t read16(void*, uint32_t) { return 0; }
    static void dmaWrite(void*, uint32_t, const uint8_t*, uint32_t) {}
    static void dmaRead(void*, uint32_t, uint8_t* destination, uint32_t bytes) {
        // The counter goes up before the word is encoded, so the first transfer after a reset to 0
        // delivers addiu v0, zero, 1 and the next one addiu v0, zero, 2. The value sits in the
        // delay-free first word; the nop after jr fills its delay slot.
        const uint32_t code[4] = {addiu(2, 0, int32_t(++round)), jr(31), kNop, kNop};
        // A transfer shorter than the 16 bytes of the routine gets its first bytes, and of a
        // longer one everything past byte 16 stays as it was.
        std::memcpy(destination, code, std::min<uint32_t>(bytes, sizeof code));
    }
    static void advance(void*, uint64_t) {}
    static int poll(void*, int32_t*, uint64_t*) { return 0; }
};

// Ties the registration to a scope: the destructor takes the device out again on every way out of
// the test, also when an ASSERT returns early, so that later tests in the process start without a
// sound device.
struct InstalledCodeSound {
    InstalledCodeSound() {
        const IopSpu2Device device{nullptr,
                                   CodeSound::write16,
                                   CodeSound::read16,
                                   CodeSound::dmaWrite,
                                   CodeSound::dmaRead,
                                   CodeSound::advance,
                                   CodeSound::poll,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   0};
        set_iop_spu2_device(&device);
        CodeSound::round = 0;
    }
    ~InstalledCodeSound() { set_iop_spu2_device(nullptr); }
};

// One emulator on the plain interpreter and one on blocks, fed the same.
struct Twin {
    EmulatorFixture plain, blocks;
    // The block cache is switched off on one side and left as the fixture sets it up on the other.
    Twin() { plain.emulator->setBlockCache(false); }

    void place(uint32_t address, std::initializer_list<uint32_t> words) {
        plain.place(address, words);
        blocks.place(address, words);
    }
};

// Takes the registers first so that a mismatch is reported with a register number, then the whole
// context byte by byte, which also covers hi, lo, cop0 and a load still pending. The ASSERT leaves
// just this helper, so the caller has to look for the failure itself.
void expect_same(const IopContext& a, const IopContext& b, const std::string& where) {
    EXPECT_EQ(std::memcmp(a.gpr, b.gpr, sizeof a.gpr), 0) << where;
    for (unsigned i = 0; i < 32; ++i)
        ASSERT_EQ(a.gpr[i], b.gpr[i]) << where << " r" << i;
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << where << " pc " << std::hex << a.pc << "/" << b.pc;
}

// Runs both in the same uneven stretches (so blocks meet budgets that end inside them) and compares the state
// after each; the plain one first, since the sound side's routine counts the transfers of the process.
void run_in_stretches(Twin& t, IopContext& a, IopContext& b, uint64_t limit, const std::string& name) {
    // What the plain run left at one stop. The context is a full copy, since the run goes on
    // changing its own.
    struct Stop {
        uint32_t ran;
        uint64_t cycles;
        IopContext ctx;
    };
    // Lengths from 1 to 23 instructions, with 3000 added at each fifth stop: 1, 8, 15, 22, 3006
    // for i = 0 to 4. The short ones end inside blocks, the long ones let loops run through many
    // blocks at once. The length depends on i alone, so both runs are cut at the same places.
    auto stretch = [](uint32_t i) { return 1 + (i * 7) % 23 + (i % 5 == 4 ? 3000 : 0); };
    // Kept so that the second run can start from the same transfer number as the first.
    const uint32_t round = CodeSound::round;
    std::vector<Stop> stops;
    // The limit is tested between stretches, so the last one may run past it. It ends guests that
    // loop for ever.
    for (uint64_t total = 0; total < limit && !a.stopped;) {
        // The number of stops taken so far is the index of this stretch, the same i the second
        // loop uses.
        const uint32_t ran = t.plain.impl().execute(a, stretch(uint32_t(stops.size())));
        stops.push_back({ran, t.plain.impl().cycles, a});
        total += ran;
        // Tested after the push, so a stop at which nothing ran is compared as well.
        if (ran == 0) break;
    }
    // Without this the block run would be handed routines numbered on from the plain run, and v0
    // would differ though both executed correctly.
    CodeSound::round = round;
    uint64_t total = 0;
    // The replay follows the recorded stops and does not ask whether b has stopped; if it stops
    // earlier or later, the count of instructions differs and the ASSERT below reports it.
    for (uint32_t i = 0; i < stops.size(); ++i) {
        const uint32_t ran = t.blocks.impl().execute(b, stretch(i));
        const std::string where = name + " after " + std::to_string(total) + "+" + std::to_string(stretch(i));
        ASSERT_EQ(stops[i].ran, ran) << where;
        ASSERT_EQ(stops[i].cycles, t.blocks.impl().cycles) << where;
        expect_same(stops[i].ctx, b, where);
        // Ends at the first stop that differs, as all later ones would differ too. HasFailure
        // covers the whole test, so a failed EXPECT in the caller also ends the replay after one
        // stop.
        if (::testing::Test::HasFailure()) return;
        total += ran;
    }
    // RAM is too large to keep for each stop, so memory and console output are compared once, at
    // the end of both runs.
    EXPECT_EQ(std::memcmp(t.plain.memory().ram(), t.blocks.memory().ram(), kIopRamSize), 0) << name;
    EXPECT_EQ(t.plain.host.console(), t.blocks.host.console()) << name;
}

struct ModuleCase {
    const char* module;
    const char* console; // what loading it prints, or null when it prints nothing of interest
};

class BlockCacheModules : public ::testing::TestWithParam<ModuleCase> {};

// Compares two things: the load, which runs the module and may print, by its totals and output,
// and then a second call of the entry, stop by stop.
TEST_P(BlockCacheModules, RunAsThePlainInterpreterDoes) {
    if (!std::filesystem::exists(guest_module(GetParam().module)))
        GTEST_SKIP() << "no IOP guest modules built";
    // Declared before the emulators, so it is destroyed after them and the device stays registered
    // as long as they exist.
    const InstalledCodeSound sound;
    Twin t;
    const IrxLoadResult a = t.plain.emulator->loadModuleFile(guest_module(GetParam().module), nullptr, 0);
    // The first load may have used transfers; the second has to see them numbered from 1 again.
    CodeSound::round = 0;
    const IrxLoadResult b = t.blocks.emulator->loadModuleFile(guest_module(GetParam().module), nullptr, 0);
    // A negative id is a failed load, and the module lookup further down needs a valid one.
    ASSERT_GE(a.id, 0);
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.start, b.start);
    if (GetParam().console) {
        EXPECT_EQ(t.blocks.host.console(), GetParam().console);
    }
    EXPECT_EQ(t.plain.host.console(), t.blocks.host.console());
    EXPECT_EQ(t.plain.impl().steps, t.blocks.impl().steps);
    EXPECT_EQ(t.plain.impl().cycles, t.blocks.impl().cycles);

    // Its entry once more, stopped and compared every few instructions.
    CodeSound::round = 0;
    // The record of the plain side supplies entry and gp for both contexts, which presumes that
    // both loads put the module at the same address.
    const IrxModuleRecord* module = t.plain.emulator->module(a.id);
    IopContext ca = t.plain.impl().guestCallContext(module->entry, module->gp);
    IopContext cb = t.blocks.impl().guestCallContext(module->entry, module->gp);
    run_in_stretches(t, ca, cb, 300'000, GetParam().module);
}

INSTANTIATE_TEST_SUITE_P(
    Guests, BlockCacheModules,
    ::testing::Values(ModuleCase{"delay_slots.irx", "load-delay old=1 new=55\n"
                                                    "load-overwrite t0=5\n"
                                                    "branch t3=1011 unaligned=11000000\n"},
                      ModuleCase{"code_rewrite.irx", "rewritten code 221\n"},
                      ModuleCase{"dma_code.irx", "dma code 123\n"}, ModuleCase{"busy_loop.irx", nullptr},
                      ModuleCase{"kernel_codes.irx", nullptr}, ModuleCase{"reloc_probe.irx", nullptr}),
    [](const auto& info) {
        std::string name = info.param.module;
        // Test names may hold letters, digits and underscores but no dot, so delay_slots.irx
        // becomes delay_slots.
        return name.substr(0, name.find('.'));
    });

// The console's IOP test programs, run as iop-run runs them, compared after every batch of EE time.
TEST(BlockCacheConsolePrograms, RunAsThePlainInterpreterDoes) {
    const std::filesystem::path root = QOR_IOP_AUTOTESTS_DIR;
    if (!std::filesystem::is_directory(root)) GTEST_SKIP() << "no console test programs (../shared/testdata)";
    std::vector<std::filesystem::path> programs;
    for (const char* folder : {"cpu/iop", "kernel/iop"}) {
        // One missing folder is tolerated, but finding no program at all fails below, since the
        // loop would then pass without testing anything.
        if (!std::filesystem::is_directory(root / folder)) continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder))
            if (entry.path().extension() == ".irx") programs.push_back(entry.path());
    }
    ASSERT_FALSE(programs.empty());
    for (const std::filesystem::path& program : programs) {
        SCOPED_TRACE(program.filename().string());
        // A new pair for each program, so that no memory, thread or clock value carries over from
        // the one before.
        Twin t;
        ASSERT_GE(t.plain.emulator->loadModuleFile(program.string(), nullptr, 0).id, 0);
        ASSERT_GE(t.blocks.emulator->loadModuleFile(program.string(), nullptr, 0).id, 0);
        // A cap of 73,728,000 IOP cycles for programs that never run out of work. With 0x10000
        // cycles to a batch that is 1125 batches at most.
        constexpr uint64_t kLimit = 36'864'000ull * 2;
        // The plain side alone decides when to stop; whether the other one has work left is
        // compared after the loop.
        while (t.plain.emulator->hasPendingWork() && t.plain.emulator->cycles() < kLimit) {
            // Eight EE cycles make one IOP cycle, so each batch is 0x10000 IOP cycles on both
            // sides.
            t.plain.emulator->advanceEeCycles(8 * 0x10000);
            t.blocks.emulator->advanceEeCycles(8 * 0x10000);
            ASSERT_EQ(t.plain.emulator->cycles(), t.blocks.emulator->cycles());
            ASSERT_EQ(t.plain.emulator->steps(), t.blocks.emulator->steps());
            ASSERT_EQ(t.plain.host.console(), t.blocks.host.console());
        }
        // Two silent runs would compare equal, so the program must have printed something for the
        // comparison to count.
        EXPECT_NE(t.blocks.host.console(), "");
        EXPECT_EQ(t.plain.emulator->hasPendingWork(), t.blocks.emulator->hasPendingWork());
        EXPECT_EQ(std::memcmp(t.plain.memory().ram(), t.blocks.memory().ram(), kIopRamSize), 0);
    }
}

// Hand-made sequences for what compiled modules rarely do: exceptions in delay slots, a branch in a delay
// slot, loads pending across block ends, links into r0's place, stores into the running block.
constexpr uint32_t kBase = 0x1000;
struct SequenceCase {
    const char* name;
    std::vector<uint32_t> code; // at kBase; t1 = 0x2000 (data), t2 = 0x7FFFFFFF, s0 = kBase
};

class BlockCacheSequences : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(BlockCacheSequences, MatchThePlainInterpreterAtEveryStop) {
    Twin t;
    // The code is a vector, which place does not take, so its words are written one at a time.
    for (uint32_t i = 0; i < GetParam().code.size(); ++i) {
        t.plain.memory().write32(kBase + 4 * i, GetParam().code[i]);
        t.blocks.memory().write32(kBase + 4 * i, GetParam().code[i]);
    }
    t.place(0x2000, {0x11223344, 0x55667788, 0x99AABBCC});
    // Exceptions go to 0x80000080: a short handler that counts and returns two words past EPC.
    t.place(0x80, {addiu(26, 26, 1), enc_i(16, 0, 27, 0) | (14u << 11), kNop, addiu(27, 27, 8), jr(27),
                   enc_i(16, 16, 0, 0) | 16u});
    IopContext a{};
    a.pc = kBase;
    a.gpr[9] = 0x2000;
    a.gpr[10] = 0x7FFFFFFF;
    a.gpr[16] = kBase;
    // A sequence that returns through ra reaches the sentinel and stops the context, as a jump to
    // the sentinel does.
    a.gpr[31] = kGuestCallSentinel;
    // Bit 22 stays clear, so exceptions go to the RAM vector and not to the boot one. The handler
    // reads EPC into k1, adds 8 and returns with rfe in the delay slot of its jr. For a fault in a
    // delay slot EPC is the branch, so the guest resumes right after the slot; for any other fault
    // the instruction after the faulting one is skipped too. k0 counts the exceptions, so a missed
    // one shows in the registers.
    a.cop0[cop0::status] = 0;
    IopContext b = a;
    run_in_stretches(t, a, b, 5000, GetParam().name);
}

// In load_in_delay_slot_read_at_target the branch lands on the addu to r11, which still reads the
// old r8, 0; the next addu gives r12 = 0x11223344. In store_into_the_running_block the sw at word
// 3 replaces word 5, addiu r11 + 1, by a copy of word 6, addiu r11 + 5. Each pass then adds 10,
// and r13 counts three passes, so r11 ends at 30; a stale word 5 would add 6 in the first pass.
INSTANTIATE_TEST_SUITE_P(
    Edges, BlockCacheSequences,
    ::testing::Values(
        SequenceCase{"load_in_delay_slot_read_at_target",
                     {beq(0, 0, 2), lw(8, 9, 0), addiu(8, 8, 100), addu(11, 8, 0), addu(12, 8, 0),
                      addiu(13, 0, 1), beq(13, 0, -7), kNop, j_to(kGuestCallSentinel), kNop}},
        SequenceCase{"branch_in_delay_slot",
                     {beq(0, 0, 3), j_to(kBase + 0x20), addiu(8, 8, 1), addiu(8, 8, 2), addiu(8, 8, 4),
                      addiu(8, 8, 8), addiu(8, 8, 16), addiu(8, 8, 32), addiu(8, 8, 64), kNop,
                      j_to(kGuestCallSentinel), kNop}},
        SequenceCase{"exceptions_in_taken_and_untaken_delay_slots",
                     {beq(0, 0, 1), lw(8, 9, 2), bne(0, 0, 1), lw(8, 9, 1), lw(14, 9, 0), add(15, 10, 10),
                      addu(16, 14, 0), sw(8, 9, 3), kNop, j_to(kGuestCallSentinel), kNop}},
        SequenceCase{"overflow_with_a_load_pending",
                     {lw(8, 9, 4), add(8, 10, 10), addu(11, 8, 0), lw(8, 9, 4), add(0, 10, 10),
                      addu(12, 8, 0), j_to(kGuestCallSentinel), kNop}},
        SequenceCase{"links_and_jalr_into_r0_place",
                     {addiu(16, 16, 0x1C), jal_to(kBase + 0x14), lw(8, 9, 0), j_to(kGuestCallSentinel), kNop,
                      jalr(0, 16), addu(12, 8, 0), kNop, addiu(16, 16, -0x10), jalr(17, 16), kNop}},
        SequenceCase{"unaligned_merge_with_a_pending_load",
                     {lw(8, 9, 0), lwl(8, 9, 5), lwr(8, 9, 2), addu(11, 8, 0), lwr(12, 9, 6), lwl(12, 9, 9),
                      addu(13, 12, 0), j_to(kGuestCallSentinel), kNop}},
        SequenceCase{"store_into_the_running_block",
                     {lw(8, 16, 0x18), addiu(13, 0, 3), kNop, sw(8, 16, 0x14), kNop, addiu(11, 11, 1),
                      addiu(11, 11, 5), addiu(13, 13, -1), bne(13, 0, -6), kNop, j_to(kGuestCallSentinel),
                      kNop}}),
    [](const auto& info) { return std::string(info.param.name); });

// The two code pieces lie 0x400 apart, in different granules. find decodes on a miss, so holdsCode
// is asked after the store and before the next find in the first granule, which would fill it
// again.
TEST(BlockCache, AStoreDropsOnlyTheBlocksOfItsGranule) {
    EmulatorFixture f;
    f.place(kBase, {addiu(8, 0, 1), kNop, j_to(kBase), kNop});
    f.place(kBase + 0x400, {addiu(8, 0, 2), kNop, j_to(kBase + 0x400), kNop});
    IopBlockCache& cache = f.memory().blocks();
    const IopBlock* near = cache.find(kBase, f.memory());
    const IopBlock* far = cache.find(kBase + 0x400, f.memory());
    ASSERT_NE(near, nullptr);
    ASSERT_NE(far, nullptr);
    // The delay slot belongs to the block: addiu, nop, j and the nop behind it.
    EXPECT_EQ(near->length, 4u);
    EXPECT_EQ(cache.find(kBase, f.memory()), near); // decoded once
    // From here on near is not used any more, since the store dropped the block it points to.
    f.memory().write32(kBase + 0x80, 0);            // data beside the code, same granule
    EXPECT_TRUE(cache.dropped());
    EXPECT_FALSE(cache.holdsCode(kBase));
    EXPECT_TRUE(cache.holdsCode(kBase + 0x400));
    // The same pointer as before: the block outside the granule was neither decoded again nor
    // moved.
    EXPECT_EQ(cache.find(kBase + 0x400, f.memory()), far);
    EXPECT_EQ(cache.find(0x80000000 + kBase, f.memory())->pc, 0x80000000 + kBase); // another segment's pc
    // An address that is not a multiple of four gets no block; the next line asks the same in the
    // last bytes of RAM.
    EXPECT_EQ(cache.find(kBase + 2, f.memory()), nullptr);
    EXPECT_EQ(cache.find(0x1FFFFE, f.memory()), nullptr);
    f.place(kBase + 0x800, {kJrRa, kNop});
    EXPECT_EQ(cache.find(kBase + 0x800, f.memory()), nullptr); // return stubs go through the plain path
}

} // namespace
} // namespace kiro::iop
