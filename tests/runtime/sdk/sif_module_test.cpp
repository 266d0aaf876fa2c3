// Module loading and stopping against an IOP double, and the module table they keep.
#include "sdk_handler_fixture.h"

#include "runtime/syscalls/sif_module_registry.h"

namespace {

class SifModuleTest : public SdkHandlerTest {
protected:
    // Copies the string with its closing zero to a guest address and returns that address, so a
    // call can stand directly in an argument list.
    uint32_t text(uint32_t at, const std::string& s) {
        std::memcpy(rdram + at, s.c_str(), s.size() + 1);
        return at;
    }
    // The cast lets a result word of 0xFFFFFFFF compare as -1.
    int32_t signed_word(uint32_t at) const { return static_cast<int32_t>(word(at)); }
};

TEST(SifModuleName, NormalisesPathsAsTheTableKeysThem) {
    struct Case {
        const char* path;
        const char* name;
    } cases[] = {
        {"cdrom0:\\MODULES\\SND.IRX;1", "cdrom0:/modules/snd.irx"},
        {"host0:/sys/x;abc", "host0:/sys/x;abc"},
        {"host0:x.irx;", "host0:x.irx;"},
        {"//\\\\Mod.IRX", "mod.irx"},
        {"/\\/", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sif_module_name(c.path), c.name) << c.path;
}

// The load enters the module with one reference and the direct entry below makes it two. Each of
// the first two stops takes one away; the third finds the count at 0 and still answers 0.
TEST_F(SifModuleTest, LoadTwiceCountsReferencesAndStopsDownToNotLoaded) {
    const uint32_t path = text(0x100000, "cdrom0:\\MODULES\\REFS.IRX;1");
    const int64_t id = call("SifLoadModule", {path, 0, 0});
    ASSERT_GT(id, 0);
    // The IOP double gives a new id per load; the table counts a load of the same id under the same name.
    sif_module_enter(static_cast<int32_t>(id), "cdrom0:\\MODULES\\REFS.IRX;1", "cdrom0:/modules/refs.irx");
    SifModuleRecord m;
    ASSERT_TRUE(sif_module_find(static_cast<int32_t>(id), m));
    EXPECT_EQ(m.references, 2);
    EXPECT_EQ(m.name, "cdrom0:/modules/refs.irx");
    EXPECT_EQ(m.path, "cdrom0:\\MODULES\\REFS.IRX;1");

    const uint32_t result = 0x100800;
    // A filled word shows that the stop itself writes the result: left alone it would read
    // 0x77777777.
    std::memset(rdram + result, 0x77, 4);
    iop.stopResult = 5;
    EXPECT_EQ(call("SifStopModule", {static_cast<uint32_t>(id), 0, 0, result}), 0);
    EXPECT_EQ(signed_word(result), 5) << "the module's own result when the IOP stopped it";
    // stopResult is still 5 here, so the expected 0 shows that this stop, with a reference left
    // over, does not pass on the IOP's result.
    EXPECT_EQ(call("SifStopModule", {static_cast<uint32_t>(id), 0, 0, result}), 0);
    EXPECT_EQ(signed_word(result), 0) << "known to the table";
    ASSERT_TRUE(sif_module_find(static_cast<int32_t>(id), m));
    EXPECT_EQ(m.references, 0);
    EXPECT_FALSE(m.loaded);
    EXPECT_EQ(call("SifStopModule", {static_cast<uint32_t>(id), 0, 0, result}), 0) << "still known at 0";
}

TEST_F(SifModuleTest, FailuresGiveMinusOneWithoutAskingOrEntering) {
    const uint32_t path = text(0x100000, "host0:args.irx");
    struct Case {
        const char* what;
        uint32_t path, length, args;
        bool asked;
    } cases[] = {
        {"no path", 0, 0, 0, false},
        {"empty path", text(0x100100, ""), 0, 0, false},
        {"arguments above 64 KiB", path, 0x10001, 0x100200, false},
        {"arguments without an address", path, 4, 0, false},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that a request recorded earlier cannot count for this one. The
        // length 0x10001 is one byte above the limit of 65536.
        iop.loads.clear();
        EXPECT_EQ(call("SifLoadModule", {c.path, c.length, c.args}), -1) << c.what;
        EXPECT_EQ(iop.loads.empty(), !c.asked) << c.what;
    }
    iop.missing.insert("host0:missing.irx");
    // Read before the failing load, so that an id used up by the failure would show as a
    // difference.
    const int32_t next = sif_module_next_id();
    EXPECT_EQ(call("SifLoadModule", {text(0x100300, "host0:missing.irx"), 0, 0}), -1);
    EXPECT_EQ(sif_module_next_id(), next) << "a failed load leaves the table";
    const uint32_t result = 0x100800;
    // An id that was not entered fails in both places: the call returns -1 and the result word
    // gets -1 too.
    EXPECT_EQ(call("SifStopModule", {0x7777, 0, 0, result}), -1);
    EXPECT_EQ(signed_word(result), -1);
}

TEST_F(SifModuleTest, PathIsReadUpTo260BytesAndArgumentsReachTheIop) {
    // 6 + 294 gives 300 characters, of which 260 reach the IOP: the prefix and 254 letters.
    const std::string longPath = "host0:" + std::string(294, 'a');
    // The four bytes are x, 0, y and the literal's closing 0. The zero in the middle shows that
    // arguments are taken by length and not as a string.
    std::memcpy(rdram + 0x100400, "x\0y", 4);
    ASSERT_GT(call("SifLoadModule", {text(0x100000, longPath), 4, 0x100400}), 0);
    ASSERT_EQ(iop.loads.size(), 1u);
    EXPECT_EQ(iop.loads[0].first, longPath.substr(0, 260));
    EXPECT_EQ(iop.loads[0].second, (std::vector<uint8_t>{'x', 0, 'y', 0}));
}

TEST_F(SifModuleTest, OnlyTheFirst24ModuleLinesAreWritten) {
    testing::internal::CaptureStdout();
    for (int i = 0; i < 30; ++i)
        call("SifLoadModule", {text(0x100000, "host0:m" + std::to_string(i) + ".irx"), 0, 0});
    const std::string out = testing::internal::GetCapturedStdout();
    size_t lines = 0;
    for (size_t at = out.find("[SIF module] load-emulated"); at != std::string::npos;
         at = out.find("[SIF module] load-emulated", at + 1))
        ++lines;
    // An upper bound also holds when earlier loads in the same process have already used up some
    // of the lines. The last path, m29, is the 30th load and so must be missing in any case.
    EXPECT_LE(lines, 24u);
    EXPECT_EQ(out.find("path=\"host0:m29.irx\""), std::string::npos);
}

} // namespace
