// The symbol database as the importer fills it on the "Symbol Worker": C++ names of an object built by
// Debian's MIPS C++ compiler demangled as c++filt prints them, the console IOP modules' symbol tables,
// hostile files refused, text symbol files beside a disc image or listed as extra files, the run
// condition, which sources an analysis clears, and a scan of guest memory held until the ELF runs.
#include "core/debug/cpus/R5900DebugInterface.h"
#include "core/debug/cpus/SymbolImporter.h"
#include "core/debug/symbols/ElfSymbolFile.h"
#include "core/debug/symbols/SymbolGuardian.h"
#include "tests/core/debug/symbol_fixtures.h"

#include "core/VMManager/VMManager.h"
#include "core/VMManager/VMNeighbours.h"
#include "core/ee/elf/ElfObject.h"
#include "core/ee/machine/EeMachine.h"
#include "core/ee/vtlb/Vtlb.h"

#include "common/Console.h"
#include "common/EmuFolders.h"
#include "common/Error.h"
#include "common/FileSystem.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Test programs are compiled at run time, handed to the symbol importer as bytes, and the
// resulting database is compared with what nm, c++filt and readelf say about the same files. Most
// tests go through the process-wide EE importer: they start its worker, join it, and only then
// read the database through R5900SymbolGuardian. Two tests use a local database instead, for the
// console modules and for the clearing rules. Settings, disc hooks and folders are global as well,
// so whatever a test changes has to be put back. Where the cross compiler or the console modules
// are not available, the tests that need them are skipped.
constexpr size_t kBuiltInTypes = 28;

// An unreadable file gives an empty vector instead of a failure, so the mistake shows up later as
// missing symbols.
std::vector<u8> read_bytes(const fs::path& path) {
    auto bytes = FileSystem::ReadBinaryFile(path.c_str());
    return bytes ? std::move(*bytes) : std::vector<u8>{};
}

// Only the ELF's own symbols: no scan.
DebugAnalysisOptions elf_only() {
    // Mode 2 leaves the scanner out, whereas the guest memory test sets 1. Without it, each
    // function in the database comes from a symbol table or a text file.
    DebugAnalysisOptions o;
    o.FunctionScanMode = 2;
    o.GenerateFunctionHashes = false;
    return o;
}

// Copies the names out, so the result can be used after Read has returned. Being a set, it hides
// duplicates; a test that cares how often a name occurs must walk the database itself.
std::set<std::string> function_names() {
    std::set<std::string> names;
    R5900SymbolGuardian().Read([&](const ccc::SymbolDatabase& db) {
        for (const auto& [h, f] : db.Functions()) names.insert(f.name);
    });
    return names;
}

// The count includes the built-in types, so a database without any import gives kBuiltInTypes, not
// 0.
size_t symbol_count() {
    return R5900SymbolGuardian().Read([](const ccc::SymbolDatabase& db) { return db.SymbolCount(); });
}

// Error lines of the importer (information-level lines in the error colour), gathered while the object lives.
class ErrorLog {
public:
    // The lines are static and outlive each object, so what an earlier log gathered is dropped
    // before the callback is installed. Only one log should be alive at a time, since a second
    // would clear the lines of the first and its end would remove the callback for both.
    ErrorLog() {
        lines().clear();
        SetHostLogCallback(LogLevel::Info, &ErrorLog::sink);
    }
    // Takes the callback out again, so that later tests don't add to the shared lines.
    ~ErrorLog() { SetHostLogCallback(LogLevel::None, nullptr); }
    // Looks for the text anywhere within a line. The lock pairs with the one in sink, because the
    // importer logs from a worker thread.
    bool contains(const std::string& text) {
        std::lock_guard lock(mutex());
        return std::any_of(lines().begin(), lines().end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }

private:
    // Static, like the lines below, because the callback is a plain function without an object to
    // reach them through.
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string>& lines() {
        static std::vector<std::string> l;
        return l;
    }
    // Filters by colour because the importer's errors arrive at information level; that is also
    // why the constructor asks for Info. The text is only a view, so it is copied into the list.
    static void sink(LogLevel, LogColour colour, std::string_view text) {
        if (colour != kLogErrorColour) return;
        std::lock_guard lock(mutex());
        lines().emplace_back(text);
    }
};

// Gives each test a reset importer and its own temporary directory. The importer and EmuConfig are
// global, so both are restored in TearDown, which GoogleTest also runs after a failed ASSERT or a
// skip. Disc hooks and the settings folder are not covered here; tests that change them restore
// them themselves.
class Symbols : public ::testing::Test {
protected:
    void SetUp() override {
        EeSymbolImporter().Reset();
        saved_ = EmuConfig.DebuggerAnalysis;
    }
    void TearDown() override {
        EeSymbolImporter().Reset();
        EmuConfig.DebuggerAnalysis = saved_;
        VMManager::SetState(VMState::None);
    }
    // The C++ object, built once per test.
    bool build_program(std::string& why) {
        // Set before the build, so import(object_, ...) can follow as soon as this returns true.
        // On false, why holds the compiler's output, which the tests use as the reason for
        // skipping.
        object_ = dir_ / "program.o";
        return symbol_test::build("mipsel-linux-gnu-g++", fs::path(QOR_SYMBOLS_PROGRAM), object_, false, why);
    }
    // Joins the worker before returning, so the database is complete when the caller reads it. The
    // final false means the worker doesn't wait for the ELF to run; with true the join would block
    // until a signal came.
    void import(const fs::path& file, DebugAnalysisOptions options, const std::string& text_path = "") {
        EeSymbolImporter().StartWorker(read_bytes(file), file.filename().string(), text_path, std::move(options), false);
        EeSymbolImporter().JoinWorker();
    }

    qor_test::TempDir dir_{"qor-symbols"};
    fs::path object_;
    DebugAnalysisOptions saved_;
};

// nm's function names of the object (T, t, W), each as c++filt prints it with the options given.
std::set<std::string> nm_functions(const fs::path& object, const qor_test::TempDir& dir, const char* cxxfilt) {
    std::ostringstream raw;
    std::istringstream nm(qor_test::run_output("mipsel-linux-gnu-nm --defined-only " + qor_test::quoted(object)));
    for (std::string line; std::getline(nm, line);) {
        std::istringstream fields(line);
        std::string address, kind, name;
        // The weak kind is needed because inline members and template instances are emitted as
        // weak symbols; t covers the function in the unnamed namespace.
        if (fields >> address >> kind >> name && (kind == "T" || kind == "t" || kind == "W")) raw << name << "\n";
    }
    // The names go through a file to standard input, which keeps them off the command line. Each
    // call overwrites the list.
    const fs::path list = dir / "names.txt";
    qor_test::write_file(list.string(), raw.str());
    std::set<std::string> names;
    std::istringstream out(qor_test::run_output(std::string(cxxfilt) + " < " + qor_test::quoted(list)));
    for (std::string line; std::getline(out, line);)
        if (!line.empty()) names.insert(line);
    return names;
}

TEST_F(Symbols, CxxNamesAreDemangledAsCxxfiltPrintsThem) {
    std::string why;
    if (!build_program(why)) GTEST_SKIP() << why;
    struct Case {
        bool parameters;
        const char* cxxfilt;
    };
    // Pairs the importer's option with the matching c++filt call: -p leaves the parameters out, as
    // DemangleParameters = false should.
    for (const Case c : {Case{true, "c++filt"}, Case{false, "c++filt -p"}}) {
        SCOPED_TRACE(c.cxxfilt);
        const std::set<std::string> expected = nm_functions(object_, dir_, c.cxxfilt);
        // Stops here if the tools printed little or nothing, since two empty sets would otherwise
        // compare equal.
        ASSERT_GE(expected.size(), 8u);
        DebugAnalysisOptions options = elf_only();
        options.DemangleParameters = c.parameters;
        import(object_, options);
        // Equality also proves the replacement of old symbols: in the second round, names with
        // parameters left over from the first would make the set too large.
        EXPECT_EQ(function_names(), expected);
    }
    // Without demangling the names are the ELF's own.
    DebugAnalysisOptions options = elf_only();
    options.DemangleSymbols = false;
    import(object_, options);
    // The mangled form of game::length(int, int), untouched.
    EXPECT_TRUE(function_names().count("_ZN4game6lengthEii"));
    R5900SymbolGuardian().Read([](const ccc::SymbolDatabase& db) {
        bool counter = false;
        // The program defines counter as an int, hence the size of 4.
        for (const auto& [h, g] : db.GlobalVariables()) counter |= g.name == "counter" && g.type.size == 4;
        EXPECT_TRUE(counter) << "the data object becomes a global variable of its size";
        EXPECT_EQ(db.DataTypes().size(), kBuiltInTypes) << "the built-in types stay";
    });
}

// Checks the importer on symbol tables that the local compiler did not make, with readelf as the
// reference.
TEST_F(Symbols, ConsoleIopModulesImportTheirSymbolTables) {
    const fs::path modules = fs::path(QOR_PS2AUTOTESTS_DIR) / "tests/cpu/iop";
    if (!fs::is_directory(modules)) GTEST_SKIP() << "no console IOP modules in the shared test data";
    int files = 0;
    for (const auto& entry : fs::directory_iterator(modules)) {
        if (entry.path().extension() != ".irx") continue;
        SCOPED_TRACE(entry.path().filename().string());
        ++files;
        std::set<std::string> expected;
        // The W option keeps readelf from cutting long names to fit the line width.
        std::istringstream readelf(qor_test::run_output("mipsel-linux-gnu-readelf -sW " + qor_test::quoted(entry.path())));
        for (std::string line; std::getline(readelf, line);) {
            std::istringstream f(line);
            std::string num, value, size, type, bind, vis, ndx, name;
            // Keeps functions the module defines; an UND section marks one it only refers to. The
            // heading line drops out because its type column is not FUNC.
            if (f >> num >> value >> size >> type >> bind >> vis >> ndx >> name && type == "FUNC" && ndx != "UND")
                expected.insert(name);
        }
        ASSERT_FALSE(expected.empty());
        ElfObject elf;
        Error error;
        ASSERT_TRUE(elf.OpenFile(entry.path().string(), false, &error));
        const ccc::ElfSymbolFile file(elf, entry.path().filename().string());
        std::vector<ccc::ElfSymbolTable> tables;
        std::string message;
        ASSERT_TRUE(file.SymbolTables(tables, message)) << message;
        ccc::SymbolDatabase db;
        // Imports into a local database without a base address. The null demangler leaves the
        // names raw, as readelf prints them.
        ASSERT_TRUE(ccc::ImportElfSymbolTables(db, file, tables, std::nullopt, ccc::kImporterFlags, nullptr, nullptr,
                                               message))
            << message;
        std::set<std::string> names;
        for (const auto& [h, fn] : db.Functions()) names.insert(fn.name);
        EXPECT_EQ(names, expected);
    }
    // A directory without modules would run no checks at all and still pass, so at least one file
    // is required.
    EXPECT_GT(files, 0);
}

// A copy of the object with one field of its section headers changed.
std::vector<u8> with_section_field(std::vector<u8> elf, u32 type, u32 field, u32 value) {
    // In a 32-bit ELF the section header offset is at byte 32 and the section count at byte 48.
    // The count has two bytes, so shnum must start at 0 for its upper half to be defined. Each
    // header is 40 bytes, with the type at byte 4.
    u32 shoff, shnum = 0;
    std::memcpy(&shoff, &elf[32], 4);
    std::memcpy(&shnum, &elf[48], 2);
    for (u32 i = 0; i < shnum; ++i) {
        u32 t;
        std::memcpy(&t, &elf[shoff + 40 * i + 4], 4);
        if (t == type) {
            std::memcpy(&elf[shoff + 40 * i + field], &value, 4);
            break;
        }
    }
    return elf;
}

// Damages one field at a time in a good object, so each message can be traced to a single cause.
TEST_F(Symbols, HostileFilesAreRefusedWithAMessage) {
    std::string why;
    if (!build_program(why)) GTEST_SKIP() << why;
    const std::vector<u8> good = read_bytes(object_);
    // Section types for symbol and string tables, then the byte positions of the offset and size
    // fields within a section header.
    constexpr u32 kSymtab = 2, kStrtab = 3, kOffset = 16, kSize = 20;
    struct Case {
        const char* what;
        std::vector<u8> elf;
        const char* message;
    };
    std::vector<u8> many_sections = good;
    const u16 shnum = 0xFFFF;
    // Claims 65,535 sections, whose headers alone would need 65,535 * 40 = 2,621,400 bytes, far
    // more than the small object has.
    std::memcpy(&many_sections[48], &shnum, 2);
    // The sizes are chosen for the edges. 0xFFFFFFF0 added to an offset in 32 bits wraps to 16
    // below that offset, so a plain 32-bit sum would look as if it lay inside the file. A string
    // table of 4 bytes leaves the table itself readable but its names out of range.
    const Case cases[] = {
        {"a symbol table past the end of the file", with_section_field(good, kSymtab, kOffset, 0x7FFFFFF0),
         "Symbol table outside the file."},
        {"a huge symbol count", with_section_field(good, kSymtab, kSize, 0xFFFFFFF0), "Symbol table outside the file."},
        {"names that run past their table", with_section_field(good, kStrtab, kSize, 4),
         "Symbol name outside its string table."},
        {"a section count past the end of the file", many_sections, "Section headers outside the file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Created per case, so a message from the case before cannot satisfy the check.
        ErrorLog log;
        EeSymbolImporter().StartWorker(c.elf, "hostile.o", "", elf_only(), false);
        EeSymbolImporter().JoinWorker();
        EXPECT_TRUE(log.contains(std::string("Error while importing symbol table: ") + c.message));
    }
}

TEST_F(Symbols, TextSymbolFileBesideTheDiscImage) {
    struct PathCase {
        const char* image;
        const char* sym;
    };
    // The extension is replaced, or added where there is none. In the last path the dot belongs to
    // a directory and must not be taken for one.
    for (const PathCase c : {PathCase{"/d/game.iso", "/d/game.sym"}, PathCase{"/d/game", "/d/game.sym"},
                             PathCase{"/d/v1.2/game", "/d/v1.2/game.sym"}})
        EXPECT_EQ(SymbolImporter::TextSymbolPath(c.image), c.sym);

    std::string why;
    if (!build_program(why)) GTEST_SKIP() << why;
    // Each line tries one rule: a size makes a function, no size or size 1 a label, and .byt and
    // .wrd make data. The numbers are hexadecimal, so .byt:0010 is 16 bytes. The last three lines
    // are an unknown directive, a zero entry and plain words.
    qor_test::write_file(dir_.file("game.sym"),
                         "80100000 main,00000040\n"
                         "80100040 loop\n"
                         "80100080 one,00000001\n"
                         "80200000 .byt:0010\n"
                         "80200010 .wrd:0002\n"
                         "80200020 .xyz:0004\n"
                         "00000000 0\n"
                         "not a symbol line\n");
    const VMCdvdHooks saved = VMCdvd();
    // The hook lambdas capture nothing and can only reach static variables. The path is assigned
    // in a separate statement because a static initialiser runs just once, which would keep an old
    // directory if the test were repeated in one process.
    static std::string image;
    image = dir_.file("game.iso");
    VMCdvdHooks hooks = saved;
    static u32 source_type;
    hooks.current_source_type = [] { return source_type; };
    hooks.source_path = [](u32) { return image; };
    VMSetCdvdHooks(hooks);
    VMManager::SetState(VMState::Running);

    source_type = 1; // a physical disc has no file beside it
    // Unlike import, AnalyseElf is given no text path, so the importer has to find the file
    // through the disc hooks.
    EeSymbolImporter().AnalyseElf(read_bytes(object_), "program.o", elf_only(), false);
    EeSymbolImporter().JoinWorker();
    // The compiled program has no main, so the name could only have come from the text file.
    EXPECT_FALSE(function_names().count("main"));

    source_type = 0;
    EeSymbolImporter().AnalyseElf(read_bytes(object_), "program.o", elf_only(), false);
    EeSymbolImporter().JoinWorker();
    // The hooks go back before the checks below, where a failed ASSERT would leave the lambda
    // early.
    VMSetCdvdHooks(saved);
    R5900SymbolGuardian().Read([](const ccc::SymbolDatabase& db) {
        const ccc::Function* main = db.FunctionStartingAt(0x80100000);
        ASSERT_TRUE(main);
        EXPECT_EQ(main->name, "main");
        EXPECT_EQ(main->size, 0x40u);
        std::set<std::string> labels;
        for (const auto& [h, l] : db.Labels()) labels.insert(l.name);
        EXPECT_TRUE(labels.count("loop"));
        EXPECT_TRUE(labels.count("one")) << "size 1 makes a label";
        // Holds pointers into the database, so it must not be used after Read returns.
        std::map<std::string, const ccc::GlobalVariable*> globals;
        for (const auto& [h, g] : db.GlobalVariables()) globals[g.name] = &g;
        // A data directive is named after its whole line, address included.
        ASSERT_TRUE(globals.count("80200000 .byt:0010"));
        const ccc::TypeNode& bytes = globals["80200000 .byt:0010"]->type;
        EXPECT_EQ(bytes.kind, ccc::TypeNode::Kind::Array);
        EXPECT_EQ(bytes.elementCount, 16u);
        EXPECT_EQ(bytes.size, 16u);
        ASSERT_TRUE(bytes.element);
        ASSERT_EQ(bytes.element->kind, ccc::TypeNode::Kind::TypeName);
        EXPECT_EQ(db.DataTypes().at(bytes.element->dataType).name, "u8");
        ASSERT_TRUE(globals.count("80200010 .wrd:0002"));
        // Two bytes hold exactly one u16, so the variable gets the plain type instead of an array
        // of one element.
        const ccc::TypeNode& half = globals["80200010 .wrd:0002"]->type;
        EXPECT_EQ(half.kind, ccc::TypeNode::Kind::TypeName);
        EXPECT_EQ(db.DataTypes().at(half.dataType).name, "u16");
        EXPECT_EQ(globals.size(), 3u) << "the .xyz directive makes nothing; counter comes from the ELF";
    });
}

// Each entry is a path, a base address and a condition, the last two as text to be evaluated. One
// import runs all the entries, which also shows that a bad one doesn't stop those after it.
TEST_F(Symbols, ExtraSymbolFilesWithConditionsAndBases) {
    std::string why;
    if (!build_program(why)) GTEST_SKIP() << why;
    qor_test::write_file(dir_.file("zero.sym"), "00100000 never_zero\n");
    qor_test::write_file(dir_.file("bad.sym"), "00100000 never_bad\n");
    qor_test::write_file(dir_.file("based.sym"), "00000100 based,00000010\n");
    fs::create_directories(dir_ / "settings");
    qor_test::write_file(dir_.file("settings/relative.sym"), "00000200 relative,00000010\n");
    const std::string saved_folder = EmuFolders::GameSettings;
    EmuFolders::GameSettings = dir_.file("settings");
    DebugAnalysisOptions options = elf_only();
    // A condition of 0 skips the file, and a lone parenthesis cannot be evaluated. The base is
    // added to the addresses, so 0x100 in based.sym becomes 0x1100. The relative path is looked up
    // in the settings folder, and empty fields mean no offset and no condition.
    options.ExtraSymbolFiles = {
        {dir_.file("zero.sym"), "", "0"},
        {dir_.file("bad.sym"), "", "("},
        {dir_.file("based.sym"), "0x1000", "1"},
        {"relative.sym", "", ""},
        {dir_.file("missing.sym"), "", ""},
        {dir_.file("program.o"), "0x10000", ""},
    };
    ErrorLog log;
    import(object_, options);
    // The worker has been joined by now, so the relative path is already resolved and the folder
    // can be put back.
    EmuFolders::GameSettings = saved_folder;
    const std::set<std::string> names = function_names();
    EXPECT_FALSE(names.count("never_zero"));
    EXPECT_FALSE(names.count("never_bad"));
    EXPECT_TRUE(log.contains("Failed to evaluate condition expression '(' while importing extra symbol file '" +
                             dir_.file("bad.sym") + "': "));
    EXPECT_FALSE(log.contains("zero.sym")) << "a condition of 0 skips the file without a word";
    EXPECT_TRUE(log.contains("Cannot open symbol file '" + dir_.file("missing.sym") + "'."));
    R5900SymbolGuardian().Read([](const ccc::SymbolDatabase& db) {
        ASSERT_TRUE(db.FunctionStartingAt(0x1100));
        EXPECT_EQ(db.FunctionStartingAt(0x1100)->name, "based");
        ASSERT_TRUE(db.FunctionStartingAt(0x200));
        EXPECT_EQ(db.FunctionStartingAt(0x200)->name, "relative");
        // The object again, moved by its base: game::length(int, int) at 0x1c in the first import.
        size_t lengths = 0;
        // Counts matches one by one, since function_names would merge the two copies into a single
        // name.
        for (const auto& [h, f] : db.Functions()) lengths += f.name == "game::length(int, int)";
        EXPECT_EQ(lengths, 2u);
    });
}

// Calls the clearing step alone on a local database, so no import can add symbols that blur the
// result.
TEST_F(Symbols, AnAnalysisClearsTheSourcesTheSettingsName) {
    struct Case {
        const char* what;
        bool automatic;
        std::vector<ZamrixConfig::DebugSymbolSource> sources;
        std::set<std::string> kept;
    };
    // With automatic selection the list has no effect: the scanner is cleared although its entry
    // says false. Without it, false keeps a source, while importer sources missing from the list,
    // such as the ELF symbol table, are still cleared. Sources that don't come from the importer,
    // here Mine and Built-In, stay.
    const Case cases[] = {
        {"by default", true, {{"Function Scanner", false}}, {"Mine", "Built-In"}},
        {"a source kept by name; a name that is not there changes nothing", false,
         {{"Function Scanner", false}, {"Absent", true}}, {"Mine", "Built-In", "Function Scanner"}},
        {"the last entry of a name wins", false, {{"Mine", true}, {"Mine", false}}, {"Mine", "Built-In"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ccc::SymbolDatabase db;
        std::string error;
        // Puts one label into each source and names it after the source, so the labels left at the
        // end tell which sources survived.
        for (const char* source : {"Function Scanner", "ELF Symbol Table", "Text Symbol File", "Mine", "Built-In"})
            db.CreateLabel(source, 0x1000, db.GetOrCreateSource(source), ccc::kNoHandle, error);
        DebugAnalysisOptions options;
        options.AutomaticallySelectSymbolsToClear = c.automatic;
        options.SymbolSources = c.sources;
        SymbolImporter::ClearExistingSymbols(db, options);
        std::set<std::string> kept;
        for (const auto& [h, l] : db.Labels()) kept.insert(l.name);
        EXPECT_EQ(kept, c.kept);
    }
}

TEST_F(Symbols, TheRunConditionDecidesWhetherAnElfIsAnalysed) {
    std::string why;
    if (!build_program(why)) GTEST_SKIP() << why;
    VMManager::SetState(VMState::Running);
    const VMCdvdHooks saved = VMCdvd();
    VMCdvdHooks hooks = saved;
    // Type 2 keeps a text symbol file from being looked for beside an image.
    hooks.current_source_type = [] { return 2u; }; // no disc
    VMSetCdvdHooks(hooks);
    struct Case {
        u32 condition;
        bool analysed;
    };
    // The case that imports comes last, so the two before it look at a database no import has
    // filled.
    for (const Case c : {Case{2, false}, Case{1, false}, Case{0, true}}) {
        SCOPED_TRACE(c.condition);
        // OnElfChanged takes no options, so the settings have to be placed in the global
        // configuration, which TearDown restores.
        EmuConfig.DebuggerAnalysis = elf_only();
        EmuConfig.DebuggerAnalysis.RunCondition = c.condition;
        EeSymbolImporter().OnElfChanged(read_bytes(object_), "program.o");
        EeSymbolImporter().JoinWorker();
        // Asks the importer directly as well as counting symbols, to tell an analysis that never
        // started from one that found nothing.
        EXPECT_EQ(EeSymbolImporter().AnalysisStarted(), c.analysed);
        if (c.analysed) EXPECT_GT(symbol_count(), kBuiltInTypes);
        else EXPECT_EQ(symbol_count(), kBuiltInTypes);
    }
    VMSetCdvdHooks(saved);
}

// Covers both ways out of the wait: the signal that the ELF runs, and a newer ELF taking the
// worker's place.
TEST_F(Symbols, AScanOfGuestMemoryWaitsUntilTheElfRuns) {
    std::string why;
    const fs::path elf = dir_ / "scan.elf", stripped = dir_ / "stripped.elf";
    if (!symbol_test::build("mipsel-linux-gnu-gcc", fs::path(QOR_SCANNER_PROGRAM), elf, true, why)) GTEST_SKIP() << why;
    if (!build_program(why)) GTEST_SKIP() << why;
    // Without a symbol table, function names can only come from the scan.
    ASSERT_TRUE(qor_test::run("mipsel-linux-gnu-strip -o " + qor_test::quoted(stripped) + " " + qor_test::quoted(elf)));
    ASSERT_TRUE(EeMachineReset(false));
    // The program in EE memory, as the BIOS would have put it there.
    ElfObject object;
    Error error;
    ASSERT_TRUE(object.OpenFile(stripped.string(), false, &error));
    for (u32 i = 0; i < object.ProgramHeaderCount(); i++) {
        const auto ph = object.ProgramHeader(i);
        // Segments without file bytes have nothing to copy and are passed over.
        if (ph && ph->p_type == ElfObject::kPtLoad && ph->p_filesz)
            ASSERT_TRUE(VtlbDebugWriteBytes(ph->p_vaddr, object.SegmentBytes(*ph), ph->p_filesz));
    }
    DebugAnalysisOptions from_memory;
    from_memory.FunctionScanMode = 1;
    SymbolImporter& importer = EeSymbolImporter();
    importer.StartWorker(read_bytes(stripped), "stripped.elf", "", from_memory, true);
    // The worker reaches its wait on another thread at a time of its own, so the state is polled.
    // Counting symbols earlier would prove nothing about the wait.
    ASSERT_TRUE(symbol_test::wait_for([&] { return importer.IsWaitingForElf(); }));
    EXPECT_EQ(symbol_count(), kBuiltInTypes) << "nothing merged before the ELF runs";
    // The signal must come before the join, or the join would wait for a worker that is itself
    // waiting.
    importer.SignalWorker();
    importer.JoinWorker();
    // The scanner names a function after its address in eight hex digits; this one lies 0xA0 bytes
    // above the link address 0x100000.
    EXPECT_TRUE(function_names().count("func_001000a0"));

    // Another ELF while a worker waits: the waiting worker stops and merges nothing.
    importer.Reset();
    // This worker is never signalled. The import that follows has to stop it, and its result must
    // hold only the second file's names.
    importer.StartWorker(read_bytes(stripped), "stripped.elf", "", from_memory, true);
    ASSERT_TRUE(symbol_test::wait_for([&] { return importer.IsWaitingForElf(); }));
    import(object_, elf_only());
    const std::set<std::string> names = function_names();
    EXPECT_FALSE(names.count("func_001000a0"));
    EXPECT_TRUE(names.count("game::length(int, int)"));
}

} // namespace
