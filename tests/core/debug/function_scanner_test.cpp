// The function scanner over code in EE memory: hand-written words for each rule of a function's end, and
// gcc-built functions whose starts on the stripped file are where mipsel-linux-gnu-nm puts them on the
// unstripped one.
#include "core/debug/cpus/R5900DebugInterface.h"
#include "core/debug/cpus/SymbolImporter.h"
#include "core/debug/symbols/FunctionScanner.h"
#include "core/debug/symbols/SymbolGuardian.h"
#include "tests/core/debug/symbol_fixtures.h"

#include "core/ee/machine/EeMachine.h"

#include "common/FileSystem.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A zero word is both the nop in a delay slot and the padding between functions, so only its
// position tells the two apart.
constexpr u32 kJrRa = 0x03E00008, kNop = 0, kAddiu = 0x24820001 /* addiu v0, a0, 1 */;

struct Found {
    u32 start, size;
    bool noReturn;
    bool operator==(const Found&) const = default;
};

// GoogleTest picks this up by argument-dependent lookup, so a failed comparison prints addresses
// and sizes in hexadecimal instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Found& f) {
    return os << std::hex << "{0x" << f.start << ", 0x" << f.size << (f.noReturn ? ", no return}" : "}");
}

// Keeps the order in which the database lists its functions, and the expected vectors have to
// follow the same order.
std::vector<Found> functions_of(const ccc::SymbolDatabase& db) {
    std::vector<Found> out;
    for (const auto& [h, f] : db.Functions()) out.push_back({f.address, f.size, f.noReturn});
    return out;
}

class FunctionScanner : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(EeMachineReset(false)); }
    static void place(u32 address, const std::vector<u32>& words) {
        for (size_t i = 0; i < words.size(); ++i) r5900DebugInterface.Write32(address + 4 * static_cast<u32>(i), words[i]);
    }
};

TEST_F(FunctionScanner, EachRuleOfAFunctionsEnd) {
    // The range's end is exclusive: an end equal to the start scans nothing.
    struct Case {
        const char* what;
        std::vector<u32> words; // from 0x100000
        u32 end;                // of the scanned range
        std::vector<Found> expected;
    };
    // The beqz at 0x100000 targets 0x100004 + 3 * 4 = 0x100010, beyond the jr ra at 0x100008, so
    // the function runs on to the second return and its padding, 0x20 bytes in all. The b at
    // 0x100004 goes back to 0x100008 - 8 = 0x100000. Its function stops after the delay slot, at
    // 0x10000C, because the next word is not zero. Padding can carry a size past the end of the
    // range, as in the first three cases.
    const Case cases[] = {
        {"a leaf takes the zero words up to the next 16-byte boundary",
         {kAddiu, kJrRa, kNop, 0, kJrRa, kNop},
         0x100018,
         {{0x100000, 0x10, false}, {0x100010, 0x10, false}}},
        {"a branch over a jr ra keeps the function open",
         {0x10800003 /* beqz a0, +3 */, kNop, kJrRa, kNop, kAddiu, kJrRa, kNop},
         0x10001C,
         {{0x100000, 0x20, false}}},
        {"an unconditional backward branch ends the function and marks it no-return",
         {kNop, 0x1000FFFE /* b 0x100000 */, kNop, kJrRa, kNop},
         0x100014,
         {{0x100000, 0xC, true}, {0x10000C, 0x14, false}}},
        {"the last function ends at the last word scanned", {kAddiu, kAddiu}, 0x100008, {{0x100000, 8, false}}},
        {"an empty range records nothing", {kAddiu}, 0x100000, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what a longer earlier case left behind, since leftover words would stand where
        // zero padding is expected.
        place(0x100000, std::vector<u32>(16, 0));
        place(0x100000, c.words);
        ccc::SymbolDatabase db;
        ScanForFunctions(db, r5900DebugInterface, 0x100000, c.end, false);
        EXPECT_EQ(functions_of(db), c.expected);
    }
}

TEST_F(FunctionScanner, KnownFunctionsAndLabelsAreKeptAndNamed) {
    // Three leaves 16 bytes apart: the first is already a known function, the second has no
    // symbol, and the third has only a label, whose name the new function takes.
    place(0x100000, {kAddiu, kJrRa, kNop, 0, kJrRa, kNop, 0, 0, kAddiu, kJrRa, kNop, 0});
    ccc::SymbolDatabase db;
    std::string error;
    const ccc::Handle mine = db.GetOrCreateSource("Mine");
    ccc::Function* known = db.CreateFunction("known", 0x100000, mine, ccc::kNoHandle, error);
    known->size = 0x10;
    db.CreateLabel("entry", 0x100020, mine, ccc::kNoHandle, error);
    ScanForFunctions(db, r5900DebugInterface, 0x100000, 0x100030, true);
    std::vector<std::string> names;
    for (const auto& [h, f] : db.Functions()) names.push_back(f.name);
    EXPECT_EQ(names, (std::vector<std::string>{"known", "func_00100010", "entry"}));
    EXPECT_FALSE(db.FunctionStartingAt(0x100000)->hash) << "a symbol found there gets no hash";
    // Tests that a hash is present, whatever its value: four SPECIAL words come to 0 by the rule
    // tested below.
    ASSERT_TRUE(db.FunctionStartingAt(0x100010)->hash);

    // A second scan creates nothing and neither renames nor re-hashes.
    db.FunctionStartingAt(0x100010)->hash = 7;
    // The 7 put in by hand is a marker that a second hashing would overwrite.
    ScanForFunctions(db, r5900DebugInterface, 0x100000, 0x100030, true);
    EXPECT_EQ(db.Functions().size(), 3u);
    EXPECT_EQ(db.FunctionStartingAt(0x100010)->hash, 7u);
    EXPECT_EQ(db.FunctionStartingAt(0x100010)->name, "func_00100010");
}

TEST_F(FunctionScanner, HashesOnlyTheOpcodeFields) {
    place(0x100000, {kAddiu, kJrRa, kNop});
    // Built by hand outside a database, since the hash needs only the address, the size and the
    // memory behind them.
    ccc::Function f;
    f.address = 0x100000;
    f.size = 12;
    // addiu is opcode 9, jr and nop are SPECIAL (0).
    EXPECT_EQ(HashFunction(f, r5900DebugInterface), 9u * 31 * 31);
    // Refusal is an empty optional, which differs from a valid hash of 0.
    f.size = 0;
    EXPECT_FALSE(HashFunction(f, r5900DebugInterface));
    // One word more than 1 MiB is refused for its size, although the start address is readable.
    f.size = 0x100004;
    EXPECT_FALSE(HashFunction(f, r5900DebugInterface));
    f.address = 0x10000000; // the timers' registers: no memory behind them
    // A small size again, so that only the address can cause the refusal.
    f.size = 4;
    EXPECT_FALSE(HashFunction(f, r5900DebugInterface));
}

// gcc's functions at -O1: a leaf, a loop with two returns, a branch over a return, a caller and an entry
// that loops for ever.
TEST_F(FunctionScanner, StartsOnStrippedCodeAreWhereNmPutsThem) {
    qor_test::TempDir dir("qor-scan");
    const fs::path elf = dir / "scan.elf", stripped = dir / "stripped.elf";
    std::string why;
    if (!symbol_test::build("mipsel-linux-gnu-gcc", fs::path(QOR_SCANNER_PROGRAM), elf, true, why)) GTEST_SKIP() << why;
    // The unstripped file stays for nm to read, while the scan gets the copy without symbols and
    // has to find the starts from the code alone.
    ASSERT_TRUE(qor_test::run("mipsel-linux-gnu-strip -o " + qor_test::quoted(stripped) + " " + qor_test::quoted(elf)));

    std::set<u32> nm_starts;
    std::istringstream nm(qor_test::run_output("mipsel-linux-gnu-nm --defined-only " + qor_test::quoted(elf)));
    for (std::string line; std::getline(nm, line);) {
        std::istringstream fields(line);
        std::string address, kind, name;
        // T and t mark global and local code symbols. Lines without all three fields are passed
        // over, and names that share an address become one start in the set.
        if (fields >> address >> kind >> name && (kind == "T" || kind == "t"))
            nm_starts.insert(static_cast<u32>(std::stoul(address, nullptr, 16)));
    }
    // Keeps the comparison below from passing on two empty sets.
    ASSERT_GE(nm_starts.size(), 6u);

    auto bytes = FileSystem::ReadBinaryFile(stripped.c_str());
    ASSERT_TRUE(bytes);
    SymbolImporter& importer = EeSymbolImporter();
    // The importer and the symbol guardian are shared by the whole process, so symbols are dropped
    // here and again at the end, lest they mix with another test's.
    importer.Reset();
    DebugAnalysisOptions options;
    options.FunctionScanMode = 0; // from the ELF
    importer.StartWorker(std::move(*bytes), "stripped.elf", "", options, false);
    // The import runs on a worker, so it has to be joined before the database is read, or the set
    // of functions could be incomplete.
    importer.JoinWorker();
    std::set<u32> scanned;
    std::set<std::string> names;
    R5900SymbolGuardian().Read([&](const ccc::SymbolDatabase& db) {
        for (const auto& [h, f] : db.Functions()) {
            scanned.insert(f.address);
            names.insert(f.name);
        }
    });
    EXPECT_EQ(scanned, nm_starts);
    // A name made from the address shows that the scanner created the function and that no symbol
    // supplied it.
    EXPECT_TRUE(names.count("func_00100000"));
    importer.Reset();
}

} // namespace
