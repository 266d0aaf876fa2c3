/*
 * Types and entry points for recognising the game's disc. A caller passes a path and a progress
 * callback to check_disc_image and gets back a DiscCheckResult; check_disc_image_with does the
 * same against a catalogue of the caller's choice. The hashing and lookup helpers are exposed for
 * use on their own.
 */
#pragma once
// Whether a disc image or unpacked folder is the game's disc, and which of its variants.
#include "common/Sha256Digest.h"
#include "setup/disc/disc_image.h"
#include "setup/disc/iso9660.h"
#include "setup/disc/sha1.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qor_setup {

using DiscProgress = std::function<void(double, const std::string&)>;

struct DiscVariant {
    std::string id;
    std::string label;
    std::string data_sha1;
};

// One program digest serves the whole catalogue; variants differ by their data file alone.
struct KnownDiscCatalogue {
    std::string program_sha256;
    std::vector<DiscVariant> variants;
};

enum DiscOutcome : int32_t {
    kOutcomeOk = 0,
    kOutcomeNotUsable = 1,
    kOutcomeNotGame = 2,
    kOutcomeOtherProgram = 3,
    kOutcomeUnknownData = 4,
};

// A fresh result has ok false but outcome 0, which equals kOutcomeOk, so test ok until a check has
// filled it in.
struct DiscCheckResult {
    bool ok = false;
    std::string variant_id;
    std::string variant_label;
    int32_t outcome = 0;
    uint16_t error_code = 0;
    std::string detail;
};

inline constexpr const char* kDataFileName = "DATA.AFS";

const KnownDiscCatalogue& known_disc_catalogue();
DiscCheckResult check_disc_image(const std::filesystem::path& path, const DiscProgress& progress);
DiscCheckResult check_disc_image_with(const std::filesystem::path& path, const KnownDiscCatalogue& catalogue,
                                      const DiscProgress& progress);
DiscCheckResult identify_variant(const KnownDiscCatalogue& catalogue, const std::string& data_digest,
                                 DiscCheckResult result);
std::filesystem::path find_file_in_folder(const std::filesystem::path& folder, const std::string& name);

// done is added to, never reset, so consecutive files can share one total.
bool hash_disc_file_sha256(DiscImage& image, const IsoFileEntry& entry, Sha256Digest& digest, uint64_t& done,
                           uint64_t total, const std::string& name, const DiscProgress& progress);
bool hash_disc_file_sha1(DiscImage& image, const IsoFileEntry& entry, Sha1& digest, uint64_t& done,
                         uint64_t total, const std::string& name, const DiscProgress& progress);

} // namespace qor_setup
