// The kernel's answers to failing calls, from an IOP module of ours run through the emulator: each is the
// console kernel's own code, since IOP modules test for them.
#include "tests/iop/iop_test_support.h"

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace kiro::iop {
namespace {

using namespace testing;

// Pairs the label the guest module prints for a call with the number it must report. The label is
// the join key, so it has to match the printed text byte for byte and stand in the table only
// once, because a matched result is removed from the map.
struct Expected {
    const char* call;
    // Usually a kernel return code, but some rows hold a count the module keeps, such as 3 for
    // "alarm calls".
    int result;
};

// What the console's kernel answers: -100 illegal context, -101 illegal interrupt line, -104 handler (or
// alarm) present, -105 no handler (or alarm), -403 illegal priority, -405 illegal mode, -406 illegal thread
// id, -407/-408/-409 unknown thread, semaphore and event flag, -413 dormant, -414 not dormant, -415 not
// suspended, -416 not waiting, -418 wait released, -419 semaphore zero, -420 semaphore overflow, -421
// condition not met, -422 several waiters, -423 illegal pattern, -425 deleted.
const Expected kExpected[] = {
    {"DeleteThread(TH_SELF)", -406},
    {"DeleteThread(self)", -414},
    {"DeleteThread(unknown)", -407},
    {"StartThread(dormant)", 0},
    {"StartThread(not dormant)", -414},
    {"StartThread(TH_SELF)", -406},
    {"StartThread(unknown)", -407},
    {"DeleteThread(not dormant)", -414},
    {"TerminateThread(TH_SELF)", -406},
    {"TerminateThread(self)", -406},
    {"TerminateThread(unknown)", -407},
    {"TerminateThread(dormant)", -413},
    {"SuspendThread(TH_SELF)", -406},
    {"SuspendThread(self)", -406},
    {"SuspendThread(unknown)", -407},
    {"SuspendThread(dormant)", -413},
    {"SuspendThread(ready)", 0},
    {"ResumeThread(suspended)", 0},
    {"ResumeThread(not suspended)", -415},
    {"ResumeThread(TH_SELF)", -406},
    {"ResumeThread(unknown)", -407},
    {"TerminateThread(ready)", 0},
    {"DeleteThread(dormant)", 0},
    {"WakeupThread(TH_SELF)", -406},
    {"WakeupThread(self)", -406},
    {"WakeupThread(unknown)", -407},
    {"WakeupThread(dormant)", -413},
    {"ReleaseWaitThread(TH_SELF)", -406},
    {"ReleaseWaitThread(unknown)", -407},
    {"ReleaseWaitThread(not waiting)", -416},
    {"ChangeThreadPriority(priority 0)", -403},
    {"ChangeThreadPriority(priority 127)", -403},
    {"ChangeThreadPriority(unknown)", -407},
    {"ChangeThreadPriority(TH_SELF)", 0},
    {"RotateThreadReadyQueue(priority 127)", -403},
    {"ReferThreadStatus(unknown)", -407},
    {"CancelWakeupThread(TH_SELF) after two wake-ups", 2},
    {"CancelWakeupThread(TH_SELF) again", 0},
    {"CancelWakeupThread(unknown)", -407},
    {"ReleaseWaitThread(sleeping)", 0},
    {"SleepThread released", -418},
    {"SignalSema(count 0)", 0},
    {"SignalSema(at its maximum)", -420},
    {"PollSema(count 1)", 0},
    {"PollSema(count 0)", -419},
    {"WaitSema(unknown)", -408},
    {"SignalSema(unknown)", -408},
    {"PollSema(unknown)", -408},
    {"ReferSemaStatus(unknown)", -408},
    {"DeleteSema(unknown)", -408},
    {"ReleaseWaitThread(waiting on a semaphore)", 0},
    {"WaitSema released", -418},
    {"DeleteSema(waited on)", 0},
    {"WaitSema of a deleted semaphore", -425},
    {"WaitEventFlag(pattern 0)", -423},
    {"WaitEventFlag(mode 2)", -405},
    {"PollEventFlag(mode 0x40)", -405},
    {"PollEventFlag(any bit, clear all)", 0},
    {"PollEventFlag(after clear all)", -421},
    {"WaitEventFlag(unknown)", -409},
    {"PollEventFlag(unknown)", -409},
    {"SetEventFlag(unknown)", -409},
    {"ClearEventFlag(unknown)", -409},
    {"ReferEventFlagStatus(unknown)", -409},
    {"DeleteEventFlag(unknown)", -409},
    {"WaitEventFlag(second waiter of a single-wait flag)", -422},
    {"ReleaseWaitThread(waiting on an event flag)", 0},
    {"WaitEventFlag released", -418},
    {"DeleteEventFlag(waited on)", 0},
    {"WaitEventFlag of a deleted flag", -425},
    {"RegisterIntrHandler(line 64)", -101},
    {"RegisterIntrHandler(line -1)", -101},
    {"ReleaseIntrHandler(line 64)", -101},
    {"EnableIntr(line 64)", -101},
    {"DisableIntr(line 64)", -101},
    {"ReleaseIntrHandler(no handler)", -105},
    {"RegisterIntrHandler(line 20)", 0},
    {"RegisterIntrHandler(line 20 again)", -104},
    {"ReleaseIntrHandler(line 20)", 0},
    {"ReleaseIntrHandler(line 20 again)", -105},
    {"SetAlarm", 0},
    {"SetAlarm(already set)", -104},
    {"SetAlarm(another argument)", 0},
    {"CancelAlarm(another argument)", 0},
    {"CancelAlarm(not set)", -105},
    {"alarm calls", 3},
    {"CancelAlarm(ended)", -105},
    {"iSetAlarm", 0},
    {"in an alarm: iCancelAlarm of itself", 0},
    {"in an alarm: SetAlarm", -100},
    {"CancelAlarm(cancelled by itself)", -105},
    {"timer handler ran", 1},
    {"in a handler: CreateSema", -100},
    {"in a handler: SignalSema", -100},
    {"in a handler: iSignalSema", 0},
    {"in a handler: PollSema", 0},
    {"in a handler: WaitSema", -100},
    {"in a handler: SleepThread", -100},
    {"in a handler: DelayThread", -100},
    {"in a handler: GetThreadId", -100},
    {"in a handler: StartThread", -100},
    {"in a handler: RegisterIntrHandler", -100},
    {"in a handler: ReleaseIntrHandler", -100},
    {"in a handler: SetEventFlag", -100},
    {"in a handler: iSetEventFlag", 0},
    {"in a handler: AllocHardTimer", -100},
};

// Runs the module to its end, splits its console output into labels and numbers, and compares both
// ways: an expected label that was not printed fails, and so does a printed label with no row.
TEST(IopKernelCodes, FailingCallsAnswerTheConsolesCodes) {
    const std::string path = std::string(QOR_IOP_GUEST_DIR) + "/kernel_codes.irx";
    // The guest module is built separately, so its absence skips the test instead of failing it.
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no IOP guest modules built";
    EmulatorFixture f;
    ASSERT_GT(f.emulator->loadModuleFile(path, nullptr, 0).id, 0);
    // The module's alarms and timers need emulated time, which moves on here by 8 * 0x10000 =
    // 524288 EE cycles a turn. The loop ends early once nothing is pending, and the limit of 1000
    // turns keeps a stuck module from hanging the test.
    for (int batch = 0; batch < 1000 && f.emulator->hasPendingWork(); ++batch)
        f.emulator->advanceEeCycles(8 * 0x10000);
    const std::string& out = f.host.console();
    // The closing line proves that the module got through all its calls. A run that stopped
    // halfway ends here with its output shown, before any label is looked up.
    ASSERT_NE(out.find("kernel codes done\n"), std::string::npos) << out;

    std::map<std::string, int> got;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        // The search runs from the right because a label may contain ": " itself. "in an alarm:
        // SetAlarm: -100" must split into "in an alarm: SetAlarm" and -100; splitting at the first
        // separator would hand "SetAlarm: -100" to std::stoi, which throws.
        const size_t colon = line.rfind(": ");
        // Lines without a separator, such as the closing one, are passed over. A label printed
        // twice keeps its later number.
        if (colon != std::string::npos) got[line.substr(0, colon)] = std::stoi(line.substr(colon + 2));
    }
    // A missing label stops the test, while a wrong number is only recorded, so one run lists the
    // wrong codes together.
    for (const Expected& e : kExpected) {
        auto it = got.find(e.call);
        ASSERT_NE(it, got.end()) << e.call << " was not reported:\n" << out;
        EXPECT_EQ(it->second, e.result) << e.call;
        // Removing the matched label leaves just the unexpected ones for the loop below.
        got.erase(it);
    }
    // A call added to the module without a row in the table shows up here.
    for (const auto& [call, result] : got)
        ADD_FAILURE() << "no expected result for " << call << ": " << result;
    // An unhandled import can still answer 0 and so agree with a row that expects 0, which is why
    // the log is checked as well.
    EXPECT_FALSE(f.host.logged("unhandled import"));
}

} // namespace
} // namespace kiro::iop
