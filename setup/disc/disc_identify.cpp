/*
 * Decides whether a path holds the game's disc, and which known variant, by hashing two files: the
 * boot program's SHA-256 must equal the catalogue's, then the SHA-1 of DATA.AFS selects the
 * variant. Directories go to check_folder and everything else to check_image, which first turns
 * away foreign, compressed, patch and truncated files. A result struct travels by value through
 * the steps and leaves through refuse or identify_variant. One running byte count, done, spans
 * both hashes, so progress and failure percentages refer to the two files together.
 */
#include "setup/disc/disc_identify.h"

#include "setup/disc/chd/byte_order.h"
#include "setup/disc/disc_path_check.h"
#include "setup/disc/disc_platform.h"
#include "setup/disc/file_kind.h"
#include "setup/disc/path_text.h"
#include "setup/disc/read_failure.h"
#include "setup/disc/setup_error_codes.h"
#include "setup/disc/system_cnf.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

namespace qor_setup {
namespace fs = std::filesystem;
namespace {

// Pieces of 1 MiB bound the buffer and also set how often progress is reported.
constexpr uint64_t kHashPieceBytes = 0x100000;

// Works on its own copy of the result and returns it, so callers can refuse in one statement. The
// variant fields are left as they came in.
DiscCheckResult refuse(DiscCheckResult result, int32_t outcome, uint16_t code, std::string detail) {
    result.ok = false;
    result.outcome = outcome;
    result.error_code = code;
    result.detail = std::move(detail);
    return result;
}

// Whole percent, rounded down: 199 of 200 gives "99". A zero total gives "0" instead of a division
// by zero.
std::string percent_text(uint64_t done, uint64_t total) {
    return std::to_string(total == 0 ? 0 : done * 100 / total);
}

// An empty callback is skipped, because calling an empty std::function throws. A zero total counts
// as finished (1.0), unlike in percent_text.
void report(const DiscProgress& progress, uint64_t done, uint64_t total, const std::string& name) {
    if (progress) progress(total == 0 ? 1.0 : double(done) / double(total), name);
}

// A size that can't be read becomes the largest value, so check_image's test of volume size
// against image size doesn't call an image incomplete merely because its size is unknown.
uint64_t size_or_all_ones(const fs::path& path) {
    std::error_code ec;
    const uintmax_t size = fs::file_size(path, ec);
    return ec ? UINT64_MAX : uint64_t(size);
}

// Reads a whole file of a folder into a digest; true when the stream ended at the end of the file.
template <typename Update>
bool hash_folder_file(const fs::path& path, Update update, uint64_t& done, uint64_t total,
                      const std::string& name, const DiscProgress& progress) {
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) return false;
    auto buffer = std::make_unique<char[]>(kHashPieceBytes);
    while (file) {
        file.read(buffer.get(), std::streamsize(kHashPieceBytes));
        // The last read normally comes up short and sets the fail bit, yet gcount still gives its
        // bytes; they must be hashed here before the loop condition ends the loop.
        const std::streamsize got = file.gcount();
        if (got <= 0) break;
        update(buffer.get(), size_t(got));
        done += uint64_t(got);
        report(progress, done, total, name);
    }
    return file.eof() && !file.bad();
}

// Treats the file as one run of consecutive sectors starting at entry.lba: lba 100 starts at byte
// 204800. Stops at the first failed read, leaving done at the bytes already hashed and the reason
// in image.last_error.
template <typename Update>
bool hash_image_file(DiscImage& image, const IsoFileEntry& entry, Update update, uint64_t& done,
                     uint64_t total, const std::string& name, const DiscProgress& progress) {
    auto buffer = std::make_unique<uint8_t[]>(kHashPieceBytes);
    for (uint64_t read = 0; read < entry.size;) {
        // The last piece is cut to what remains, so bytes past the file's end never enter the
        // digest: a size of 0x180000 is read as 0x100000 and then 0x80000.
        const uint64_t n = std::min(kHashPieceBytes, entry.size - read);
        if (!read_disc_bytes(image, entry.lba * kDiscSectorBytes + read, buffer.get(), n)) return false;
        update(buffer.get(), size_t(n));
        read += n;
        done += n;
        report(progress, done, total, name);
    }
    return true;
}

// Both named files must exist before the boot program is hashed, so an unrelated folder is refused
// without a long read. The lookups see the folder's top level only.
DiscCheckResult check_folder(const fs::path& folder, const KnownDiscCatalogue& catalogue,
                             const DiscProgress& progress) {
    DiscCheckResult result;
    const fs::path cnf = find_file_in_folder(folder, "SYSTEM.CNF");
    const fs::path program = find_file_in_folder(folder, kGameBootName);
    if (cnf.empty() || program.empty()) return refuse(result, kOutcomeNotGame, kErrorNotGameFolder, "");
    const fs::path data = find_file_in_folder(folder, kDataFileName);
    if (data.empty()) return refuse(result, kOutcomeNotGame, kErrorNotDiscImage, "no DATA.AFS");

    const uint64_t total = size_or_all_ones(program) + size_or_all_ones(data);
    uint64_t done = 0;
    Sha256Digest program_digest;
    Sha1 data_digest;
    const bool program_read = hash_folder_file(
        program, [&](const void* p, size_t n) { program_digest.Update(p, n); }, done, total, kGameBootName,
        progress);
    // The short circuit skips the data file once the program has failed; program_read then tells
    // the refusal below which file to name.
    const bool data_read =
        program_read && hash_folder_file(
                            data, [&](const void* p, size_t n) { sha1_update(data_digest, p, n); }, done,
                            total, kDataFileName, progress);
    if (!program_read || !data_read)
        return refuse(result, kOutcomeNotUsable, kErrorReadingStopped,
                      reading_stopped_detail(percent_text(done, total),
                                             std::string("input/output error while reading ") +
                                                 (program_read ? kDataFileName : kGameBootName)));
    if (program_digest.FinalHex() != catalogue.program_sha256)
        return refuse(result, kOutcomeOtherProgram, kErrorOtherProgram, "");
    return identify_variant(catalogue, sha1_final_hex(data_digest), result);
}

// Something that isn't a regular file is measured by seeking to its end. A failed open or seek
// makes tellg return -1, which becomes 0.
uint64_t image_file_size(const fs::path& path) {
    std::error_code ec;
    if (fs::is_regular_file(path, ec)) return size_or_all_ones(path);
    std::ifstream file(path, std::ios::binary);
    file.seekg(0, std::ios::end);
    const std::streamoff end = file.tellg();
    return end > 0 ? uint64_t(end) : 0;
}

// Valid only for kKindCso through kKindCueSheet, which the caller tests first. The table is
// indexed by distance from kKindCso, so it must stay in enumerator order.
const char* container_name(uint32_t kind) {
    static const char* const kNames[] = {"CSO", "ZSO", "7z", "RAR", "ECM", "NRG", "MDF", "CUE"};
    return kNames[kind - kKindCso];
}

// Same scheme as container_name, for kKindXdelta through kKindBps.
const char* patch_name(uint32_t kind) {
    static const char* const kNames[] = {"xdelta", "PPF", "IPS", "BPS"};
    return kNames[kind - kKindXdelta];
}

// The cheap checks come first and the order matters: each refusal relies on earlier ones having
// removed other kinds, and hashing starts only once both files are found in the image's file list.
DiscCheckResult check_image(const fs::path& path, const KnownDiscCatalogue& catalogue,
                            const DiscProgress& progress) {
    DiscCheckResult result;
    if (const char* what = unreadable_file_kind(path))
        return refuse(result, kOutcomeNotUsable, kErrorNotDiscImage, std::string("it is ") + what);
    // errno is cleared before the open and copied right after it, since later calls may overwrite
    // it. The probe exists to get this reason; the handle is closed again at once.
    errno = 0;
    std::FILE* probe = open_file(path, "rb");
    if (!probe) {
        const int error = errno;
        return refuse(result, kOutcomeNotUsable, error == EACCES ? kErrorCannotRead : kErrorFileGone,
                      std::strerror(error));
    }
    std::fclose(probe);

    const DiscPathCheck kind = check_game_folder(path);
    // A download suffix replaces the check's message but not its kind, so this flag can turn
    // several refusals below into "still downloading".
    const bool downloading = kind.message == kStillDownloading;
    const uint64_t image_size = image_file_size(path);
    if (kind.kind >= kKindCso && kind.kind <= kKindCueSheet)
        return refuse(result, kOutcomeNotUsable, kErrorCompressed, container_name(kind.kind));
    if (kind.kind >= kKindXdelta && kind.kind <= kKindBps)
        return refuse(result, kOutcomeNotGame, kErrorPatchFile, patch_name(kind.kind));
    if (kind.kind == kKindGameCube) return refuse(result, kOutcomeNotGame, kErrorGameCube, "");
    if (kind.kind == kKindTooSmall) {
        if (downloading) return refuse(result, kOutcomeNotUsable, kErrorDownloading, kind.message);
        const std::string extension = lower_extension(path);
        // A too-small file counts as empty when it has a disc image extension, or under any name
        // when it has zero bytes; its byte count goes into the detail. Others keep the message of
        // the check.
        for (const char* e : {".iso", ".bin", ".img", ".mdf", ".nrg"})
            if (extension == e || image_size == 0)
                return refuse(result, kOutcomeNotUsable, kErrorFileEmpty,
                              std::to_string(image_size) + " bytes");
        return refuse(result, kOutcomeNotUsable, kErrorNotDiscImage, kind.message);
    }
    if (kind.kind > kKindChd)
        return refuse(result, kOutcomeNotUsable, downloading ? kErrorDownloading : kErrorNotDiscImage,
                      kind.message);

    DiscImage image;
    std::string error;
    if (!open_disc_image(image, path, error))
        return refuse(result, kOutcomeNotUsable, kErrorNotDiscImage, error);

    if (kind.kind == kKindIso9660) {
        uint8_t pvd[kDiscSectorBytes];
        // Byte 0x8000 is sector 16 (16 * 2048), where ISO 9660 puts the primary volume descriptor.
        // The little-endian count at offset 80 is the volume's length in blocks: 1000000 blocks
        // make 2048000000 bytes.
        const uint64_t volume_size = read_disc_bytes(image, 0x8000, pvd, sizeof pvd)
                                         ? uint64_t(load_le32(pvd + 80)) * kDiscSectorBytes
                                         : 0;
        // If the descriptor couldn't be read, volume_size is 0 and can't exceed image_size, so the
        // repeated read is what catches that case.
        if (volume_size > image_size || !read_disc_bytes(image, 0x8000, pvd, sizeof pvd))
            return refuse(result, kOutcomeNotUsable, downloading ? kErrorDownloading : kErrorIncomplete,
                          std::to_string(image_size) + " of " + std::to_string(volume_size));
    }

    std::vector<IsoFileEntry> files;
    if (!list_iso_files(image, files))
        return refuse(result, kOutcomeNotUsable, kErrorNotDiscImage, "the file list can't be read");
    const auto program = find_iso_file(files, kGameBootName);
    const auto data = find_iso_file(files, kDataFileName);
    if (program && data) {
        const uint64_t total = program->size + data->size;
        uint64_t done = 0;
        Sha256Digest program_digest;
        Sha1 data_digest;
        // Follows the file being hashed, so that a failure is described for the right entry. Each
        // lambda sets it before its first read.
        const IsoFileEntry* reading = nullptr;
        auto hash_program = [&] {
            reading = &*program;
            return hash_disc_file_sha256(image, *program, program_digest, done, total, kGameBootName,
                                         progress);
        };
        auto hash_data = [&] {
            reading = &*data;
            return hash_disc_file_sha1(image, *data, data_digest, done, total, kDataFileName, progress);
        };
        // The file lying earlier on the disc is read first. A compressed image inflates forward
        // only, and going back would make read_compressed restart the stream from its beginning.
        const bool read =
            data->lba < program->lba ? hash_data() && hash_program() : hash_program() && hash_data();
        if (!read) {
            const ReadFailure failure = describe_read_failure(image, *reading, percent_text(done, total));
            return refuse(result, kOutcomeNotUsable, failure.code, failure.detail);
        }
        if (program_digest.FinalHex() != catalogue.program_sha256)
            return refuse(result, kOutcomeOtherProgram, kErrorOtherProgram, read_boot_serial(image, files));
        return identify_variant(catalogue, sha1_final_hex(data_digest), result);
    }
    // From here at least one of the two files is missing, and the boot serial decides how to
    // explain it.
    const std::string serial = read_boot_serial(image, files);
    if (!serial.empty() && serial != kGameSerial)
        return refuse(result, kOutcomeNotGame, kErrorAnotherGame, serial);
    if (!program && serial == kGameSerial)
        return refuse(result, kOutcomeOtherProgram, kErrorOtherProgram, serial);
    // A serial that isn't empty equals kGameSerial here, and the program was found, so the missing
    // file must be DATA.AFS.
    return refuse(result, kOutcomeNotGame, kErrorNotDiscImage,
                  serial.empty() ? "no SYSTEM.CNF" : "no DATA.AFS");
}

} // namespace

// The static local is built on the first call and lives until the program ends, so callers may
// keep the reference.
const KnownDiscCatalogue& known_disc_catalogue() {
    // The release's digests are data of the discs themselves; they come with the release build.
    static const KnownDiscCatalogue catalogue{
        std::string(64, '0'),
        {
            {"jp", "Japanese (original)", std::string(40, '0')},
            {"en-jpvoice", "English, Japanese voices (fan translation, 2023-09-07)",
             std::string(39, '0') + "1"},
            {"en-envoice", "English, English voices (fan translation, 2023-09-07)",
             std::string(39, '0') + "2"},
        }};
    return catalogue;
}

// Compares names without regard to case and returns the first match in directory order, which is
// unspecified. An unlistable folder, a listing that breaks off and a missing file all give an
// empty path.
fs::path find_file_in_folder(const fs::path& folder, const std::string& name) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return {};
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return {};
        // A separate error code keeps one entry whose type can't be read from ending the search.
        std::error_code type_ec;
        if (it->is_regular_file(type_ec) && equals_ignore_case(string_from_path(it->path().filename()), name))
            return it->path();
    }
    return {};
}

// Adds the file to the caller's digest without finishing it; the caller asks for the hex text
// afterwards.
bool hash_disc_file_sha256(DiscImage& image, const IsoFileEntry& entry, Sha256Digest& digest, uint64_t& done,
                           uint64_t total, const std::string& name, const DiscProgress& progress) {
    return hash_image_file(
        image, entry, [&](const void* p, size_t n) { digest.Update(p, n); }, done, total, name, progress);
}

bool hash_disc_file_sha1(DiscImage& image, const IsoFileEntry& entry, Sha1& digest, uint64_t& done,
                         uint64_t total, const std::string& name, const DiscProgress& progress) {
    return hash_image_file(
        image, entry, [&](const void* p, size_t n) { sha1_update(digest, p, n); }, done, total, name,
        progress);
}

// Hex digests are compared as plain text, so the catalogue must use the same letter case as
// sha1_final_hex. The first matching variant wins, and any earlier detail is cleared.
DiscCheckResult identify_variant(const KnownDiscCatalogue& catalogue, const std::string& data_digest,
                                 DiscCheckResult result) {
    for (const DiscVariant& variant : catalogue.variants) {
        if (variant.data_sha1 != data_digest) continue;
        result.ok = true;
        result.variant_id = variant.id;
        result.variant_label = variant.label;
        result.outcome = kOutcomeOk;
        result.error_code = kErrorNone;
        result.detail.clear();
        return result;
    }
    result.ok = false;
    result.outcome = kOutcomeUnknownData;
    result.error_code = kErrorUnknownData;
    result.detail = data_digest;
    // An unknown digest still gets a stable id from its first eight digits, such as
    // "custom-0123abcd", although ok stays false.
    result.variant_id = "custom-" + data_digest.substr(0, 8);
    result.variant_label = "Custom game data";
    return result;
}

DiscCheckResult check_disc_image_with(const fs::path& path, const KnownDiscCatalogue& catalogue,
                                      const DiscProgress& progress) {
    std::error_code ec;
    // A path that doesn't exist isn't a directory, so it goes to check_image, where the failed
    // open supplies the error.
    if (fs::is_directory(fs::status(path, ec))) return check_folder(path, catalogue, progress);
    return check_image(path, catalogue, progress);
}

DiscCheckResult check_disc_image(const fs::path& path, const DiscProgress& progress) {
    return check_disc_image_with(path, known_disc_catalogue(), progress);
}

} // namespace qor_setup
