// The BIOS loader's hooks on a loader image of our own: the argument split, the game's ELF name put in
// place of "rom0:OSDSYS", the launch arguments below it, the loader's places learned from its words, and
// addresses that map nothing.
#include "ee_core_fixture.h"

#include "core/ee/interpreter/BootHooks.h"

#include <cstring>
#include <string>

namespace {
using namespace ee_test;

constexpr u32 kString = 0x90000, kOsdsysAt = 0x82400;

std::string g_args, g_loading;
bool g_pending = true;

void put_string(u32 at, const char* s) {
    ASSERT_TRUE(VtlbDebugWriteBytes(at, s, static_cast<u32>(std::strlen(s) + 1)));
}
std::string string_at(u32 at) {
    std::string s;
    for (u8 c; VtlbDebugReadBytes(at + static_cast<u32>(s.size()), &c, 1) && c;) s += static_cast<char>(c);
    return s;
}
u32 word_at(u32 at) {
    u32 v = 0;
    VtlbDebugReadBytes(at, &v, 4);
    return v;
}

class EeBoot : public EeCore {
protected:
    void SetUp() override {
        g_args.clear();
        g_loading = "-";
        g_pending = true;
        eeBootVm = EeBootVm{};
        eeBootVm.elf_started = [] { return false; };
        eeBootVm.elf_entry = [] { return 0x00100008u; };
        eeBootVm.fast_boot_pending = [] { return g_pending; };
        eeBootVm.clear_fast_boot_pending = [] { g_pending = false; };
        eeBootVm.launch_arguments = [] { return g_args; };
        eeBootVm.host_elf_path = [] { return std::string("/games/game.elf"); };
        eeBootVm.elf_loading = [](const std::string& name) { g_loading = name; };
        EeCore::SetUp();
    }
    void TearDown() override {
        eeBootVm = EeBootVm{};
        EeCore::TearDown();
    }
};

TEST_F(EeBoot, ArgumentsSplitAtSpaces) {
    struct Case {
        const char* text;
        int count;
        u32 second; // offset of the second argument
    };
    const Case cases[] = {
        {"alpha beta  gamma", 3, 6},
        {"one", 1, 0},
        {"a b c d e f g h i j k l m n o p q", 16, 2}, // the 17th is dropped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        put_string(kString, c.text);
        EXPECT_EQ(ParseArgumentString(kString), c.count);
        EXPECT_EQ(eeBootHooks.argumentSlots[0], kString);
        if (c.count > 1) {
            EXPECT_EQ(eeBootHooks.argumentSlots[1], kString + c.second);
            EXPECT_EQ(word_at(kString + c.second - 1) & 0xFF, 0u) << "the space became a NUL";
        }
    }
    EXPECT_EQ(ParseArgumentString(0), 0);
    EXPECT_EQ(ParseArgumentString(0x0A000000), 0) << "an address that maps nothing";
}

TEST_F(EeBoot, AFastBootPutsTheGamesNameAndItsArgumentsInTheLoader) {
    put_string(kOsdsysAt, "rom0:OSDSYS");
    gpr(GPR_a0).UD[0] = 0;
    eeloadHook();
    EXPECT_EQ(string_at(kOsdsysAt), "host:/games/game.elf");
    EXPECT_EQ(eeBootHooks.osdsysStringAddress, kOsdsysAt);
    EXPECT_EQ(g_loading, "host:/games/game.elf");

    g_args = "-fast level2";
    eeloadHook2();
    EXPECT_EQ(gpr(GPR_a0).SD[0], 3);
    EXPECT_EQ(gpr(GPR_a1).UD[0], kOsdsysAt - 12);
    EXPECT_EQ(word_at(kOsdsysAt - 12), kOsdsysAt);
    EXPECT_EQ(string_at(word_at(kOsdsysAt - 8)), "-fast");
    EXPECT_EQ(string_at(word_at(kOsdsysAt - 4)), "level2");
}

TEST_F(EeBoot, WithoutAGameTheFastBootEnds) {
    eeBootVm.host_elf_path = nullptr;
    eeBootVm.disc_boot = [](std::string& path) {
        path = "cdrom0:\\SLUS_000.01";
        return 1; // not a PS2 disc
    };
    gpr(GPR_a0).UD[0] = 0;
    eeloadHook();
    EXPECT_FALSE(g_pending);
    EXPECT_EQ(eeBootHooks.osdsysStringAddress, 0u);
    EXPECT_EQ(g_loading, "");
}

TEST_F(EeBoot, TheLoadersArgumentsPointingNowhereAreNotFollowed) {
    gpr(GPR_a0).UD[0] = 2;
    gpr(GPR_a1).UD[0] = 0x0A000000; // argv maps nothing
    g_args = "-x";
    g_pending = false;
    eeloadHook();
    EXPECT_EQ(gpr(GPR_a0).UD[0], 2u);
    eeBootHooks.osdsysStringAddress = 0x0A000000;
    eeloadHook2();
    EXPECT_EQ(gpr(GPR_a0).UD[0], 2u) << "a loader string with no memory is left alone";
}

TEST_F(EeBoot, TheInterpreterLearnsTheLoadersPlacesAndRunsItsHooks) {
    ASSERT_TRUE(EeBootWatching());
    // At the loader's place 0x8209C a jal to its main routine, and the newer BIOS's exec call.
    const u32 jal = (3u << 26) | (0x82040 >> 2);
    ASSERT_TRUE(VtlbDebugWriteBytes(0x8209C, &jal, 4));
    ASSERT_TRUE(VtlbDebugWriteBytes(0x825B0, &jal, 4));
    put_string(kOsdsysAt, "rom0:OSDSYS");
    // Our code jumps to the loader's entry, the entry to its main routine, which stops.
    code(kCodeBase, {(2u << 26) | (kEeloadEntry >> 2), kNop});
    code(kEeloadEntry, {(2u << 26) | (0x82040 >> 2), kNop});
    code(0x82040, {});
    gpr(GPR_a0).UD[0] = 0;
    run();
    EXPECT_EQ(eeBootHooks.eeloadMain, 0x82040u);
    EXPECT_EQ(string_at(kOsdsysAt), "host:/games/game.elf") << "the main routine's hook ran";
    EXPECT_EQ(eeBootHooks.eeloadArgsHookAddress, 0x822B8u);
}

} // namespace
