/*
 * Copies the files of one manifest variant out of a disc image, or passes a plain directory on to
 * copy_game_folder. The image's ISO directory is listed and the manifest files are matched to it
 * by path and size before anything is written. copy_listed_file then pulls the bytes through
 * ImageSource, in disc order. For zip and gzip images the finished files wait in HeldFiles until
 * the rest of the stream has been checked.
 */
#include "setup/copy/disc_copy.h"

#include "setup/disc/disc_platform.h"
#include "setup/copy/file_copy.h"
#include "setup/disc/iso9660.h"
#include "setup/disc/read_failure.h"
#include "setup/disc/setup_error_codes.h"

#include <algorithm>

namespace qor_setup {
namespace fs = std::filesystem;
namespace {

constexpr const char* kNotDiscImage = "This file isn't a disc image we can read.";

struct PlannedFile {
    IsoFileEntry on_disc;
    const DiscManifestFile* listed;
};

class ImageSource final : public CopySource {
public:
    // Keeps references only, so the plan entry and needed must outlive the source.
    ImageSource(DiscImage& image, const IsoFileEntry& entry, const uint64_t& needed)
        : image_(image), entry_(entry), needed_(needed) {}
    bool read(uint64_t offset, uint8_t* destination, uint64_t length) override {
        return read_disc_bytes(image_, entry_.lba * kDiscSectorBytes + offset, destination, length);
    }
    // The order of the tests matters: an I/O error comes first, then corrupt data or any other
    // failure of a compressed image. What remains is told as an incomplete image, by its size
    // against the bytes needed.
    void report_read_failure(CopyRun& run) override {
        if (image_.last_error == kReadIo) {
            run.fail_reading(kErrorReadingStopped);
            return;
        }
        const bool compressed = image_.kind == kDiscGzip || image_.kind == kDiscZipDeflated;
        if (image_.last_error == kReadCorrupt || compressed) {
            const ReadFailure failure = describe_read_failure(image_, entry_, run.percent());
            set_copy_failure(run.slots, failure.code, failure.detail,
                             "Some files on this image are damaged (" + failure.detail + ").");
            return;
        }
        report_image_damage({image_, run.slots, needed_}, "in " + entry_.path);
    }

private:
    DiscImage& image_;
    const IsoFileEntry& entry_;
    const uint64_t& needed_;
};

// symlink_status does not follow links, so a link to a folder is not a plain directory and goes on
// to be opened as an image.
bool is_plain_directory(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    return !ec && fs::is_directory(status) && !is_link_or_junction(path);
}

} // namespace

bool validate_disc_image(const fs::path& source, const fs::path& game_dir, const DiscProgress& progress,
                         std::string& message_out, const DiscManifestVariant& variant, uint16_t* code_out,
                         std::string* detail_out, CopyCounters* counters_out) {
    CopyCounters own_counters;
    CopyCounters& counters = counters_out ? *counters_out : own_counters;
    // Cleared ahead of the folder branch, since copy_game_folder adds to the counters it is given.
    counters = CopyCounters{};
    if (is_plain_directory(source))
        return copy_game_folder(source, game_dir, progress, message_out, variant, code_out, detail_out,
                                &counters);

    CopyFailureSlots slots{code_out, detail_out, message_out};
    DiscImage image;
    if (!open_disc_image(image, source, message_out)) {
        if (!image.zip_reason.empty())
            set_copy_failure(slots, kErrorZipUnusable, image.zip_reason,
                             "This zip can't be used (" + image.zip_reason + ").");
        else
            set_copy_failure(slots, kErrorNone, "", kNotDiscImage);
        return false;
    }

    uint64_t needed = 0;
    std::vector<IsoFileEntry> table;
    // A read error or a primary volume that is present means a damaged image; with neither, the
    // file is told as no disc image at all.
    if (!list_iso_files(image, table)) {
        if (image.last_error != kReadOk)
            report_image_damage({image, slots, needed}, "while reading its directory");
        else if (has_iso_primary_volume(image))
            report_image_damage({image, slots, needed}, "its directory is damaged");
        else
            set_copy_failure(slots, kErrorNone, "", kNotDiscImage);
        return false;
    }

    CopyRun run{slots, progress, counters, 0, 0, nullptr};
    std::vector<PlannedFile> plan;
    for (const DiscManifestFile& listed : variant.files) {
        const auto entry =
            is_contained_listed_path(listed.path) ? find_iso_file(table, listed.path) : std::nullopt;
        if (!entry) {
            report_damaged_file(slots, "missing", listed);
            return false;
        }
        if (entry->size != listed.size) {
            report_damaged_file(slots, "wrong size", listed);
            return false;
        }
        plan.push_back({*entry, &listed});
        run.total += listed.size;
        // The furthest byte a listed file reaches: files ending at bytes 9000 and 5000 give 9000,
        // whatever their order in the manifest.
        needed = std::max(needed, entry->lba * kDiscSectorBytes + entry->size);
    }
    // Compressed data decodes only forward, so ascending lba avoids going back: of files at lba
    // 300 and 20, the one at 20 is copied first.
    std::stable_sort(plan.begin(), plan.end(), [](const PlannedFile& a, const PlannedFile& b) {
        return a.on_disc.lba < b.on_disc.lba;
    });

    run.buffer = std::make_unique<uint8_t[]>(kCopyBlockBytes);
    HeldFiles held;
    if (image.kind == kDiscZipStored || image.kind == kDiscZipDeflated || image.kind == kDiscGzip)
        run.held = &held;
    std::error_code ec;
    fs::create_directories(game_dir, ec);
    for (const PlannedFile& file : plan) {
        ImageSource from_image(image, file.on_disc, needed);
        if (!copy_listed_file(run, game_dir, *file.listed, from_image)) return false;
    }

    counters.image_restarts = image.restarts;
    // Every file can match its hash while the rest of the stream is bad, so this check comes
    // before commit(). On failure the destructor of held removes the partial files.
    if (!drain_compressed_stream(image)) {
        report_image_damage({image, slots, needed}, "its checksum does not match");
        return false;
    }
    if (!held.commit(slots)) return false;
    if (progress) progress(1.0, "done");
    return true;
}

} // namespace qor_setup
