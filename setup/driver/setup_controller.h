#pragma once
// Between the setup model and the back end, once per frame on the main thread: the first screen, the checks
// of the discovered images, the state of the running check or prepare, and the model's requests.
#include "setup/driver/setup_backend.h"
#include "setup/model/setup_model.h"

#include <functional>
#include <string>
#include <vector>

namespace qor_setup {

enum SetupEnd : int32_t {
    kSetupGoesOn = 0,
    kSetupPlay = 1,
    kSetupQuit = 2,
};

class SetupController {
public:
    using ActionHook = std::function<bool(const qor_setup::ActionRequest&)>;
    SetupController(qor_setup::SetupModel* model, SetupBackend* backend, ActionHook on_action);

    void start();
    int32_t update();
    void apply_job_snapshot(const PrepareStatus& status);
    void handle_action(const qor_setup::ActionRequest& action);
    void finish_candidates(bool hand_over);

    qor_setup::SetupModel* model;
    SetupBackend* backend;
    ActionHook on_action;
    std::string image;
    bool discovering = false;
    std::vector<std::string> candidates;
    size_t next_candidate = 0;
    bool checking = false;
    bool ignore_discovery = false;
    std::vector<qor_setup::FoundDisc> found;
    bool reported = true;
    bool busy = false;
    int32_t end = kSetupGoesOn;

private:
    void start_candidate();
    void show_candidate_progress(double fraction);
};

// The disc check's record as the model reads it; image is the path the check was made of.
qor_setup::ImageCheck image_check_of(const qor_setup::DiscCheckResult& identity, const std::string& image);

} // namespace qor_setup
