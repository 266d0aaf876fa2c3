// The VM manager and the save states reach the client through the links it installs.
#include "core/Achievements/Achievements.h"
#include "core/VMManager/VMNeighbours.h"

#include <gtest/gtest.h>

namespace {

TEST(AchievementsLinks, TheManagerAsksTheClientOnceTheLinksAreInstalled) {
    Achievements::InstallVMLinks();
    // Without a client nothing is active.
    EXPECT_FALSE(VMAchievements::IsActive());
    EXPECT_FALSE(VMAchievements::IsHardcoreModeActive());
    VMNeighbours::SetHardcoreMode(true);
    EXPECT_TRUE(VMAchievements::IsHardcoreModeActive());
    VMAchievements::DisableHardcoreMode();
    EXPECT_FALSE(VMAchievements::IsHardcoreModeActive());
    std::string icon, text;
    EXPECT_FALSE(VMAchievements::GetRichPresence(&icon, &text));
    VMSetAchievementsHooks({});
    VMNeighbours::SetHardcoreMode(false);
}

} // namespace
