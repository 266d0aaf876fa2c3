// The real back end over files the test makes: the prepare to resume, the discovery in a made-up home,
// and disc images checked on its worker and shown by a real model through the controller.
#include "setup/driver/real_backend.h"
#include "setup/driver/setup_controller.h"
#include "tests/setup/disc_fixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {
using namespace qor_setup;
namespace fs = std::filesystem;

// Writes the catalogue in the form the install keeps on disk. The program hash has to come before
// the first [[variant]], since TOML would count a later key as part of that table. Values are
// pasted in unescaped, so ids and labels must hold no quotes or backslashes.
std::string catalogue_toml(const KnownDiscCatalogue& catalogue) {
    std::string text = "program_sha256 = \"" + catalogue.program_sha256 + "\"\n";
    for (const DiscVariant& v : catalogue.variants)
        text += "[[variant]]\nid = \"" + v.id + "\"\nlabel = \"" + v.label + "\"\ndata_sha1 = \"" + v.data_sha1 +
                "\"\n";
    return text;
}

// Gives each test its own install and user folder under one temporary folder. The install holds
// nothing but a catalogue that matches the shared images, so their ISO is recognised as the game
// while the preparing that follows cannot succeed.
class RealBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        install_ = dir_ / "install";
        user_ = dir_ / "user";
        fs::create_directories(user_);
        qor_test::write_file(install_ / "config" / "disc_catalogue.toml",
                             catalogue_toml(qor_test::fixture_catalogue(qor_test::shared_images().tree)));
    }
    // The recompiler path is only a name here; the fixture puts no program there.
    PrepareTarget target() const {
        InstallLayout layout;
        layout.root = install_;
        layout.recompiler = install_ / "bin" / "kiro_recomp";
        return {layout, user_, "test"};
    }
    // Frames until the controller has nothing running; bounded so that a fault cannot hang the test.
    static void settle(SetupController& controller, const RealBackend& backend) {
        // 6000 frames of 5 ms allow at least 30 seconds. The update comes before the test for
        // idleness, so a request queued just before the call is picked up first. Running out
        // records a failure but returns normally, and the caller's checks still run.
        for (int frame = 0; frame < 6000; ++frame) {
            controller.update();
            if (!controller.busy && !backend.job.snapshot().busy) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ADD_FAILURE() << "the back end did not finish";
    }

    qor_test::TempDir dir_{"qor-real-backend"};
    fs::path install_, user_;
};

// Sets up the marker files an interrupted prepare leaves in the front folder and checks what is
// offered from them. The image path is the first line of image.key; the .done files tell how far
// the work got.
TEST_F(RealBackendTest, FindsAPrepareToResume) {
    const fs::path front = user_ / "build" / "tmp" / "front";
    const fs::path image = dir_ / "game.iso";
    qor_test::write_file(image, "x");
    struct Case {
        const char* name;
        std::string key;
        bool disc_done;
        bool recompile_done;
        bool resumable;
        int32_t percent;
    };
    // With disc.done alone the prepare resumes at 5 percent, with recompile.done as well at 15.
    // Without disc.done, with an image that no longer exists, or with an empty path, nothing is
    // offered, even if the other markers are there.
    const Case cases[] = {
        {"after the disc job", image.string() + "\n123\n", true, false, true, 5},
        {"after the recompile job", image.string() + "\n123\n", true, true, true, 15},
        {"no disc job yet", image.string() + "\n", false, false, false, 0},
        {"the image was deleted", (dir_ / "gone.iso").string() + "\n", true, true, false, 0},
        {"an empty key", "\n", true, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Markers of the previous case would otherwise count for this one.
        fs::remove_all(front);
        qor_test::write_file(front / "image.key", c.key);
        if (c.disc_done) qor_test::write_file(front / "disc.done", "jp");
        if (c.recompile_done) qor_test::write_file(front / "recompile.done", "");
        RealBackend backend(target(), true);
        std::string found;
        int32_t percent = 0;
        EXPECT_EQ(backend.find_resume(found, percent), c.resumable);
        if (!c.resumable) continue;
        EXPECT_EQ(found, image.string());
        EXPECT_EQ(percent, c.percent);
    }
    // Last case: the whole folder is missing, not just a marker.
    fs::remove_all(front);
    RealBackend backend(target(), true);
    std::string found;
    int32_t percent = 0;
    EXPECT_FALSE(backend.find_resume(found, percent)) << "no image.key";
}

TEST_F(RealBackendTest, SystemFactsCarryTheProcessorProbe) {
    // The constructor's second argument stands in for the processor probe, so both answers can be
    // tested on one machine. Free space and thread count depend on the host and are only checked
    // to be above zero.
    for (const bool avx2 : {true, false}) {
        RealBackend backend(target(), avx2);
        const SystemInfo info = backend.system_facts();
        EXPECT_EQ(info.cpu_ok, avx2);
        EXPECT_GT(info.free_bytes, 0u);
        EXPECT_EQ(info.needed_bytes, 0u);
        EXPECT_EQ(info.location, user_.string());
        EXPECT_GT(info.threads, 0);
    }
}

TEST_F(RealBackendTest, ADiscoveryInTheHomeFoldersIsTakenOnce) {
    const fs::path home = dir_ / "home";
    // The target folder is created inside the last argument: arguments are evaluated before the
    // call, so Downloads exists by the time the copy begins.
    fs::copy_file(qor_test::shared_images().iso, home / "Downloads" / "game.iso",
                  (fs::create_directories(home / "Downloads"), fs::copy_options::none));
    setenv("HOME", home.c_str(), 1);
    // These would point the search at the real user's folders instead of the made-up home.
    for (const char* name : {"XDG_DOWNLOAD_DIR", "XDG_DESKTOP_DIR", "XDG_DOCUMENTS_DIR", "XDG_CONFIG_HOME"})
        unsetenv(name);
    RealBackend backend(target(), true);
    std::vector<FoundDisc> discs;
    EXPECT_FALSE(backend.poll_discovery(discs)) << "nothing started yet";
    backend.begin_discovery();
    // Waiting on the worker makes the next poll certain to find a result, without a loop.
    backend.discovery.wait();
    ASSERT_TRUE(backend.poll_discovery(discs));
    ASSERT_EQ(discs.size(), 1u);
    EXPECT_EQ(fs::path(discs[0].path).filename(), "game.iso");
    EXPECT_TRUE(discs[0].description.empty());
    // The result was handed over by the first poll; the second returns false and leaves the list
    // as it was.
    EXPECT_FALSE(backend.poll_discovery(discs));
    EXPECT_EQ(discs.size(), 1u);

    // The controller checks what was found and offers the game with its variant's label.
    SetupModel model;
    SetupController controller(&model, &backend, nullptr);
    // Starts a new discovery on the same back end. The raw find had an empty description; the
    // label appears only after the image has been checked against the catalogue.
    controller.start();
    settle(controller, backend);
    ASSERT_EQ(model.found_discs.size(), 1u);
    EXPECT_EQ(model.found_discs[0].description, "Japanese (original)");
}

TEST_F(RealBackendTest, CheckedImagesEndInTheirResultOrCard) {
    const qor_test::SharedImages& images = qor_test::shared_images();
    const std::string whole = qor_test::read_file(images.iso);
    // Both halves hold the same bytes and differ only in name, so the different cards below show
    // that the .crdownload ending is what marks an unfinished download.
    qor_test::write_file(dir_ / "cut.iso", whole.substr(0, whole.size() / 2));
    qor_test::write_file(dir_ / "game.iso.crdownload", whole.substr(0, whole.size() / 2));
    struct Case {
        fs::path image;
        const char* card; // "" for none
    };
    const Case cases[] = {
        {dir_ / "gone.iso", "E-FILE-2"},
        {dir_ / "game.iso.crdownload", "E-FILE-5"},
        {dir_ / "cut.iso", "E-FILE-4"},
        // The game itself is checked and prepared; this install has no allow-list, so the copy stops.
        {images.iso, "E-TOOLS-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image.filename().string());
        RealBackend backend(target(), true);
        SetupModel model;
        SetupController controller(&model, &backend, nullptr);
        controller.start();
        // Only queues the request; the first update inside settle passes it to the back end.
        model.choose_image(c.image.string());
        // For the whole ISO this spans two jobs, the check and then the prepare. It must not see
        // an idle moment between them, or it would return before the card is there.
        settle(controller, backend);
        ASSERT_TRUE(model.card_open);
        EXPECT_EQ(model.card.id, c.card);
        // The variant found by the check is still there after the prepare has failed.
        if (c.image == images.iso) {
            EXPECT_EQ(model.check.variant, "Japanese (original)");
        }
    }
}

TEST_F(RealBackendTest, APrepareReportsItsStartAndItsEnd) {
    AsyncPrepare job;
    job.start_prepare(qor_test::shared_images().iso, target());
    PrepareStatus status = job.snapshot();
    EXPECT_EQ(status.mode, kModePrepare);
    // The worker may already be done when the snapshot is taken, so either state is right.
    EXPECT_TRUE(status.busy || status.finished);
    // Returns once the worker has ended: the snapshot after it must be finished and no longer
    // busy. The cancel flag stays set until the next start clears it.
    job.stop();
    status = job.snapshot();
    EXPECT_FALSE(status.busy);
    EXPECT_TRUE(status.finished);
    EXPECT_FALSE(status.outcome.ok);
    // A second start after the end runs again, with the cancel request withdrawn.
    EXPECT_TRUE(job.cancel);
    job.start_prepare(qor_test::shared_images().iso, target());
    EXPECT_FALSE(job.cancel);
}

TEST(ProgressStepWord, NamesEveryStep) {
    const char* words[] = {"copy", "translate", "build", "verify", "done", "failed"};
    // The position in `words` is the step number, so a reordered step shows up here. Numbers just
    // outside the range, 6 and -1, give "?" instead of reading past the table.
    for (int32_t step = 0; step < 6; ++step) EXPECT_STREQ(progress_step_word(step), words[step]);
    EXPECT_STREQ(progress_step_word(6), "?");
    EXPECT_STREQ(progress_step_word(-1), "?");
}

} // namespace
