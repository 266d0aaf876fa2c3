// The IOP sound module's road: a demo disc whose MODULES/1000.FPK carries an IOP module of ours as its
// cri_adxi.irx entry is prepared by qor (the module translated into the game module beside the recompiled
// program), and qor then runs that module's code natively, checked against the interpreter in verify mode.
#include "iop/translator/iop_module_image.h"
#include "iop/translator/iop_native_source.h"
#include "tests/e2e/demo_install.h"
#include "tests/support/command.h"
#include "tests/support/process_runner.h"
#include "tests/support/test_folder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace fs = std::filesystem;

namespace {

// The module is translated for this one load address. The guest program loads SPACER.IRX first so
// that the module lands there, so the base and the spacer have to change together.
constexpr uint32_t kSoundModuleBase = 0x6E000, kSoundCodeEnd = 0x78500;

// Overwrites four bytes in place, lowest byte first, so the string must already reach at + 4. For
// example, 0x6E000 is stored as 00 E0 06 00.
void put32(std::string& a, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) a[at + size_t(i)] = char(v >> (8 * i));
}

// A stored FPK archive of the entries, little-endian.
std::string fpk_of(const std::vector<std::pair<std::string, std::string>>& entries) {
    // A 16-byte header and one 48-byte record per entry come first, and the data is appended
    // behind them. With two entries the data starts at 16 + 96 = 112. The zero fill also pads the
    // names.
    std::string a(16 + 48 * entries.size(), '\0');
    put32(a, 4, uint32_t(entries.size()));
    put32(a, 8, 16);
    for (size_t i = 0; i < entries.size(); ++i) {
        const size_t e = 16 + 48 * i;
        // A name may take at most 36 bytes, because the data offset written next starts at byte 36
        // of the record.
        std::memcpy(a.data() + e, entries[i].first.data(), entries[i].first.size());
        // Read before the append, the current size is the place where this entry's data will
        // start. In the archive built below, the 100-byte first entry sits at 112 and the second
        // at 212.
        put32(a, e + 36, uint32_t(a.size()));
        put32(a, e + 40, uint32_t(entries[i].second.size()));
        // Both size fields hold the same number because the data is stored as it is.
        put32(a, e + 44, uint32_t(entries[i].second.size()));
        a += entries[i].second;
    }
    // The total size is known only once the last entry has been appended.
    put32(a, 12, uint32_t(a.size()));
    return a;
}

// The demo install is built once for the suite and shared through dir_.
class IopNativeThroughQor : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new fs::path(fresh_test_dir("e2e-iop-native"));
        const std::string adxi = qor_test::read_file(ADXI_DEMO_IRX);
        qor_test::DemoDisc disc;
        disc.program = qor_test::read_file(IOP_DEMO_ELF);
        disc.data.resize(200000);
        for (size_t i = 0; i < disc.data.size(); ++i) disc.data[i] = char((i * 7919) >> 5);
        // The same module bytes go on the disc twice: as an archive entry, and as the loose file
        // that the guest program loads by path.
        disc.more_files = {
            {"MODULES/1000.FPK", fpk_of({{"se/voices.bin", std::string(100, 'v')}, {"cri_adxi.irx", adxi}})},
            {"MODULES/CRI_ADXI.IRX", adxi},
            {"MODULES/SPACER.IRX", qor_test::read_file(SPACER_IRX)},
        };
        // The sound module translated beside the recompiled program, as the prepare does.
        const std::string error = qor_test::make_demo_install(*dir_, disc, CMAKE_COMMAND, QOR_BUILD_DIR, [&](const fs::path& gen) {
            const std::vector<uint8_t> module(adxi.begin(), adxi.end());
            write_file(gen / "iop_native" / "adxi_native.cpp",
                       kiro::iop::write_iop_native_source(kiro::iop::read_iop_module_image(module, kSoundModuleBase),
                                                          kSoundModuleBase, kSoundModuleBase, kSoundCodeEnd, nullptr));
        });
        ASSERT_TRUE(error.empty()) << error;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        if (HasFatalFailure()) GTEST_SKIP();
    }
    std::vector<std::string> env(bool verify) const {
        std::vector<std::string> e = {"QOR_USER_DIR=" + (*dir_ / "user").string(), "QOR_NO_WARMUP=1"};
        if (verify) e.push_back("QOR_IOP_NATIVE_VERIFY=1");
        return e;
    }

    static fs::path* dir_;
};

fs::path* IopNativeThroughQor::dir_ = nullptr;

TEST_F(IopNativeThroughQor, TheSoundModuleIsTranslatedIntoTheGameModuleAndRunsNatively) {
    // Prepare has to come first: the run below names no disc and uses the same install and user
    // folder.
    const Ended prepared =
        Process({(*dir_ / "install" / "bin" / "qor").string(), "--prepare", (*dir_ / "demo.iso").string()}, env(false))
            .wait(300);
    ASSERT_EQ(prepared.code, 0) << prepared.out;
    EXPECT_NE(prepared.out.find("% IOP sound module: "), std::string::npos) << prepared.out;
    EXPECT_NE(prepared.out.find(" entry points\n"), std::string::npos) << prepared.out;

    // The program ends once both modules are loaded.
    const Ended run = Process({(*dir_ / "install" / "bin" / "qor").string(), "--headless"}, env(true)).wait(120);
    EXPECT_EQ(run.code, 0) << run.out;
    // The guest prints this only when both loads returned a positive id.
    EXPECT_NE(run.out.find("sound module loaded"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(", IOP native code"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("[qor-iop] native module cri_adxi active ("), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(" entry points, verify)"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("DIFFERENCE"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("disabled"), std::string::npos) << run.out;
}

} // namespace
