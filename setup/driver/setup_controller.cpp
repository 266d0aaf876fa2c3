/*
 * Feeds back-end results into the setup model once per frame and turns the model's queued requests
 * into back-end calls. start() must run first: it leads either to the resume screen or to a search
 * for disc images. update() then moves the search from discovery to checking one candidate at a
 * time, applies the state of the running job, and last handles the requests. The image path set by
 * a check request or by the resume lookup is the one a later prepare uses.
 */
#include "setup/driver/setup_controller.h"

#include "setup/disc/setup_error_codes.h"

#include <algorithm>

namespace qor_setup {

ImageCheck image_check_of(const DiscCheckResult& identity, const std::string& image) {
    ImageCheck check;
    check.ok = identity.ok;
    check.image_key = image;
    check.variant = identity.variant_label;
    check.kind = identity.outcome;
    check.code = identity.error_code;
    check.detail = identity.detail;
    return check;
}

SetupController::SetupController(SetupModel* m, SetupBackend* b, ActionHook hook)
    : model(m), backend(b), on_action(std::move(hook)) {}

void SetupController::start() {
    model->reset();
    model->set_system_info(backend->system_facts());
    int32_t percent = 0;
    if (backend->find_resume(image, percent)) {
        model->show_resume(std::clamp(percent, 0, 99), 0);
        return;
    }
    backend->begin_discovery();
    discovering = true;
}

void SetupController::show_candidate_progress(double fraction) {
    // next_candidate is already one past the image being checked. The second of four images at
    // half way shows (1 + 0.5) / 4 = 0.375. candidates must not be empty here.
    const size_t index = next_candidate == 0 ? 0 : next_candidate - 1;
    model->set_search_status(candidates[index], (double(index) + fraction) / double(candidates.size()));
}

void SetupController::start_candidate() {
    ++next_candidate;
    backend->identify_candidate(candidates[next_candidate - 1]);
    checking = true;
    show_candidate_progress(0);
}

void SetupController::finish_candidates(bool hand_over) {
    checking = false;
    candidates.clear();
    next_candidate = 0;
    if (hand_over) model->set_found_discs(found);
}

int32_t SetupController::update() {
    if (discovering) {
        std::vector<FoundDisc> discs;
        if (backend->poll_discovery(discs)) {
            discovering = false;
            // After a check request for a chosen image, a late discovery is still polled to its
            // end but its list is dropped.
            if (!ignore_discovery) {
                candidates.clear();
                for (const FoundDisc& disc : discs) candidates.push_back(disc.path);
                next_candidate = 0;
                found.clear();
                if (candidates.empty())
                    finish_candidates(true);
                else
                    start_candidate();
            }
        }
    }
    if (checking) {
        DiscCheckResult identity;
        double fraction = 0;
        if (!backend->poll_candidate(identity, fraction)) {
            show_candidate_progress(fraction);
        } else {
            checking = false;
            // The first image that passes without an error code ends the search; the rest stay
            // unchecked. Its path is copied into found before finish_candidates clears the list.
            if (identity.ok && identity.error_code == 0) {
                found.push_back({candidates[next_candidate - 1], identity.variant_label});
                finish_candidates(true);
            } else if (next_candidate < candidates.size()) {
                start_candidate();
            } else {
                finish_candidates(true);
            }
        }
    }
    PrepareStatus status;
    backend->poll_job(status);
    // Applied before the requests are taken, so a passed check that queues a prepare has it
    // started in this same update.
    apply_job_snapshot(status);
    for (const ActionRequest& action : model->take_requests()) handle_action(action);
    busy = discovering || checking ||
           (!model->card_open && (model->screen == kScreenChecking || model->screen == kScreenPreparing));
    return end;
}

void SetupController::apply_job_snapshot(const PrepareStatus& status) {
    if (status.busy) {
        if (model->screen == kScreenChecking)
            model->set_check_progress(status.progress.fraction, status.progress.seconds_left);
        else if (status.mode == kModePrepare && !status.progress.text.empty())
            model->apply_progress(status.progress);
    }
    // reported lets a started job deliver its end once; it begins true, so a finished state seen
    // before any request is ignored.
    if (!status.finished || reported) return;
    reported = true;
    if (status.mode == kModeIdentify) {
        model->apply_check_result(image_check_of(status.identity, image));
        return;
    }
    const PrepareOutcome& outcome = status.outcome;
    if (outcome.cancelled) return;
    if (outcome.ok) {
        model->apply_progress(make_progress(kStepDone, 1.0, ""));
        return;
    }
    const uint16_t code = outcome.code != 0 ? outcome.code : uint16_t(kErrorToolsMissing);
    model->show_error(code, {{"reason", outcome.message},
                             {"file", outcome.message},
                             {"percent", std::to_string(int(status.progress.fraction * 100))}});
    // show_error opens nothing for a code whose entry has no button; on the preparing screen the
    // failed report then brings up the general card instead.
    if (!model->card_open) model->apply_progress(make_progress(kStepFailed, 0, outcome.message));
}

void SetupController::handle_action(const ActionRequest& action) {
    switch (action.kind) {
    case kActionCheckImage:
        // A chosen image ends the search: without this, candidate results would go on filling the
        // found list.
        checking = false;
        ignore_discovery = true;
        candidates.clear();
        next_candidate = 0;
        image = action.text;
        reported = false;
        backend->identify_image(action.text);
        return;
    case kActionPrepare:
    case kActionContinuePrepare:
        reported = false;
        backend->begin_prepare(image);
        return;
    // A running check is cancelled by the same call as a prepare.
    case kActionStopPrepare:
    case kActionCancelCheck:
        backend->cancel_prepare();
        return;
    case kActionPlay:
        end = kSetupPlay;
        return;
    case kActionQuit:
        end = kSetupQuit;
        return;
    default:
        if (on_action) on_action(action);
        return;
    }
}

} // namespace qor_setup
