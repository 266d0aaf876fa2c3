// The user folder's layout is read by earlier installs and by the user's own scripts: every name stays
// where it was, relative and rooted alike.
#include "setup/records/user_folder_layout.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace qor_setup;

namespace {

TEST(UserFolderLayout, EveryNameKeepsItsPlace) {
    const fs::path user = "/u";
    const struct {
        fs::path got;
        const char* relative;
    } cases[] = {
        {games_folder(user), "game"},
        {game_folder(user, "SLUS_123.45"), "game/SLUS_123.45"},
        {prepared_record_file(user), "game/prepared.txt"},
        {modules_folder(user), "module"},
        {module_folder(user, "m1"), "module/m1"},
        {module_staging_folder(user, "m1"), "module/m1.tmp"},
        {module_manifest_file(module_folder(user, "m1")), "module/m1/manifest.json"},
        {module_work_folder(user, "m1"), "build/tmp/m1"},
        {generated_code_folder(user), "build/tmp/gen"},
        {front_folder(user), "build/tmp/front"},
        {image_key_file(user), "build/tmp/front/image.key"},
        {disc_done_file(user), "build/tmp/front/disc.done"},
        {recompile_done_file(user), "build/tmp/front/recompile.done"},
        {setup_record_file(front_folder(user)), "build/tmp/front/setup.json"},
        {setup_lock_file(user), "setup.lock"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.got.generic_string(), "/u/" + std::string(c.relative));
        // An error text names the path relative to the user folder, as an empty root gives it.
        EXPECT_EQ(c.got.lexically_relative(user).generic_string(), c.relative);
    }
    EXPECT_EQ(prepared_record_file({}).generic_string(), "game/prepared.txt");
    EXPECT_EQ(disc_done_file({}).generic_string(), "build/tmp/front/disc.done");
}

TEST(UserFolderLayout, OnlyAStagedBuildsNameCountsAsStaging) {
    EXPECT_TRUE(is_module_staging_name("m1.tmp"));
    EXPECT_FALSE(is_module_staging_name(".tmp")); // no module id before it
    EXPECT_FALSE(is_module_staging_name("m1"));
    EXPECT_FALSE(is_module_staging_name("m1.tmp.x"));
}

} // namespace
