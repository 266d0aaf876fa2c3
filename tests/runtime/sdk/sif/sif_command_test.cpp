// The SIF command layer's calls: registers after a reset, command buffers, the send log and its extra copy.
#include "tests/runtime/sdk/support/sdk_handler_fixture.h"

#include "runtime/syscalls/sif_commands.h"

namespace {

// Calls the SIF command handlers by name, starting each test from reset registers. One test walks
// a table of calls that read back what earlier calls stored; the other sends commands and checks
// the copied extra data and the log.
class SifCommandTest : public SdkHandlerTest {
protected:
    void SetUp() override {
        SdkHandlerTest::SetUp();
        sif_reset_registers_locked();
    }
};

TEST_F(SifCommandTest, RegistersBuffersAndHandlersFollowTheReset) {
    // The steps share state and must stay in order. A setter gives back the value it replaces:
    // register 3 returns 0 when set to 9, then 9 when set to 10. After the init and exit calls the
    // reads show the reset values again.
    struct Step {
        const char* name;
        std::initializer_list<uint32_t> args;
        int64_t want;
    } steps[] = {
        {"sceSifSetReg", {4, 5}, 0x20000},
        {"sceSifGetReg", {4}, 5},
        {"sceSifGetReg", {77}, 0},
        {"sceSifSetSreg", {3, 9}, 0},
        {"sceSifSetSreg", {3, 10}, 9},
        {"sceSifGetSreg", {3}, 10},
        {"sceSifSetCmdBuffer", {0x100000}, 0},
        {"sceSifSetCmdBuffer", {0x110000}, 0x100000},
        {"sceSifGetDataTable", {}, 0x110000},
        {"sceSifSetSysCmdBuffer", {0x120000}, 0},
        {"sceSifRemoveCmdHandler", {0x80000010}, 0},
        {"sceSifSetIopAddr", {1, 0x4000}, 0x4000},
        {"sceSifGetIopAddr", {0x5000}, 0x5000},
        {"DmaAddr", {0x6000}, 0x6000},
        {"sceSifInitCmd", {}, 0},
        {"sceSifExitCmd", {}, 0},
        {"sceSifGetDataTable", {}, 0},
        {"sceSifGetSreg", {3}, 0},
        {"sceSifGetReg", {4}, 0x20000},
    };
    for (const Step& s : steps)
        EXPECT_EQ(call(s.name, s.args), s.want) << s.name;
}

TEST_F(SifCommandTest, SendCmdCopiesItsExtraDataAndLogsTheFirstFive) {
    std::memcpy(rdram + 0x100000, "extra data", 11);
    // The destination and size arrive in t0 and t1; the stack words an o32 caller would use are not read.
    set_word(kStack + 16, 0x300000);
    // Decoys: if the stack were read, 4 bytes would land at 0x300000, which must stay 0.
    set_word(kStack + 20, 4);
    testing::internal::CaptureStdout();
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(run("sceSifSendCmd", frame({0x80000012, 0x110000, 16, 0x100000}, {0x200000, 11})), 1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_STREQ(reinterpret_cast<char*>(rdram + 0x200000), "extra data");
    EXPECT_EQ(word(0x300000), 0u);
    // The first search needs the whole message, the later ones only its tag. Seven sends may leave
    // at most five lines.
    size_t lines = 0;
    for (size_t at = out.find("[sceSifSendCmd] cid=0x80000012 packet=0x110000 psize=0x10 extra=0x200000");
         at != std::string::npos; at = out.find("[sceSifSendCmd]", at + 1))
        ++lines;
    EXPECT_LE(lines, 5u);
}

} // namespace
