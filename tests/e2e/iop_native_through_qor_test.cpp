// The IOP sound module's road: a demo disc whose MODULES/1000.FPK carries an IOP module of ours as its
// cri_adxi.irx entry is prepared by qor (the module translated into the game module beside the recompiled
// program), and qor then runs that module's code natively, checked against the interpreter in verify mode.
#include "iop/translator/iop_module_image.h"
#include "iop/translator/iop_native_source.h"
#include "setup/disc/sha1.h"
#include "setup/prepare/recomp_config.h"
#include "setup/records/folder_digest.h"
#include "setup/records/sha256.h"
#include "tests/support/command.h"
#include "tests/support/process_runner.h"
#include "tests/support/test_folder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kSoundModuleBase = 0x6E000, kSoundCodeEnd = 0x78500;

std::string sha1_of(const std::string& bytes) {
    qor_setup::Sha1 state;
    qor_setup::sha1_update(state, bytes.data(), bytes.size());
    return qor_setup::sha1_final_hex(state);
}

void put32(std::string& a, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) a[at + size_t(i)] = char(v >> (8 * i));
}

// A stored FPK archive of the entries, little-endian.
std::string fpk_of(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string a(16 + 48 * entries.size(), '\0');
    put32(a, 4, uint32_t(entries.size()));
    put32(a, 8, 16);
    for (size_t i = 0; i < entries.size(); ++i) {
        const size_t e = 16 + 48 * i;
        std::memcpy(a.data() + e, entries[i].first.data(), entries[i].first.size());
        put32(a, e + 36, uint32_t(a.size()));
        put32(a, e + 40, uint32_t(entries[i].second.size()));
        put32(a, e + 44, uint32_t(entries[i].second.size()));
        a += entries[i].second;
    }
    put32(a, 12, uint32_t(a.size()));
    return a;
}

class IopNativeThroughQor : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new fs::path(fresh_test_dir("e2e-iop-native"));
        const fs::path& d = *dir_;
        const std::string program = qor_test::read_file(IOP_DEMO_ELF);
        const std::string adxi = qor_test::read_file(ADXI_DEMO_IRX);
        const std::string spacer = qor_test::read_file(SPACER_IRX);
        std::string data(200000, '\0');
        for (size_t i = 0; i < data.size(); ++i) data[i] = char((i * 7919) >> 5);
        const std::string archive = fpk_of({{"se/voices.bin", std::string(100, 'v')}, {"cri_adxi.irx", adxi}});
        const std::vector<std::pair<std::string, std::string>> files = {
            {"QRVX_318.04", program},          {"DATA.AFS", data},
            {"MODULES/1000.FPK", archive},     {"MODULES/CRI_ADXI.IRX", adxi},
            {"MODULES/SPACER.IRX", spacer},
        };
        for (const auto& [path, bytes] : files) write_file(d / "disc" / path, bytes);
        write_file(d / "disc" / "SYSTEM.CNF", "BOOT2 = cdrom0:\\QRVX_318.04;1\r\nVER = 1.00\r\nVMODE = NTSC\r\n");
        ASSERT_TRUE(qor_test::run("xorriso -as mkisofs -quiet -V DEMO -o " + qor_test::quoted(d / "demo.iso") + " " +
                                  qor_test::quoted(d / "disc")));
        ASSERT_TRUE(qor_test::run(std::string("'") + CMAKE_COMMAND + "' --install '" + QOR_BUILD_DIR + "' --prefix " +
                                  qor_test::quoted(d / "install")));
        const fs::path config = d / "install" / "config";
        write_file(config / "disc_catalogue.toml", "program_sha256 = \"" + qor_setup::sha256_buffer_hex(program) +
                                                       "\"\n[[variant]]\nid = \"demo\"\nlabel = \"Demo disc\"\n"
                                                       "data_sha1 = \"" + sha1_of(data) + "\"\n");
        std::string manifest = "[[variant]]\nid = \"demo\"\nserial = \"QRVX_318.04\"\n";
        for (const auto& [path, bytes] : files)
            manifest += "[[variant.file]]\npath = \"" + path + "\"\nsize = " + std::to_string(bytes.size()) +
                        "\nsha256 = \"" + qor_setup::sha256_buffer_hex(bytes) + "\"\n";
        write_file(config / "disc_manifest.toml", manifest);
        // The reference: the install's recompiler over the program, and the sound module translated beside it.
        std::string rendered, error;
        ASSERT_TRUE(qor_setup::render_recomp_config(qor_test::read_file(config / "recomp.toml"),
                                                    d / "disc" / "QRVX_318.04", d / "ref" / "gen", d / "install",
                                                    true, rendered, error));
        write_file(d / "ref" / "recomp.toml", rendered);
        ASSERT_TRUE(qor_test::run(qor_test::quoted(d / "install" / "bin" / "kiro_recomp") + " " +
                                  qor_test::quoted(d / "ref" / "recomp.toml")));
        const std::vector<uint8_t> module(adxi.begin(), adxi.end());
        write_file(d / "ref" / "gen" / "iop_native" / "adxi_native.cpp",
                   kiro::iop::write_iop_native_source(kiro::iop::read_iop_module_image(module, kSoundModuleBase),
                                                      kSoundModuleBase, kSoundModuleBase, kSoundCodeEnd, nullptr));
        const std::string reference = qor_setup::folder_tree_sha256(d / "ref" / "gen", error);
        ASSERT_FALSE(reference.empty()) << error;
        write_file(config / "module_reference.toml", "[generated]\nmodule_abi_sha256 = \"" + reference + "\"\n");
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
    const Ended prepared =
        Process({(*dir_ / "install" / "bin" / "qor").string(), "--prepare", (*dir_ / "demo.iso").string()}, env(false))
            .wait(300);
    ASSERT_EQ(prepared.code, 0) << prepared.out;
    EXPECT_NE(prepared.out.find("% IOP sound module: "), std::string::npos) << prepared.out;
    EXPECT_NE(prepared.out.find(" entry points\n"), std::string::npos) << prepared.out;

    const Ended run =
        Process({(*dir_ / "install" / "bin" / "qor").string(), "--headless", "--seconds", "30"}, env(true)).wait(90);
    EXPECT_EQ(run.code, 0) << run.out;
    EXPECT_NE(run.out.find("sound module loaded"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(", IOP native code"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("[qor-iop] native module cri_adxi active ("), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(" entry points, verify)"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("DIFFERENCE"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("disabled"), std::string::npos) << run.out;
}

} // namespace
