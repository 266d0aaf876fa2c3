// The setup controller between a real setup model and a scripted back end: first screen, the discovered
// candidates checked one by one, the main job's reports, and which requests go where.
#include "setup/driver/setup_controller.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>

namespace {
using namespace qor_setup;

// Answers as the test sets them and records what it was asked.
class ScriptedBackend : public SetupBackend {
public:
    SystemInfo system_facts() override { return facts; }
    void begin_discovery() override { ++discoveries; }
    // Hands the list over once: the flag is cleared first, so later polls return false until a
    // test sets it again.
    bool poll_discovery(std::vector<FoundDisc>& discs) override {
        if (!discovery_ready) return false;
        discovery_ready = false;
        for (const std::string& path : discovered) discs.push_back({path, ""});
        return true;
    }
    bool find_resume(std::string& image, int32_t& percent) override {
        // A negative percent stands for nothing to resume and leaves both outputs untouched.
        if (resume_percent < 0) return false;
        image = resume_image;
        percent = resume_percent;
        return true;
    }
    void identify_candidate(const std::string& path) override { checked.push_back(path); }
    bool poll_candidate(DiscCheckResult& identity, double& fraction) override {
        // Every candidate stands at half way, which makes the overall search fraction predictable.
        // identify_candidate must have been called before, since the last path in `checked` is the
        // one being asked about. A path without a verdict never finishes.
        fraction = 0.5;
        const auto it = verdicts.find(checked.back());
        if (it == verdicts.end() || !candidate_done) return false;
        identity = it->second;
        return true;
    }
    void identify_image(const std::string& path) override { identified.push_back(path); }
    void begin_prepare(const std::string& path) override { prepared.push_back(path); }
    void cancel_prepare() override { ++cancels; }
    // Returns the same status on each poll until the test changes it, so a finished job keeps
    // looking finished. It is up to the controller not to report it twice.
    void poll_job(PrepareStatus& status) override { status = job; }

    SystemInfo facts;
    int discoveries = 0;
    bool discovery_ready = false;
    std::vector<std::string> discovered;
    std::string resume_image;
    int32_t resume_percent = -1;
    std::map<std::string, DiscCheckResult> verdicts;
    bool candidate_done = true;
    std::vector<std::string> checked, identified, prepared;
    int cancels = 0;
    PrepareStatus job;
};

// A check result that counts as the game: ok is set and error_code is left at its default.
DiscCheckResult game(const std::string& label) {
    DiscCheckResult r;
    r.ok = true;
    r.variant_label = label;
    return r;
}

DiscCheckResult refused(uint16_t code) {
    DiscCheckResult r;
    r.outcome = kOutcomeNotUsable;
    r.error_code = code;
    return r;
}

// The mode is what tells this from a finished image check, which the tests build by leaving the
// mode at its default.
PrepareStatus finished_prepare(const PrepareOutcome& outcome, double fraction) {
    PrepareStatus s;
    s.finished = true;
    s.mode = kModePrepare;
    s.outcome = outcome;
    s.progress.fraction = fraction;
    return s;
}

// Controllers from make() keep the addresses of `model` and `backend`. Tests reset these by
// assigning to them in place, so the addresses stay valid. Requests the controller does not handle
// itself land in `passed_on`.
class SetupControllerTest : public ::testing::Test {
protected:
    SetupController make() {
        return SetupController(&model, &backend, [this](const ActionRequest& a) {
            passed_on.push_back(a);
            return true;
        });
    }
    SetupModel model;
    ScriptedBackend backend;
    std::vector<ActionRequest> passed_on;
};

TEST_F(SetupControllerTest, StartsOnTheResumeScreenOrTheDiscovery) {
    backend.resume_image = "/discs/game.iso";
    // Deliberately out of range: the screen must show at most 99.
    backend.resume_percent = 150;
    SetupController resumed = make();
    resumed.start();
    EXPECT_EQ(model.screen, kScreenResume);
    EXPECT_EQ(model.resume_percent, 99);
    EXPECT_EQ(resumed.image, "/discs/game.iso");
    // An offer to resume takes the place of the search, so no discovery is begun.
    EXPECT_EQ(backend.discoveries, 0);

    backend.resume_percent = -1;
    backend.facts.free_bytes = 123;
    SetupController fresh = make();
    fresh.start();
    EXPECT_EQ(model.screen, kScreenWelcome);
    EXPECT_EQ(model.system.free_bytes, 123u);
    EXPECT_EQ(backend.discoveries, 1);
    EXPECT_TRUE(fresh.discovering);
    // The scripted discovery has not delivered yet, so the controller has to stay busy after a
    // frame.
    fresh.update();
    EXPECT_TRUE(fresh.busy);
}

TEST_F(SetupControllerTest, ChecksCandidatesUntilTheFirstGame) {
    struct Case {
        const char* name;
        std::vector<std::string> discs;
        std::map<std::string, DiscCheckResult> verdicts;
        std::vector<std::string> checked;
        std::vector<std::string> found_labels;
    };
    // ok and an error code together: the controller must look at both before it takes a disc for
    // the game.
    DiscCheckResult game_with_code = game("Marked");
    game_with_code.error_code = 17;
    // The search ends at the first game, so c.iso is never checked although it is one too. Refused
    // discs are checked but not listed.
    const Case cases[] = {
        {"nothing found", {}, {}, {}, {}},
        {"the second is the game",
         {"a.iso", "b.iso", "c.iso"},
         {{"a.iso", refused(15)}, {"b.iso", game("Europe")}, {"c.iso", game("Japan")}},
         {"a.iso", "b.iso"},
         {"Europe"}},
        {"a game with an error code is not the game",
         {"a.iso", "b.iso"},
         {{"a.iso", game_with_code}, {"b.iso", refused(13)}},
         {"a.iso", "b.iso"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend = ScriptedBackend();
        model = SetupModel();
        // An entry from an earlier search has to be gone afterwards, even when the new one finds
        // nothing.
        model.found_discs = {{"stale", "Old"}};
        SetupController controller = make();
        controller.start();
        backend.discovered = c.discs;
        backend.verdicts = c.verdicts;
        backend.discovery_ready = true;
        // Ten frames are more than two candidates need; the extra ones would reveal a check that
        // is started again.
        for (int frame = 0; frame < 10; ++frame) controller.update();
        EXPECT_EQ(backend.checked, c.checked);
        std::vector<std::string> labels;
        for (const FoundDisc& disc : model.found_discs) labels.push_back(disc.description);
        EXPECT_EQ(labels, c.found_labels);
        EXPECT_FALSE(controller.busy);
    }
}

TEST_F(SetupControllerTest, ShowsTheCandidateBeingChecked) {
    SetupController controller = make();
    controller.start();
    backend.discovered = {"a.iso", "b.iso"};
    backend.verdicts = {{"a.iso", refused(15)}, {"b.iso", refused(15)}};
    // Holds the verdicts back so that the search can be seen in the middle of a candidate.
    backend.candidate_done = false;
    backend.discovery_ready = true;
    controller.update();
    EXPECT_EQ(model.search_path, "a.iso");
    // Each of the two candidates covers half of the bar and stands at 0.5 of its own check: (0 +
    // 0.5) / 2 = 0.25 for the first, (1 + 0.5) / 2 = 0.75 for the second.
    EXPECT_DOUBLE_EQ(model.search_fraction, 0.25);
    // Lets a.iso finish in one frame, then holds back again so that b.iso is caught during its
    // check.
    backend.candidate_done = true;
    controller.update();
    backend.candidate_done = false;
    controller.update();
    EXPECT_EQ(model.search_path, "b.iso");
    EXPECT_DOUBLE_EQ(model.search_fraction, 0.75);
}

TEST_F(SetupControllerTest, AChosenImageDropsALateDiscovery) {
    SetupController controller = make();
    controller.start();
    model.found_discs = {{"kept.iso", "Kept"}};
    model.choose_image("/mine.iso");
    controller.update();
    EXPECT_EQ(backend.identified, std::vector<std::string>{"/mine.iso"});
    EXPECT_EQ(controller.image, "/mine.iso");
    backend.discovered = {"late.iso"};
    backend.verdicts = {{"late.iso", game("Late")}};
    // The search began before the user chose, and delivers only now. Its result must be dropped:
    // no candidate is checked and the list on screen stays as it is, although late.iso would pass
    // as a game.
    backend.discovery_ready = true;
    controller.update();
    controller.update();
    EXPECT_TRUE(backend.checked.empty());
    ASSERT_EQ(model.found_discs.size(), 1u);
    EXPECT_EQ(model.found_discs[0].path, "kept.iso");
}

TEST_F(SetupControllerTest, AFinishedCheckIsHandedOverOnceThenPrepared) {
    SetupController controller = make();
    controller.start();
    model.choose_image("/mine.iso");
    controller.update();
    backend.job.busy = true;
    backend.job.progress.fraction = 0.4;
    backend.job.progress.seconds_left = 3;
    controller.update();
    EXPECT_DOUBLE_EQ(model.check_fraction, 0.4);
    EXPECT_TRUE(controller.busy);

    // A fresh status clears the busy flag and the progress of the running check.
    backend.job = PrepareStatus{};
    backend.job.finished = true;
    backend.job.identity = game("Europe");
    controller.update();
    // A clean check goes straight on to preparing, which asks for the remembered image.
    EXPECT_EQ(model.screen, kScreenPreparing);
    EXPECT_EQ(model.check.variant, "Europe");
    EXPECT_EQ(model.check.image_key, "/mine.iso");
    // The previous update only queued the prepare request; this one carries it to the back end.
    controller.update();
    EXPECT_EQ(backend.prepared, std::vector<std::string>{"/mine.iso"});

    // A cancelled prepare is no failure: the screen stays and no card opens, although ok is not
    // set.
    backend.job = finished_prepare({}, 0.2);
    backend.job.outcome.cancelled = true;
    controller.update();
    EXPECT_EQ(model.screen, kScreenPreparing);
    EXPECT_FALSE(model.card_open);

    // The request's own text is not used as the path; the image remembered from the choice is
    // prepared again.
    model.push_request(kActionContinuePrepare, "ignored");
    controller.update();
    EXPECT_EQ(backend.prepared.size(), 2u);
    EXPECT_EQ(backend.prepared[1], "/mine.iso");
    backend.job = finished_prepare({}, 1.0);
    backend.job.outcome.ok = true;
    controller.update();
    EXPECT_EQ(model.screen, kScreenReady);
    // The back end still says finished. Moving the screen back by hand shows whether the
    // controller would act on the same result a second time.
    model.set_screen(kScreenPreparing);
    controller.update();
    EXPECT_EQ(model.screen, kScreenPreparing) << "a finished job is reported once";
}

TEST_F(SetupControllerTest, AFailedPrepareShowsItsCard) {
    struct Case {
        uint16_t code;
        double fraction;
        const char* id;
        const char* body_part;
    };
    // Code 0, a failure without a code of its own, falls back to the tools card. The read error
    // puts the progress and the message into its text, with the percent cut off and not rounded:
    // 0.379 gives 37.
    const Case cases[] = {
        {0, 0.379, "E-TOOLS-1", "can't be found"},
        {19, 0.379, "E-READ-1", "Reading stopped at 37 % (drive gone)."},
        {6, 0.5, "E-FILE-2", "isn't there any more"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // A new model has no open card, so the one found below belongs to this case.
        model = SetupModel();
        SetupController controller = make();
        model.set_screen(kScreenPreparing);
        model.push_request(kActionPrepare, "");
        controller.update();
        PrepareOutcome failed;
        failed.code = c.code;
        failed.message = "drive gone";
        backend.job = finished_prepare(failed, c.fraction);
        controller.update();
        ASSERT_TRUE(model.card_open);
        EXPECT_EQ(model.card.id, c.id);
        EXPECT_NE(model.card.body.find(c.body_part), std::string::npos) << model.card.body;
    }
}

TEST_F(SetupControllerTest, RequestsGoToTheBackEndTheEndOrTheScreens) {
    SetupController controller = make();
    controller.start();
    // Stopping a prepare and cancelling a check both end in cancel_prepare, hence the two cancels
    // expected below.
    for (ActionKind kind : {kActionStopPrepare, kActionCancelCheck}) model.push_request(kind, "");
    const ActionKind others[] = {kActionChooseDisc, kActionBrowseDiscs, kActionReadDiscDrive, kActionCopyReport,
                                 kActionBack, kActionChooseVersion, kActionRepair};
    for (ActionKind kind : others) model.push_request(kind, "text");
    // One update works off the whole queue. The other requests reach the handler in the order they
    // were pushed, with their text unchanged.
    EXPECT_EQ(controller.update(), kSetupGoesOn);
    EXPECT_EQ(backend.cancels, 2);
    ASSERT_EQ(passed_on.size(), std::size(others));
    for (size_t i = 0; i < passed_on.size(); ++i) {
        EXPECT_EQ(passed_on[i].kind, others[i]);
        EXPECT_EQ(passed_on[i].text, "text");
    }
    model.push_request(kActionPlay, "");
    EXPECT_EQ(controller.update(), kSetupPlay);
    // This controller was never started; quitting has to work even so.
    SetupController quitting = make();
    model.push_request(kActionQuit, "");
    EXPECT_EQ(quitting.update(), kSetupQuit);
}

} // namespace
