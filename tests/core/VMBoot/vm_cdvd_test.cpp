// The core's CDVD as the machine installs it: the drive reaching the manager's serial, fast boot and shutdown
// request and the on-screen messages; the CD-ROM's pace and the sound's rate after the EE's switch into PS1
// mode; and the drive's and the PS1 CD-ROM's sections in the save-state container: a read saved half-way
// into a zip and run on to its end, then the zip loaded over reset disc units and run on again, gives the
// same sectors at the same cycles. Over an image that genisoimage makes in the test's own folder.
#include "core/SIO/Memcard/FileMcd.h"
#include "core/SPU2/Spu2.h"
#include "core/SPU2/Spu2Output.h"
#include "core/SaveStateZip/SaveStateZip.h"
#include "core/VMBoot/VMCdvd.h"
#include "core/VMManager/VMManager.h"
#include "core/VMManager/VMNeighbours.h"
#include "core/audio/AudioStream.h"
#include "core/cdvd/CdvdCommon.h"
#include "core/cdvd/CdvdDrive.h"
#include "core/cdvd/ps1/CdromController.h"
#include "core/ee/vtlb/Vtlb.h"
#include "core/iop/counters/IopCounters.h"
#include "core/iop/dma/IopDma.h"
#include "core/iop/machine/IopMachine.h"
#include "tests/core/SaveStateZip/state_machine.h"

#include "GS/ImGuiManager/ImGuiManager.h"
#include "common/Config.h"
#include "common/Error.h"
#include "tests/core/cdvd/cdvd_drive_script.h"
#include "tests/core/cdvd/cdvd_image_fixtures.h"
#include "tests/core/iop/iop_core_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace cdvd_drive_script;

struct Step {
    u64 cycle;
    u32 position;
    bool operator==(const Step&) const = default;
};
// What a read delivers from the save on: each new position with its cycle, and the bytes.
struct Trace {
    std::vector<Step> steps;
    std::string data;
};

class MachineCdvd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(machine_.Start());
        // The PS1-mode switch re-makes the sound's output stream: a silent one here.
        EmuConfig.SPU2.Backend = 0;
        ASSERT_TRUE(iop_test::reset_iop_hw());
        VMMachineInstallCdvd();
        // A fast boot has the tray closed on the disc from the start.
        VMManager::Internal::SetFastBootRequested(true);
        iso_ = cdvd_test::make_game_iso(dir_.path(), dir_.path() / "game.iso");
        CdvdSetSourceType(CdvdSourceType::Iso);
        CdvdSetSourcePath(CdvdSourceType::Iso, dir_.file("game.iso"));
        Error error;
        ASSERT_TRUE(CdvdOpenDisc(&error)) << error.GetDescription();
        IopCpuReset();
        // The container keeps no root counters yet: only the disc units' events run.
        iopNeighbours.counters_next_start = nullptr;
        iopNeighbours.counters_next_delta = nullptr;
    }
    void TearDown() override {
        CdvdCloseDisc();
        CdvdSetSourceType(CdvdSourceType::NoDisc);
        CdvdSetDriveHooks({});
        CdvdSetCommonHooks({});
        iopMemoryDevices = {};
        EmuConfig.CdvdDumpBlocks = false;
        VMManager::Internal::SetFastBootRequested(false);
        VMManager::Internal::SetDiscDetails("", "", "", "", 0);
        SPU2Close();
        EmuConfig.SPU2 = {};
    }

    // Saves the machine into a zip, runs `record` on, loads the zip over reset disc units and runs it again.
    void expect_resumes_alike(const std::function<bool(Trace&)>& record, size_t steps) {
        // The container holds the IOP's register file and register page as stand-ins yet: kept here.
        const IopRegisters regs = iopRegs;
        const std::vector<u8> hw(iopHw, iopHw + sizeof iopHw);
        Error error;
        auto data = SaveState::CaptureState(&error);
        ASSERT_TRUE(data) << error.GetDescription();
        const std::string path = dir_.file("mid-read.qstate");
        ASSERT_TRUE(SaveState::WriteZip(std::move(data), nullptr, path.c_str(), &error)) << error.GetDescription();

        Trace& straight = straight_;
        ASSERT_TRUE(record(straight));
        const std::string straight_ram = ram();

        CdvdDriveReset();
        CdromReset();
        std::memset(IopRam(), 0xEE, kWindow);
        std::memcpy(iopHw, hw.data(), hw.size());
        iopRegs = regs;
        ASSERT_TRUE(SaveState::LoadZip(path, &error)) << error.GetDescription();
        Trace resumed;
        ASSERT_TRUE(record(resumed));
        EXPECT_EQ(resumed.steps, straight.steps);
        EXPECT_TRUE(resumed.data == straight.data);
        EXPECT_TRUE(ram() == straight_ram);
        EXPECT_EQ(straight.steps.size(), steps);
    }

    static constexpr u32 kWindow = 0x40000;
    static std::string ram() { return std::string(reinterpret_cast<const char*>(IopRam()), kWindow); }

    save_state_test::StateMachine machine_;
    qor_test::TempDir dir_{"qor-disc-state"};
    std::string iso_;
    Trace straight_;
};

TEST_F(MachineCdvd, TheDriveReachesTheMachineAroundIt) {
    VMManager::Internal::SetDiscDetails("SLUS-20001", "cdrom0:\\SLUS_200.01;1", "1.00", "Game", 0x1234);
    EXPECT_EQ(scmd(0x27, {}), (std::vector<u8>{0, 'S', 'L', 'U', 'S', '-', '2', '0', '0', '1', 0, 0, 0}));
    // Power off asks the host to end the machine, without a question.
    VMNeighbours::Calls().clear();
    put(0x16, 0x0F);
    EXPECT_EQ(VMNeighbours::Calls(), std::vector<std::string>{"Host::RequestShutdown(010)"});
    // The drive's once-a-second step is the memory cards' tick.
    EXPECT_EQ(CdvdDriveNeighbours().memcard_second, &FileMcd::NextFrameAll);
    // The block dump that opening a disc starts is announced on screen.
    ImGuiManager::ClearOSDMessages();
    EmuConfig.CdvdDumpBlocks = true;
    EmuConfig.BlockDumpSaveDirectory = dir_.file("dumps");
    std::filesystem::create_directories(EmuConfig.BlockDumpSaveDirectory);
    CdvdCloseDisc();
    Error error;
    ASSERT_TRUE(CdvdOpenDisc(&error)) << error.GetDescription();
    const auto message = ImGuiManager::GetOSDMessage("BlockDumpCreate");
    ASSERT_TRUE(message.has_value());
    EXPECT_NE(message->text.find("Saving CDVD block dump to '" + dir_.file("dumps") + "/game ("), std::string::npos)
        << message->text;
}

TEST_F(MachineCdvd, TheEesSwitchToPs1ModePacesTheCdromAtTheDrivesSpeed) {
    IopCoreInstall();
    for (const u32 speed : {1u, 4u, 24u}) {
        SCOPED_TRACE(speed);
        IopCpuReset();
        iopRegs.cycle = 123456789;
        cdvd.speed = speed;
        cdrom.readingMode = 1;
        VtlbWrite32(0x1000F240, (1u << 19) | 0x100);
        EXPECT_EQ(iopRegs.cycle, 123456789u) << "the cycle count is kept";
        EXPECT_EQ(iopRegs.pc, kIopResetVector);
        EXPECT_EQ(iopClockHz, kIopPs1ClockHz);
        EXPECT_EQ(IopHwRead32(kIopIcfg), 8u);
        EXPECT_EQ(IopHwRead32(kIopICtrl), 1u);
        EXPECT_EQ(cdrom.readingMode, 0u) << "the controller is reset";
        EXPECT_EQ(cdrom.sectorReadTime, kIopPs1ClockHz / (speed * 75));
        EXPECT_EQ(VtlbRead32(0x1000F240), 0xF0000102u | 0x100u);
        // Bit 18 raises the IOP's SBUS interrupt and switches nothing.
        VtlbWrite32(0x1000F240, 1u << 18);
        EXPECT_EQ(IopHwRead32(kIopIStat) & 2, 2u);
        EXPECT_EQ(iopRegs.cycle, 123456789u);
    }
    IopCpuReset();
}

TEST_F(MachineCdvd, TheEesSwitchToPs1ModeKeepsTheSoundAndMovesItsOutputToThePs1Rate) {
    IopCoreInstall();
    Spu2CoreInstall();
    ASSERT_TRUE(SPU2Open());
    ASSERT_NE(Spu2Output::Stream(), nullptr);
    EXPECT_EQ(Spu2Output::Stream()->GetSampleRate(), 48000u);
    *SPU2GetMemPtr(0x2800) = 0xBEEF;
    VtlbWrite32(0x1000F240, 1u << 19);
    EXPECT_TRUE(SPU2IsPsxMode());
    ASSERT_NE(Spu2Output::Stream(), nullptr);
    EXPECT_EQ(Spu2Output::Stream()->GetSampleRate(), 44100u);
    EXPECT_EQ(*SPU2GetMemPtr(0x2800), 0xBEEF) << "sound memory is kept";
    iopDmaSpu2 = {};
    iopCounterNeighbours.spu2_cycle = nullptr;
    iopCounterNeighbours.spu2_catch_up = nullptr;
    IopCpuReset();
}

TEST_F(MachineCdvd, ADriveReadSavedHalfWayGoesOnAsTheUninterruptedOne) {
    arm_dma(2048, 8);
    ncmd(0x06, read_params(16, 8, 0, 0, 0));
    ASSERT_TRUE(run_until([] { return cdvd.sector >= 18; }));
    expect_resumes_alike(
        [](Trace& t) {
            u32 last = cdvd.sector;
            const bool ended = run_until([] { return (reg(0x08) & 1) != 0; },
                                         [&] {
                                             if (cdvd.sector != last) t.steps.push_back({iopRegs.cycle, last = cdvd.sector});
                                         });
            t.data.assign(reinterpret_cast<const char*>(IopRam() + kDest), 8 * 2048);
            return ended;
        },
        6);
    EXPECT_TRUE(straight_.data == iso_.substr(16 * 2048, 8 * 2048));
}

TEST_F(MachineCdvd, ACdromReadSavedBetweenSectorsGoesOnAsTheUninterruptedOne) {
    cd_command(0x02, {0x00, 0x02, 0x16}); // 00:02:16, sector 16
    ASSERT_EQ(cd_response().first, 3);
    cd_command(0x15, {});
    ASSERT_EQ(cd_response().first, 3);
    ASSERT_EQ(cd_response().first, 2);
    cd_command(0x06, {});
    ASSERT_EQ(cd_response().first, 3);
    ASSERT_TRUE(run_until([] { return cd_get(3, 1) == (0xE0 | 1); }));
    cd_put(3, 1, 7);
    expect_resumes_alike(
        [](Trace& t) {
            for (int sector = 0; sector < 3; sector++) {
                if (!run_until([] { return cd_get(3, 1) == (0xE0 | 1); })) return false;
                t.steps.push_back({iopRegs.cycle, cdrom.lastPosition[2]});
                cd_put(3, 0, 0x80);
                for (int i = 0; i < 2048; i++)
                    t.data.push_back(char(cd_get(2, 0)));
                cd_put(3, 1, 7);
            }
            return true;
        },
        3);
    EXPECT_TRUE(straight_.data == iso_.substr(17 * 2048, 3 * 2048));
}

} // namespace
