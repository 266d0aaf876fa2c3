// kiro_recomp as the prepare step runs it: one argument, progress on stdout, one error line on bad input,
// no output folder unless the run succeeded, and the same sources on every run.
#include "tests/tools/kiro_recomp/console_programs.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct ToolRun {
    int exit_code;
    std::string out, err;
};

// Binary mode keeps every byte, so sizes and offsets match the file on disk. A file that cannot be
// opened reads as an empty string, not as an error, so a comparison with "" does not tell a
// missing file from an empty one.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// GoogleTest builds a new fixture object for each test, so files made in dir_ by one test are not
// seen by another; within a test they stay from run to run.
class KiroCli : public ::testing::Test {
protected:
    void SetUp() override {
        tmp_ = std::make_unique<qor_test::TempDir>("kiro-cli");
        dir_ = tmp_->path();
    }

    // The extra text follows the [general] keys: a bare key such as big_function_bytes still
    // belongs to [general], while text that starts with [functions] opens a new table. Paths are
    // written unescaped into TOML strings, so they must hold no quote or backslash. The stream is
    // a temporary, closed at the end of its statement, so the file is complete when the path is
    // returned.
    fs::path write_config(const std::string& name, const fs::path& input, const fs::path& output,
                          const std::string& extra = "") {
        const fs::path p = dir_ / name;
        std::ofstream(p) << "[general]\ninput = \"" << input.string() << "\"\noutput = \"" << output.string()
                         << "\"\nemit_module_abi = true\n"
                         << extra;
        return p;
    }
    // The arguments go into the shell command unquoted: a space would split them, and an empty
    // string starts the tool with no argument at all, which the argument test relies on.
    ToolRun run(const std::string& args) {
        const fs::path out = dir_ / "stdout.txt", err = dir_ / "stderr.txt";
        // The time-out only keeps a run that blocks from hanging the suite.
        const std::string cmd = "timeout 120 " + std::string(KIRO_RECOMP_PATH) + " " + args + " > '" +
                                out.string() + "' 2> '" + err.string() + "'";
        // std::system returns a wait status, not the exit code: an exit with 1 comes back as 256
        // on Linux, hence WEXITSTATUS. A run that timeout had to stop gives 124, which no test
        // accepts as the tool's own 0, 1 or 2.
        const int status = std::system(cmd.c_str());
        return {WEXITSTATUS(status), slurp(out), slurp(err)};
    }
    // The name must be new within the test, since copy_file throws when the target exists. It also
    // copies the source's permissions, so a read-only original would give a copy that patch could
    // not open for writing; the permissions are set for that.
    fs::path copy_elf(const std::string& name) {
        const fs::path p = dir_ / name;
        fs::copy_file(fs::path(QOR_PS2AUTOTESTS_DIR) / "tests/cpu/ee/branch.elf", p);
        fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write);
        return p;
    }
    // Opening with both in and out keeps the existing content; out alone would empty the file. The
    // offset counts from the start of the file and the bytes go in as given, so multi-byte fields
    // are listed lowest byte first.
    static void patch(const fs::path& p, size_t offset, const std::vector<uint8_t>& bytes) {
        std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(offset));
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::unique_ptr<qor_test::TempDir> tmp_;
    fs::path dir_;
};

// Every case aims at the same output folder and none may create it, so a folder left by one case
// would also fail the cases after it.
TEST_F(KiroCli, BadInputGivesOneErrorLineAndNoOutput) {
    REQUIRE_CONSOLE_PROGRAMS();
    const fs::path text = dir_ / "notes.txt";
    std::ofstream(text) << "not a program\n";
    const fs::path truncated = dir_ / "truncated.elf";
    {
        // 200 bytes still hold the whole 52-byte ELF header, so the file passes as an ELF and is
        // refused for data that lies past the cut.
        const std::string bytes = slurp(fs::path(QOR_PS2AUTOTESTS_DIR) / "tests/cpu/ee/branch.elf");
        std::ofstream(truncated, std::ios::binary) << bytes.substr(0, 200);
    }
    const fs::path outside = copy_elf("outside.elf");
    // The program headers start right after the 52-byte ELF header, and the virtual address is 8
    // bytes into an entry: offset 60. Lowest byte first, 00 00 00 30 reads as 0x30000000.
    patch(outside, 52 + 8, {0x00, 0x00, 0x00, 0x30}); // first segment at 0x30000000
    const fs::path sections = copy_elf("sections.elf");
    // Offset 48 holds the 16-bit section count; FF 0F reads as 0x0FFF, 4095. At 40 bytes a header
    // the table would take 163800 bytes.
    patch(sections, 48, {0xFF, 0x0F}); // 4095 section headers that the file does not hold
    const fs::path machine = copy_elf("machine.elf");
    patch(machine, 18, {0x3E, 0x00}); // x86-64
    const fs::path irx = copy_elf("module.irx");
    patch(irx, 16, {0x80, 0xFF}); // the IOP's relocatable module type
    const fs::path object = copy_elf("object.o");
    // Offset 16 is the ELF type, and 1 is the number the expected message repeats as "type 1".
    patch(object, 16, {0x01, 0x00}); // a relocatable object
    const fs::path no_segments = copy_elf("no_segments.elf");
    patch(no_segments, 44, {0x00, 0x00}); // no program headers
    // A symbol table whose entries are one byte long.
    const fs::path symbols = dir_ / "symbols.elf";
    fs::copy_file(KIRO_PROBES_ELF, symbols);
    {
        const std::string bytes = slurp(symbols);
        // Each byte is made unsigned before it is widened: where char is signed, 0xFF would become
        // 0xFFFFFFFF and spoil the higher bytes.
        auto u32 = [&](size_t o) {
            return uint32_t(uint8_t(bytes[o])) | uint32_t(uint8_t(bytes[o + 1])) << 8 |
                   uint32_t(uint8_t(bytes[o + 2])) << 16 | uint32_t(uint8_t(bytes[o + 3])) << 24;
        };
        // The entry size and the section count are 16-bit fields side by side at 46 and 48, so
        // each is read as 32 bits and the upper half, the next field, is masked off.
        const uint32_t shoff = u32(32), shentsize = u32(46) & 0xFFFF, shnum = u32(48) & 0xFFFF;
        // In a section header the type is at 4, with 2 for a symbol table, and the entry size is
        // at 36. For section 3 with 40-byte headers the patch lands at shoff + 120 + 36.
        for (uint32_t i = 0; i < shnum; ++i)
            if (u32(shoff + i * shentsize + 4) == 2) patch(symbols, shoff + i * shentsize + 36, {1, 0, 0, 0});
    }

    struct Case {
        fs::path input;
        std::string expect;
    };
    const Case cases[] = {
        {text, "not an ELF file"},
        {truncated, "lies outside the file"},
        {outside, "lies outside guest memory"},
        {sections, "the section header table is invalid or lies outside the file"},
        {machine, "not a MIPS ELF"},
        {irx, "an IOP module (IRX), not an EE program"},
        {object, "not an executable ELF (type 1)"},
        {dir_ / "missing.elf", "cannot open the input ELF"},
        {no_segments, "the ELF has no program headers"},
        {symbols, "the symbol table is invalid"},
    };
    for (const Case& c : cases) {
        const fs::path out = dir_ / "gen";
        const ToolRun r = run(write_config("recomp.toml", c.input, out).string());
        EXPECT_NE(0, r.exit_code) << c.input;
        // A search backwards from position 0 can match only there, so 0 means that the text starts
        // with the prefix; npos means it does not.
        EXPECT_EQ(0u, r.err.rfind("[kiro] error: ", 0)) << r.err;
        EXPECT_NE(std::string::npos, r.err.find(c.expect)) << r.err;
        EXPECT_EQ(1, std::count(r.err.begin(), r.err.end(), '\n')) << r.err;
        EXPECT_FALSE(fs::exists(out)) << c.input;
    }
}

// The configuration may name any path as the output: only a folder of ours, or an empty one, is replaced.
TEST_F(KiroCli, OutputIsReplacedOnlyWhenItIsAnEarlierOutputOrEmpty) {
    if (!fs::exists(KIRO_PROBES_ELF)) GTEST_SKIP() << "no guest program (the MIPS cross compiler is missing)";
    // What stands at the output path, or at its temporary sibling, before the run under test.
    enum class Make { file, user_folder, user_temporary, empty_folder, earlier_output };
    struct Case {
        const char* name;
        Make make;
        bool replaced;
    };
    const Case cases[] = {
        {"a disc image", Make::file, false},
        {"a folder of the user's", Make::user_folder, false},
        {"a temporary folder of the user's", Make::user_temporary, false},
        {"an empty folder", Make::empty_folder, true},
        {"an earlier output", Make::earlier_output, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = dir_ / "out";
        // The sibling folder a run uses on the way to its output. It must be gone after a success,
        // and a user's folder of that name is refused just as one at the output path is.
        const fs::path tmp = dir_ / "out.kiro-tmp";
        // The cases share both paths, and a refused run leaves the user's file in place, so each
        // case has to clear what the one before it left.
        fs::remove_all(out);
        fs::remove_all(tmp);
        // The user's file that must survive. It stays empty for the cases where replacement is
        // allowed, and so also decides below whether a file is written.
        fs::path keep;
        switch (c.make) {
        case Make::file:
            // Here the output path itself is the file; its parent is dir_, which exists already.
            keep = out;
            break;
        case Make::user_folder:
            keep = out / "notes.txt";
            break;
        case Make::user_temporary:
            keep = tmp / "notes.txt";
            break;
        case Make::empty_folder:
            fs::create_directories(out);
            break;
        case Make::earlier_output:
            // A real first run makes the earlier output, so the second run has to recognise what
            // the tool itself wrote, not an imitation of it.
            ASSERT_EQ(0, run(write_config("first.toml", KIRO_PROBES_ELF, out).string()).exit_code);
            break;
        }
        if (!keep.empty()) {
            fs::create_directories(keep.parent_path());
            std::ofstream(keep) << "the user's own";
        }
        const ToolRun r = run(write_config("recomp.toml", KIRO_PROBES_ELF, out).string());
        if (c.replaced) {
            EXPECT_EQ(0, r.exit_code) << r.err;
            EXPECT_TRUE(fs::exists(out / "kiro_module.cpp"));
            // Each successful run leaves this marker in its folder, whether it filled an empty one
            // or replaced an earlier output.
            EXPECT_TRUE(fs::exists(out / ".kiro_recomp_output"));
            EXPECT_FALSE(fs::exists(tmp));
            continue;
        }
        EXPECT_EQ(1, r.exit_code);
        EXPECT_EQ(1, std::count(r.err.begin(), r.err.end(), '\n')) << r.err;
        EXPECT_NE(std::string::npos, r.err.find("is not an earlier output of kiro_recomp")) << r.err;
        // Reading the content back shows that the refusal came before anything was removed or
        // overwritten.
        EXPECT_EQ("the user's own", slurp(keep));
        EXPECT_EQ("", r.out) << "refused before any translation";
    }
}

// A named pipe would block the open and a folder is no file: each is one line and a failed run at once.
TEST_F(KiroCli, PipesAndFoldersAreRefusedAsTheProgramOrTheConfiguration) {
    const fs::path pipe = dir_ / "pipe";
    // Opening a pipe for reading waits until someone opens it for writing, and nobody does here. A
    // tool that opened it first would hang until timeout ends it with 124 instead of 1.
    ASSERT_EQ(0, ::mkfifo(pipe.c_str(), 0600));
    const fs::path folder = dir_ / "folder";
    fs::create_directories(folder);
    struct Case {
        std::string args;
        std::string expect;
    };
    // The first two cases name the pipe and the folder as the input inside a good configuration;
    // the last two pass them as the configuration itself. The whole message is compared, path
    // included.
    const Case cases[] = {
        {write_config("pipe.toml", pipe, dir_ / "gen").string(),
         "the input ELF " + pipe.string() + " is not a regular file"},
        {write_config("folder.toml", folder, dir_ / "gen").string(),
         "the input ELF " + folder.string() + " is not a regular file"},
        {pipe.string(), "the configuration " + pipe.string() + " is not a regular file"},
        {folder.string(), "the configuration " + folder.string() + " is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const ToolRun r = run(c.args);
        EXPECT_EQ(1, r.exit_code);
        EXPECT_EQ("[kiro] error: " + c.expect + "\n", r.err);
        EXPECT_FALSE(fs::exists(dir_ / "gen"));
    }
}

TEST_F(KiroCli, HelpPrintsTheUsage) {
    for (const char* flag : {"--help", "-h"}) {
        const ToolRun r = run(flag);
        EXPECT_EQ(0, r.exit_code) << flag;
        EXPECT_EQ(0u, r.out.rfind("usage: kiro_recomp <config.toml>\n", 0)) << r.out;
        EXPECT_NE(std::string::npos, r.out.find("Exit codes:")) << r.out;
        EXPECT_EQ("", r.err);
    }
    // The child inherits the test's working directory, so a relative "--help" is where a file
    // would appear if the flag were taken for a path.
    EXPECT_FALSE(fs::exists("--help"));
}

TEST_F(KiroCli, BadConfigurationAndArguments) {
    const fs::path cfg = dir_ / "bad.toml";
    // The table is there and has an output, so the missing input is the only mistake.
    std::ofstream(cfg) << "[general]\noutput = \"x\"\n";
    ToolRun r = run(cfg.string());
    EXPECT_NE(0, r.exit_code);
    EXPECT_NE(std::string::npos, r.err.find("has no input path")) << r.err;
    r = run((dir_ / "absent.toml").string());
    EXPECT_NE(0, r.exit_code);
    EXPECT_NE(std::string::npos, r.err.find("cannot read the configuration")) << r.err;
    // With no argument the exit code is 2, kept apart from the 1 that a refused input gives.
    r = run("");
    EXPECT_EQ(2, r.exit_code);
}

TEST_F(KiroCli, ProgressLinesAndTheGeneratedTree) {
    REQUIRE_CONSOLE_PROGRAMS();
    const fs::path out = dir_ / "gen";
    const ToolRun r =
        run(write_config("recomp.toml", fs::path(QOR_PS2AUTOTESTS_DIR) / "tests/cpu/ee/muldiv.elf", out)
                .string());
    ASSERT_EQ(0, r.exit_code) << r.err;
    EXPECT_EQ("", r.err);
    const std::regex progress(R"(\[progress\] (\d+)/(\d+))");
    std::istringstream lines(r.out);
    std::string line, last;
    // regex_match needs the whole line to fit, so any other text on stdout fails. The last line is
    // kept for the check of the final count.
    while (std::getline(lines, line)) {
        EXPECT_TRUE(std::regex_match(line, progress)) << line;
        last = line;
    }
    std::smatch m;
    // A run that printed nothing leaves last empty, which does not match and stops the test here.
    // The match refers into last, so last must stay unchanged while m is used.
    ASSERT_TRUE(std::regex_match(last, m, progress));
    // The final line must have reached its total, as in 12/12.
    EXPECT_EQ(m[1], m[2]);
    size_t sources = 0;
    bool has_module = false;
    for (const auto& e : fs::directory_iterator(out)) {
        if (e.path().extension() == ".cpp") ++sources;
        if (e.path().filename() == "kiro_module.cpp")
            has_module = slurp(e.path()).find("qor_game_module_v1") != std::string::npos;
    }
    EXPECT_GT(sources, 3u);
    EXPECT_TRUE(has_module);
    // The temporary sibling has to be gone once the output is in place.
    EXPECT_FALSE(fs::exists(out.string() + ".kiro-tmp"));
}

TEST_F(KiroCli, SameInputGivesByteIdenticalSourcesWhereverTheyGo) {
    REQUIRE_CONSOLE_PROGRAMS();
    const fs::path elf = fs::path(QOR_PS2AUTOTESTS_DIR) / "tests/cpu/ee_simd/arithmetic.elf";
    ASSERT_EQ(0, run(write_config("a.toml", elf, dir_ / "one").string()).exit_code);
    // The parent folder "second" does not exist yet, so the run has to create it as well.
    ASSERT_EQ(0, run(write_config("b.toml", elf, dir_ / "second/two").string()).exit_code);
    // Keyed by file name alone, the maps do not depend on the folder or on the order in which the
    // directory is listed; comparing them checks both the set of names and every byte.
    std::map<std::string, std::string> a, b;
    for (const auto& e : fs::directory_iterator(dir_ / "one"))
        a[e.path().filename().string()] = slurp(e.path());
    for (const auto& e : fs::directory_iterator(dir_ / "second/two"))
        b[e.path().filename().string()] = slurp(e.path());
    EXPECT_EQ(a, b);
    for (const auto& [name, text] : a) {
        // Two runs could agree and still hold a path they share, such as the input's, so both
        // roots are searched for by themselves.
        EXPECT_EQ(std::string::npos, text.find(dir_.string())) << name << " holds an absolute path";
        EXPECT_EQ(std::string::npos, text.find(QOR_PS2AUTOTESTS_DIR)) << name << " holds an absolute path";
    }
}

// With a low bound many functions count as big: each gets a file of its own, the same files on every run,
// and together the files hold the same functions as the default layout.
TEST_F(KiroCli, BigFunctionsSplitIntoTheirOwnFilesTheSameOnEveryRun) {
    REQUIRE_CONSOLE_PROGRAMS();
    const fs::path elf = fs::path(QOR_PS2AUTOTESTS_DIR) / "tests/cpu/ee/branch.elf";
    const std::string low = "big_function_bytes = 4096\n";
    ASSERT_EQ(0, run(write_config("a.toml", elf, dir_ / "one", low).string()).exit_code);
    ASSERT_EQ(0, run(write_config("b.toml", elf, dir_ / "two", low).string()).exit_code);
    // The third run leaves the bound at its default and serves as the layout to compare with.
    ASSERT_EQ(0, run(write_config("c.toml", elf, dir_ / "whole").string()).exit_code);
    const auto sources = [&](const fs::path& folder) {
        std::map<std::string, std::string> files;
        for (const auto& e : fs::directory_iterator(folder))
            files[e.path().filename().string()] = slurp(e.path());
        return files;
    };
    // The functions' bytes: each file less its prelude, each function with the blank line before it.
    const auto function_bytes = [](const std::map<std::string, std::string>& files, size_t& big) {
        // Every counted file starts with these two lines, 55 bytes, so a file of 5055 bytes adds
        // 5000. More files mean more preludes; without the subtraction the two layouts could not
        // give the same sum. The text must stay as long as what the tool writes.
        const size_t prelude = std::string("// Generated by kiro_recomp.\n#include \"kiro_program.h\"\n").size();
        size_t bytes = 0;
        big = 0;
        for (const auto& [name, text] : files) {
            // Only these two prefixes hold functions; the other generated files are left out of
            // the sum. A register_ file is one big function's own, so it is counted in big and
            // must reach the bound of 4096 bytes.
            const bool functions = name.rfind("functions_", 0) == 0, register_file = name.rfind("register_", 0) == 0;
            if (!functions && !register_file) continue;
            bytes += text.size() - prelude;
            if (register_file) {
                ++big;
                EXPECT_GE(text.size() - prelude, 4096u) << name;
            }
        }
        return bytes;
    };
    const std::map<std::string, std::string> one = sources(dir_ / "one");
    EXPECT_EQ(one, sources(dir_ / "two"));
    size_t big = 0, whole_big = 0;
    const size_t split_bytes = function_bytes(one, big);
    // Equal sums show that splitting moved functions between files without losing, repeating or
    // changing the size of the whole.
    EXPECT_EQ(split_bytes, function_bytes(sources(dir_ / "whole"), whole_big));
    EXPECT_GT(big, whole_big);
    EXPECT_GT(big, 1u);
    EXPECT_EQ(1u, one.count("register_functions_0000.cpp"));
}

// The shipped template, rendered as the prepare step renders it, drives a run.
TEST_F(KiroCli, TheShippedTemplateRuns) {
    REQUIRE_CONSOLE_PROGRAMS();
    std::istringstream lines(slurp(KIRO_TEMPLATE));
    std::string line, text;
    int general = 0, abi = 0;
    // The search goes on behind the inserted text, so a replacement that itself holds the
    // placeholder is not expanded again without end.
    auto replace = [](std::string& s, const std::string& from, const std::string& to) {
        for (size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += to.size())
            s.replace(p, from.size(), to);
    };
    while (std::getline(lines, line)) {
        // Comment lines keep their placeholders. The test for an empty line comes first, so
        // line[0] is read only where there is a character.
        if (line.empty() || line[0] != '#') {
            replace(line, "{disc}", (fs::path(QOR_PS2AUTOTESTS_DIR) / "tests/cpu/ee/branch.elf").string());
            replace(line, "{out}", (dir_ / "gen").string());
            replace(line, "{repo}", dir_.string());
        }
        // Each comparison adds 1 when true. Both counts must end at 1, since TOML allows neither a
        // table nor a key to be defined twice.
        general += line == "[general]";
        abi += line.rfind("emit_module_abi", 0) == 0;
        text += line + "\n";
    }
    EXPECT_EQ(1, general);
    EXPECT_EQ(1, abi);
    std::ofstream(dir_ / "recomp.toml") << text;
    const ToolRun r = run((dir_ / "recomp.toml").string());
    EXPECT_EQ(0, r.exit_code) << r.err;
    EXPECT_TRUE(fs::exists(dir_ / "gen" / "kiro_module.cpp"));
}

// Whatever the code words are, the generated sources compile and link: garbage becomes reserved-instruction
// exceptions and branches into odd places still find their labels.
TEST_F(KiroCli, ScrambledCodeStillBuildsIntoAModule) {
    REQUIRE_CONSOLE_PROGRAMS();
    // CMake leaves a value ending in NOTFOUND when it finds no program, so the compiler's name is
    // checked for that as well as for being empty.
    if (std::string(KIRO_MODULE_CXX).find("NOTFOUND") != std::string::npos ||
        std::string(KIRO_MODULE_CXX).empty())
        GTEST_SKIP() << "no clang++ for game modules";
    const fs::path elf = copy_elf("scrambled.elf");
    {
        std::fstream f(elf, std::ios::in | std::ios::out | std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        // A fixed seed gives the same scrambled bytes on every run, so a failure can be repeated.
        // It must not be 0, because xorshift would then stay at 0.
        uint32_t x = 2463534242u;
        // The range runs from 0x1000 up to 0x17000 or the end of the file. The ELF header and the
        // program headers before it stay whole, so the program still loads and only its content is
        // damaged.
        for (size_t i = 0x1000; i < 0x1000 + 0x16000 && i < bytes.size(); ++i) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            // About one byte in five is replaced, which leaves real instructions standing among
            // the garbage.
            if (x % 5 == 0) bytes[i] = char(x >> 24);
        }
        // A file stream needs a seek between reading and writing; this one also puts the write
        // back at the start, over the old bytes.
        f.seekp(0);
        f.write(bytes.data(), std::streamsize(bytes.size()));
    }
    // The module is only built here and never run, so -O0 is enough.
    const std::string cmd = std::string("env KIRO_RECOMP='") + KIRO_RECOMP_PATH + "' QOR_BUILD_DIR='" +
                            QOR_BUILD_DIR + "' CXX='" + KIRO_MODULE_CXX + "' LD='" + KIRO_MODULE_LD +
                            "' JOBS=4 KIRO_MODULE_OPT=-O0 '" + KIRO_GUEST_MODULE_SCRIPT + "' '" +
                            elf.string() + "' '" + (dir_ / "module").string() + "' > '" +
                            (dir_ / "build.log").string() + "' 2>&1";
    ASSERT_EQ(0, std::system(cmd.c_str())) << slurp(dir_ / "build.log");
    EXPECT_TRUE(fs::exists(dir_ / "module" / "libqor_game.so"));
    // The message shows that the garbage did reach the translator; without it the test could pass
    // on code that was never damaged.
    EXPECT_NE(std::string::npos, slurp(dir_ / "module" / "recomp.err").find("unknown instruction"));
}

// The script replaces parts of OUTDIR, so an OUTDIR that holds anything it did not make is refused; and only
// an EE program that is a regular file goes in.
TEST_F(KiroCli, GuestModuleScriptTouchesOnlyWhatItMade) {
    if (!fs::exists(KIRO_PROBES_ELF)) GTEST_SKIP() << "no guest program (the MIPS cross compiler is missing)";
    // The refusals are tested even without a compiler; only the cases that must succeed depend on
    // this.
    const bool can_build = !std::string(KIRO_MODULE_CXX).empty() &&
                           std::string(KIRO_MODULE_CXX).find("NOTFOUND") == std::string::npos;
    const fs::path elf = dir_ / "program.elf";
    fs::copy_file(KIRO_PROBES_ELF, elf);
    const fs::path irx = dir_ / "module.irx";
    fs::copy_file(KIRO_PROBES_ELF, irx);
    fs::permissions(irx, fs::perms::owner_read | fs::perms::owner_write);
    patch(irx, 16, {0x80, 0xFF}); // the IOP's relocatable module type
    const fs::path pipe = dir_ / "pipe.elf";
    ASSERT_EQ(0, ::mkfifo(pipe.c_str(), 0600));
    // A checkout run with "." as OUTDIR: its own sdk sources must survive.
    const fs::path checkout = dir_ / "checkout";
    // The folder sdk is also a name the script uses, so a matching folder name must not be enough
    // to make the checkout count as an earlier OUTDIR.
    fs::create_directories(checkout / "sdk/host");
    std::ofstream(checkout / "sdk/host/game_module.h") << "// the user's own";
    const fs::path earlier = dir_ / "earlier";
    // Outputs of the layout from before the mark: recomp.toml and only the names the script makes, with the
    // user's own files inside those folders.
    const fs::path older = dir_ / "older";
    // Each file sits in a folder the script writes to, and the last one extends a name of its own
    // objects, so clearing by folder or by a loose name pattern would lose them.
    const std::vector<std::string> users_files = {"obj/notes.txt", "unity/keep.cpp", "sdk/inc/mine.h",
                                                  "obj/batch_00000.o.mine"};
    for (const std::string& name : users_files) {
        fs::create_directories((older / name).parent_path());
        std::ofstream(older / name) << "the user's own";
    }
    std::ofstream(older / "recomp.toml") << "[general]\n";
    fs::create_directories(older / "gen");
    std::ofstream(older / "gen" / "functions_0000.cpp") << "// an old output";
    const fs::path older_gen = dir_ / "older-gen";
    fs::create_directories(older_gen / "gen");
    fs::create_directories(older_gen / "obj");
    std::ofstream(older_gen / "recomp.toml") << "[general]\n";
    std::ofstream(older_gen / "gen" / "functions_0000.cpp") << "// an old output";
    // This file makes the difference from the folder above: it lies in gen, where a foreign file
    // means refusal, while in obj, unity and sdk foreign files are kept and the run goes on.
    std::ofstream(older_gen / "gen" / "notes.txt") << "the user's own";
    std::ofstream(older_gen / "obj" / "batch_00000.o") << "an old object";

    struct Case {
        std::string name;
        fs::path elf, out;
        int code;
        std::string expect;
    };
    std::vector<Case> cases = {
        {"a named pipe", pipe, dir_ / "m1", 2, pipe.string() + " is not a regular file"},
        {"a folder", checkout, dir_ / "m2", 2, checkout.string() + " is not a regular file"},
        {"an IOP module", irx, dir_ / "m3", 2, irx.string() + " is an IOP module (IRX), not an EE program"},
        {"a text file", checkout / "sdk/host/game_module.h", dir_ / "m4", 2, "is not an ELF file"},
        {"a checkout as OUTDIR", elf, checkout, 2, "holds files that guest-module.sh did not make"},
        {"an older OUTDIR whose gen holds the user's file", elf, older_gen, 2,
         older_gen.string() + " holds gen/notes.txt, which guest-module.sh did not make"},
    };
    if (can_build) {
        // The order matters: this case creates the folder that the next one must accept as the
        // script's own.
        cases.push_back({"a new OUTDIR", elf, earlier, 0, ""});
        cases.push_back({"its own earlier OUTDIR", elf, earlier, 0, ""});
        cases.push_back({"an older OUTDIR with the user's files in its folders", elf, older, 0, ""});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path log = dir_ / "script.err";
        // The script's stdout is dropped and only stderr is judged. A hang on the pipe would end
        // with timeout's 124, not the expected 2.
        const std::string cmd = std::string("timeout 300 env KIRO_RECOMP='") + KIRO_RECOMP_PATH +
                                "' QOR_BUILD_DIR='" + QOR_BUILD_DIR + "' CXX='" + KIRO_MODULE_CXX + "' LD='" +
                                KIRO_MODULE_LD + "' JOBS=4 KIRO_MODULE_OPT=-O0 '" + KIRO_GUEST_MODULE_SCRIPT +
                                "' '" + c.elf.string() + "' '" + c.out.string() + "' > /dev/null 2> '" +
                                log.string() + "'";
        const int status = std::system(cmd.c_str());
        const std::string err = slurp(log);
        EXPECT_EQ(c.code, WEXITSTATUS(status)) << err;
        if (c.code == 0) {
            EXPECT_TRUE(fs::exists(c.out / "libqor_game.so"));
            continue;
        }
        EXPECT_EQ(0u, err.rfind("guest-module.sh: ", 0)) << err;
        EXPECT_NE(std::string::npos, err.find(c.expect)) << err;
        EXPECT_EQ(1, std::count(err.begin(), err.end(), '\n')) << err;
    }
    EXPECT_EQ("// the user's own", slurp(checkout / "sdk/host/game_module.h"));
    // These checks come after all the cases, so they also cover damage done by a later run. A
    // refused OUTDIR must have gained nothing and kept even its old outputs.
    EXPECT_FALSE(fs::exists(checkout / "gen"));
    EXPECT_EQ("the user's own", slurp(older_gen / "gen" / "notes.txt"));
    EXPECT_EQ("// an old output", slurp(older_gen / "gen" / "functions_0000.cpp"));
    EXPECT_EQ("an old object", slurp(older_gen / "obj" / "batch_00000.o"));
    for (const std::string& name : users_files)
        EXPECT_EQ("the user's own", slurp(older / name)) << name;
}

TEST_F(KiroCli, SkippedStubbedAndNamedFunctions) {
    const fs::path out = dir_ / "gen";
    const ToolRun r = run(write_config("recomp.toml", KIRO_PROBES_ELF, out,
                                       "[functions]\nskip = [\"flow_fib\"]\nstub = [\"flow_switch\"]\n")
                              .string());
    ASSERT_EQ(0, r.exit_code) << r.err;
    // Which file a function lands in depends on the layout, so the search goes over all of them
    // joined together.
    std::string all;
    for (const auto& e : fs::directory_iterator(out))
        all += slurp(e.path());
    // With the opening bracket the search covers definitions and calls alike: nothing generated
    // may still refer to the skipped function by that name.
    EXPECT_EQ(std::string::npos, all.find("_flow_fib(")) << "a skipped function is not translated";
    EXPECT_NE(std::string::npos, all.find("_flow_switch(")) << "a stub keeps its entry";
}

} // namespace
