// The functions translated on several threads: the same tree, progress and diagnostics as on one.
#include "tests/support/temp_dir.h"
#include "tests/tools/kiro_recomp/console_programs.h"
#include "tools/kiro_recomp/recompiler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes as they are on disk; a file that cannot be opened reads as an empty
// string.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Translation {
    int code = -1;
    std::string out, err;
    std::map<std::string, std::string> tree;
};

Translation translate(const fs::path& dir, const fs::path& elf, const std::string& extra, unsigned threads) {
    const fs::path config = dir / ("recomp" + std::to_string(threads) + ".toml");
    const fs::path gen = dir / ("gen" + std::to_string(threads));
    // The temporary stream closes at the end of this statement, so the config is complete on disk
    // before the recompiler reads it. The extra lines come last and so still belong to the
    // [general] table.
    std::ofstream(config) << "[general]\ninput = \"" << elf.string() << "\"\noutput = \"" << gen.string()
                          << "\"\nemit_module_abi = true\n"
                          << extra;
    std::ostringstream out, err;
    Translation r;
    r.code = kiro::run_recompiler(config.string(), {}, out, err, threads);
    r.out = out.str();
    r.err = err.str();
    // A run that leaves no directory gives an empty tree instead of an exception from the
    // iterator. Keying by file name makes the comparison independent of the order in which the
    // directory is listed.
    if (fs::is_directory(gen))
        for (const auto& e : fs::directory_iterator(gen))
            r.tree[e.path().filename().string()] = slurp(e.path());
    // Cases share the directory of their thread count, so files left here would show up in the
    // next case's tree.
    fs::remove_all(gen);
    return r;
}

// Code bytes turned partly to noise, so that the run reports unknown instructions from many functions.
fs::path scrambled_copy(const fs::path& elf, const fs::path& dir) {
    std::string bytes = slurp(elf);
    // Xorshift needs a nonzero state, since zero would stay zero; the constant start makes the
    // noise the same on every run.
    uint32_t x = 2463534242u;
    // The first 0x1000 bytes, the ELF header among them, stay intact.
    for (size_t i = 0x1000; i < 0x1000 + 0x16000 && i < bytes.size(); ++i) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        if (x % 7 == 0) bytes[i] = char(x >> 24);
    }
    const fs::path p = dir / "scrambled.elf";
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
}

TEST(ParallelTranslation, ThreadsGiveTheOutputOfOne) {
    REQUIRE_CONSOLE_PROGRAMS();
    const qor_test::TempDir tmp("kiro-parallel");
    const fs::path tests = fs::path(QOR_PS2AUTOTESTS_DIR) / "tests";
    struct Case {
        fs::path elf;
        std::string extra;
    };
    // The scrambled program must stay last: the check after the loop takes it through
    // cases.back().
    std::vector<Case> cases = {
        {tests / "cpu/ee/branch.elf", ""},
        {tests / "cpu/ee/branch.elf", "big_function_bytes = 4096\n"},
        {tests / "cpu/ee_simd/arithmetic.elf", "big_function_bytes = 4096\nmax_file_bytes = 8192\n"},
        {scrambled_copy(tests / "cpu/ee/branch.elf", tmp.path()), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elf.filename().string() + " " + c.extra);
        const Translation one = translate(tmp.path(), c.elf, c.extra, 1);
        ASSERT_EQ(0, one.code) << one.err;
        // Without a minimum size, two empty trees would compare equal and the case would prove
        // nothing.
        ASSERT_GT(one.tree.size(), 4u);
        for (unsigned threads : {2u, 7u, 64u}) {
            const Translation many = translate(tmp.path(), c.elf, c.extra, threads);
            EXPECT_EQ(one.code, many.code) << threads;
            EXPECT_EQ(one.out, many.out) << threads;
            EXPECT_EQ(one.err, many.err) << threads;
            // Comparing inside EXPECT_TRUE keeps a mismatch from printing both trees in full.
            EXPECT_TRUE(one.tree == many.tree) << threads << " threads changed the generated tree";
        }
    }
    // The noisy program did report from its functions, so their order was compared.
    EXPECT_NE(std::string::npos, translate(tmp.path(), cases.back().elf, "", 3).err.find("unknown instruction"));
}

} // namespace
