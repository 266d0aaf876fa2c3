/*
 * Runs the two front jobs of preparing and turns their step results into progress reports, done
 * markers and a stored failure. The disc job identifies and copies the game; the recompile job
 * configures and runs the recompiler, adds the IOP module and checks the result. Both share one
 * work record, and when the disc job did not run in this object its marker file supplies the
 * variant instead. Each job stops at its first failing step and then writes no marker.
 */
#include "setup/prepare/front_runner.h"

#include "setup/disc/setup_error_codes.h"
#include "setup/prepare/code_check.h"
#include "setup/prepare/disc_step.h"
#include "setup/prepare/iop_native_step.h"
#include "setup/prepare/recomp_config.h"
#include "setup/prepare/recompile_step.h"
#include "setup/prepare/work_files.h"
#include "setup/records/prepared_record.h"
#include "setup/records/user_folder_layout.h"

namespace qor_setup {
namespace fs = std::filesystem;

// The progress callback is held by reference and the cancel flag by pointer, so the caller must
// keep both alive as long as the runner.
FrontRunner::FrontRunner(PreparePaths paths, fs::path image, const PrepareProgress& progress,
                         std::string shared_module, const std::atomic<bool>* cancel)
    : shared_module_(std::move(shared_module)), image_(std::move(image)), paths_(std::move(paths)),
      progress_(progress), cancel_(cancel) {}

void FrontRunner::report(int32_t step, double fraction, const std::string& text, bool now) {
    if (progress_) progress_(make_progress(step, fraction, text), now);
}

// Any id other than "disc" runs the recompile job. A failure is kept for last_result(), which a
// later success does not clear.
bool FrontRunner::run(const Job& job, int32_t) {
    const StepResult result = job.id == "disc" ? run_disc(job) : run_recompile(job);
    if (result.ok) return true;
    last_result_ = result;
    return false;
}

StepResult FrontRunner::mark_job_done(const Job& job, const std::string& text) {
    if (write_whole_file(job.done_marker, text)) return {};
    return step_failure(kErrorPreparingPaused, "cannot write " + job.done_marker.string());
}

StepResult FrontRunner::run_disc(const Job& job) {
    // Both disc steps report 0 to 1, scaled here to the first 0.05 of the whole: 0.5 becomes
    // 0.025. The copy therefore starts again from 0 after the check.
    const auto sub = [this](double fraction, const std::string& text) {
        report(kStepCopy, 0.05 * fraction, text, false);
    };
    report(kStepCopy, 0, "checking the disc image", true);
    StepResult r = check_disc_image(image_, paths_, sub, work_);
    if (!r.ok) return r;
    // This needs the variant id found by the check, and comes before the copy so that no prepared
    // record stands for files about to be replaced.
    if (!forget_prepared_variant(paths_.user_folder, work_.identity.variant_id))
        return step_failure(kErrorUserFolder, prepared_record_file({}).generic_string());
    report(kStepCopy, 0, "copying the game files", true);
    r = copy_game_files(image_, paths_, sub, work_);
    if (!r.ok) return r;
    if (work_.copied.files_kept > 0)
        report(kStepCopy, 0.05,
               "game files: " + std::to_string(work_.copied.files_written) + " copied, " +
                   std::to_string(work_.copied.files_kept) + " already whole",
               true);
    // The marker must hold exactly the variant id, because run_recompile reads it back as a folder
    // name.
    return mark_job_done(job, work_.identity.variant_id);
}

StepResult FrontRunner::run_recompile(const Job& job) {
    if (!shared_module_.empty()) {
        report(kStepTranslate, 0.15, "reusing the prepared game module", true);
        return mark_job_done(job, shared_module_);
    }
    if (work_.game_folder.empty()) {
        // The disc job was skipped: its marker names the variant, which must still be a plain folder name.
        const std::string variant = read_whole_file(disc_done_file(paths_.user_folder));
        if (!is_safe_name(variant)) return step_failure(kErrorFilesChanged, disc_done_file({}).generic_string());
        work_.identity.variant_id = variant;
        work_.game_folder = game_folder(paths_.user_folder, variant);
    }
    report(kStepTranslate, 0.05, "translating the game code", true);
    StepResult r = prepare_recomp_config(paths_, work_);
    if (!r.ok) return r;
    // The recompiler's own 0 to 1 fills the range from 0.05 to 0.15, so its halfway point reports
    // 0.10.
    r = run_recompiler(
        paths_, kRecompilerTimeLimitMs,
        [this](double fraction, const std::string& text) { report(kStepTranslate, 0.05 + 0.1 * fraction, text, false); },
        work_, cancel_);
    if (!r.ok) return r;
    // This writes its source into the generated folder, so it must precede check_translated_code,
    // which digests that tree.
    r = build_iop_native_module(work_);
    if (!r.ok) return r;
    report(kStepTranslate, 0.15, "IOP sound module: " + work_.iop_note, true);
    report(kStepVerify, 0.15, "checking the translated code", true);
    r = check_translated_code(paths_, work_);
    if (!r.ok) return r;
    return mark_job_done(job, work_.generated_digest);
}

} // namespace qor_setup
