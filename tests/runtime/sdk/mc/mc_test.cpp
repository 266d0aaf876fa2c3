// Memory cards on host folders in a private temporary folder: port folders, card paths, the calls with
// their latched results, listings and card information, and the save dialog's cursor.
#include "runtime/core/ps2_runtime.h"
#include "runtime/base/runtime_paths.h"
#include "runtime/kernel/ee_context.h"
#include "runtime/sdk/handler_names.h"
#include "runtime/sdk/mc/mc_handlers.h"
#include "runtime/sdk/mc/mc_listing.h"
#include "runtime/sdk/mc/mc_state.h"
#include "tests/runtime/sdk/support/sdk_call.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace fs = std::filesystem;
using namespace ee_ctx;
using namespace ps2_stubs;

namespace {

class McCardsPath {
public:
    explicit McCardsPath(const fs::path& base) : saved_(runtime_paths()) {
        RuntimePaths p = saved_;
        p.memoryCardRoot = base;
        runtime_apply_string6(p);
    }
    ~McCardsPath() { runtime_apply_string6(saved_); }

private:
    RuntimePaths saved_;
};

TEST(McPaths, PortOneStandsBesidePortZeroAndNeverInsideIt) {
    qor_test::TempDir dir("qor-mc-paths");
    const struct {
        std::string base;
        fs::path port0, port1;
    } cases[] = {
        {(dir / "saves" / "mc0").string(), dir / "saves" / "mc0", dir / "saves" / "mc1"},
        {(dir / "saves" / "MC0").string(), dir / "saves" / "MC0", dir / "saves" / "mc1"},
        {(dir / "saves").string() + "/", dir / "saves", dir / "saves_slot1"},
        {(dir / "Cards").string(), dir / "Cards", dir / "Cards_slot1"},
        {(dir / "a" / "." / "b" / ".." / "mc0").string(), dir / "a" / "mc0", dir / "a" / "mc1"},
    };
    for (const auto& c : cases) {
        McCardsPath paths(c.base);
        EXPECT_EQ(mc_port_folder(0), c.port0) << c.base;
        EXPECT_EQ(mc_port_folder(1), c.port1) << c.base;
    }
}

TEST(McPaths, GuestPathsResolveAgainstThePortsDirectory) {
    McPortState p;
    p.cwd = "/GAME01";
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"icon.sys", "/GAME01/icon.sys"}, {"../GAME02/./data", "/GAME02/data"}, {"mc0:/../A//b", "/A/b"},
        {"MC1:x", "/GAME01/x"},           {"", "/GAME01"},                      {"/", "/"},
        {"a/b/../../..", "/"},            {"mc0", "/GAME01/mc0"},               {"\\DIR\\f", "/DIR/f"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mc_resolve_guest_path(p, c.in), c.out) << c.in;
}

TEST(McListing, PatternsMatchWholeNamesCaseSensitively) {
    const struct {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*", ".", true},       {"*.*", "..", true},     {"BK*", ".", false},   {"BK*", "BK01", true},
        {"BK*", "bk01", false}, {"?K01", "BK01", true},  {"*01", "BK01", true}, {"B*1*", "BAA1X1", true},
        {"*.DAT", "Z.DAT", true}, {"*.DAT", "Z.DATA", false}, {"", "", true},   {"a", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mc_wildcard_match(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(McListing, RecordsCarryTimesSizeAttributesAndACutName) {
    const auto file = mc_fill_dir_entry(std::string(40, 'n'), false, 1234, 1735689598, true);
    const uint8_t time[8] = {0, 58, 59, 23, 31, 12, 0xE8, 0x07}; // 2024-12-31 23:59:58
    EXPECT_EQ(std::memcmp(file.data(), time, 8), 0);
    EXPECT_EQ(std::memcmp(file.data() + 8, time, 8), 0);
    uint32_t size;
    uint16_t attr;
    std::memcpy(&size, &file[16], 4);
    std::memcpy(&attr, &file[20], 2);
    EXPECT_EQ(size, 1234u);
    EXPECT_EQ(attr, 0x8093);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[32])), std::string(31, 'n'));
    const auto dir = mc_fill_dir_entry("BK01", true, 99, 0, true);
    std::memcpy(&size, &dir[16], 4);
    std::memcpy(&attr, &dir[20], 2);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(attr, 0x80A3);
}

class McCallsTest : public ::testing::Test {
protected:
    void SetUp() override {
        runtime = std::make_unique<PS2Runtime>();
        ASSERT_TRUE(runtime->memory().initialize(0x2000000));
        rdram = runtime->memory().rdram();
        run("sceMcInit", {});
    }
    void TearDown() override { run("sceMcInit", {}); }

    // Calls by name and answers the latched (command, result), or (-1, -1) when nothing was latched.
    std::pair<int32_t, int32_t> run(const char* name, std::initializer_list<uint32_t> args) {
        EXPECT_EQ(sdk_result(sdk_call(rdram, runtime.get(), name, args)), 0) << name;
        R5900Context sync{};
        set_gpr_u64(sync, kA1, 0x7000);
        set_gpr_u64(sync, kA2, 0x7004);
        sceMcSync(rdram, &sync, runtime.get());
        if (static_cast<int64_t>(gpr_u64(sync, kV0)) != 1) return {-1, -1};
        int32_t cmd, result;
        std::memcpy(&cmd, rdram + 0x7000, 4);
        std::memcpy(&result, rdram + 0x7004, 4);
        return {cmd, result};
    }
    int32_t result(const char* name, std::initializer_list<uint32_t> args) { return run(name, args).second; }
    uint32_t text(uint32_t at, const std::string& s) {
        std::memcpy(rdram + at, s.c_str(), s.size() + 1);
        return at;
    }
    fs::path card(const std::string& rel, int port = 0) { return mc_port_folder(port) / rel; }

    qor_test::TempDir dir{"qor-mc-calls"};
    McCardsPath paths{dir / "cards" / "mc0"};
    std::unique_ptr<PS2Runtime> runtime;
    uint8_t* rdram = nullptr;
};

TEST_F(McCallsTest, ASaveIsCreatedWrittenListedReadAndDeleted) {
    EXPECT_TRUE(fs::is_directory(dir / "cards" / "mc0"));
    EXPECT_TRUE(fs::is_directory(dir / "cards" / "mc1"));
    EXPECT_EQ(run("sceMcMkdir", {0, 0, text(0x9000, "/BASLUS-00001")}), std::make_pair(11, 0));
    EXPECT_EQ(result("sceMcChdir", {0, 0, text(0x9000, "BASLUS-00001"), 0x9800}), 0);
    EXPECT_STREQ(reinterpret_cast<char*>(rdram + 0x9800), "/BASLUS-00001");
    const int32_t fd = result("sceMcOpen", {0, 0, text(0x9000, "save.dat"), 0x203});
    ASSERT_EQ(fd, 0);
    std::memcpy(rdram + 0x20000, "progress: chapter 3", 20);
    EXPECT_EQ(run("sceMcWrite", {0, 0x20000, 20}), std::make_pair(6, 20));
    EXPECT_EQ(qor_test::read_file(card("BASLUS-00001/save.dat")), std::string("progress: chapter 3", 20));
    EXPECT_EQ(result("sceMcSeek", {0, 10, 7}), 10); // any other origin counts from the start
    EXPECT_EQ(result("sceMcRead", {0, 0x21000, 100}), 10);
    EXPECT_STREQ(reinterpret_cast<char*>(rdram + 0x21000), "chapter 3");
    EXPECT_EQ(result("sceMcClose", {0}), 0);
    EXPECT_EQ(result("sceMcClose", {0}), -4);

    EXPECT_EQ(run("sceMcGetDir", {0, 0, text(0x9000, "/*"), 0, 10, 0x30000}), std::make_pair(13, 3));
    EXPECT_STREQ(reinterpret_cast<char*>(rdram + 0x30000 + 32), ".");
    EXPECT_STREQ(reinterpret_cast<char*>(rdram + 0x30000 + 64 + 32), "..");
    EXPECT_STREQ(reinterpret_cast<char*>(rdram + 0x30000 + 128 + 32), "BASLUS-00001");

    EXPECT_EQ(result("sceMcDelete", {0, 0, text(0x9000, "/BASLUS-00001")}), -6);
    EXPECT_EQ(result("sceMcDelete", {0, 0, text(0x9000, "save.dat")}), 0);
    EXPECT_EQ(result("sceMcDelete", {0, 0, text(0x9000, "/BASLUS-00001")}), 0);
    EXPECT_EQ(result("sceMcDelete", {0, 0, text(0x9000, "/")}), -4);
    EXPECT_TRUE(fs::is_empty(mc_port_folder(0)));
}

TEST_F(McCallsTest, OpenAnswersByFlagsAndTakesTheLowestFreeDescriptor) {
    qor_test::write_file(card("A"), "a");
    qor_test::write_file(card("B"), "b");
    qor_test::write_file(card("C"), "c");
    qor_test::write_file(card("D"), "d");
    fs::create_directories(card("DIR"));
    const struct {
        const char* name;
        uint32_t flags;
        int32_t result;
    } cases[] = {
        {"/", 1, -5}, {"DIR", 1, -5}, {"MISSING", 1, -4}, {"/NOFOLDER/x", 0x203, -4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(result("sceMcOpen", {0, 0, text(0x9000, c.name), c.flags}), c.result) << c.name;
    EXPECT_EQ(result("sceMcOpen", {0, 0, text(0x9000, "A"), 1}), 0);
    EXPECT_EQ(result("sceMcOpen", {0, 0, text(0x9000, "B"), 1}), 1);
    EXPECT_EQ(result("sceMcOpen", {0, 0, text(0x9000, "C"), 1}), 2);
    EXPECT_EQ(result("sceMcOpen", {0, 0, text(0x9000, "D"), 1}), -7);
    EXPECT_EQ(result("sceMcClose", {1}), 0);
    EXPECT_EQ(result("sceMcOpen", {0, 0, text(0x9000, "D"), 1}), 1);
    EXPECT_EQ(result("sceMcRead", {2, 0x20000, 0}), 0);
    EXPECT_EQ(result("sceMcRead", {2, 0x01FFFFFF, 2}), -5); // the buffer would pass the end of RDRAM
    EXPECT_EQ(result("sceMcOpen", {2, 0, text(0x9000, "A"), 1}), -4);
    EXPECT_EQ(result("sceMcOpen", {0, 1, text(0x9000, "A"), 1}), -4);
}

TEST_F(McCallsTest, SyncHandsOverEachResultOnce) {
    EXPECT_EQ(run("sceMcGetEntSpace", {}), std::make_pair(18, 1024));
    R5900Context sync{};
    sceMcSync(rdram, &sync, runtime.get());
    EXPECT_EQ(static_cast<int64_t>(gpr_u64(sync, kV0)), -1);
}

TEST_F(McCallsTest, FormattingEmptiesOnlyItsOwnCard) {
    qor_test::write_file(card("KEEP", 1), "port 1");
    qor_test::write_file(card("GONE"), "port 0");
    EXPECT_EQ(result("sceMcOpen", {1, 0, text(0x9000, "KEEP"), 1}), 0);
    EXPECT_EQ(result("sceMcUnformat", {0, 0}), 0);
    EXPECT_FALSE(fs::exists(card("GONE")));
    EXPECT_EQ(result("sceMcOpen", {0, 0, text(0x9000, "NEW"), 0x203}), -2);
    EXPECT_EQ(result("sceMcGetInfo", {0, 0, 0x7100, 0x7104, 0x7108}), -2);
    EXPECT_EQ(result("sceMcFormat", {0, 0}), 0);
    EXPECT_TRUE(fs::is_empty(mc_port_folder(0)));
    EXPECT_EQ(result("sceMcRead", {0, 0x20000, 6}), 6); // port 1's file stays open
    EXPECT_EQ(std::string(reinterpret_cast<char*>(rdram + 0x20000), 6), "port 1");
}

TEST_F(McCallsTest, CardInformationComesFromAWriteProbe) {
    EXPECT_EQ(result("sceMcGetInfo", {0, 0, 0x7100, 0x7104, 0x7108}), 0);
    int32_t words[3];
    std::memcpy(words, rdram + 0x7100, 12);
    EXPECT_EQ(words[0], 2);
    EXPECT_EQ(words[1], 8192);
    EXPECT_EQ(words[2], 1);
    EXPECT_FALSE(fs::exists(card(".qor_write_probe")));
    std::memset(rdram + 0x7100, 0x55, 12);
    EXPECT_EQ(result("sceMcGetInfo", {1, 1, 0x7100, 0x7104, 0x7108}), -4);
    std::memcpy(words, rdram + 0x7100, 12);
    EXPECT_EQ(words[0], 0);
    EXPECT_EQ(words[1], 0);
    EXPECT_EQ(words[2], 0);
}

TEST_F(McCallsTest, ListingsFollowTheirPatternAndLimit) {
    fs::create_directories(card("BK01"));
    fs::create_directories(card("ak02"));
    qor_test::write_file(card("Z.DAT"), "z");
    qor_test::write_file(card("BK01/icon.sys"), "icon");
    auto names = [&](const char* pattern, int32_t maxent) {
        std::vector<std::string> out;
        const int32_t n = result("sceMcGetDir", {0, 0, text(0x9000, pattern), 0, static_cast<uint32_t>(maxent), 0x30000});
        for (int32_t i = 0; i < n; ++i)
            out.emplace_back(reinterpret_cast<char*>(rdram + 0x30000 + 64 * i + 32));
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(names("/*", 10), (V{".", "..", "ak02", "BK01", "Z.DAT"}));
    EXPECT_EQ(names("/BK*", 10), (V{"BK01"}));
    EXPECT_EQ(names("/BK01", 10), (V{".", "..", "icon.sys"}));
    EXPECT_EQ(names("/BK01/icon.sys", 10), (V{"icon.sys"}));
    EXPECT_EQ(names("/*", 2), (V{".", ".."}));
    EXPECT_EQ(names("/*", -1), V{});
    EXPECT_EQ(result("sceMcGetDir", {0, 0, text(0x9000, "/*"), 0, 10, 0}), 5);
    EXPECT_EQ(result("sceMcGetDir", {0, 0, text(0x9000, "/*"), 0, 10, 0x01FFFFC0}), -5);
    EXPECT_EQ(result("sceMcGetDir", {0, 0, text(0x9000, "/NONE/*"), 0, 10, 0x30000}), -4);
}

TEST_F(McCallsTest, ChdirKeepsTheOldDirectoryOnFailure) {
    qor_test::write_file(card("FILE"), "f");
    fs::create_directories(card("GAME"));
    fs::create_directory_symlink(card("GAME"), card("LINK"));
    EXPECT_EQ(result("sceMcChdir", {0, 0, text(0x9000, "GAME"), 0x9800}), 0);
    const struct {
        const char* what;
        uint32_t port, slot;
        const char* to;
        int32_t result;
        const char* reported;
    } cases[] = {
        {"a file", 0, 0, "/FILE", -4, "/GAME"},
        {"a link to a folder", 0, 0, "/LINK", -4, "/GAME"},
        {"a drive-like first element", 0, 0, "/C:", -4, "/GAME"},
        {"port 2", 2, 0, "/", -4, "/"},
        {"slot 1", 0, 1, "/", -4, "/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(result("sceMcChdir", {c.port, c.slot, text(0x9000, c.to), 0x9800}), c.result) << c.what;
        EXPECT_STREQ(reinterpret_cast<char*>(rdram + 0x9800), c.reported) << c.what;
    }
}

TEST_F(McCallsTest, FileInformationSetsTheTimeAndTheReadOnlyAttribute) {
    qor_test::write_file(card("INFO"), "i");
    const auto entry = mc_fill_dir_entry("INFO", false, 1, 1600000000, false);
    std::memcpy(rdram + 0x40000, entry.data(), 64);
    uint16_t readOnly = 0x8091; // readable, not writable
    std::memcpy(rdram + 0x40000 + 20, &readOnly, 2);
    R5900Context ctx{};
    set_gpr_u64(ctx, kA0, 0);
    set_gpr_u64(ctx, kA1, 0);
    set_gpr_u64(ctx, kA2, text(0x9000, "INFO"));
    set_gpr_u64(ctx, kA3, 0x40000);
    set_gpr_u64(ctx, 8, 0x02 | 0x04);
    sceMcSetFileInfo(rdram, &ctx, runtime.get());
    McStateSnapshot snap;
    mc_state_snapshot(snap);
    EXPECT_EQ(snap.lastCommand, 14);
    EXPECT_EQ(snap.lastResult, 0);
    const auto written = fs::last_write_time(card("INFO"));
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(
                  fs::file_time_type::clock::to_sys(written).time_since_epoch())
                  .count(),
              1600000000);
    EXPECT_EQ(fs::status(card("INFO")).permissions() & fs::perms::owner_write, fs::perms::none);
    set_gpr_u64(ctx, 8, 0x10); // a new name is not set here
    sceMcSetFileInfo(rdram, &ctx, runtime.get());
    mc_state_snapshot(snap);
    EXPECT_EQ(snap.lastResult, -5);
}

TEST_F(McCallsTest, TheIopServiceRunsOperationsByNumberAndLeavesTheResultPending) {
    const int32_t args[5] = {0, 0, static_cast<int32_t>(text(0x9000, "/SAVE")), 0, 0};
    EXPECT_EQ(mc_run_operation(rdram, runtime.get(), 14, args), 0);
    EXPECT_TRUE(fs::is_directory(card("SAVE")));
    EXPECT_EQ(mc_run_operation(rdram, runtime.get(), 15, args), -1);
    R5900Context sync{};
    sceMcSync(rdram, &sync, runtime.get());
    EXPECT_EQ(gpr_u64(sync, kV0), 1u);
}

TEST(SaveDialog, FixedAnswersAndACursorKeptInItsRange) {
    const struct {
        const char* name;
        int32_t a1;
        int64_t v0;
        int32_t cursor; // after the call, -100 for unchanged
    } cases[] = {
        {"mcGetSaveFileCapacitySize", 0, 2104, -100}, {"mcGetIconFileCapacitySize", 0, 46072, -100},
        {"mcSetFileSelectWindowCursol", 20, 0, 15},   {"mcSetFileSelectWindowCursol", -5, 0, -1},
        {"mcSetFileSelectWindowCursol", 7, 0, 7},     {"mcSelectFileInfoInit", 0, 1, 0},
        {"mcMoveFileSelectWindowCursor", -1, 0, -1},  {"mcMoveFileSelectWindowCursor", 1, 0, 0},
        {"mcSetFileSelectWindowCursol", 14, 0, 14},   {"mcMoveFileSelectWindowCursor", 3, 0, 15},
        {"mcSetFileSelectWindowCursolInit", 0, 0, 0}, {"mcGetFileSelectWindowCursol", 0, 0, 0},
        {"sceMcGetSlotMax", 0, 1, -100},              {"mcDispFileName", 0, 0, -100},
    };
    for (const auto& c : cases) {
        const HleHandlerLookup h = resolve_hle_handler(c.name);
        ASSERT_TRUE(h.found && !h.stub) << c.name;
        R5900Context ctx{};
        set_gpr_u64(ctx, kA1, static_cast<uint64_t>(static_cast<int64_t>(c.a1)));
        h.handler(nullptr, &ctx, nullptr);
        EXPECT_EQ(static_cast<int64_t>(gpr_u64(ctx, kV0)), c.v0) << c.name;
        if (c.cursor != -100) EXPECT_EQ(mc_select_cursor(), c.cursor) << c.name;
    }
    // The save and load sequence steps stay the game's own code, which writes through the sceMc calls.
    EXPECT_TRUE(resolve_hle_handler("mcWriteStartSaveFile").stub);
    EXPECT_TRUE(resolve_hle_handler("mcReadStartConfigFile").stub);
}

} // namespace
