// A GS dump that qor records of the GS demo, booted by the core's VM manager: the dump replayer feeds the
// GS thread, and the picture the GS thread shows at the end is the one qor-gsdump gives of the same dump.
#include "core/MTGS/MTGS.h"
#include "core/VMBoot/VMBoot.h"
#include "core/VMManager/VMManager.h"
#include "core/VMManager/VMSpeed.h"
#include "tests/core/core_test_settings.h"
#include "tests/e2e/gs_demo_dumps.h"
#include "tests/support/test_folder.h"

#include "GS/GSDumpReplayer/GSDumpReplayer.h"
#include "common/Config.h"
#include "common/EmuFolders.h"
#include "common/Error.h"
#include "common/image/Image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <utility>

namespace fs = std::filesystem;

namespace {

constexpr int kSoftwareRenderer = 13;

TEST(GsDemoDumpBoot, TheVmReplaysQorsDumpToQorGsdumpsLastPicture) {
    const fs::path dir = fresh_test_dir("e2e-gs-demo-dump-boot");
    const fs::path shots = dir / "shots";
    // The whole demo and its movie, from before the game starts.
    const Ended e = gs_demo::run_with_script(dir, "0 gsdump start 40\n50 quit\n");
    const std::vector<std::string> env = gs_demo::environment(dir);
    ASSERT_EQ(e.code, 0) << e.out;
    const fs::path dump = shots / "start.gs.zst";
    ASSERT_TRUE(fs::is_regular_file(dump)) << e.out;

    const fs::path frames = dir / "frames";
    fs::create_directories(frames);
    const Ended replay = Process({QOR_GSDUMP, "--png", frames.string(), dump.string()}, env).wait(120);
    ASSERT_EQ(replay.code, 0) << replay.out;
    const fs::path last = gs_demo::last_frame(frames);
    ASSERT_FALSE(last.empty()) << replay.out;
    RGBA8Image want;
    ASSERT_TRUE(ImageLoadFromFile(&want, last.string().c_str())) << last;

    // The VM on the software renderer, its sound going nowhere, every folder the test's own.
    core_test::base_settings().Clear();
    core_test::base_settings().SetIntValue("VizIroz/GS", "Renderer", kSoftwareRenderer);
    core_test::base_settings().SetStringValue("SPU2/Output", "Backend", "Null");
    EmuConfig = ZamrixConfig();
    EmuConfig.SPU2.Backend = 0;
    EmuConfig.GS.Renderer = kSoftwareRenderer;
    const std::pair<std::string*, const char*> folders[] = {{&EmuFolders::Bios, "bios"},
                                                            {&EmuFolders::GameSettings, "gamesettings"},
                                                            {&EmuFolders::Settings, "settings"},
                                                            {&EmuFolders::Savestates, "sstates"},
                                                            {&EmuFolders::MemoryCards, "memcards"}};
    for (const auto& [folder, name] : folders) {
        *folder = (dir / "vm" / name).string();
        fs::create_directories(*folder);
    }
    VMBootParameters params;
    params.filename = dump.string();
    params.unlimited_speed = true;
    Error error;
    ASSERT_EQ(VMManager::Boot(params, &error), VMBootResult::Booted) << error.GetDescription();
    ASSERT_TRUE(GSDumpReplayer::IsReplayingDump());
    ASSERT_TRUE(MTGS::IsOpen());
    // Up to the vsync of qor-gsdump's last picture (frame_NNNNN.png is the picture of the NNNNNth vsync),
    // where frame advance pauses the VM.
    const int vsyncs = std::stoi(last.stem().string().substr(std::strlen("frame_")));
    ASSERT_GT(vsyncs, 1);
    VMManager::FrameAdvance(static_cast<u32>(vsyncs));
    VMManager::Execute();
    EXPECT_EQ(VMManager::GetState(), VMState::Paused);

    u32 w = 0, h = 0;
    std::vector<u32> pixels;
    ASSERT_TRUE(MTGS::SaveMemorySnapshot(0, 0, false, true, &w, &h, &pixels));
    VMManager::Shutdown(false);
    MTGS::ShutdownThread();
    // Beside qor-gsdump's pictures for a look when they differ.
    const fs::path vm_picture = dir / "vm.png";
    ImageSaveToFile(RGBA8Image(w, h, std::vector<u32>(pixels)), vm_picture.string().c_str());
    ASSERT_EQ(w, want.GetWidth());
    ASSERT_EQ(h, want.GetHeight());
    // The snapshot's alpha is the frame buffer's; the picture's is opaque.
    size_t apart = 0;
    for (u32 i = 0; i < w * h; ++i) apart += (pixels[i] | 0xFF000000u) != (want.GetPixels()[i] | 0xFF000000u);
    EXPECT_EQ(apart, 0u) << vm_picture << "'s pixels differ from " << last;
}

} // namespace
