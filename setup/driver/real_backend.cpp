/*
 * Connects the setup screens to the work behind them: start methods hand a job to a thread, and
 * poll methods fetch its state. One AsyncPrepare serves the image in use and another the
 * discovered candidates, so checking a candidate does not replace the state of the chosen image.
 * Free space and the search for a prepare to resume are answered directly on the calling thread.
 */
#include "setup/driver/real_backend.h"

#include "setup/driver/disc_discovery.h"
#include "setup/prepare/work_files.h"
#include "setup/records/prepared_lookup.h"
#include "setup/records/user_folder_layout.h"

#include "sdk/host/game_module/module_records.h"

#include <fstream>
#include <thread>

namespace qor_setup {
namespace fs = std::filesystem;
namespace {

bool path_exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::status(path, ec));
}

// Needs a noted image that still exists, the disc step's done file and no prepared state already
// found. percent is a fixed mark, 15 with the recompile done file and 5 without, not a
// measurement. On false both outputs stay untouched.
bool resumable(const fs::path& user_folder, std::string& image, int32_t& percent) {
    std::ifstream key(image_key_file(user_folder), std::ios::binary);
    std::string line;
    if (!key.is_open() || !std::getline(key, line) || line.empty()) return false;
    if (!path_exists(fs::path(line)) || !path_exists(disc_done_file(user_folder))) return false;
    if (read_prepared_state(user_folder, kGameModuleAbiVersion).found) return false;
    image = line;
    percent = path_exists(recompile_done_file(user_folder)) ? 15 : 5;
    return true;
}

} // namespace

RealBackend::RealBackend(PrepareTarget t, bool avx2) : target(std::move(t)), has_avx2(avx2) {}

RealBackend::~RealBackend() {
    scan_job.stop();
    job.stop();
    if (discovery.valid()) discovery.wait();
}

SystemInfo RealBackend::system_facts() {
    SystemInfo info;
    std::error_code ec;
    const fs::space_info space = fs::space(target.user_folder, ec);
    // An unknown space counts as none free: the model makes no comparison while nothing is needed.
    info.free_bytes = ec ? 0 : uint64_t(space.available);
    // On Windows this is the drive, such as C:; on POSIX systems it is normally empty and the
    // whole folder path is given.
    const fs::path root = target.user_folder.root_name();
    info.location = (root.empty() ? target.user_folder : root).string();
    info.threads = int32_t(std::thread::hardware_concurrency());
    info.cpu_ok = has_avx2;
    return info;
}

void RealBackend::begin_discovery() {
    if (discovery.valid()) discovery.wait();
    discovery = start_disc_discovery();
}

bool RealBackend::poll_discovery(std::vector<FoundDisc>& discs) {
    if (!discovery.valid() || discovery.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
    // get empties the future, so the images are handed out once and later polls return false until
    // begin_discovery runs again.
    const DiscoverResult result = discovery.get();
    for (const fs::path& path : result.matching_images) discs.push_back({path.string(), ""});
    return true;
}

bool RealBackend::find_resume(std::string& image, int32_t& percent) {
    try {
        return resumable(target.user_folder, image, percent);
    } catch (const fs::filesystem_error&) {
        // A user folder that cannot be read part way holds nothing to resume.
        return false;
    }
}

void RealBackend::identify_candidate(const std::string& path) {
    scan_job.start_identify(fs::path(path), target);
}

// fraction is written at each poll, identity only once the check has finished.
bool RealBackend::poll_candidate(DiscCheckResult& identity, double& fraction) {
    const PrepareStatus status = scan_job.snapshot();
    fraction = status.progress.fraction;
    if (status.busy || !status.finished) return false;
    identity = status.identity;
    return true;
}

void RealBackend::identify_image(const std::string& path) {
    job.start_identify(fs::path(path), target);
}

void RealBackend::begin_prepare(const std::string& path) {
    job.start_prepare(fs::path(path), target);
}

void RealBackend::cancel_prepare() {
    // Returns without waiting; poll_job shows when the worker has ended.
    job.cancel.exchange(true);
}

void RealBackend::poll_job(PrepareStatus& status) {
    status = job.snapshot();
}

} // namespace qor_setup
