// A guest function named like one of the host's SDK handlers calls that handler under qor: by its ELF
// symbol, and in a stripped program by the name that the recompiler's configuration gives its address.
#include "tools/kiro_recomp/elf_image.h"
#include "tests/support/process_runner.h"
#include "tests/support/test_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace fs = std::filesystem;

namespace {

constexpr const char* kLine = "hello from the guest\n";

// Both tests run through here and differ only in the module and ELF they pass; the user folder
// lies under the test's own `dir`, so neither run sees the other's state.
Ended run_qor(const fs::path& module, const fs::path& elf, const fs::path& dir) {
    return Process({QOR_BIN, "--game-module", module.string(), "--headless", elf.string()},
                   {"QOR_USER_DIR=" + (dir / "user").string(), "QOR_NO_WARMUP=1"})
        .wait(60);
}

TEST(SdkNamesThroughQor, AnElfSymbolNamedPutsPrintsThroughTheHost) {
    const fs::path dir = fresh_test_dir("e2e-sdk-symbol");
    const Ended e = run_qor(HELLO_MODULE, HELLO_ELF, dir);
    EXPECT_EQ(e.code, 0) << e.out;
    EXPECT_NE(e.out.find(kLine), std::string::npos) << e.out;
}

// The address of puts has to come from the unstripped ELF, because --strip-all removes the symbol
// table but leaves the code where it was linked.
TEST(SdkNamesThroughQor, AConfiguredNameBindsAStrippedFunction) {
    const fs::path dir = fresh_test_dir("e2e-sdk-names");
    kiro::ElfImage elf;
    std::string error;
    ASSERT_TRUE(elf.load_file(HELLO_ELF, error)) << error;
    uint32_t puts = 0;
    for (const kiro::ElfSymbol& s : elf.symbols())
        if (s.name == "puts") puts = s.value;
    // Zero means that no symbol matched; going on would bind the name to address 0.
    ASSERT_NE(puts, 0u);
    const fs::path stripped = dir / "hello_stripped.elf", module = dir / "module";
    const std::string strip =
        std::string("'") + QOR_MIPS_OBJCOPY + "' --strip-all '" + HELLO_ELF + "' '" + stripped.string() + "'";
    ASSERT_EQ(0, std::system(strip.c_str()));
    char names[64];
    // For an address of 0x00100200 this gives "0x00100200" = "puts", 21 characters. Its double
    // quotes reach the script because the command below wraps the entry in single quotes.
    std::snprintf(names, sizeof names, "\"0x%08x\" = \"puts\"", puts);
    // The script's output and errors go to build.log in the test folder, so a failed build is
    // explained there and not in the assertion's message.
    const std::string build = std::string("env KIRO_RECOMP='") + KIRO_RECOMP_PATH + "' QOR_BUILD_DIR='" +
                              QOR_BUILD_DIR + "' CXX='" + KIRO_MODULE_CXX + "' LD='" + KIRO_MODULE_LD +
                              "' JOBS=2 KIRO_MODULE_OPT=-O0 '" + KIRO_GUEST_MODULE_SCRIPT + "' '" +
                              stripped.string() + "' '" + module.string() + "' '[names]' '" + names +
                              "' > '" + (dir / "build.log").string() + "' 2>&1";
    ASSERT_EQ(0, std::system(build.c_str()));
    // The stripped ELF is paired with the module just built from it, not with HELLO_MODULE.
    const Ended e = run_qor(module / "libqor_game.so", stripped, dir);
    EXPECT_EQ(e.code, 0) << e.out;
    EXPECT_NE(e.out.find(kLine), std::string::npos) << e.out;
}

} // namespace
