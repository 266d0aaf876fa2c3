// The whole road from a disc image: a guest program of ours on an ISO made by xorriso, a demo install made
// by `cmake --install` whose catalogue and reference name that disc, `qor --prepare` into a private user
// folder (kiro_recomp, then Debian's clang++ and ld.lld), then `qor` plays it; a second prepare reuses the
// module, a prepare killed part way resumes, and a second holder of the setup lock is refused.
#include "setup/prepare/setup_lock.h"
#include "setup/records/module_manifest.h"
#include "setup/records/prepared_record.h"
#include "tests/e2e/demo_install.h"
#include "tests/support/command.h"
#include "tests/support/files.h"
#include "tests/support/mount_namespace.h"
#include "tests/support/process_runner.h"
#include "tests/support/test_folder.h"
#include "tests/support/x_server.h"
#include "common/Sha256Digest.h"

#include <gtest/gtest.h>

#include <cctype>
#include <csignal>
#include <functional>
#include <sys/stat.h>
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
    Process prepare() const { return prepare_from(*dir_ / "demo.iso"); }
    Process prepare_from(const fs::path& source) const {
        return Process({(*dir_ / "install" / "bin" / "qor").string(), "--prepare", source.string()}, env());
    }
    // The program's own end ends the run, however slowly a loaded machine runs it.
    Ended play() const {
        return Process({(*dir_ / "install" / "bin" / "qor").string(), "--headless"}, env()).wait(120);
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

// The disc tool in the install reads the install's catalogue, as the prepare does (which accepts this disc in
// PreparesThenPlaysThenReusesTheModule).
TEST_F(PrepareThroughQor, TheDiscToolAgreesWithThePrepare) {
    const fs::path tool = *dir_ / "install" / "bin" / "qor-disc";
    fs::copy_file(QOR_DISC, tool, fs::copy_options::overwrite_existing);
    const Ended check = Process({tool.string(), "check", (*dir_ / "demo.iso").string()}, env()).wait(60);
    EXPECT_EQ(check.code, 0) << check.out;
    EXPECT_NE(check.out.find("ok: yes\n"), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("variant: demo\n"), std::string::npos) << check.out;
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
                     "[qor]   Switch to the other window; only one can run at a time.\n"
                     "[qor]   detail: another copy of qor is preparing or playing in " +
                         user_.string() + "\n");
    EXPECT_FALSE(fs::exists(user_ / "build"));
    lock.reset();
    EXPECT_EQ(prepare().wait(300).code, 0);

    // A play holds the same lock: a prepare would replace the module under it, a second play share its cards.
    lock = qor_setup::acquire_setup_lock(user_);
    ASSERT_TRUE(lock);
    const Ended refused = play();
    EXPECT_EQ(refused.code, 2) << refused.out;
    EXPECT_NE(refused.out.find("[qor] another copy of qor is playing or preparing in the user folder "),
              std::string::npos)
        << refused.out;
    EXPECT_EQ(refused.out.find("did not exit cleanly"), std::string::npos) << refused.out;
    EXPECT_EQ(refused.out.find(kLine), std::string::npos) << refused.out;
}

// A second prepare started while the first one runs is told why it cannot, and the first goes on.
TEST_F(PrepareThroughQor, ARealSecondPrepareIsRefusedInPlainWords) {
    Process first = prepare();
    ASSERT_TRUE(first.wait_for_text("checking the disc image", 120)) << first.output();
    // Stopped, it holds the lock for as long as the second one takes, however loaded the machine is.
    ASSERT_EQ(::kill(first.pid(), SIGSTOP), 0);
    const Ended second = prepare().wait(60);
    ASSERT_EQ(::kill(first.pid(), SIGCONT), 0);
    EXPECT_EQ(second.code, 1) << second.out;
    EXPECT_NE(second.out.find("[qor] prepare failed: E-LIFE-5 Already open\n"), std::string::npos) << second.out;
    EXPECT_NE(second.out.find("[qor]   detail: another copy of qor is preparing or playing in " + user_.string()),
              std::string::npos)
        << second.out;
    const Ended e = first.wait(300);
    EXPECT_EQ(e.code, 0) << e.out;
}

// The disc's files unpacked in a folder prepare as the image does, with the image's checks: a damaged file
// is refused with the card that the same damage on an image gives.
TEST_F(PrepareThroughQor, AGameFolderPreparesWithTheChecksOfAnImage) {
    const fs::path unpacked = user_.parent_path() / (user_.filename().string() + "-folders");
    const auto copy_disc = [&](const std::string& name) {
        const fs::path to = unpacked / name;
        fs::create_directories(to);
        for (const auto& entry : fs::directory_iterator(*dir_ / "disc"))
            fs::copy_file(entry.path(), to / entry.path().filename());
        return to;
    };
    const auto flip_byte = [](const fs::path& file, size_t at) {
        std::string bytes = qor_test::read_file(file);
        bytes[at] = char(bytes[at] ^ 0x40);
        qor_test::write_file(file, bytes);
    };
    fs::path lower = copy_disc("lower");
    for (const char* name : {"QRVX_318.04", "DATA.AFS", "SYSTEM.CNF"}) {
        std::string low = name;
        for (char& c : low) c = char(std::tolower(static_cast<unsigned char>(c)));
        fs::rename(lower / name, lower / low);
    }
    const fs::path program = copy_disc("program");
    flip_byte(program / "QRVX_318.04", 100);
    const fs::path data = copy_disc("data");
    flip_byte(data / "DATA.AFS", 1000);
    struct Case {
        const char* name;
        fs::path folder;
        int code;
        const char* phrase;
    };
    const Case cases[] = {
        {"the folder the disc was made from", *dir_ / "disc", 0, "[qor] prepare: 100% done: module "},
        {"lower-case names", lower, 0, " reused for demo\n"},
        {"a changed program", program, 1, "[qor] prepare failed: E-DISC-4 Different program file\n"},
        {"changed game data", data, 1, "[qor] prepare failed: E-DISC-5 Game data we don't recognise\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Ended e = prepare_from(c.folder).wait(300);
        EXPECT_EQ(e.code, c.code) << "signal " << e.signal << "\n" << e.out;
        EXPECT_NE(e.out.find(c.phrase), std::string::npos) << e.out;
        if (c.code == 0) {
            expect_whole_records();
            EXPECT_EQ(qor_test::read_file(user_ / "game" / "demo" / "DATA.AFS"), qor_test::demo_disc_data());
            const Ended run = play();
            EXPECT_EQ(run.code, 0) << run.out;
            EXPECT_NE(run.out.find(kLine), std::string::npos) << run.out;
            continue;
        }
        // The same damage on an image gives the same card.
        const fs::path image = unpacked / (std::string(c.name) + ".iso");
        ASSERT_TRUE(qor_test::run("xorriso -as mkisofs -quiet -V DEMO -o " + qor_test::quoted(image) + " " +
                                  qor_test::quoted(c.folder)));
        const Ended from_image = prepare_from(image).wait(300);
        EXPECT_EQ(from_image.code, c.code) << from_image.out;
        EXPECT_NE(from_image.out.find(c.phrase), std::string::npos) << from_image.out;
    }
}

// A prepared game file that no longer matches the disc is copied again on the next prepare; the whole ones
// are kept, and the prepare says which it copied.
TEST_F(PrepareThroughQor, ADamagedGameFileIsCopiedAgain) {
    ASSERT_EQ(prepare().wait(300).code, 0);
    const fs::path afs = user_ / "game" / "demo" / "DATA.AFS";
    struct Case {
        const char* name;
        std::function<void()> damage;
    };
    const Case cases[] = {
        {"one byte changed",
         [&] {
             std::string bytes = qor_test::read_file(afs);
             bytes[12345] = char(bytes[12345] ^ 1);
             qor_test::write_file(afs, bytes);
         }},
        {"a named pipe in its place",
         [&] {
             fs::remove(afs);
             ASSERT_EQ(::mkfifo(afs.c_str(), 0600), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.damage();
        const Ended e = prepare().wait(300);
        ASSERT_EQ(e.code, 0) << e.out;
        for (const char* line : {"[qor] prepare:   0% the game file game/demo/DATA.AFS does not match the disc: "
                                 "copying it again\n",
                                 "[qor] prepare:   5% game files: 1 copied, 1 already whole\n", " reused for demo\n"})
            EXPECT_NE(e.out.find(line), std::string::npos) << line << "\n" << e.out;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(afs)));
        EXPECT_EQ(qor_test::read_file(afs), qor_test::demo_disc_data());
    }
    const Ended run = play();
    EXPECT_NE(run.out.find(kLine), std::string::npos) << run.out;
}

// A prepared module whose file no longer hashes to its manifest is never reused: the prepare says so and
// builds it again, also when it is killed part way through the repair.
TEST_F(PrepareThroughQor, ADamagedModuleIsRebuiltEvenWhenTheRepairIsKilled) {
    ASSERT_EQ(prepare().wait(300).code, 0);
    const std::vector<qor_setup::PreparedEntry> entries = qor_setup::read_prepared_entries(user_);
    ASSERT_EQ(entries.size(), 1u);
    const std::string id = entries[0].module_id;
    const fs::path module = user_ / "module" / id / "qor_game.so";
    {
        std::string bytes = qor_test::read_file(module);
        bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x10);
        qor_test::write_file(module, bytes);
    }
    const Ended refused = play();
    EXPECT_EQ(refused.code, 2) << refused.out;
    EXPECT_NE(refused.out.find("E58"), std::string::npos) << refused.out;

    const std::string told = "[qor] prepare:   0% module " + id + " does not match its manifest: it is not reused\n";
    for (const char* kill_at : {"does not match its manifest", "building the game module"}) {
        SCOPED_TRACE(kill_at);
        Process p = prepare();
        ASSERT_TRUE(p.wait_for_text(kill_at, 300)) << p.output();
        ::kill(p.pid(), SIGKILL);
        const Ended e = p.wait(60);
        EXPECT_NE(e.out.find(told), std::string::npos) << e.out;
        EXPECT_EQ(e.out.find(" reused for demo"), std::string::npos) << e.out;
    }
    {
        // Killed once the first of the rebuilt objects is on the disk.
        Process p = prepare();
        const fs::path objects = user_ / "build" / "tmp" / id / "obj";
        const auto has_object = [&] {
            std::error_code ec;
            for (fs::directory_iterator it(objects, ec), end; !ec && it != end; it.increment(ec))
                if (it->path().extension() == ".o") return true;
            return false;
        };
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        while (!has_object() && std::chrono::steady_clock::now() < until &&
               !p.wait_for_text("[qor] prepare: 100%", 0.01)) {
        }
        ::kill(p.pid(), SIGKILL);
        p.wait(60);
    }
    const Ended e = prepare().wait(300);
    ASSERT_EQ(e.code, 0) << e.out;
    expect_whole_records();
    EXPECT_EQ(qor_setup::read_prepared_entries(user_).size(), 1u);
    const Ended run = play();
    EXPECT_EQ(run.code, 0) << run.out;
    EXPECT_NE(run.out.find(kLine), std::string::npos) << run.out;
}

// A disk that fills while the game is translated, built or put in place gives the full disk's card, naming
// the disk, not a failed step's; nothing is lost, and the next prepare on a disk with room finishes.
TEST_F(PrepareThroughQor, AFullDiskIsNamedAtEveryStepThatWrites) {
    ASSERT_EQ(prepare().wait(300).code, 0);
    const std::vector<qor_setup::PreparedEntry> entries = qor_setup::read_prepared_entries(user_);
    ASSERT_EQ(entries.size(), 1u);
    const std::string id = entries[0].module_id;
    struct Case {
        const char* name;
        fs::path full;       // the folder on a small file system of its own
        uint64_t bytes;
        fs::path named;      // the folder the failure names
        const char* phrase;  // what could not be written
    };
    const Case cases[] = {
        {"translating", user_ / "build" / "tmp", 64 * 1024, user_ / "build" / "tmp", "cannot write "},
        {"building", user_ / "build" / "tmp" / id, 16 * 1024, user_ / "build" / "tmp" / id, "job failed: "},
        {"putting the module in place", user_ / "module", 16 * 1024, user_ / "module" / (id + ".tmp"),
         "cannot copy the module: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(user_ / "module" / id);
        std::string why;
        const std::vector<std::string> line = qor_test::with_small_filesystem(
            c.full, c.bytes,
            {(*dir_ / "install" / "bin" / "qor").string(), "--prepare", (*dir_ / "demo.iso").string()}, why);
        if (line.empty()) GTEST_SKIP() << why;
        const Ended e = Process(line, env()).wait(300);
        EXPECT_EQ(e.code, 1) << e.out;
        EXPECT_NE(e.out.find("[qor] prepare failed: E-SPACE-2 Preparing paused\n"), std::string::npos) << e.out;
        const std::string detail = "[qor]   detail: the disk that holds " + c.named.string() + " is full: ";
        const size_t at = e.out.find(detail);
        ASSERT_NE(at, std::string::npos) << e.out;
        const std::string told = e.out.substr(at + detail.size(), e.out.find('\n', at) - at - detail.size());
        EXPECT_NE(told.find(c.phrase), std::string::npos) << told;
        // The system's words where it gave them; a short copy the library calls an I/O error.
        if (c.full != user_ / "module") EXPECT_NE(told.find("No space left on device"), std::string::npos) << told;
        expect_whole_records();
    }
    const Ended e = prepare().wait(300);
    ASSERT_EQ(e.code, 0) << e.out;
    expect_whole_records();
    const Ended run = play();
    EXPECT_EQ(run.code, 0) << run.out;
    EXPECT_NE(run.out.find(kLine), std::string::npos) << run.out;
}

// A user folder and a disc image whose names hold characters outside ASCII prepare, and the game plays.
TEST_F(PrepareThroughQor, PathsOutsideAsciiPrepareAndPlay) {
    user_ = user_.parent_path() / "utilisateur-\xc3\xa9t\xc3\xa9";
    const fs::path image = user_.parent_path() / "disque-\xc3\xa9.iso";
    fs::copy_file(*dir_ / "demo.iso", image, fs::copy_options::overwrite_existing);
    const Ended e = prepare_from(image).wait(300);
    ASSERT_EQ(e.code, 0) << e.out;
    const Ended run = play();
    EXPECT_EQ(run.code, 0) << run.out;
    EXPECT_EQ(run.out.find("Cannot convert"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(kLine), std::string::npos) << run.out;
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
        // when its last client leaves may refuse the game's connection in between. The script leads to PLAY or
        // QUIT, and the program's own end ends the run.
        return Process(qor_test::under_x_server({(*dir_ / "install" / "bin" / "qor").string()},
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
