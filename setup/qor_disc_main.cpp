// qor-disc: list, check and copy a disc image from the command line.
#include "common/Sha256Digest.h"
#include "setup/disc.h"
#include "setup/disc/disc_image.h"
#include "setup/disc/file_kind.h"
#include "setup/disc/iso9660.h"
#include "setup/disc/path_text.h"
#include "setup/disc/setup_error_codes.h"
#include "setup/prepare/disc_step.h"
#include "setup/prepare/install_layout.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

using namespace qor_setup;
namespace fs = std::filesystem;

constexpr const char* kUsage = "usage: qor-disc list IMAGE\n"
                               "       qor-disc check IMAGE\n"
                               "       qor-disc copy IMAGE FOLDER [--manifest FILE] [--variant ID]\n";

// Exit code 2 marks a wrong command line, as opposed to 1 for a command that failed.
int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

void complain(const fs::path& path, const std::string& what) {
    std::fprintf(stderr, "[qor-disc] %s: %s\n", string_from_path(path).c_str(), what.c_str());
}

// "16 (E-DISC-4 Different program file)"; the number alone for a code without a card.
std::string code_words(uint16_t code) {
    const SetupErrorWords words = setup_error_words(code);
    std::string text = std::to_string(code);
    if (*words.id) text += std::string(" (") + words.id + " " + words.title + ")";
    return text;
}

const char* outcome_words(int32_t outcome) {
    switch (outcome) {
    case kOutcomeOk:
        return "the game's disc";
    case kOutcomeNotUsable:
        return "the image cannot be used";
    case kOutcomeNotGame:
        return "not the game's disc";
    case kOutcomeOtherProgram:
        return "the game's disc with a different program file";
    case kOutcomeUnknownData:
        return "the game's program with game data we don't recognise";
    default:
        return "unknown outcome";
    }
}

// One line on standard error that a terminal sees grow; nothing when standard error is not a terminal.
class TerminalProgress {
public:
    explicit TerminalProgress(const char* doing) : doing_(doing), shown_(isatty(STDERR_FILENO) == 1) {}
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;
    // Ends the progress line, if one was drawn, so that the next message starts on a line of its
    // own.
    ~TerminalProgress() {
        if (printed_) std::fputc('\n', stderr);
    }
    void operator()(double fraction, const std::string& label) {
        // Truncated, not rounded: 0.999 shows 99. Calls at 0.451 and 0.457 with the same label
        // both give 45, and the second draws nothing.
        const int percent = int(fraction * 100.0);
        if (!shown_ || (percent == percent_ && label == label_)) return;
        percent_ = percent;
        label_ = label;
        // The carriage return goes back to the line's start, and the escape sequence erases what a
        // longer earlier label left behind.
        std::fprintf(stderr, "\r[qor-disc] %s %3d %% %s\x1b[K", doing_, percent, label.c_str());
        std::fflush(stderr);
        printed_ = true;
    }
    // The returned function points to this object and must not be called after it is gone.
    DiscProgress callable() {
        return [this](double fraction, const std::string& label) { (*this)(fraction, label); };
    }

private:
    const char* doing_;
    bool shown_;
    bool printed_ = false;
    // Below any real percentage, so a first call at 0 is still drawn.
    int percent_ = -1;
    std::string label_;
};

// Shared by listing and by copying without a manifest. On true the image is open and files holds
// at least one entry; on false the reason has already been printed, so callers just return.
bool open_table(const fs::path& path, DiscImage& image, std::vector<IsoFileEntry>& files) {
    std::string error;
    if (!open_disc_image(image, path, error)) {
        complain(path, error);
        return false;
    }
    // Checked before the file list, which would otherwise blame an empty file's contents.
    if (image.kind == kDiscPlain && disc_image_size(image) == 0) {
        complain(path, "the file is empty");
        return false;
    }
    if (!list_iso_files(image, files)) {
        // The order matters: a failed read comes first because it can also keep the volume from
        // being found. After that, a volume that is present points to its directory, and a missing
        // one to a different kind of file.
        if (image.last_error != kReadOk)
            complain(path, "the file list can't be read: the image is damaged or cut short");
        else if (has_iso_primary_volume(image))
            complain(path, "the file list can't be read: its directory is damaged");
        else
            complain(path, "the file list can't be read: it is not an ISO 9660 disc image");
        return false;
    }
    if (files.empty()) {
        complain(path, "the disc holds no files: its directory is empty or damaged");
        return false;
    }
    return true;
}

// Prints one line per file with tabs between path, first sector and size in bytes.
int list_command(const fs::path& path) {
    DiscImage image;
    std::vector<IsoFileEntry> files;
    if (!open_table(path, image, files)) return 1;
    for (const IsoFileEntry& file : files)
        std::printf("%s\t%llu\t%llu\n", file.path.c_str(), (unsigned long long)file.lba,
                    (unsigned long long)file.size);
    return 0;
}

int check_command(const fs::path& path) {
    // The install's catalogue, as a prepare reads it: the tool and the prepare agree on every disc.
    const InstallLayout layout = make_install_layout(program_folder());
    KnownDiscCatalogue catalogue;
    std::string error;
    // Without a catalogue there is nothing to compare the disc with, so the command stops before
    // opening the image.
    if (!load_disc_catalogue(layout.root, catalogue, error)) {
        complain(layout.root / "config" / "disc_catalogue.toml", error);
        return 1;
    }
    TerminalProgress shown("checking");
    const DiscCheckResult result = check_disc_image_with(path, catalogue, shown.callable());
    std::printf("file: %s\nok: %s\noutcome: %d (%s)\ncode: %s\nvariant: %s\nlabel: %s\ndetail: %s\n",
                string_from_path(path).c_str(), result.ok ? "yes" : "no", result.outcome,
                outcome_words(result.outcome), code_words(result.error_code).c_str(),
                result.variant_id.c_str(), result.variant_label.c_str(), result.detail.c_str());
    // The report is printed for a rejected disc too; the exit code tells a script which it was.
    return result.ok ? 0 : 1;
}

// Without a manifest every file of the disc is copied, each proven against a digest taken in a first pass.
bool variant_from_image(const fs::path& path, DiscManifestVariant& variant) {
    DiscImage image;
    std::vector<IsoFileEntry> files;
    if (!open_table(path, image, files)) return false;
    // The sizes are summed first so that progress follows bytes, not the number of files.
    uint64_t total = 0, done = 0;
    for (const IsoFileEntry& file : files)
        total += file.size;
    TerminalProgress shown("reading");
    auto buffer = std::make_unique<uint8_t[]>(1 << 20);
    for (const IsoFileEntry& file : files) {
        Sha256Digest digest;
        // An empty file skips this loop and still gets an entry, with the digest of no data.
        for (uint64_t at = 0; at < file.size;) {
            // Pieces of at most 1 MiB fit the shared buffer: a file of 2,500,000 bytes is read as
            // 1,048,576, 1,048,576 and 402,848.
            const uint64_t n = std::min<uint64_t>(file.size - at, 1 << 20);
            // lba counts sectors while at counts bytes, so the sector is converted before the two
            // are added.
            if (!read_disc_bytes(image, file.lba * kDiscSectorBytes + at, buffer.get(), n)) {
                complain(path, file.path + " cannot be read: the image is " +
                                   (image.last_error == kReadIo ? "unreadable (input/output error)"
                                                                : "damaged or cut short"));
                return false;
            }
            digest.Update(buffer.get(), size_t(n));
            at += n;
            done += n;
            shown(total ? double(done) / double(total) : 1.0, file.path);
        }
        variant.files.push_back({file.path, file.size, digest.FinalHex()});
    }
    // The digests are only worth proving against once the container's own check has passed.
    if (!drain_compressed_stream(image)) {
        complain(path, "the image is damaged: its checksum does not match");
        return false;
    }
    return true;
}

// Picks one variant from a manifest file. The output is assigned on success alone, and each
// failure prints its own reason.
bool variant_from_manifest(const fs::path& manifest, const std::string& id, DiscManifestVariant& variant) {
    // Asked before the open, so that the message can name the kind of file.
    if (const char* what = unreadable_file_kind(manifest)) {
        complain(manifest, std::string("cannot open the manifest: it is ") + what);
        return false;
    }
    std::ifstream file(manifest, std::ios::binary);
    if (!file.is_open()) {
        complain(manifest, "cannot open the manifest");
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    std::vector<DiscManifestVariant> variants;
    std::string error;
    if (!parse_disc_manifest(text.str(), variants, error)) {
        complain(manifest, error);
        return false;
    }
    for (const DiscManifestVariant& v : variants) {
        // An empty id takes the first variant. With variants "a" and "b", "b" takes the second; of
        // two with the same id, the earlier wins.
        if (id.empty() || v.id == id) {
            variant = v;
            return true;
        }
    }
    complain(manifest, "the manifest has no variant " + id);
    return false;
}

// Gets the variant first, from the manifest or from the disc, and then lets validate_disc_image()
// do the copy. Relies on main() for at least four arguments, since argv[2] and argv[3] are read
// unchecked.
int copy_command(int argc, char** argv) {
    const fs::path image = argv[2];
    const fs::path folder = argv[3];
    fs::path manifest;
    std::string id;
    for (int i = 4; i < argc; i++) {
        // An option at the very end has no value and leads to the usage text: in "qor-disc copy
        // IMAGE FOLDER --manifest", i is 4 and argc 5, so i + 1 < argc fails.
        if (std::strcmp(argv[i], "--manifest") == 0 && i + 1 < argc)
            manifest = argv[++i];
        else if (std::strcmp(argv[i], "--variant") == 0 && i + 1 < argc)
            id = argv[++i];
        else
            return usage();
    }
    DiscManifestVariant variant;
    // The id is passed on only here, so --variant has an effect only together with --manifest.
    if (manifest.empty() ? !variant_from_image(image, variant)
                         : !variant_from_manifest(manifest, id, variant))
        return 1;
    std::string message;
    uint16_t code = 0;
    std::string detail;
    CopyCounters counters;
    bool copied = false;
    {
        // Lives in its own block so that its destructor ends the progress line before the result
        // is printed.
        TerminalProgress shown("copying");
        copied =
            validate_disc_image(image, folder, shown.callable(), message, variant, &code, &detail, &counters);
    }
    if (!copied) {
        std::printf("failed: %s\ncode: %s\ndetail: %s\nfile: %s\n", message.c_str(), code_words(code).c_str(),
                    detail.c_str(), string_from_path(image).c_str());
        return 1;
    }
    std::printf("done: %d written, %d kept, %llu restarts\n", counters.files_written, counters.files_kept,
                (unsigned long long)counters.image_restarts);
    return 0;
}

} // namespace

// Requested help goes to standard output with code 0; a wrong command line gets the same text on
// standard error with code 2. The commands return 0 or 1 for their own result.
int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc < 3) return usage();
    const std::string command = argv[1];
    // The exact count turns surplus arguments into a usage error instead of ignoring them.
    if (command == "list" && argc == 3) return list_command(argv[2]);
    if (command == "check" && argc == 3) return check_command(argv[2]);
    if (command == "copy" && argc >= 4) return copy_command(argc, argv);
    return usage();
}
