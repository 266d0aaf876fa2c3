// The VU1 demo guest program through qor: its microprogram, started once by VIF1 MSCAL and once by CTC2 to
// CMSAR1, kicks Gouraud triangles by XGKICK. The runtime's own VU1 and the VU1 library's VU recompiler and
// interpreter draw the same picture, equal to the committed one.
#include "host/devices/gs/png_file.h"
#include "tests/e2e/runs_until_shots.h"
#include "tests/support/process_runner.h"
#include "tests/support/test_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Picture {
    std::vector<uint8_t> rgba;
    uint32_t width = 0, height = 0;
    std::string log;  // what qor wrote
    uint32_t pixel(uint32_t x, uint32_t y) const {
        const uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
        return p[0] | (p[1] << 8) | (p[2] << 16);
    }
};

Picture run_demo(const std::string& name, std::vector<std::string> extra_args, std::vector<std::string> env) {
    const fs::path dir = fresh_test_dir("e2e-vu1-demo-" + name);
    const fs::path shots = dir / "shots";
    const fs::path shot = shots / "frame_000060.png";
    std::vector<std::string> args = {QOR_BIN, "--game-module", VU1_DEMO_MODULE, "--headless", "--shots",
                                     shots.string()};
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    args.push_back(VU1_DEMO_ELF);
    env.push_back("QOR_USER_DIR=" + (dir / "user").string());
    env.push_back("QOR_NO_WARMUP=1");
    const Ended e = qor_test::run_until_shots(args, env, {shot}, {"vu1 demo: done"});
    Picture p;
    p.log = e.out;
    EXPECT_EQ(e.code, qor_host::kExitInterrupted) << e.out;
    EXPECT_NE(e.out.find("vu1 demo: done"), std::string::npos) << e.out;
    std::string err;
    EXPECT_TRUE(qor_host::read_png_rgba(shot.string(), p.rgba, p.width, p.height, err))
        << err << "\n" << e.out;
    return p;
}

// Both starts drew: the background is gone from the inside of each pair of triangles, which only the
// microprogram's moved and converted vertices cover.
void expect_both_draws(const Picture& p) {
    ASSERT_EQ(p.width, 320u);
    ASSERT_EQ(p.height, 224u);
    const uint32_t background = 0x301010;
    EXPECT_EQ(p.pixel(5, 5), background);
    // The centres of the two triangles, as they were unpacked and moved by 160, 20.5.
    EXPECT_NE(p.pixel(60, 50), background) << "the MSCAL start drew nothing";
    EXPECT_NE(p.pixel(113, 143), background) << "the MSCAL start drew nothing";
    EXPECT_NE(p.pixel(60 + 160, 50 + 20), background) << "the CTC2 start drew nothing";
    EXPECT_NE(p.pixel(113 + 160, 143 + 20), background) << "the CTC2 start drew nothing";
    EXPECT_EQ(p.pixel(300, 10), background);
}

void expect_reference(const Picture& p) {
    Picture ref;
    std::string err;
    ASSERT_TRUE(qor_host::read_png_rgba(VU1_DEMO_REFERENCE, ref.rgba, ref.width, ref.height, err)) << err;
    ASSERT_EQ(p.width, ref.width);
    ASSERT_EQ(p.height, ref.height);
    size_t differing = 0;
    for (size_t i = 0; i < ref.rgba.size(); ++i) differing += ref.rgba[i] != p.rgba[i];
    EXPECT_EQ(differing, 0u) << "bytes differ from " << VU1_DEMO_REFERENCE;
}

TEST(Vu1DemoThroughQor, TheRuntimesVu1DrawsTheReferencePicture) {
    const Picture p = run_demo("runtime", {}, {"QOR_VU1=runtime"});
    expect_both_draws(p);
    expect_reference(p);
}

TEST(Vu1DemoThroughQor, TheLibrarysRecompilerDrawsTheSamePicture) {
    const Picture p =
        run_demo("recompiler", {"--vu-dir", VU_LIBRARY_DIR}, {"QOR_VU1=recompiler", "QOR_HOST_LOG=1", "QOR_VU_LOG=1"});
    EXPECT_NE(p.log.find("[qor-vu] VU1 opened on the VU recompiler"), std::string::npos) << p.log;
    expect_both_draws(p);
    expect_reference(p);
}

TEST(Vu1DemoThroughQor, TheLibrarysInterpreterDrawsTheSamePicture) {
    const Picture p = run_demo("library", {"--vu-dir", VU_LIBRARY_DIR}, {"QOR_VU1=zamrixinterp", "QOR_HOST_LOG=1"});
    expect_both_draws(p);
    expect_reference(p);
}

} // namespace
