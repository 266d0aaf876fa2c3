#pragma once
// Disc images made by Debian's tools at test time: a small game tree, its ISO and the other containers.
#include "setup/disc/disc_identify.h"
#include "setup/copy/disc_manifest.h"
#include "tests/support/command.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qor_test {

namespace fs = std::filesystem;

// Deterministic bytes: half pseudo-random, half text, so every codec finds something to do.
std::string fixture_bytes(size_t size, uint32_t seed);
std::string sha256_of(const std::string& bytes);
std::string sha1_of(const std::string& bytes);

// The game's files as an unpacked disc.
struct GameTree {
    std::string system_cnf;
    std::string program;
    std::string data;
    std::vector<std::pair<std::string, std::string>> files; // path on the disc, bytes (all of them)
};
GameTree make_game_tree(const fs::path& folder, uint32_t data_seed = 7,
                        const std::string& boot_line = "BOOT2 = cdrom0:\\QRVX_318.04;1\r\nVER = 1.00\r\n");

// A catalogue that knows the tree's program and three data variants (the tree's data is "jp" for seed 7).
qor_setup::KnownDiscCatalogue fixture_catalogue(const GameTree& tree);
// A manifest variant listing every file of the tree.
qor_setup::DiscManifestVariant manifest_of(const GameTree& tree);

// Images of one folder.
bool make_iso(const fs::path& folder, const fs::path& iso);
bool make_dvd_chd(const fs::path& iso, const fs::path& chd, const std::string& codecs = "");
bool make_cd_chd(const fs::path& input, const fs::path& chd, const std::string& codecs = "");
// Raw 2352-byte sectors of an ISO with sync, header, EDC and parity; mode 1 or mode 2 form 1.
void make_raw_cd(const fs::path& iso, const fs::path& bin, int mode);

fs::path qor_disc_tool();

} // namespace qor_test

namespace qor_test {

// One game tree and every container of it. The build makes them once (make_disc_fixtures); a test
// program without that folder makes its own. Tests only read them.
struct SharedImages {
    std::unique_ptr<TempDir> own; // set when the images were made by this program
    fs::path dir;
    GameTree tree;
    fs::path folder;
    fs::path iso;
    fs::path gzip;
    fs::path zip_stored;
    fs::path zip_deflated;
    fs::path zip64;
    fs::path dvd_chd;
    fs::path cd_chd;
};
const SharedImages& shared_images();
// Makes the shared images in `dir`; false when a tool failed.
bool make_shared_images(const fs::path& dir);

} // namespace qor_test
