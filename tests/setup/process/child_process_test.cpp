// Child processes through real programs: output tails, the private environment, exits, kills and the
// deadline, and the process group that goes with the child.
#include "setup/prepare/setup_lock.h"
#include "setup/process/child_process.h"
#include "setup/process/process_runner.h"
#include "tests/support/poll_ceiling.h"
#include "tests/support/test_folder.h"

#include <gtest/gtest.h>

#include <csignal>

namespace fs = std::filesystem;
using namespace qor_setup;

namespace {

// A killed process stays a zombie until someone reaps it; it counts as gone.
bool alive(pid_t pid) {
    // The line reads like "812 (sleep) S 1 ...". The name in brackets may itself hold spaces and
    // brackets, so the search runs from the end; the state letter is two places after the last
    // closing bracket, here S. Without that bracket there is no such process.
    const std::string stat = qor_test::read_file("/proc/" + std::to_string(pid) + "/stat");
    const size_t end = stat.rfind(") ");
    return end != std::string::npos && stat[end + 2] != 'Z';
}

// A grandchild is not this test's to wait for, and its end comes some time after the kill, so the
// state has to be polled.
bool gone_soon(pid_t pid) {
    return qor_test::poll_until([&] { return !alive(pid); });
}

// The request is taken by value: the caller sets limits and environment, and only argv is
// replaced, in the copy. On return the child has ended and its output texts can be read.
ChildExit run_shell(const std::string& script, ChildProcess& child, SpawnRequest request = {}) {
    request.argv = {"/bin/sh", "-c", script};
    std::string error;
    EXPECT_TRUE(spawn(request, child, error)) << error;
    return child.wait();
}

// Each stream keeps its last bytes up to its own limit: of 20 characters the last 10, of wxyz12
// the last 4.
TEST(ChildProcess, KeepsTheTailsOfBothStreams) {
    SpawnRequest request;
    request.stdout_limit = 10;
    request.stderr_limit = 4;
    ChildProcess child;
    const ChildExit e = run_shell("printf 0123456789ABCDEFGHIJ; printf wxyz12 >&2; exit 3", child, request);
    EXPECT_TRUE(e.exited);
    EXPECT_EQ(e.exit_code, 3);
    EXPECT_EQ(e.signal, 0);
    EXPECT_EQ(child.stdout_text, "ABCDEFGHIJ");
    EXPECT_EQ(child.stderr_text, "yz12");
    ChildExit again;
    // Asking again after wait() must still give the stored result, as the process can be reaped
    // only once.
    EXPECT_TRUE(child.poll(again));
    EXPECT_EQ(again.exit_code, 3);
}

TEST(ChildProcess, SeesOnlyTheEnvironmentItIsGiven) {
    SpawnRequest request;
    // The environment has no PATH, hence the full paths in the script. TEMP, TMP and TMPDIR come
    // from temp_dir, and PWD is set by the shell itself.
    request.env = {"LC_ALL=C"};
    request.temp_dir = "/nowhere/tmp";
    request.stdout_limit = 4096;
    ChildProcess child;
    // Sorting in the C locale compares bytes, so TMP= comes before TMPDIR= and the expected text
    // holds on any machine.
    run_shell("/usr/bin/env | LC_ALL=C /usr/bin/sort", child, request);
    EXPECT_EQ(child.stdout_text, "LC_ALL=C\nPWD=" + fs::current_path().string() +
                                     "\nTEMP=/nowhere/tmp\nTMP=/nowhere/tmp\nTMPDIR=/nowhere/tmp\n");
}

TEST(ChildProcess, NoStdoutLimitSendsItToTheNullDeviceAndStdinIsEmpty) {
    SpawnRequest request;
    request.stderr_limit = 100;
    ChildProcess child;
    // cat would wait for ever on an open stdin; the err that follows shows that it ended at once.
    const ChildExit e = run_shell("echo out; cat; echo err >&2", child, request);
    EXPECT_TRUE(e.exited);
    EXPECT_EQ(child.stdout_text, "");
    EXPECT_EQ(child.stderr_text, "err\n");
}

TEST(ChildProcess, TerminateAndTheDeadlineKillTheGroup) {
    const fs::path dir = fresh_test_dir("child-kill");
    const fs::path pid_file = dir / "grandchild.pid";
    SpawnRequest request;
    // The shell waits for its background sleep, so it is still running when terminate() is called.
    request.argv = {"/bin/sh", "-c", "sleep 1000 & echo $! > '" + pid_file.string() + "'; wait"};
    ChildProcess child;
    std::string error;
    ASSERT_TRUE(spawn(request, child, error)) << error;
    // The redirection creates the file before echo fills it, so existence alone would not be
    // enough.
    ASSERT_TRUE(qor_test::poll_until([&] {
        return fs::exists(pid_file) && !qor_test::read_file(pid_file).empty();
    })) << "the shell never wrote its child's pid";
    const pid_t grandchild = std::stoi(qor_test::read_file(pid_file));
    child.terminate();
    const ChildExit e = child.wait();
    EXPECT_FALSE(e.exited);
    EXPECT_EQ(e.exit_code, 0);
    // Signal 9 is SIGKILL. The deadline below ends in the same signal, and timed_out is what tells
    // the two apart.
    EXPECT_EQ(e.signal, 9);
    EXPECT_FALSE(e.timed_out);
    EXPECT_TRUE(gone_soon(grandchild)) << "the grandchild outlived its group";

    request.argv = {"/bin/sh", "-c", "sleep 1000"};
    request.timeout_ms = 200;
    ChildProcess late;
    ASSERT_TRUE(spawn(request, late, error)) << error;
    const ChildExit t = late.wait();
    EXPECT_TRUE(t.timed_out);
    EXPECT_EQ(t.signal, 9);
}

// Shells report a command killed by signal 9 as 128 + 9 = 137. An exit with that number must stay
// an exit, with signal 0. The sleep left in the background has to go although nobody called
// terminate().
TEST(ChildProcess, A137ByItselfIsAnExitAndAGrandchildLeftBehindDies) {
    const fs::path dir = fresh_test_dir("child-137");
    const fs::path pid_file = dir / "left.pid";
    ChildProcess child;
    const ChildExit e = run_shell("sleep 1000 & echo $! > '" + pid_file.string() + "'; exit 137", child);
    EXPECT_TRUE(e.exited);
    EXPECT_EQ(e.exit_code, 137);
    EXPECT_EQ(e.signal, 0);
    // No polling is needed here: the shell wrote the pid before it exited.
    const pid_t left = std::stoi(qor_test::read_file(pid_file));
    EXPECT_TRUE(gone_soon(left));
}

// The error names the step that failed and its errno, 2 being ENOENT. spawn() itself reports this,
// so a caller need not wait for a child to learn that it never started.
TEST(ChildProcess, StartFailuresLeaveNothingRunning) {
    ChildProcess child;
    std::string error;
    EXPECT_FALSE(spawn(SpawnRequest{}, child, error));
    EXPECT_EQ(error, "spawn: empty argv");
    SpawnRequest request;
    request.argv = {"/nonexistent/tool"};
    EXPECT_FALSE(spawn(request, child, error));
    EXPECT_EQ(error, "execve: error 2");
    // This program can be executed, so the failure can come only from the working folder.
    request.argv = {"/bin/true"};
    request.cwd = "/nonexistent/folder";
    EXPECT_FALSE(spawn(request, child, error));
    EXPECT_EQ(error, "chdir: error 2");
    // After failures the handle must not name any process.
    EXPECT_EQ(child.pid, -1);
}

class ToolRunner : public ::testing::Test {
protected:
    void SetUp() override { dir_ = fresh_test_dir(testing::UnitTest::GetInstance()->current_test_info()->name()); }
    // The job's done_marker lies in the test's folder, where the script has to create it.
    Job job(const std::string& id) { return {id, 1, dir_ / (id + ".o"), kStepBuild, false}; }
    fs::path dir_;
};

// poll() gives 0 while the tool runs, 1 for success and 2 for failure. Success needs the marker as
// well as exit code 0: the script "true" exits with 0 but leaves no marker and fails.
TEST_F(ToolRunner, LogsBesideTheOutputTellWhatHappened) {
    ProcessRunner runner(dir_ / "tmp");
    struct Case {
        const char* script;
        int state;
        const char* log; // null: no log
    };
    const Case cases[] = {
        {"echo warning >&2; touch \"$0\"", 1, "warning\n"},
        {"touch \"$0\"", 1, nullptr},
        {"exit 1", 2, "exit code 1, signal 0"},
        {"true", 2, "exit code 0, signal 0"},
        {"echo $TMPDIR >&2; exit 4", 2, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const Job j = job("unit");
        // A log from an earlier run must not survive: it is replaced, or removed after a silent
        // success.
        write_file(job_error_log_path(j), "stale");
        // The cases share one job id, so the marker of the case before would make the next one
        // look done.
        fs::remove(j.done_marker);
        // With sh -c the next argument becomes $0, so the scripts find the marker's path there.
        runner.job_argv(j.id) = {"/bin/sh", "-c", c.script, j.done_marker.string()};
        ASSERT_TRUE(runner.start(j, 0));
        int state = 0;
        ASSERT_TRUE(qor_test::poll_until([&] { return (state = runner.poll(j)) != 0; }))
            << "the tool never ended";
        EXPECT_EQ(state, c.state);
        if (c.log) {
            EXPECT_EQ(qor_test::read_file(job_error_log_path(j)), c.log);
        } else if (c.state == 1) {
            // Without an expected text there are two possibilities: a silent success leaves no
            // log, and the failing script printed its temporary folder, which must be the runner's
            // own.
            EXPECT_FALSE(fs::exists(job_error_log_path(j)));
        } else {
            EXPECT_EQ(qor_test::read_file(job_error_log_path(j)), (dir_ / "tmp").string() + "\n");
        }
        // A result is handed out once; a later poll answers 2 even after a success.
        EXPECT_EQ(runner.poll(j), 2);
    }
}

TEST_F(ToolRunner, FinishKillsTheToolAndRemovesWhatItLeft) {
    ProcessRunner runner(dir_ / "tmp");
    const Job j = job("slow");
    runner.job_argv(j.id) = {"/bin/sh", "-c", "echo partial > \"$0\"; echo log >&2; sleep 1000", j.done_marker.string()};
    ASSERT_TRUE(runner.start(j, 1));
    // Stopping the tool before it has written anything would leave nothing to remove and prove
    // little.
    ASSERT_TRUE(qor_test::poll_until([&] { return fs::exists(j.done_marker); }))
        << "the tool never wrote its output";
    write_file(job_error_log_path(j), "old");
    runner.finish(j);
    EXPECT_FALSE(fs::exists(j.done_marker));
    EXPECT_FALSE(fs::exists(job_error_log_path(j)));
    EXPECT_EQ(runner.poll(j), 2);
}

TEST(SetupLockFile, OneHolderPerFolderInThisProcessAndOthers) {
    const fs::path dir = fresh_test_dir("setup-lock");
    {
        auto first = acquire_setup_lock(dir / "user");
        ASSERT_TRUE(first);
        // A second attempt within the same process has to fail too, not only one from outside.
        EXPECT_FALSE(acquire_setup_lock(dir / "user"));
        // flock(1) takes the same lock from another process.
        EXPECT_NE(std::system(("flock -n '" + (dir / "user" / "setup.lock").string() + "' true").c_str()), 0);
    }
    // The lock is freed at the end of the block above, by its holder's destructor.
    EXPECT_TRUE(acquire_setup_lock(dir / "user"));
    // The folder cannot be made below a plain file, so no lock is given.
    write_file(dir / "file", "x");
    EXPECT_FALSE(acquire_setup_lock(dir / "file" / "user"));
}

TEST(SetupLockFile, AKilledHolderLeavesTheFolderFree) {
    const fs::path dir = fresh_test_dir("setup-lock-kill");
    // flock creates the lock file but not its folder.
    fs::create_directories(dir / "user");
    SpawnRequest request;
    request.argv = {"/usr/bin/flock", (dir / "user" / "setup.lock").string(), "/bin/sh", "-c",
                    "echo held > '" + (dir / "held").string() + "'; sleep 1000"};
    ChildProcess holder;
    std::string error;
    ASSERT_TRUE(spawn(request, holder, error)) << error;
    // flock starts its command only after it has the lock, so the file held proves that the folder
    // is taken.
    ASSERT_TRUE(qor_test::poll_until([&] { return fs::exists(dir / "held"); }))
        << "flock never ran its command";
    EXPECT_FALSE(acquire_setup_lock(dir / "user"));
    // Only flock itself is killed here, not through terminate(); its command has inherited the
    // open lock file and would keep the lock.
    ASSERT_EQ(::kill(holder.pid, SIGKILL), 0);
    holder.wait();
    // The holder's group dies with it; its lock goes as the last of them exits.
    EXPECT_TRUE(qor_test::poll_until([&] { return acquire_setup_lock(dir / "user").has_value(); }));
}

} // namespace
