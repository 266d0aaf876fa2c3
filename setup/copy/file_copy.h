#pragma once
// The per-file copy protocol shared by the image copy and the folder copy: ".part" file, SHA-256 over
// every block, rename into place only when the digest matches.
#include "setup/copy/damage_report.h"
#include "setup/copy/disc_copy.h"

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qor_setup {

inline constexpr uint64_t kCopyBlockBytes = 1048576;

// Proven ".part" files of an image whose container is checked only at its end (zip, gzip): they take their
// final names once the image has passed that check, and are removed when it has not.
class HeldFiles {
public:
    HeldFiles() = default;
    HeldFiles(const HeldFiles&) = delete;
    HeldFiles& operator=(const HeldFiles&) = delete;
    ~HeldFiles();
    void hold(std::filesystem::path part, std::filesystem::path final_path);
    // Renames every held file into place; false (with the copy's failure set) at the first that fails.
    bool commit(CopyFailureSlots& slots);

private:
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> files_;
};

struct CopyRun {
    CopyFailureSlots& slots;
    const DiscProgress& progress;
    CopyCounters& counters;
    uint64_t total = 0;
    uint64_t done = 0;
    std::unique_ptr<uint8_t[]> buffer;
    HeldFiles* held = nullptr; // set: proven files wait for the image's own check

    double fraction() const { return total == 0 ? 1.0 : double(done) / double(total); }
    std::string percent() const { return std::to_string(total == 0 ? 100 : done * 100 / total); }
    void report(const std::string& label) const {
        if (progress) progress(fraction(), label);
    }
    // "Reading stopped at P % (input/output error)." with P from the bytes done so far.
    void fail_reading(uint16_t code) const;
};

// Where the bytes of one planned file come from.
class CopySource {
public:
    virtual ~CopySource() = default;
    // Called after the already-complete check, before the partial file is opened.
    virtual bool open(CopyRun&) { return true; }
    virtual bool read(uint64_t offset, uint8_t* destination, uint64_t length) = 0;
    // Words a failed read (the partial file is already gone).
    virtual void report_read_failure(CopyRun& run) = 0;
};

// A listed path that names a place inside the game folder: relative, no empty, "." or ".." parts.
bool is_contained_listed_path(const std::string& listed_path);

bool copy_listed_file(CopyRun& run, const std::filesystem::path& game_dir, const DiscManifestFile& listed,
                      CopySource& source);

} // namespace qor_setup
