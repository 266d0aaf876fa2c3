// Guest handlers by SDK name, native overrides and the runtime's recent log lines.
#include "tests/runtime/kernel/kernel_test_host.h"
#include "sdk/host/game_module/handler_name_lists.h"
#include "runtime/sdk/handler_names.h"
#include "runtime/module/game_overrides.h"
#include "runtime/sdk/native_overrides.h"
#include "runtime/base/runtime_log.h"

#include <gtest/gtest.h>

#include <set>

using namespace ee_ctx;

namespace {

// Checks how guest function names become host handlers, and what happens when they do not. The
// tests start at resolve_hle_handler, then cover the two users of that lookup: binding a handler
// into the runtime's function table and running one directly on a context. The last two tests
// cover state kept outside any runtime, the registered override descriptors and the recent log
// lines. Console output is captured and compared whole, so the message texts are part of what is
// fixed here.
TEST(HandlerNames, ListsHoldTheirNamesAndEveryNameResolves) {
    std::set<std::string_view> all(kKernelHandlerNames.begin(), kKernelHandlerNames.end());
    const std::set<std::string_view> sdk(kSdkHandlerNames.begin(), kSdkHandlerNames.end());
    EXPECT_EQ(kKernelHandlerNames.size(), 121u);
    EXPECT_EQ(kSdkHandlerNames.size(), 543u);
    // One SDK name is listed twice, hence 542 distinct names out of 543 entries.
    EXPECT_EQ(sdk.size(), 542u);
    all.insert(sdk.begin(), sdk.end());
    // 121 + 542 is 663, so five kernel entries repeat a name that is already counted.
    EXPECT_EQ(all.size(), 658u);
    for (std::string_view n : all)
        EXPECT_TRUE(resolve_hle_handler(n).found) << n;
}

TEST(HandlerNames, LookupAddsOrRemovesOneUnderscoreOnly) {
    struct Case {
        const char* name;
        const char* sameAs; // null: not found
    };
    // The underscore rule works one way for each name: _divdi3 is not found although __divdi3
    // exists, because a name that already starts with an underscore may lose one but is not given
    // another. Case matters, and the remaining pairs are aliases that share one handler.
    const Case cases[] = {
        {"write", "sceWrite"},
        {"_FlushCache", "FlushCache"},
        {"___divdi3", "__divdi3"},
        {"_divdi3", nullptr},
        {"malloc_lock", nullptr},
        {"SCEWRITE", nullptr},
        {"", nullptr},
        {"_sceSifSendCmd", "sceSifSendCmd"},
        {"iPollSema", "PollSema"},
        {"CancelAlarm", "iReleaseAlarm"},
        {"AddIntcHandler2", "AddIntcHandler"},
        {"notAName", nullptr},
    };
    for (const Case& k : cases) {
        const HleHandlerLookup got = resolve_hle_handler(k.name);
        EXPECT_EQ(got.found, k.sameAs != nullptr) << k.name;
        if (k.sameAs) {
            EXPECT_EQ(got.handler, resolve_hle_handler(k.sameAs).handler) << k.name;
        }
    }
    EXPECT_EQ(resolve_hle_handler("CreateThread").handler, resolve_hle_handler("_CreateThread").handler);
    // Guards the equalities above against a lookup that gives every name the same handler.
    EXPECT_NE(resolve_hle_handler("CreateThread").handler, resolve_hle_handler("DeleteThread").handler);
}

TEST(HandlerNames, SharedStubsAnswerZeroOneOrNothing) {
    TestKernelHost host;
    R5900Context c{};
    struct Case {
        const char* name;
        uint64_t expected;
    };
    for (const Case& k :
         {Case{"sceCdSync", 0}, Case{"getpid", 1}, Case{"sceMcGetSlotMax", 1}, Case{"Deci2Call", 77}}) {
        // v0 starts at 77 so that a stub that leaves it alone, as Deci2Call does, can be told from
        // one that writes 0 or 1.
        set_gpr_u128(c, kV0, 77, 5);
        resolve_hle_handler(k.name).handler(host.ram, &c, host.runtime());
        EXPECT_EQ(gpr_u64(c, kV0), k.expected) << k.name;
    }
    // A name whose library has no handler yet reports itself under its own name.
    try {
        resolve_hle_handler("sceMpegGetPictureRAW8").handler(host.ram, &c, host.runtime());
        // Reached only if the handler returns, since it has to throw.
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unimplemented PS2 stub called: sceMpegGetPictureRAW8");
    }
}

TEST(HandlerNames, BindByNameReplacesTheSlotOrReportsTheName) {
    TestKernelHost host;
    EXPECT_TRUE(bind_handler_by_name(host.runtime(), 0x00100000, "_puts"));
    // The table has one slot per 4-byte instruction, so address 0x00100000 uses index 0x40000.
    EXPECT_EQ(host.table[0x00100000 >> 2], resolve_hle_handler("puts").handler);
    testing::internal::CaptureStderr();
    // An unknown name is reported with the address in plain hexadecimal, without leading zeros,
    // and the call returns false.
    EXPECT_FALSE(bind_handler_by_name(host.runtime(), 0x0011A7A8, "noSuchFunction"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[game_overrides] unresolved handler 'noSuchFunction' for address 0x11a7a8\n");
}

// The translated code's call by name: a handler runs, a stub or an unknown name leaves the guest function's
// own code to run.
TEST(HandlerNames, RunByNameRunsHandlersButNoStubs) {
    TestKernelHost host;
    R5900Context c{};
    set_gpr_u128(c, kV0, 77, 5);
    EXPECT_TRUE(run_handler_by_name(host.runtime(), host.ram, &c, 0x00100000, "getpid"));
    // The change from 77 to 1 shows that the handler really ran on this context.
    EXPECT_EQ(gpr_u64(c, kV0), 1u);
    EXPECT_TRUE(resolve_hle_handler("sceMpegGetPictureRAW8").stub);
    EXPECT_FALSE(resolve_hle_handler("getpid").stub);
    // Calling this stub's handler directly throws, as the stub test above shows; here it is
    // refused by its stub flag and the caller gets false.
    EXPECT_FALSE(run_handler_by_name(host.runtime(), host.ram, &c, 0x00100000, "sceMpegGetPictureRAW8"));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(run_handler_by_name(host.runtime(), host.ram, &c, 0x0011A7A8, "noSuchFunction"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[game_overrides] no host handler named 'noSuchFunction' for the guest function at 0x11a7a8\n");
}

// Raised by count_apply and set back to zero before each case, so it counts the callbacks of one
// apply_game_overrides call.
int g_applied = 0;
void count_apply(PS2Runtime*) {
    ++g_applied;
}

TEST(NativeOverrides, DescriptorsMatchByFileNameEntryAndCrc) {
    testing::internal::CaptureStderr();
    // A descriptor without a callback is refused when it is added, so it cannot show up in the
    // cases below.
    add_game_override({"nothing", nullptr, 0, 0, nullptr});
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[game_overrides] ignoring descriptor with null apply callback.\n");
    // A null file name or a zero entry or CRC places no condition, so each of these three
    // descriptors matches on one property alone. They stay registered for all the cases.
    add_game_override({"by name", "QRVX_318.04", 0, 0, count_apply});
    add_game_override({"", nullptr, 0x100008, 0, count_apply});
    add_game_override({"by crc", nullptr, 0, 0xABCD, count_apply});
    struct Case {
        const char* path;
        uint32_t entry, crc;
        // The CRC counts only when this is true: the third case passes 0xABCD with false, and 'by
        // crc' is not applied.
        bool crcValid;
        int applied;
        const char* lines;
    };
    // Only the last path component is compared, without regard to case and after either kind of
    // slash, and it must match in full, so the .bak file matches nothing and prints nothing.
    // Matches apply in the order they were added.
    const Case cases[] = {
        {"/x/qrvx_318.04", 0x100000, 0, false, 1,
         "[game_overrides] applying 'by name'\n[game_overrides] applied 1 matching override(s).\n"},
        {"/x/QRVX_318.04.bak", 0x100000, 0, false, 0, ""},
        {"C:\\g\\QRVX_318.04", 0x100008, 0xABCD, false, 2,
         "[game_overrides] applying 'by name'\n[game_overrides] applying 'unnamed'\n"
         "[game_overrides] applied 2 matching override(s).\n"},
        {"other", 0, 0xABCD, true, 1,
         "[game_overrides] applying 'by crc'\n[game_overrides] applied 1 matching override(s).\n"},
    };
    TestKernelHost host;
    for (const Case& k : cases) {
        g_applied = 0;
        testing::internal::CaptureStdout();
        apply_game_overrides(host.runtime(), k.path, k.entry, k.crc, k.crcValid);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), k.lines) << k.path;
        EXPECT_EQ(g_applied, k.applied) << k.path;
    }
}

TEST(RuntimeLog, KeepsTheLast4096Lines) {
    // Other tests in the process may have logged already, so sequence numbers are checked relative
    // to the last one found.
    const uint64_t before = runtime_log_snapshot().empty() ? 0 : runtime_log_snapshot().back().sequence;
    for (int i = 0; i < 5000; ++i)
        runtime_log_record("line " + std::to_string(i));
    runtime_log_record("");
    const auto lines = runtime_log_snapshot();
    ASSERT_EQ(lines.size(), 4096u);
    EXPECT_EQ(lines.back().sequence, before + 5000);
    EXPECT_EQ(lines.front().sequence, before + 5000 - 4095);
    EXPECT_EQ(lines.back().text, "line 4999");
}

} // namespace
