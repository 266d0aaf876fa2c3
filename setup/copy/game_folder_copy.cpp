// Copy of the game files from an unpacked game folder, names matched ignoring ASCII case.
#include "setup/copy/disc_copy.h"

#include "setup/disc/disc_platform.h"
#include "setup/copy/file_copy.h"
#include "setup/disc/path_text.h"
#include "setup/disc/setup_error_codes.h"

#include <fstream>

namespace qor_setup {
namespace fs = std::filesystem;
namespace {

struct PlannedFile {
    fs::path source;
    const DiscManifestFile* listed;
};

// Reads one file from front to back. It keeps only a reference to the path, so the plan entry must
// outlive it.
class FolderSource final : public CopySource {
public:
    explicit FolderSource(const fs::path& path) : path_(path) {}
    bool open(CopyRun& run) override {
        file_.open(path_, std::ios::binary);
        if (file_.is_open()) return true;
        run.fail_reading(kErrorReadingStopped);
        return false;
    }
    // The offset can be ignored because copy_listed_file asks for blocks in order from 0, where
    // the stream already stands. A file that has become shorter gives a low gcount() and fails.
    bool read(uint64_t, uint8_t* destination, uint64_t length) override {
        file_.read(reinterpret_cast<char*>(destination), std::streamsize(length));
        return uint64_t(file_.gcount()) == length;
    }
    void report_read_failure(CopyRun& run) override { run.fail_reading(kErrorReadingStopped); }

private:
    const fs::path& path_;
    std::ifstream file_;
};

// The entry of `folder` whose UTF-8 name equals `lower_name` after ASCII lower-casing; listing errors
// other than the end are handed back in `ec`.
fs::path find_entry(const fs::path& folder, const std::string& lower_name, std::error_code& ec) {
    // A folder that cannot be opened counts as not holding the name and leaves ec alone, so the
    // copy tells the file as missing.
    std::error_code open_ec;
    fs::directory_iterator it(folder, open_ec);
    if (open_ec) return {};
    // A failed increment() sets ec and turns the iterator into the end one, which stops the loop.
    // Of two names that differ only in case, the first one listed wins.
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return {};
        if (ascii_lower(string_from_path(it->path().filename())) == lower_name) return it->path();
    }
    return {};
}

// Walks the path part by part, because the real spelling has to be found in each folder:
// "DATA/Main.bin" may resolve to "data/MAIN.BIN". An empty result with ec clear means not found;
// with ec set, a listing broke off.
fs::path resolve_checked(const fs::path& folder, const std::string& listed_path, std::error_code& ec) {
    fs::path current = folder;
    size_t start = 0;
    while (start <= listed_path.size()) {
        const size_t slash = listed_path.find('/', start);
        const std::string part =
            listed_path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty()) return {};
        current = find_entry(current, ascii_lower(part), ec);
        if (current.empty()) return {};
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return current;
}

} // namespace

// A name that is not found gives an empty path; only a listing that breaks off is thrown.
fs::path resolve_in_folder(const fs::path& folder, const std::string& listed_path) {
    std::error_code ec;
    fs::path found = resolve_checked(folder, listed_path, ec);
    if (ec) throw fs::filesystem_error("directory iterator cannot advance", folder, ec);
    return found;
}

// Plans the whole variant first, so a missing file or a wrong size ends the copy before the game
// folder is created. Counters are added to, not cleared. The run has no HeldFiles, so each file
// takes its final name as soon as its digest matches.
bool copy_game_folder(const fs::path& source, const fs::path& game_dir, const DiscProgress& progress,
                      std::string& message_out, const DiscManifestVariant& variant, uint16_t* code_out,
                      std::string* detail_out, CopyCounters* counters_out) {
    CopyFailureSlots slots{code_out, detail_out, message_out};
    CopyCounters own_counters;
    CopyRun run{slots, progress, counters_out ? *counters_out : own_counters, 0, 0, nullptr};
    std::vector<PlannedFile> plan;
    for (const DiscManifestFile& listed : variant.files) {
        std::error_code ec;
        const fs::path found =
            is_contained_listed_path(listed.path) ? resolve_checked(source, listed.path, ec) : fs::path();
        if (ec) {
            // A listing that breaks off is told as an unreadable folder, not thrown out of the copy.
            set_copy_failure(slots, kErrorNone, "",
                             "Cannot read the folder " + string_from_path(source) + ": " + ec.message());
            return false;
        }
        std::error_code status_ec;
        // Looks at the entry itself and not at a link's target; links are told as missing below.
        const fs::file_status status =
            found.empty() ? fs::file_status() : fs::symlink_status(found, status_ec);
        if (found.empty() || status_ec || fs::is_directory(status) || is_link_or_junction(found)) {
            report_damaged_file(slots, "missing", listed);
            return false;
        }
        std::error_code size_ec;
        // A cheap test ahead of the copy; the content is proven later by the digest.
        const uintmax_t size = fs::file_size(found, size_ec);
        if (size_ec || size != listed.size) {
            report_damaged_file(slots, "wrong size", listed);
            return false;
        }
        plan.push_back({found, &listed});
        run.total += listed.size;
    }

    run.buffer = std::make_unique<uint8_t[]>(kCopyBlockBytes);
    std::error_code ec;
    fs::create_directories(game_dir, ec);
    for (const PlannedFile& file : plan) {
        FolderSource from_folder(file.source);
        if (!copy_listed_file(run, game_dir, *file.listed, from_folder)) return false;
    }
    if (progress) progress(1.0, "done");
    return true;
}

} // namespace qor_setup
