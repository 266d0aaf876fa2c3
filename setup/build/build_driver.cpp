/*
 * Builds the game module from start to finish and reports the outcome in a BuildResult. It first
 * hashes everything that decides the module's content into an id; an installed, verified module
 * with that id ends the run at once. Otherwise JobContext gathers one compile job per unit and the
 * link job, and a polling loop steps the scheduler until the jobs finish, one fails or the caller
 * cancels. Only a finished link reaches install_module, which puts the module in place and then
 * removes the work folder.
 */
#include "setup/build/build_driver.h"

#include "setup/build/build_commands.h"
#include "setup/build/build_units.h"
#include "setup/disc/path_text.h"
#include "setup/process/disk_full.h"
#include "setup/process/process_runner.h"
#include "setup/records/folder_digest.h"
#include "setup/records/module_manifest.h"
#include "setup/records/sha256.h"
#include "setup/records/user_folder_layout.h"

#include "sdk/host/game_module/module_file_name.h"
#include "common/Sha256Digest.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace qor_setup {
namespace fs = std::filesystem;
namespace {

constexpr int kPollMs = 20;
// The loader opens the module under the platform's one name.
constexpr const char* kElfModuleFileName = kGameModuleFileName;
// The link's weight as a share of all compile weights: compiles weighing 1000 together give a link
// of 50.
constexpr double kLinkShare = 0.05;
constexpr size_t kModuleIdDigits = 16;
// Has to match the header's text exactly, spaces around the equals sign included; otherwise the
// version reads as 0 and the build stops.
constexpr const char* kAbiKey = "kQorGameModuleAbiVersion = ";

// A file that cannot be opened reads as empty text, which the callers report as a missing hash or
// version.
std::string read_text_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    if (in.is_open()) text << in.rdbuf();
    return text.str();
}

// Reads the digits after the first kAbiKey, so "kQorGameModuleAbiVersion = 12;" gives 12. A
// missing key, no digits or a number beyond 32 bits gives 0, which build_game_module takes as
// failure; 0 is therefore not usable as a real version.
uint32_t read_abi_version(const fs::path& header) {
    const std::string text = read_text_file(header);
    size_t at = text.find(kAbiKey);
    if (at == std::string::npos) return 0;
    at += std::char_traits<char>::length(kAbiKey);
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    uint64_t value = 0;
    // The loop stops as soon as value passes UINT32_MAX, long before the 64-bit sum could
    // overflow.
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && value <= UINT32_MAX)
        value = value * 10 + uint64_t(text[at++] - '0');
    return value > UINT32_MAX ? 0 : uint32_t(value);
}

// An unreadable size counts as 2^64, heavier than any real file, so that job sorts to the front.
double size_weight(const fs::path& path) {
    std::error_code ec;
    const uintmax_t size = fs::file_size(path, ec);
    return ec ? 18446744073709551616.0 : double(size);
}

// The sdk's sources decide the module's content as much as the generated code does: one digest over the
// folders the build includes and compiles (a folder the sdk does not have counts as such).
std::string sdk_sources_digest(const fs::path& sdk_dir, std::string& error) {
    std::string text;
    for (const char* folder : {"host", "inc", "game_module"}) {
        std::error_code ec;
        // "none" marks an absent folder and keeps it apart from an empty digest, which means that
        // hashing failed and makes the whole result empty.
        std::string digest = "none";
        if (fs::exists(sdk_dir / folder, ec)) digest = digest_folder_tree(sdk_dir / folder, error);
        if (digest.empty()) return {};
        text += std::string(folder) + "=" + digest + "\n";
    }
    return sha256_buffer_hex(text);
}

// Gathers what the scheduler and the link need. The runner and the request are held by reference
// and have to outlive it.
struct JobContext {
    fs::path work;
    std::vector<Job> jobs;
    ProcessRunner& runner;
    const BuildRequest& request;
    std::vector<fs::path> objects;
    double weight_sum = 0;

    // The "cc:" prefix of the id is what job_error_log_path looks for in a failure report. The
    // command is stored in the runner under the same id, so job and command must keep matching
    // names.
    void add_compile_job(const std::string& name, const fs::path& source, double weight) {
        const fs::path object = work / "obj" / (name + ".o");
        jobs.push_back({"cc:" + name, weight, object, kStepBuild, false});
        runner.job_argv(jobs.back().id) = compile_command(request, source, object);
        // Kept apart from jobs, because jobs is sorted by weight later and the link needs the
        // order in which units were added.
        objects.push_back(object);
        weight_sum += weight;
    }
};

void report_build_counts(const JobScheduler& scheduler, BuildResult& result) {
    result.skipped_count = scheduler.skipped();
    result.compiled_count = scheduler.completed();
    if (std::getenv("QOR_TRACE_SETUP"))
        std::fprintf(stderr, "[qor] setup build: %zu units skipped (already done), %zu compiled, %zu total\n",
                     size_t(result.skipped_count), size_t(result.compiled_count), scheduler.jobs().size());
}

// A failure's message; on a full disk it says which disk, and the prepare gives the full disk's card.
bool build_failure(BuildResult& result, const fs::path& folder, const std::string& what, bool disk_full) {
    result.disk_full = disk_full;
    result.message = disk_full ? disk_full_detail(folder, what) : what;
    return false;
}

// Fills a staging folder with the module and its manifest, then renames it into place, so that a
// failed copy or manifest write leaves the module folder untouched. On failure the work folder
// stays, with the objects already built.
bool install_module(const BuildRequest& request, const fs::path& work, const fs::path& module_file,
                    const std::string& toolchain_hash, uint32_t abi, BuildResult& result) {
    ModuleManifest manifest;
    manifest.program_version = request.program_version;
    manifest.abi_version = abi;
    manifest.module_id = result.module_id;
    manifest.toolchain_hash = toolchain_hash;
    manifest.module_sha256 = Sha256Digest::FileHex(module_file);
    // Without a hash the manifest is written as unverified, and a later build will not reuse the
    // module.
    manifest.verified = !manifest.module_sha256.empty();
    manifest.variant = request.variant;
    const fs::path staging = module_staging_folder(request.user_folder, result.module_id);
    std::error_code ec;
    fs::remove_all(staging, ec);
    fs::create_directories(staging, ec);
    // An earlier failure to create the staging folder shows up here, as the copy then fails and
    // sets ec.
    fs::copy_file(module_file, staging / module_file.filename(), fs::copy_options::overwrite_existing, ec);
    if (ec) {
        std::error_code size_error;
        const uintmax_t size = fs::file_size(module_file, size_error);
        // The copy's error may not name a full disk, so the free room is also compared with the
        // module's size.
        return build_failure(result, staging, "cannot copy the module: " + ec.message(),
                             is_disk_full(ec) || (!size_error && lacks_room_for(staging, size)));
    }
    std::string error;
    if (!write_module_manifest(module_manifest_file(staging), manifest, error))
        return build_failure(result, staging, error, !disk_full_line(error).empty());
    // A rename cannot replace a folder that still has files in it, so the old one goes first.
    fs::remove_all(result.module_dir, ec);
    fs::rename(staging, result.module_dir, ec);
    if (ec) {
        result.message = "cannot move the module into place: " + ec.message();
        return false;
    }
    // The module is already in place, so a failure to remove the work folder does not fail the
    // build.
    fs::remove_all(work, ec);
    return true;
}

} // namespace

// Hashes the inputs as lines in a fixed order. Changing this layout changes every id, and modules
// installed under the old ids are then no longer found.
std::string compute_module_id(const std::string& generated_digest, const std::string& toolchain_hash,
                              uint32_t abi_version, const std::string& sdk_digest, const std::string& flags_text) {
    const std::string text = generated_digest + "\n" + toolchain_hash + "\n" + std::to_string(abi_version) +
                             "\nopt=" + optimisation_rule_text() + "\nsdk=" + sdk_digest + "\nflags=" + flags_text +
                             "\n";
    return sha256_buffer_hex(text).substr(0, kModuleIdDigits);
}

BuildResult build_game_module(const BuildRequest& request) {
    BuildResult result;
    std::string error;
    const std::string generated = digest_folder_tree(request.gen_folder, error);
    if (generated.empty()) {
        result.message = error;
        return result;
    }
    std::string toolchain_hash = read_text_file(request.toolchain_dir / "TOOLCHAIN.sha256");
    // Keeps only the first word, so "abc123  name" gives "abc123"; text without a blank is kept
    // whole.
    toolchain_hash = toolchain_hash.substr(0, toolchain_hash.find_first_of(" \t\r\n"));
    const uint32_t abi = read_abi_version(request.sdk_dir / "host" / "game_module.h");
    if (toolchain_hash.empty()) {
        result.message = "toolchain has no TOOLCHAIN.sha256: " + string_from_path(request.toolchain_dir);
        return result;
    }
    if (abi == 0) {
        result.message =
            "no kQorGameModuleAbiVersion in the sdk's host/game_module.h: " + string_from_path(request.sdk_dir);
        return result;
    }
    // Checked before any job is made, since compile_command would otherwise pass an empty folder
    // to -isystem.
    if (find_clang_include_dir(request.toolchain_dir).empty()) {
        result.message = "toolchain has no lib/clang/*/include";
        return result;
    }
    const std::string sdk_digest = sdk_sources_digest(request.sdk_dir, error);
    if (sdk_digest.empty()) {
        result.message = error;
        return result;
    }
    result.module_id = compute_module_id(generated, toolchain_hash, abi, sdk_digest, compile_flags_text(request.target));
    result.module_dir = module_folder(request.user_folder, result.module_id);

    ModuleManifest existing;
    // Reuse needs all three: a readable manifest, its verified mark, and a module file that still
    // matches it.
    if (read_module_manifest(module_manifest_file(result.module_dir), existing, error) && existing.verified &&
        module_file_matches(result.module_dir, existing)) {
        result.ok = true;
        return result;
    }
    const std::vector<BuildUnit> units = collect_build_units(request.gen_folder, error);
    if (units.empty()) {
        result.message = error;
        return result;
    }
    // The folder depends on the id, so changed inputs do not meet objects built from older ones.
    const fs::path work = module_work_folder(request.user_folder, result.module_id);
    std::error_code ec;
    fs::create_directories(work / "obj", ec);
    fs::create_directories(work / "tmp", ec);
    ProcessRunner runner(work / "tmp");
    JobContext context{work, {}, runner, request, {}, 0};
    const fs::path entry = request.sdk_dir / "game_module" / "module_entry.cpp";
    context.add_compile_job("entry", entry, size_weight(entry));
    if (request.target == kTargetWindows) {
        const fs::path win = request.sdk_dir / "game_module" / "win_runtime.cpp";
        context.add_compile_job("win_runtime", win, size_weight(win));
    }
    for (const BuildUnit& unit : units) {
        std::error_code write_error;
        const fs::path unity = write_unity_source(unit, work / "unity", &write_error);
        if (unity.empty()) {
            std::string what = "cannot write " + string_from_path(work / "unity" / unit.name);
            if (write_error) what += ": " + write_error.message();
            build_failure(result, work, what, is_disk_full(write_error));
            return result;
        }
        context.add_compile_job(unit.name, unity, double(unit.weight));
    }
    // Heaviest units first, so that the big ones do not start last and hold up the link alone; the objects
    // keep their order, and with it the module's bytes.
    std::stable_sort(context.jobs.begin(), context.jobs.end(),
                     [](const Job& a, const Job& b) { return a.weight > b.weight; });
    const fs::path module_file = work / (request.target == kTargetWindows ? "qor_game.dll" : kElfModuleFileName);
    // Added after the sort, so it stays last whatever its weight.
    context.jobs.push_back({"link", kLinkShare * context.weight_sum, module_file, kStepBuild, true});
    if (!prepare_link_command(request, context.objects, module_file, work / "link.rsp", runner.job_argv("link"),
                              error)) {
        result.message = error;
        return result;
    }
    // hardware_concurrency may return 0 when the count is unknown; at least one job must still
    // run.
    const uint64_t processors = std::max(1u, std::thread::hardware_concurrency());
    // 0 asks for all processors, and larger requests are capped: on 8 processors, 3 gives 3 and 16
    // gives 8.
    const uint64_t parallel = request.jobs != 0 && request.jobs < processors ? request.jobs : processors;
    JobScheduler scheduler(work, context.jobs, &runner);
    scheduler.max_parallel = parallel;
    // True once each job has been handed out, none is running and none has failed.
    const auto finished = [&] {
        return scheduler.next() >= scheduler.jobs().size() && scheduler.running().empty() && !scheduler.failed();
    };
    // After a failure the loop goes on until the jobs still running have ended.
    while (!finished() && !(scheduler.failed() && scheduler.running().empty())) {
        // Looked at before each step, so a cancel is noticed about one poll later. The work folder
        // is left as it is.
        if (request.cancel && request.cancel->load()) {
            scheduler.cancel();
            result.cancelled = true;
            report_build_counts(scheduler, result);
            return result;
        }
        const Progress report = scheduler.step();
        if (request.progress) request.progress(report);
        // The pause is skipped after the last step, so a finished build returns without waiting.
        if (!finished()) std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
    report_build_counts(scheduler, result);
    if (scheduler.failed()) {
        // This further step is taken for its report, whose text names the failed job and leads to
        // the log path below.
        const Progress failure = scheduler.step();
        // The tool's own line where it names a full disk: its log beside the output may be missing then.
        const std::string full = disk_full_line(runner.failure_output(scheduler.failed_job()->id));
        if (!full.empty()) build_failure(result, work, failure.text + ": " + full, true);
        else
            result.message = failure.text + "; stderr in " +
                             string_from_path(job_error_log_path(failure.text, work, module_file));
        return result;
    }
    result.ok = install_module(request, work, module_file, toolchain_hash, abi, result);
    return result;
}

} // namespace qor_setup
