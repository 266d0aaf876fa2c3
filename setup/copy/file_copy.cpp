/*
 * Copies one listed file at a time into the game folder through a partial file and decides whether
 * it may take its final name. copy_listed_file keeps a file that is already complete; otherwise it
 * pulls blocks from a CopySource, hashes and writes them, and compares the digest after closing. A
 * proven file is renamed at once, or handed to HeldFiles when the run has one, whose commit()
 * renames it later. CopyRun carries the byte counts, the buffer and the failure slots from file to
 * file.
 */
#include "setup/copy/file_copy.h"

#include "common/Sha256Digest.h"
#include "setup/disc/disc_platform.h"
#include "setup/disc/path_text.h"
#include "setup/disc/read_failure.h"
#include "setup/disc/setup_error_codes.h"
#include "setup/disc/test_fault.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace qor_setup {
namespace fs = std::filesystem;
namespace {

// Owns the open partial file; removes it unless it was closed for good.
class PartialFile {
public:
    explicit PartialFile(fs::path path) : path_(std::move(path)) {}
    ~PartialFile() {
        if (file_) std::fclose(file_);
    }
    bool open() {
        file_ = open_file(path_, "wb");
        return file_ != nullptr;
    }
    bool write(const uint8_t* data, size_t length) { return std::fwrite(data, 1, length, file_) == length; }
    // fclose writes out what is still buffered, so a full disk may show only here. The stream is
    // gone even when the call fails, hence the null.
    bool close() {
        const int rc = std::fclose(file_);
        file_ = nullptr;
        return rc == 0;
    }
    // Closes first, since Windows does not normally delete an open file. Also works after close(),
    // when only the removal is left to do.
    void discard() {
        if (file_) std::fclose(file_);
        file_ = nullptr;
        std::error_code ec;
        fs::remove(path_, ec);
    }

private:
    fs::path path_;
    std::FILE* file_ = nullptr;
};

// A full disk pauses the preparing; any other write failure is the folder's: its card says what to do.
uint16_t write_failure_code(int error) { return error == ENOSPC ? kErrorPreparingPaused : kErrorUserFolder; }

// Callers zero errno before the call that may fail, so 0 means that no cause is known and nothing
// is added.
std::string write_failure_reason(int error) {
    if (error == ENOSPC) return " (disk full?)";
    return error != 0 ? std::string(": ") + std::strerror(error) : std::string();
}

} // namespace

// Entries still listed were not committed, as commit() erases each one it has renamed.
HeldFiles::~HeldFiles() {
    std::error_code ec;
    for (const auto& [part, final_path] : files_)
        fs::remove(part, ec);
}

void HeldFiles::hold(fs::path part, fs::path final_path) {
    // A file listed twice is copied twice into the same partial file; it is renamed once.
    for (const auto& held : files_)
        if (held.first == part) return;
    files_.emplace_back(std::move(part), std::move(final_path));
}

// An entry leaves the list only after its rename. If the second of three fails, the first stays in
// place and the destructor removes the other two partial files.
bool HeldFiles::commit(CopyFailureSlots& slots) {
    while (!files_.empty()) {
        const auto& [part, final_path] = files_.front();
        std::error_code ec;
        fs::rename(part, final_path, ec);
        if (ec) {
            set_copy_failure(slots, write_failure_code(ec.value()), "",
                             "Cannot finish " + string_from_path(final_path) + ": " + ec.message());
            return false;
        }
        files_.erase(files_.begin());
    }
    return true;
}

void CopyRun::fail_reading(uint16_t code) const {
    // percent() rounds down: 3 bytes done of 8 give 37.
    const std::string detail = reading_stopped_detail(percent(), "input/output error");
    set_copy_failure(slots, code, detail, "Reading stopped at " + detail + ".");
}

// A backslash is refused because Windows takes it as a separator, which could hide a ".." inside
// one part. The loop also runs with start equal to the size, so "DATA/" yields an empty last part
// and fails.
bool is_contained_listed_path(const std::string& listed_path) {
    if (listed_path.empty() || listed_path.front() == '/') return false;
    size_t start = 0;
    while (start <= listed_path.size()) {
        const size_t slash = listed_path.find('/', start);
        const std::string part =
            listed_path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty() || part == "." || part == ".." || part.find('\\') != std::string::npos) return false;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return is_valid_utf8(listed_path);
}

bool file_already_complete(const fs::path& path, const DiscManifestFile& listed) {
    std::error_code ec;
    // Links are not followed, so one standing at this path counts as not complete.
    const fs::file_status status = fs::symlink_status(path, ec);
    if (ec || !fs::is_regular_file(status)) return false;
    const uintmax_t size = fs::file_size(path, ec);
    if (ec || size != listed.size) return false;
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) return false;
    auto buffer = std::make_unique<char[]>(kCopyBlockBytes);
    Sha256Digest digest;
    uint64_t read = 0;
    // The last short read sets eof but still delivers bytes, so gcount() decides whether there is
    // data to hash.
    while (file) {
        file.read(buffer.get(), std::streamsize(kCopyBlockBytes));
        const std::streamsize got = file.gcount();
        if (got <= 0) break;
        digest.Update(buffer.get(), size_t(got));
        read += uint64_t(got);
    }
    // The count catches a file that changed size while being read. Digests are compared as text,
    // so the manifest must use the letter case of FinalHex().
    return !file.bad() && read == listed.size && digest.FinalHex() == listed.sha256;
}

bool copy_listed_file(CopyRun& run, const fs::path& game_dir, const DiscManifestFile& listed,
                      CopySource& source) {
    const fs::path final_path = game_dir / utf8_path(listed.path);
    std::error_code ec;
    fs::create_directories(final_path.parent_path(), ec);
    if (ec) {
        set_copy_failure(run.slots, write_failure_code(ec.value()), "",
                         "Cannot create the folder " + string_from_path(final_path.parent_path()) + ": " +
                             ec.message());
        return false;
    }
    fs::path part_path = final_path;
    part_path += ".part";

    // The bytes of a kept file count as done because total includes them; otherwise progress would
    // stop short of 1.
    if (file_already_complete(final_path, listed)) {
        fs::remove(part_path, ec);
        run.counters.files_kept += 1;
        run.done += listed.size;
        run.report(listed.path);
        return true;
    }
    if (!source.open(run)) return false;

    Sha256Digest digest;
    PartialFile part(part_path);
    errno = 0;
    if (!part.open()) {
        const int error = errno;
        set_copy_failure(run.slots, write_failure_code(error), "",
                         "Cannot write " + string_from_path(part_path) + write_failure_reason(error));
        return false;
    }
    const std::string final_text = string_from_path(final_path);
    // A size of 2500000 is copied as 1048576, 1048576 and 402848 bytes. A size of 0 skips the loop
    // and leaves an empty file whose digest must still match.
    for (uint64_t copied = 0; copied < listed.size;) {
        const uint64_t n = std::min(listed.size - copied, kCopyBlockBytes);
        const double f = run.fraction();
        if (test_fault_should_fire(kFaultEio, kPointRead, f)) {
            part.discard();
            run.fail_reading(test_fault_kind_info(kFaultEio));
            return false;
        }
        if (!source.read(copied, run.buffer.get(), n)) {
            part.discard();
            source.report_read_failure(run);
            return false;
        }
        if (test_fault_should_fire(kFaultEnospc, kPointCopy, f)) {
            part.discard();
            set_copy_failure(run.slots, test_fault_kind_info(kFaultEnospc), "",
                             "Cannot write " + final_text + " (disk full?)");
            return false;
        }
        digest.Update(run.buffer.get(), size_t(n));
        errno = 0;
        if (!part.write(run.buffer.get(), size_t(n))) {
            const int error = errno;
            part.discard();
            if (error == ENOSPC)
                set_copy_failure(run.slots, kErrorPreparingPaused, "",
                                 "Cannot write " + final_text + " (disk full?)");
            else
                set_copy_failure(run.slots, write_failure_code(error), "",
                                 "Cannot write " + final_text + write_failure_reason(error));
            return false;
        }
        run.done += n;
        copied += n;
        run.report(listed.path);
    }
    errno = 0;
    if (!part.close()) {
        const int error = errno;
        part.discard();
        set_copy_failure(run.slots, write_failure_code(error), "", "Cannot write " + final_text + write_failure_reason(error));
        return false;
    }
    // Compared after close() and before any rename, so a mismatch never touches the final name.
    if (digest.FinalHex() != listed.sha256) {
        part.discard();
        report_damaged_file(run.slots, "hash mismatch", listed);
        return false;
    }
    if (run.held) {
        // Counted as written here, although the final name appears only with commit().
        run.held->hold(part_path, final_path);
        run.counters.files_written += 1;
        return true;
    }
    // Replaces a file of that name which did not pass file_already_complete().
    fs::rename(part_path, final_path, ec);
    if (ec) {
        set_copy_failure(run.slots, write_failure_code(ec.value()), "", "Cannot finish " + final_text + ": " + ec.message());
        return false;
    }
    run.counters.files_written += 1;
    return true;
}

} // namespace qor_setup
