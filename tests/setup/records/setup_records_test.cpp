// setup.json, game/prepared.txt and the prepared-game lookup over real folders.
#include "setup/records/module_manifest.h"
#include "setup/records/prepared_lookup.h"
#include "setup/records/prepared_record.h"
#include "setup/records/setup_record.h"
#include "tests/support/test_folder.h"

#include <gtest/gtest.h>

#include <chrono>

namespace fs = std::filesystem;
using namespace qor_setup;

namespace {

TEST(SetupRecordFile, ExactLineAndRoundTrip) {
    const fs::path dir = fresh_test_dir("setup-json") / "new" / "folder";
    SetupRecord record;
    record.speed = 1;
    record.done = {{"disc", std::string(64, '1')}, {"cc:a\"b\\c", ""}};
    ASSERT_TRUE(write_setup_record(dir, record));
    EXPECT_EQ(qor_test::read_file(dir / "setup.json"),
              "{\"speed\":\"gentle\",\"done\":[{\"id\":\"disc\",\"sha256\":\"" + std::string(64, '1') +
                  "\"},{\"id\":\"cc:a\\\"b\\\\c\",\"sha256\":\"\"}]}");
    SetupRecord back;
    ASSERT_TRUE(read_setup_record(dir, back));
    EXPECT_EQ(back.speed, 1);
    ASSERT_EQ(back.done.size(), 2u);
    EXPECT_EQ(back.done[1].id, "cc:a\"b\\c");
}

TEST(SetupRecordFile, RefusesEveryOtherLayoutWhole) {
    const fs::path dir = fresh_test_dir("setup-json-bad");
    const std::pair<const char*, bool> cases[] = {
        {"{\"speed\":\"fast\",\"done\":[]}", true},
        {"{\"speed\":\"fast\",\"done\":[]}\n", false},
        {"{\"speed\": \"fast\",\"done\":[]}", false},
        {"{\"speed\":\"Gentle\",\"done\":[]}", false},
        {"{\"speed\":\"slow\",\"done\":[]}", false},
        {"{\"speed\":\"fast\",\"done\":[{\"id\":\"a\"}]}", false},
        {"{\"speed\":\"fast\",\"done\":[{\"sha256\":\"x\",\"id\":\"a\"}]}", false},
        {"{\"speed\":\"fast\",\"done\":[{\"id\":\"a\",\"sha256\":\"x\"}{\"id\":\"b\",\"sha256\":\"y\"}]}", false},
        {"{\"speed\":\"fast\",\"done\":[{\"id\":\"a", false},
    };
    for (const auto& [text, ok] : cases) {
        SCOPED_TRACE(text);
        write_file(dir / "setup.json", text);
        SetupRecord out;
        out.speed = 7;
        EXPECT_EQ(read_setup_record(dir, out), ok);
        if (!ok) {
            EXPECT_EQ(out.speed, 7);
        }
    }
}

TEST(PreparedRecord, SafeNames) {
    const std::pair<std::string, bool> cases[] = {
        {"jp", true},         {"en v", true},       {"\xC3\xA9", true}, {"", false},        {".", false},
        {"..", false},        {"a/b", false},       {"a\\b", false},    {std::string("a\0b", 3), false},
        {"C:", false},        {"a:b", false},       {"CON", false},     {"nul.txt", false}, {"Com1", false},
        {"console", true},    {"lpt9.x.y", false},
    };
    for (const auto& [name, safe] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(is_safe_name(name), safe);
    }
}

TEST(PreparedRecord, RecordsReplaceAndForgetByRename) {
    const fs::path root = fresh_test_dir("prepared-txt");
    EXPECT_TRUE(read_prepared_entries(root).empty());
    write_file(root / "game" / "prepared.txt", "a m1\r\nb\t  m3\none\nx y z\n.. m\na\\b m\n");
    ASSERT_EQ(read_prepared_entries(root).size(), 2u);
    ASSERT_TRUE(record_prepared_module(root, "a", "m2"));
    EXPECT_EQ(qor_test::read_file(root / "game" / "prepared.txt"), "b m3\na m2\n");
    EXPECT_FALSE(record_prepared_module(root, "has space", "m"));
    EXPECT_FALSE(record_prepared_module(root, "x", "CON"));
    EXPECT_EQ(qor_test::read_file(root / "game" / "prepared.txt"), "b m3\na m2\n");
    const auto before = fs::last_write_time(root / "game" / "prepared.txt");
    EXPECT_TRUE(forget_prepared_variant(root, "zz"));
    EXPECT_EQ(fs::last_write_time(root / "game" / "prepared.txt"), before);
    EXPECT_TRUE(forget_prepared_variant(root, "b"));
    EXPECT_TRUE(forget_prepared_variant(root, "a"));
    EXPECT_EQ(qor_test::read_file(root / "game" / "prepared.txt"), "");
}

TEST(PreparedRecord, ALinkedGameFolderIsRefused) {
    const fs::path root = fresh_test_dir("prepared-link");
    const fs::path elsewhere = root / "elsewhere";
    write_file(elsewhere / "prepared.txt", "a m\n");
    fs::create_directory_symlink(elsewhere, root / "game");
    EXPECT_TRUE(read_prepared_entries(root).empty());
    EXPECT_FALSE(record_prepared_module(root, "a", "m2"));
    EXPECT_FALSE(forget_prepared_variant(root, "a"));
    EXPECT_EQ(qor_test::read_file(elsewhere / "prepared.txt"), "a m\n");
}

class PreparedLookup : public ::testing::Test {
protected:
    void SetUp() override { root_ = fresh_test_dir(testing::UnitTest::GetInstance()->current_test_info()->name()); }
    void module(const std::string& id, const std::string& variant, uint32_t abi, bool verified = true,
                int age_s = 0) {
        ModuleManifest m;
        m.abi_version = abi;
        m.module_id = id;
        m.verified = verified;
        m.variant = variant;
        std::string error;
        fs::create_directories(root_ / "module" / id);
        fs::create_directories(root_ / "game" / variant);
        const fs::path file = root_ / "module" / id / "manifest.json";
        ASSERT_TRUE(write_module_manifest(file, m, error)) << error;
        fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::seconds(100 + age_s));
    }
    fs::path root_;
};

TEST_F(PreparedLookup, ThePreparedFileDecidesAndItsLastGoodLineWins) {
    module("m1", "a", 2);
    module("m2", "b", 2);
    module("m3", "c", 2, false);
    write_file(root_ / "game" / "prepared.txt", "a m1\nb m2\nc m3\n");
    PreparedState s = read_prepared_state(root_, 2);
    ASSERT_TRUE(s.found);
    EXPECT_EQ(s.module_id, "m2");
    EXPECT_EQ(s.game_dir, root_ / "game" / "b");
    // With the file present no folder scan happens, even with a good module beside it.
    module("m9", "z", 2);
    write_file(root_ / "game" / "prepared.txt", "c m3\n");
    EXPECT_FALSE(read_prepared_state(root_, 2).found);
}

TEST_F(PreparedLookup, WithoutTheFileTheNewestGoodModuleWins) {
    module("m1", "a", 2, true, 0);
    module("m2", "b", 2, true, 50);
    module("m3.tmp", "c", 2, true, -50);
    EXPECT_EQ(read_prepared_state(root_, 2).module_id, "m1");
    fs::create_directory_symlink(root_ / "module" / "m1", root_ / "module" / "m0");
    EXPECT_EQ(read_prepared_state(root_, 2).module_id, "m1");
}

TEST_F(PreparedLookup, AnotherAbiIsStaleUnlessAGoodModuleIsThere) {
    module("m3", "a", 3);
    PreparedState s = read_prepared_state(root_, 2);
    EXPECT_FALSE(s.found);
    EXPECT_TRUE(s.stale);
    module("m2", "b", 2);
    s = read_prepared_state(root_, 2);
    EXPECT_TRUE(s.found);
    EXPECT_FALSE(s.stale);
}

TEST_F(PreparedLookup, UserFolderMustBeAbsolute) {
    uint16_t error = 7;
    EXPECT_TRUE(user_folder_paths("relative/qor", &error).prepare_root.empty());
    EXPECT_EQ(error, 32);
    EXPECT_EQ(user_folder_paths(root_, &error).prepare_root, root_);
    EXPECT_EQ(error, 0);
}

} // namespace
