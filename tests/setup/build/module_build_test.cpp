// The module build: its units, its exact commands, and a real build with Debian's clang++ and ld.lld whose
// compile error names its unit's log, then resumes.
#include "setup/build/build_commands.h"
#include "setup/build/build_driver.h"
#include "setup/build/build_units.h"
#include "setup/records/module_manifest.h"
#include "tests/support/test_folder.h"

#include "sdk/host/game_module/module_file_name.h"

#include <gtest/gtest.h>

#include <functional>

namespace fs = std::filesystem;
using namespace qor_setup;

namespace {

// Joins each unit's name and its source count, as in "batch_00002:7", so one comparison covers
// names, order and batch sizes.
std::vector<std::string> names_of(const std::vector<BuildUnit>& units) {
    std::vector<std::string> names;
    for (const BuildUnit& u : units)
        names.push_back(u.name + ":" + std::to_string(u.sources.size()));
    return names;
}

TEST(BuildUnits, BatchesOfThirtyTwoThenTheBigFiles) {
    const fs::path gen = fresh_test_dir("units-batches");
    for (int i = 0; i < 70; ++i)
        write_file(gen / ("f" + std::to_string(100 + i) + ".cpp"), "x");
    write_file(gen / "register_functions.cpp", std::string(200000, ' '));
    // One byte under the size at which a file gets a unit of its own, so it is batched with the
    // small ones; the 200000-byte file above is not.
    write_file(gen / "almost.cpp", std::string(199999, ' '));
    write_file(gen / "upper.CPP", "x");
    fs::create_directories(gen / "folder.cpp");
    write_file(gen / "iop_native" / "adxi.cpp", "x");
    std::string error;
    // The 70 small files and almost.cpp make 71 sources, split 32 + 32 + 7. The upper-case
    // extension, the folder named like a source and the file in a subfolder are left out.
    const std::vector<BuildUnit> units = collect_build_units(gen, error);
    EXPECT_EQ(names_of(units), (std::vector<std::string>{"batch_00000:32", "batch_00001:32", "batch_00002:7",
                                                         "big_register_functions:1"}));
    EXPECT_EQ(units[0].sources[0], gen / "almost.cpp");
    // A unit's weight is the sum of its source sizes: almost.cpp and 31 files of one byte.
    EXPECT_EQ(units[0].weight, 199999u + 31u);
    // The unity source includes the original by its full path, so it can lie outside the generated
    // folder.
    const fs::path unity = write_unity_source(units[3], gen / "unity");
    EXPECT_EQ(qor_test::read_file(unity), "#include \"" + (gen / "register_functions.cpp").string() + "\"\n");
    // A folder that does not exist gives no units and the same message as one without sources.
    EXPECT_TRUE(collect_build_units(gen / "iop_native" / "none", error).empty());
    EXPECT_EQ(error, "no .cpp source in " + (gen / "iop_native" / "none").string());
}

TEST(BuildCommands, ExactArgumentListsAndLogs) {
    BuildRequest request;
    request.gen_folder = "/u/gen";
    request.sdk_dir = "/i/sdk";
    request.toolchain_dir = "/i/toolchain";
    request.target = kTargetElf;
    EXPECT_EQ(compile_command(request, "/w/unity/batch_00000.cpp", "/w/obj/batch_00000.o").size(), 34u);
    request.target = kTargetWindows;
    // The Windows command has one argument more than the ELF one. The positions checked below are
    // part of the expected command, so adding an argument ahead of them shifts them.
    const std::vector<std::string> argv = compile_command(request, "/w/unity/big_register_functions.cpp", "/o.o");
    ASSERT_EQ(argv.size(), 35u);
    EXPECT_EQ(argv[1], "--target=x86_64-pc-windows-msvc");
    EXPECT_EQ(argv[17], "-O1");
    EXPECT_EQ(argv[30], "-ffile-prefix-map=/u/gen=.");
    // Only that exact name: the numbered units of one big function each, and batches, at -O2.
    for (const char* other : {"/w/batch_00000.cpp", "/w/big_register_functions_2.cpp",
                              "/w/big_register_functions_0017.cpp", "/w/big_functions_0000.cpp",
                              "/w/big_register_functionsx.cpp"})
        EXPECT_EQ(compile_command(request, other, "/o.o")[17], "-O2") << other;
    // Each argument is quoted on its own line. A quote gets a backslash, and a trailing backslash
    // is doubled, or it would escape the closing quote; a backslash before an ordinary letter
    // stays single.
    EXPECT_EQ(response_file_text({"a\"b", "c\\", "d\\e"}), "\"a\\\"b\"\n\"c\\\\\"\n\"d\\e\"\n");
    request.target = kTargetElf;
    EXPECT_EQ(link_command(request, {"/a.o"}, "/m.so"),
              (std::vector<std::string>{"/i/toolchain/bin/ld.lld", "-shared", "--hash-style=gnu", "-z", "now",
                                        "--no-undefined-version", "--eh-frame-hdr", "--gc-sections", "-o", "/m.so",
                                        "/a.o"}));
    // The log is found from the job's name alone: a compile job maps to its object file plus
    // ".err", the link job to the output file plus ".err".
    EXPECT_EQ(job_error_log_path("job failed: cc:batch_00002", "/w", "/w/m.so"), fs::path("/w/obj/batch_00002.o.err"));
    EXPECT_EQ(job_error_log_path("job failed: link", "/w", "/w/m.so"), fs::path("/w/m.so.err"));
}

TEST(BuildCommands, TheFirstClangHeaderFolderInPathOrder) {
    const fs::path tc = fresh_test_dir("clang-include");
    fs::create_directories(tc / "lib" / "clang" / "15" / "include");
    fs::create_directories(tc / "lib" / "clang" / "14" / "include");
    // Version 13 sorts first, but its "include" is a plain file and is passed over. Of the two
    // real folders 14 wins, although 15 was made earlier.
    write_file(tc / "lib" / "clang" / "13" / "include", "");
    EXPECT_EQ(find_clang_include_dir(tc), tc / "lib" / "clang" / "14" / "include");
}

// A toolchain and sdk laid out as an install lays them, over Debian's tools.
class ModuleBuild : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder is named after the running test and emptied first, so tests do not see each
        // other's builds and a second SetUp starts over.
        dir_ = fresh_test_dir(testing::UnitTest::GetInstance()->current_test_info()->name());
        const fs::path tc = dir_ / "toolchain";
        fs::create_directories(tc / "bin");
        fs::create_directories(tc / "lib" / "clang");
        fs::create_symlink(QOR_MODULE_CXX, tc / "bin" / "clang++");
        fs::create_symlink(QOR_MODULE_LD, tc / "bin" / "ld.lld");
        fs::create_symlink(QOR_CLANG_RESOURCE_DIR, tc / "lib" / "clang" / "v");
        // The first word of this file is the toolchain hash, which ends up in the module's
        // manifest.
        write_file(tc / "TOOLCHAIN.sha256", std::string(64, 'c') + "  toolchain\n");
        write_file(dir_ / "sdk" / "host" / "game_module.h", "inline constexpr int kQorGameModuleAbiVersion = 2;\n");
        write_file(dir_ / "sdk" / "game_module" / "module_entry.cpp", "#include \"game_module.h\"\n");
        request_.gen_folder = dir_ / "user" / "build" / "tmp" / "gen";
        request_.sdk_dir = dir_ / "sdk";
        request_.toolchain_dir = tc;
        request_.user_folder = dir_ / "user";
        request_.variant = "demo";
        request_.program_version = "test-build";
        request_.jobs = 2;
        // 70 sources make three batches of 32, 32 and 6. With module_entry.cpp from the sdk, a
        // build has four objects to compile.
        for (int i = 0; i < 70; ++i)
            write_file(request_.gen_folder / ("f" + std::to_string(100 + i) + ".cpp"),
                       "extern \"C\" int f" + std::to_string(i) + "() { return " + std::to_string(i) + "; }\n");
    }
    fs::path dir_;
    BuildRequest request_;
};

TEST_F(ModuleBuild, ACompileErrorNamesItsUnitsLog) {
    // f165 is the 66th file in name order, so it falls in the third batch, batch_00002.
    write_file(request_.gen_folder / "f165.cpp", "this is not C++\n");
    const BuildResult r = build_game_module(request_);
    ASSERT_FALSE(r.ok);
    // The work folder is named by the module id and stays after a failure, which keeps the log
    // readable and lets a later run resume.
    const fs::path work = request_.user_folder / "build" / "tmp" / r.module_id;
    EXPECT_EQ(r.message, "job failed: cc:batch_00002; stderr in " + (work / "obj" / "batch_00002.o.err").string());
    EXPECT_NE(qor_test::read_file(work / "obj" / "batch_00002.o.err").find("error"), std::string::npos);
    EXPECT_TRUE(fs::exists(work / "setup.json"));
}

TEST_F(ModuleBuild, TheHeaviestUnitsAreCompiledFirst) {
    // One job at a time: the first failure is that of the unit started first.
    request_.jobs = 1;
    write_file(request_.gen_folder / "f165.cpp", "this is not C++\n");
    // At 200015 bytes this file gets its own unit, heavier than any batch. The error stands at its
    // start, ahead of the padding.
    write_file(request_.gen_folder / "register_functions_0000.cpp", "not C++ either\n" + std::string(200000, ' '));
    const BuildResult r = build_game_module(request_);
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.message.rfind("job failed: cc:big_register_functions_0000; ", 0), 0u) << r.message;
    // Nothing was compiled before the failure, so the broken batch had not been started either.
    EXPECT_EQ(r.compiled_count, 0u);
}

TEST_F(ModuleBuild, AFailedLinkResumesWithTheObjectsItHasThenIsReused) {
    // A linker that fails while the flag file is there.
    const fs::path ld = request_.toolchain_dir / "bin" / "ld.lld", flag = dir_ / "fail-link";
    // The link must go before the script is written: writing through it would reach the system's
    // real linker.
    fs::remove(ld);
    // While the flag file exists the script prints to stderr and fails; without it, it becomes the
    // real linker with the same arguments.
    write_file(ld, "#!/bin/sh\n[ -e '" + flag.string() + "' ] && { echo no >&2; exit 1; }\nexec '" +
                       std::string(QOR_MODULE_LD) + "' \"$@\"\n");
    fs::permissions(ld, fs::perms::owner_all);
    write_file(flag, "");
    BuildResult r = build_game_module(request_);
    ASSERT_FALSE(r.ok);
    const fs::path work = request_.user_folder / "build" / "tmp" / r.module_id;
    EXPECT_EQ(r.message, "job failed: link; stderr in " + (work / kGameModuleFileName).string() + ".err");
    // Three batches and the module entry; a failed link is not counted.
    EXPECT_EQ(r.compiled_count, 4u);
    fs::remove(flag);
    r = build_game_module(request_);
    ASSERT_TRUE(r.ok) << r.message;
    // The four objects from the failed run are kept, so the single job counted below is the link.
    EXPECT_EQ(r.skipped_count, 4u);
    EXPECT_EQ(r.compiled_count, 1u);
    ModuleManifest m;
    std::string error;
    ASSERT_TRUE(read_module_manifest(r.module_dir / "manifest.json", m, error)) << error;
    EXPECT_TRUE(m.verified);
    EXPECT_EQ(m.module_id, r.module_id);
    EXPECT_EQ(m.toolchain_hash, std::string(64, 'c'));
    EXPECT_EQ(m.variant, "demo");
    EXPECT_TRUE(fs::exists(r.module_dir / kGameModuleFileName));
    // A finished module leaves neither its work folder nor the temporary folder next to its final
    // place.
    EXPECT_FALSE(fs::exists(work));
    EXPECT_FALSE(fs::exists(request_.user_folder / "module" / (r.module_id + ".tmp")));
    // The same inputs again: reused without a tool run.
    const BuildResult again = build_game_module(request_);
    EXPECT_TRUE(again.ok);
    EXPECT_EQ(again.module_id, r.module_id);
    EXPECT_EQ(again.compiled_count + again.skipped_count, 0u);
}

TEST_F(ModuleBuild, ATouchedSdkSourceGivesAnotherModule) {
    const BuildResult first = build_game_module(request_);
    ASSERT_TRUE(first.ok) << first.message;
    // Only a comment is added, yet the id must change: it depends on the source text, not on what
    // the code does.
    write_file(dir_ / "sdk" / "game_module" / "module_entry.cpp", "#include \"game_module.h\"\n// changed\n");
    const BuildResult second = build_game_module(request_);
    ASSERT_TRUE(second.ok) << second.message;
    EXPECT_NE(second.module_id, first.module_id);
}

TEST_F(ModuleBuild, InstallFaultsAreMessages) {
    struct Case {
        std::function<void()> spoil;
        std::string message;
    };
    // The messages are built once, before the loop, and contain paths; they still match because
    // each SetUp lays out the same folder again. The lambdas hold references, so they spoil the
    // layout current when they are called. The leading space in the first case leaves no hash
    // before the separator, and the second lacks the spacing the version search expects.
    const Case cases[] = {
        {[&] { write_file(request_.toolchain_dir / "TOOLCHAIN.sha256", " x\n"); },
         "toolchain has no TOOLCHAIN.sha256: " + request_.toolchain_dir.string()},
        {[&] { write_file(request_.sdk_dir / "host" / "game_module.h", "kQorGameModuleAbiVersion=2;"); },
         "no kQorGameModuleAbiVersion in the sdk's host/game_module.h: " + request_.sdk_dir.string()},
        {[&] { fs::remove_all(request_.toolchain_dir / "lib"); }, "toolchain has no lib/clang/*/include"},
    };
    for (const Case& c : cases) {
        // Each case damages the installation, so it is rebuilt first; otherwise an earlier fault
        // would be reported in place of the one under test.
        SetUp();
        c.spoil();
        EXPECT_EQ(build_game_module(request_).message, c.message);
    }
}

} // namespace
