// The progress in a real save state: the "Achievements.bin" entry of the zip, and states without it.
#include "tests/core/Achievements/achievements_fixture.h"

#include "core/MTGS/MTGS.h"
#include "core/iop/bios/BiosTools.h"
#include "core/SIO/Memcard/McdState.h"
#include "core/SaveStateZip/SaveStateZip.h"
#include "core/VMManager/VMManager.h"
#include "core/VMManager/VMNeighbours.h"
#include "core/VMManager/VMStateNeighbours.h"
#include "tests/core/SaveStateZip/state_machine.h"

#include "common/EmuFolders.h"
#include "common/Error.h"
#include "tests/support/command.h"

#include <sstream>

namespace {

using namespace achievements_test;

// Fixture for a whole machine whose states are captured, written as zips and loaded back. Its
// `SetUp` must come after the base's, which makes the log and the server the test reads.
class States : public AchievementsFixture {
protected:
    void SetUp() override {
        AchievementsFixture::SetUp();
        // The state is taken of a machine with its own GS thread.
        MTGS::ShutdownThread();
        ASSERT_TRUE(machine_.Start());
        EmuConfig.Achievements.Enabled = true;
        EmuFolders::Savestates = dir_.path().string();
        BiosChecksum = 0x1234ABCD;
        BiosDescription = "Test BIOS 2.00";
        FileMcd::ClearBusy();
        // Saving and loading a state reach the client only through these links. `TearDown`
        // replaces them with empty hooks, so that the next test does not inherit them.
        Achievements::InstallVMLinks();
    }
    void TearDown() override {
        AchievementsFixture::TearDown();
        VMSetAchievementsHooks({});
    }

    // Captures the machine, then hands the captured data over to the zip writer. The checks here
    // do not stop the test: the path comes back even after a failure, with the error already
    // reported.
    std::string save(const std::string& name) {
        Error error;
        auto data = SaveState::CaptureState(&error);
        EXPECT_TRUE(data) << error.GetDescription();
        const std::string path = dir_.file(name);
        EXPECT_TRUE(SaveState::WriteZip(std::move(data), nullptr, path.c_str(), &error)) << error.GetDescription();
        return path;
    }

    // The size unzip lists for an entry, or -1 when it is not there.
    static long long listed_size(const std::string& listing, const std::string& entry) {
        std::istringstream in(listing);
        for (std::string line; std::getline(in, line);) {
            // The entry's name ends its line and its size begins it, so the line is matched by its
            // end and `stoll` reads the leading number: "   40 ... Achievements.bin" gives 40. A
            // line shorter than the name is skipped before `compare` could start below zero.
            if (line.size() < entry.size() || line.compare(line.size() - entry.size(), entry.size(), entry) != 0)
                continue;
            return std::stoll(line);
        }
        return -1;
    }

    save_state_test::StateMachine machine_;
};

TEST_F(States, TheEntryHoldsTheKitsProgressAndAStateWithoutItResetsTheKit) {
    server_->answer("loadgame", game_answer(77, R"([{"ID":5,"Title":"First","Description":"d","Points":10,)"
                                                R"("BadgeName":"b1","MemAddr":"0xH0100=3"}])"));
    ASSERT_NO_FATAL_FAILURE(load_known_game());
    // Asked while the game is loaded and before the save, so that it can be compared with the size
    // of the entry.
    const size_t progress = rc_client_progress_size(Achievements::S().client);
    ASSERT_GT(progress, 0u);
    const std::string with = save("with.qstate");
    int code = 0;
    const std::string listing = qor_test::run_output("unzip -l " + qor_test::quoted(with), &code);
    ASSERT_EQ(code, 0) << listing;
    EXPECT_EQ(listed_size(listing, "Achievements.bin"), static_cast<long long>(progress)) << listing;
    Error error;
    ASSERT_TRUE(SaveState::LoadZip(with, &error)) << error.GetDescription();
    // Looked for before the second load, which is the one that must log it.
    EXPECT_FALSE(log_->has("State is missing achievements data")) << log_->joined();

    // A state saved while the client was off has no entry; loading it resets the kit's progress.
    Achievements::Shutdown(false);
    const std::string without = save("without.qstate");
    EXPECT_EQ(listed_size(qor_test::run_output("unzip -l " + qor_test::quoted(without)), "Achievements.bin"), -1);
    // The client was shut down for the save, so the game is loaded again: only then is there
    // progress for the load to reset.
    ASSERT_NO_FATAL_FAILURE(load_known_game());
    ASSERT_TRUE(SaveState::LoadZip(without, &error)) << error.GetDescription();
    EXPECT_TRUE(log_->has("State is missing achievements data, resetting runtime")) << log_->joined();
}

} // namespace
