/*
 * Turns the image's last error and container kind into an error code and a sentence for the user.
 * An input/output error is decided first, so a failing drive is not reported as a damaged file.
 */
#include "setup/disc/read_failure.h"

#include "setup/disc/setup_error_codes.h"

namespace qor_setup {

std::string reading_stopped_detail(const std::string& percent, const std::string& reason) {
    return percent + " % (" + reason + ")";
}

ReadFailure describe_read_failure(const DiscImage& image, const IsoFileEntry& file, const std::string& percent) {
    if (image.last_error == kReadIo)
        return {kErrorReadingStopped,
                reading_stopped_detail(percent, "input/output error while reading " + file.path)};
    // Only these two kinds can end early as a compressed stream here; for the others, a failure
    // that is neither input/output nor corruption is put down to the directory's sector and size.
    const bool compressed = image.kind == kDiscGzip || image.kind == kDiscZipDeflated;
    std::string why;
    if (image.last_error == kReadCorrupt) {
        why = image.kind == kDiscChd         ? "a block of the CHD image is damaged"
              : image.kind == kDiscZipStored ? "its zip checksum does not match"
                                             : "the compressed data is damaged";
    } else if (compressed) {
        why = "the compressed data ends early; the image was cut short";
    } else {
        why = "the directory puts its " + std::to_string(file.size) + " bytes at sector " +
              std::to_string(file.lba) + ", past the image's end";
    }
    return {kErrorDamagedFiles, file.path + ": " + why};
}

} // namespace qor_setup
