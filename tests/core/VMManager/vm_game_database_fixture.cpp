// The game database the VM manager's tests see: written into a folder of their own and loaded before any
// test runs, since the database is read once per process.
#include "core/GameDatabase/GameDatabase.h"

#include "common/EmuFolders.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class VmGameDatabase final : public ::testing::Environment {
public:
    void SetUp() override {
        dir_ = std::make_unique<qor_test::TempDir>("qor-vm-gamedb");
        qor_test::write_file(dir_->file("game_database.yaml"),
                             "SCPH-39001:\n  name: Not a game\n"
                             "SLUS-99999:\n  name: Database Name\n  name-en: English Name\n"
                             "SLUS-20003:\n  name: Card Game\n  memcardFilters:\n    - SLUS-20003\n    - SLUS-20004\n");
        const std::string saved = EmuFolders::Resources;
        EmuFolders::Resources = dir_->path().string();
        GameDatabase::LookupSerial("");
        EmuFolders::Resources = saved;
    }

private:
    std::unique_ptr<qor_test::TempDir> dir_;
};

const auto* const g_database = ::testing::AddGlobalTestEnvironment(new VmGameDatabase);

} // namespace
