/*
 * Brings a disc image to a prepared game module while redoing as little as earlier runs allow.
 * Marker files that no longer fit the image or the folders are removed first, then a scheduler
 * runs the disc and recompile jobs, and last either an existing module is recorded for the variant
 * or a new one is built. The disc marker also carries the variant's name, so it is read both
 * before the jobs, to check the kept copies, and after them, to learn what was prepared. Every
 * stage checks the results of the one before, so their order matters.
 */
#include "setup/prepare/prepare_image.h"

#include "setup/build/build_driver.h"
#include "setup/disc/setup_error_codes.h"
#include "setup/prepare/disc_step.h"
#include "setup/prepare/work_files.h"
#include "setup/records/module_manifest.h"
#include "setup/records/prepared_record.h"
#include "setup/records/user_folder_layout.h"

#include "sdk/host/game_module/module_records.h"

#include <cstdlib>
#include <limits>

namespace qor_setup {
namespace fs = std::filesystem;
namespace {

constexpr uint32_t kAbiVersion = kGameModuleAbiVersion;
// The two job weights add up to kBuildStart: 0.05 + 0.1 = 0.15. Change them together, or the shown
// progress jumps where the build takes over.
constexpr double kDiscWeight = 0.05;
constexpr double kRecompileWeight = 0.1;
constexpr double kBuildStart = 0.15;
constexpr const char* kBuildText = "building the game module";

// A missing path or a failed query counts as no folder. Links are followed.
bool is_folder(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(fs::status(path, ec));
}

// What the search hands back: the name to reuse, empty when there is none, and the names to report
// as rejected.
struct ModuleSearch {
    std::string best;
    std::vector<std::string> damaged; // compatible by their manifests, but the file is not what they record
};

// The greatest compatible module under module/: verified, this ABI, this toolchain, this program, and its
// file still the one its manifest records.
ModuleSearch find_reusable_module(const fs::path& user_folder, const fs::path& toolchain_dir,
                                  const std::string& program_version) {
    // The build records the file's first word, so that is what a reusable module must carry.
    std::string toolchain_hash = read_whole_file(toolchain_dir / "TOOLCHAIN.sha256");
    // Cut at the first blank, so "ab12  file" becomes "ab12"; text without a blank stays whole,
    // because find_first_of then gives npos.
    toolchain_hash = toolchain_hash.substr(0, toolchain_hash.find_first_of(" \t\r\n"));
    // A missing or empty hash file ends the search, so an empty hash can never match a manifest
    // that also has none.
    if (toolchain_hash.empty()) return {};
    ModuleSearch found;
    std::error_code ec;
    fs::directory_iterator it(modules_folder(user_folder), ec);
    // A modules folder that cannot be opened means there is nothing to reuse. A failure later in
    // the listing is thrown instead, since the search would then rest on half a list.
    if (ec) return {};
    for (const fs::directory_iterator end; it != end;) {
        const fs::path entry = it->path();
        const std::string name = entry.filename().string();
        std::error_code type_ec;
        // The entry's own status is taken, not that of a link's target, so a link to a folder is
        // not accepted as a module.
        const fs::file_status st = fs::symlink_status(entry, type_ec);
        ModuleManifest m;
        std::string error;
        // Names compare as text, so "m9" beats "m10". The name test stands last and spares the
        // file check for entries that could not win. A damaged module does not raise best, so a
        // lesser but whole one can still be chosen.
        if (!type_ec && fs::is_directory(st) && !is_module_staging_name(name) && is_safe_name(name) &&
            read_module_manifest(module_manifest_file(entry), m, error) && m.verified && m.abi_version == kAbiVersion &&
            m.toolchain_hash == toolchain_hash && m.program_version == program_version && name > found.best) {
            if (module_file_matches(entry, m))
                found.best = name;
            else
                found.damaged.push_back(name);
        }
        it.increment(ec);
        if (ec) throw fs::filesystem_error("directory_iterator::operator++", ec);
    }
    return found;
}

// Gives 0 when the variable is unset, empty or does not start with a number; "8" gives 8.
uint64_t jobs_from_environment() {
    const char* value = std::getenv("QOR_PREPARE_JOBS");
    if (!value || !*value) return 0;
    return std::strtoull(value, nullptr, 10);
}

} // namespace

// Three lines identify the image: absolute path, size and last write time in clock ticks. The
// content is not read, so moving or touching the image changes the key and makes prepare_image
// start over. A size or time that cannot be read gets an extreme value, so a key is formed in any
// case.
std::string image_key(const fs::path& image) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(image, ec);
    uint64_t size = std::numeric_limits<uint64_t>::max();
    // The size of a folder is not portable, so a fixed 0 stands in for it.
    if (is_folder(image)) {
        size = 0;
    } else {
        const uintmax_t s = fs::file_size(image, ec);
        if (!ec) size = s;
    }
    int64_t time = std::numeric_limits<int64_t>::min();
    const fs::file_time_type t = fs::last_write_time(image, ec);
    if (!ec) time = int64_t(t.time_since_epoch().count());
    return (absolute.empty() ? image : absolute).string() + "\n" + std::to_string(size) + "\n" + std::to_string(time) +
           "\n";
}

// Ends in one of three ways: ok with the module's name, cancelled, or a code with a message. A
// failure to list the modules folder part way leaves as a filesystem_error, which the caller has
// to catch.
PrepareOutcome prepare_image(const fs::path& image, const InstallLayout& layout, const fs::path& user_folder,
                             const PrepareProgress& progress, const std::atomic<bool>* cancel,
                             const std::string& program_version) {
    PrepareOutcome outcome;
    const fs::path front = front_folder(user_folder);
    const fs::path disc_marker = disc_done_file(user_folder), recompile_marker = recompile_done_file(user_folder);
    std::error_code ec;
    const std::string marked_variant = read_whole_file(disc_marker);
    // The marker's text becomes part of a path, so the name is tested before the folder is looked
    // up.
    if (!is_safe_name(marked_variant) || !is_folder(game_folder(user_folder, marked_variant)))
        fs::remove(disc_marker, ec);
    if (!is_folder(generated_code_folder(user_folder))) fs::remove(recompile_marker, ec);
    const std::string key = image_key(image);
    // A missing key file reads as empty text, which differs from every key, so a first run comes
    // through here too. The markers go before the new key is written: if the run dies in between,
    // the old key still differs and the next run clears again.
    if (read_whole_file(image_key_file(user_folder)) != key) {
        fs::remove(disc_marker, ec);
        fs::remove(recompile_marker, ec);
        write_whole_file(image_key_file(user_folder), key);
    }
    const auto report = [&](int32_t step, double fraction, const std::string& text, bool now) {
        if (progress) progress(make_progress(step, fraction, text), now);
    };
    // Read again, because the marker may have been removed just above.
    const std::string kept_variant = read_whole_file(disc_marker);
    if (!kept_variant.empty()) {
        // The disc job is skipped only while the copies it made are whole.
        const std::string damaged = first_damaged_game_file(layout.root, user_folder, kept_variant);
        if (!damaged.empty()) {
            fs::remove(disc_marker, ec);
            report(kStepCopy, 0, "the game file " + damaged + " does not match the disc: copying it again", true);
        }
    }
    const ModuleSearch search = find_reusable_module(user_folder, layout.toolchain_dir, program_version);
    const std::string& reuse = search.best;
    for (const std::string& name : search.damaged)
        report(kStepCopy, 0, "module " + name + " does not match its manifest: it is not reused", true);
    // "shared" marks a recompile job that translated nothing: without a module to reuse it must run.
    if (reuse.empty() && read_whole_file(recompile_marker) == "shared") fs::remove(recompile_marker, ec);

    FrontRunner runner({user_folder, layout.root, layout.recompiler}, image, progress, reuse.empty() ? "" : "shared",
                       cancel);
    std::vector<Job> jobs = {{"disc", kDiscWeight, disc_marker, kStepCopy, false},
                             {"recompile", kRecompileWeight, recompile_marker, kStepTranslate, false}};
    JobScheduler scheduler(front, std::move(jobs), &runner);
    // One scheduler step per pass, with the cancel flag looked at in between. The runner has the
    // same flag for stopping inside a step.
    for (;;) {
        if (cancel && cancel->load()) {
            outcome.cancelled = true;
            return outcome;
        }
        const Progress step = scheduler.step();
        if (step.step == kStepDone) break;
        if (step.step == kStepFailed) {
            const StepResult& last = runner.last_result();
            // A step stopped by the flag also arrives as failed, so cancelled and a code can both
            // be set here.
            outcome.cancelled = last.cancelled;
            outcome.code = last.code != 0 ? last.code : uint16_t(kErrorToolsMissing);
            outcome.message = last.message;
            return outcome;
        }
    }
    outcome.variant = read_whole_file(disc_marker);
    if (!is_safe_name(outcome.variant)) {
        outcome.code = kErrorFilesChanged;
        // The marker's path is made with an empty folder, which keeps the user's own folder out of
        // the message.
        outcome.message = disc_done_file({}).generic_string();
        return outcome;
    }
    if (!reuse.empty()) {
        if (!record_prepared_module(user_folder, outcome.variant, reuse)) {
            outcome.code = kErrorUserFolder;
            outcome.message = prepared_record_file({}).generic_string();
            return outcome;
        }
        // Set only after the record was written, so ok means that the prepared game can be found
        // again.
        outcome.ok = outcome.reused = true;
        outcome.module_id = reuse;
        report(kStepDone, 1.0, "done: module " + reuse + " reused for " + outcome.variant, true);
        return outcome;
    }
    // The loop may have ended right after the last job without another look at the flag, and the
    // build is long.
    if (cancel && cancel->load()) {
        outcome.cancelled = true;
        return outcome;
    }
    BuildRequest request;
    request.gen_folder = generated_code_folder(user_folder);
    request.sdk_dir = layout.sdk_dir;
    request.toolchain_dir = layout.toolchain_dir;
    request.target = kTargetElf;
    request.user_folder = user_folder;
    request.variant = outcome.variant;
    request.program_version = program_version;
    request.jobs = jobs_from_environment();
    request.cancel = cancel;
    // The build counts its own 0 to 1, which is mapped onto the rest of the whole: a build
    // fraction of 0.5 gives 0.15 + 0.85 x 0.5 = 0.575.
    request.progress = [&](const Progress& p) {
        Progress forwarded = make_progress(kStepBuild, kBuildStart + (1.0 - kBuildStart) * p.fraction,
                                           p.text.empty() ? kBuildText : p.text);
        forwarded.done_count = p.done_count;
        forwarded.total_count = p.total_count;
        if (progress) progress(forwarded, false);
    };
    report(kStepBuild, kBuildStart, kBuildText, true);
    const BuildResult built = build_game_module(request);
    if (built.cancelled) {
        outcome.cancelled = true;
    } else if (built.ok) {
        if (!record_prepared_module(user_folder, outcome.variant, built.module_id)) {
            outcome.code = kErrorUserFolder;
            outcome.message = prepared_record_file({}).generic_string();
            return outcome;
        }
        outcome.ok = true;
        outcome.module_id = built.module_id;
        report(kStepDone, 1.0, "done: module " + built.module_id + " for " + outcome.variant, true);
    } else {
        // A full disk gets the code for a paused prepare, since it says nothing about the build
        // itself.
        outcome.code = built.disk_full ? kErrorPreparingPaused : kErrorBuildFailed;
        outcome.message = built.message;
    }
    return outcome;
}

} // namespace qor_setup
