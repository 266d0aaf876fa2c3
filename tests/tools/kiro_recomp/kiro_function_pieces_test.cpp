// Long functions cut into pieces: the pieces cover each function exactly, stay within the bound where the
// code allows a cut, never start on or right after a delay slot, and leave stubs and skipped code whole.
#include "tests/tools/kiro_recomp/console_programs.h"
#include "tools/kiro_recomp/elf_image.h"
#include "tools/kiro_recomp/program_analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// An address that holds no instruction counts as having no delay slot, so the tests below can ask
// about the words just before a function's start.
bool has_slot(const kiro::ProgramAnalysis& a, uint32_t at) {
    const kiro::Instruction* in = a.instruction_at(at);
    return in && in->has_delay_slot();
}

// A piece may pass the bound only where no place in reach could start the next one.
bool no_cut_in_reach(const kiro::ProgramAnalysis& a, const kiro::GuestFunction& piece, uint32_t limit) {
    // The first place tried leaves two instructions in the piece, so both words looked at lie
    // inside it; the last gives a piece of exactly the bound. With a limit of 16 the places run
    // from start + 8 to start + 64.
    for (uint32_t c = piece.start + 8; c <= piece.start + 4 * limit; c += 4)
        if (!has_slot(a, c - 4) && !has_slot(a, c - 8)) return false;
    return true;
}

// The uncut analysis is the reference: its functions and the cut ones are walked side by side, in
// address order.
TEST(FunctionPieces, PiecesCoverEachFunctionWithinTheBound) {
    REQUIRE_CONSOLE_PROGRAMS();
    const std::filesystem::path tests = std::filesystem::path(QOR_PS2AUTOTESTS_DIR) / "tests";
    for (const char* program : {"cpu/ee/branch.elf", "cpu/ee_simd/arithmetic.elf", "kernel/ee/thread/sleep.elf"}) {
        kiro::ElfImage elf;
        std::string error;
        ASSERT_TRUE(elf.load_file((tests / program).string(), error)) << error;
        kiro::RecompConfig whole_config;
        // At four bytes an instruction this bound spans the whole 32-bit address space, so no
        // function is long enough to be cut.
        whole_config.max_function_instructions = 1u << 30;
        const kiro::ProgramAnalysis whole = kiro::analyze_program(elf, whole_config);
        for (uint32_t limit : {16u, 40u, 300u}) {
            SCOPED_TRACE(std::string(program) + " limit " + std::to_string(limit));
            kiro::RecompConfig config;
            config.max_function_instructions = limit;
            const kiro::ProgramAnalysis cut = kiro::analyze_program(elf, config);
            // The index runs on across the functions of the program, while pieces counts just
            // those after a function's first.
            size_t at = 0, pieces = 0;
            for (const kiro::GuestFunction& f : whole.functions) {
                ASSERT_LT(at, cut.functions.size());
                const kiro::GuestFunction& first = cut.functions[at];
                EXPECT_EQ(f.start, first.start);
                EXPECT_EQ(f.name, first.name);
                EXPECT_EQ(f.kind, first.kind);
                // Each further piece must start where the one before it ended, which rules out
                // both gaps and overlaps.
                uint32_t end = first.end;
                for (++at; at < cut.functions.size() && cut.functions[at].start < f.end; ++at, ++pieces) {
                    const kiro::GuestFunction& piece = cut.functions[at];
                    EXPECT_EQ(end, piece.start);
                    EXPECT_TRUE(piece.name.empty());
                    EXPECT_EQ(kiro::FunctionKind::Translated, piece.kind);
                    // A slot owner 4 bytes back makes this start the slot itself; one 8 bytes back
                    // makes it the instruction after the slot.
                    EXPECT_FALSE(has_slot(cut, piece.start - 4) || has_slot(cut, piece.start - 8))
                        << std::hex << piece.start << " starts on or right after a delay slot";
                    end = piece.end;
                }
                EXPECT_EQ(f.end, end);
            }
            // The walk must use up the cut list, or some piece lies outside the uncut functions.
            EXPECT_EQ(cut.functions.size(), at);
            for (const kiro::GuestFunction& piece : cut.functions)
                if ((piece.end - piece.start) / 4 > limit)
                    EXPECT_TRUE(no_cut_in_reach(cut, piece, limit)) << std::hex << piece.start;
            // Without this the checks above would also pass if nothing were ever cut.
            if (limit == 16) EXPECT_GT(pieces, 10u);
            // A branch from one piece into another enters it at one of its entries.
            for (const kiro::Instruction& in : cut.instructions) {
                if (in.flow != kiro::Flow::Branch && in.flow != kiro::Flow::Jump) continue;
                const kiro::GuestFunction* from = cut.function_containing(in.address);
                const kiro::GuestFunction* to = cut.function_containing(in.target);
                // A target at a piece's start is not looked up among its entries, and targets
                // outside the known functions are passed over.
                if (!from || !to || from == to || in.target == to->start) continue;
                // The binary search also needs the entries in ascending order.
                EXPECT_TRUE(std::binary_search(to->entries.begin(), to->entries.end(), in.target))
                    << std::hex << in.address << " -> " << in.target;
            }
        }
    }
}

TEST(FunctionPieces, StubsAndSkippedFunctionsStayWhole) {
    REQUIRE_CONSOLE_PROGRAMS();
    kiro::ElfImage elf;
    std::string error;
    ASSERT_TRUE(elf.load_file(std::string(QOR_PS2AUTOTESTS_DIR) + "/tests/cpu/ee/branch.elf", error)) << error;
    kiro::RecompConfig config;
    config.max_function_instructions = 1u << 30;
    // These point into whole.functions, so whole has to outlive them; the second analysis goes
    // into an object of its own.
    std::vector<const kiro::GuestFunction*> long_ones;
    const kiro::ProgramAnalysis whole = kiro::analyze_program(elf, config);
    // Over 64 instructions is more than four times the bound of 16 set below, which leaves ample
    // room for a cut.
    for (const kiro::GuestFunction& f : whole.functions)
        if ((f.end - f.start) / 4 > 64 && f.kind == kiro::FunctionKind::Translated) long_ones.push_back(&f);
    ASSERT_GE(long_ones.size(), 2u);
    config.max_function_instructions = 16;
    config.stub_addresses = {long_ones[0]->start};
    config.skip_addresses = {long_ones[1]->start};
    const kiro::ProgramAnalysis cut = kiro::analyze_program(elf, config);
    for (const kiro::GuestFunction* f : long_ones) {
        const kiro::GuestFunction* same = cut.function_at(f->start);
        ASSERT_NE(nullptr, same);
        // The other long functions must end earlier than before, which shows that the bound was in
        // force while the stub and the skipped one kept their ends.
        if (f == long_ones[0] || f == long_ones[1]) EXPECT_EQ(f->end, same->end) << std::hex << f->start;
        else EXPECT_LT(same->end, f->end) << std::hex << f->start;
    }
}

} // namespace
