// The whole road from a disc image: a guest program of ours on an ISO made by xorriso, a demo install made
// by `cmake --install` whose catalogue and reference name that disc, `qor --prepare` into a private user
// folder (kiro_recomp, then Debian's clang++ and ld.lld), then `qor` plays it; a second prepare reuses the
// module, a prepare killed part way resumes, and a second holder of the setup lock is refused.
#include "setup/prepare/setup_lock.h"
#include "setup/records/module_manifest.h"
#include "setup/records/prepared_record.h"
#include "tests/e2e/demo_install.h"
#include "tests/support/process_runner.h"
#include "tests/support/test_folder.h"
#include "tests/support/x_server.h"
#include "common/Sha256Digest.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr const char* kLine = "hello from the guest\n";

class PrepareThroughQor : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new fs::path(fresh_test_dir("e2e-prepare"));
        const std::string error = qor_test::make_demo_install(*dir_, HELLO_ELF, CMAKE_COMMAND, QOR_BUILD_DIR);
        ASSERT_TRUE(error.empty()) << error;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        if (HasFatalFailure()) GTEST_SKIP();
        user_ = *dir_ / testing::UnitTest::GetInstance()->current_test_info()->name();
    }
    std::vector<std::string> env() const { return {"QOR_USER_DIR=" + user_.string(), "QOR_NO_WARMUP=1"}; }
    Process prepare() const {
        return Process({(*dir_ / "install" / "bin" / "qor").string(), "--prepare", (*dir_ / "demo.iso").string()},
                       env());
    }
    Ended play() const {
        return Process({(*dir_ / "install" / "bin" / "qor").string(), "--headless", "--seconds", "5"}, env()).wait(60);
    }
    // Nothing under a final name is half written: every module folder is whole and prepared.txt names one.
    void expect_whole_records() const {
        std::error_code ec;
        for (fs::directory_iterator it(user_ / "module", ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (name.size() > 4 && name.substr(name.size() - 4) == ".tmp") continue;
            qor_setup::ModuleManifest m;
            std::string error;
            ASSERT_TRUE(qor_setup::read_module_manifest(it->path() / "manifest.json", m, error)) << error;
            EXPECT_EQ(Sha256Digest::FileHex(it->path() / "qor_game.so"), m.module_sha256) << name;
        }
        for (const qor_setup::PreparedEntry& e : qor_setup::read_prepared_entries(user_))
            EXPECT_TRUE(fs::exists(user_ / "module" / e.module_id / "manifest.json")) << e.module_id;
    }

    static fs::path* dir_;
    fs::path user_;
};

fs::path* PrepareThroughQor::dir_ = nullptr;

TEST_F(PrepareThroughQor, PreparesThenPlaysThenReusesTheModule) {
    Ended e = prepare().wait(300);
    ASSERT_EQ(e.code, 0) << e.out;
    for (const char* line : {"[qor] prepare:   0% checking the disc image\n", "[qor] prepare:   0% copying the game files\n",
                             "[qor] prepare:   5% translating the game code\n",
                             "[qor] prepare:  15% checking the translated code\n",
                             "[qor] prepare:  15% building the game module\n", "[qor] prepare: 100% done: module "})
        EXPECT_NE(e.out.find(line), std::string::npos) << line << "\n" << e.out;
    EXPECT_NE(e.out.find(" for demo\n"), std::string::npos) << e.out;
    expect_whole_records();

    const Ended run = play();
    EXPECT_EQ(run.code, 0) << run.out;
    EXPECT_NE(run.out.find(kLine), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("[qor] using the prepared module "), std::string::npos) << run.out;

    e = prepare().wait(300);
    ASSERT_EQ(e.code, 0) << e.out;
    EXPECT_NE(e.out.find(" reused for demo\n"), std::string::npos) << e.out;
    EXPECT_EQ(e.out.find("building the game module"), std::string::npos) << e.out;
}

TEST_F(PrepareThroughQor, APrepareKilledAtAnyPointResumes) {
    for (const int ms : {30, 80, 150, 250, 400, 600}) {
        SCOPED_TRACE(ms);
        Process p = prepare();
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        ::kill(p.pid(), SIGKILL);
        p.wait(60);
        expect_whole_records();
    }
    const Ended e = prepare().wait(300);
    ASSERT_EQ(e.code, 0) << e.out;
    expect_whole_records();
    const Ended run = play();
    EXPECT_NE(run.out.find(kLine), std::string::npos) << run.out;
}

TEST_F(PrepareThroughQor, ASecondHolderOfTheSetupLockIsRefused) {
    auto lock = qor_setup::acquire_setup_lock(user_);
    ASSERT_TRUE(lock);
    const Ended e = prepare().wait(60);
    EXPECT_EQ(e.code, 1);
    EXPECT_EQ(e.out, "[qor] prepare failed: E-LIFE-5 Already open\n"
                     "[qor]   Ombrelune is already open, or preparing in another window.\n"
                     "[qor]   Switch to the other window; only one can run at a time.\n");
    EXPECT_FALSE(fs::exists(user_ / "build"));
    lock.reset();
    EXPECT_EQ(prepare().wait(300).code, 0);
}

} // namespace

// The setup window under Xvfb, driven by the setup script as a person would: the disc image dropped on the
// welcome screen, checked, prepared, then PLAY starts the game in the same process.
class SetupWindowThroughQor : public PrepareThroughQor {
protected:
    void SetUp() override {
        PrepareThroughQor::SetUp();
        if (!qor_test::have_x_server()) GTEST_SKIP() << "no Xvfb";
    }
    Ended open_setup(const std::string& script, std::vector<std::string> extra = {}) const {
        std::vector<std::string> e = env();
        for (const std::string& s : std::vector<std::string>{"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                                                             "QOR_SETUP_FRAMES=3", "QOR_TRACE_SETUP=1",
                                                             "QOR_SETUP_SCRIPT=" + script,
                                                             "HOME=" + (user_ / "home").string()})
            e.push_back(s);
        for (std::string& s : extra) e.push_back(std::move(s));
        fs::create_directories(user_ / "home");
        // The setup window is the server's only client until the game opens its own: an X server that resets
        // when its last client leaves may refuse the game's connection in between.
        return Process(qor_test::under_x_server({(*dir_ / "install" / "bin" / "qor").string(), "--seconds", "20"},
                                                "-screen 0 1280x1024x24 -noreset"),
                       e)
            .wait(600);
    }
    static void expect_in_order(const std::string& out, const std::vector<std::string>& lines) {
        size_t at = 0;
        for (const std::string& line : lines) {
            const size_t found = out.find(line, at);
            EXPECT_NE(found, std::string::npos) << line << "\n" << out;
            if (found != std::string::npos) at = found + line.size();
        }
    }
};

TEST_F(SetupWindowThroughQor, ADroppedImageIsPreparedAndPlayed) {
    const fs::path shots = user_ / "shots";
    const Ended e = open_setup("drop:" + (*dir_ / "demo.iso").string() + ",confirm",
                               {"QOR_SETUP_SHOTS=" + shots.string()});
    ASSERT_EQ(e.code, 0) << e.out;
    expect_in_order(e.out, {"[qor] setup screen: welcome\n", "[qor] setup screen: checking\n",
                            "[qor] setup screen: preparing\n", "[qor] setup progress 15 build\n",
                            "[qor] flash\n", "[qor] setup screen: ready\n", "[qor] using the prepared module ",
                            kLine});
    for (const char* shot : {"01-welcome.png", "02-checking.png", "03-preparing.png", "04-ready.png"})
        EXPECT_TRUE(fs::is_regular_file(shots / shot)) << shot;
    expect_whole_records();
}

TEST_F(SetupWindowThroughQor, ClosedWhilePreparingContinuesAtTheNextStart) {
    Ended e = open_setup("drop:" + (*dir_ / "demo.iso").string(), {"QOR_SETUP_QUIT_AT=10"});
    ASSERT_EQ(e.code, 0) << e.out;
    EXPECT_NE(e.out.find("[qor] setup: closed while preparing; the next start continues\n"), std::string::npos)
        << e.out;
    EXPECT_EQ(e.out.find(kLine), std::string::npos) << e.out;
    expect_whole_records();

    // The resume screen's first row continues; the ready screen's plays.
    e = open_setup("confirm,confirm");
    ASSERT_EQ(e.code, 0) << e.out;
    expect_in_order(e.out, {"[qor] setup screen: resume\n", "[qor] setup screen: preparing\n",
                            "[qor] setup screen: ready\n", kLine});
}

TEST_F(SetupWindowThroughQor, ASecondCopyIsRefusedWhileTheSetupLockIsHeld) {
    fs::create_directories(user_);
    auto lock = qor_setup::acquire_setup_lock(user_);
    ASSERT_TRUE(lock);
    const Ended e = open_setup("");
    EXPECT_EQ(e.code, 1) << e.out;
    EXPECT_NE(e.out.find("[qor] another copy of the program is preparing the game\n"), std::string::npos) << e.out;
    EXPECT_EQ(e.out.find("[qor] setup screen:"), std::string::npos) << e.out;
}
