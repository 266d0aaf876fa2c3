/*
 * Makes the test data: a tree of fixed bytes is written to a folder, turned into an ISO by
 * genisoimage, and packed from there by gzip, zip and chdman. shared_images hands the result out,
 * either from a folder prepared beforehand or built on first use. The bytes depend on sizes and
 * seeds alone, so the tree can be made again and compared with images built in another run.
 */
#include "tests/setup/disc_fixtures.h"

#include "common/Sha256Digest.h"
#include "setup/disc/chd/cd_ecc.h"
#include "setup/disc/sha1.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace qor_test {

// Blocks of 4096 bytes alternate between random data and a repeated text of 21 characters, so
// larger files have parts that compress well and parts that hardly do. The standard fixes the
// output of mt19937, so a seed gives the same bytes everywhere.
std::string fixture_bytes(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; i++) {
        if ((i / 4096) % 2 == 0)
            bytes[i] = char(random());
        else
            bytes[i] = "Ombrelune data block "[i % 21];
    }
    return bytes;
}

std::string sha256_of(const std::string& bytes) {
    return Sha256Digest::Hex(bytes.data(), bytes.size());
}

std::string sha1_of(const std::string& bytes) {
    qor_setup::Sha1 state;
    qor_setup::sha1_update(state, bytes.data(), bytes.size());
    return qor_setup::sha1_final_hex(state);
}

// data_seed changes DATA.AFS alone. None of the generated sizes is a multiple of 2048, so each of
// these files ends inside a sector: 70000 bytes fill 34 sectors and 368 bytes.
GameTree make_game_tree(const fs::path& folder, uint32_t data_seed, const std::string& boot_line) {
    GameTree tree;
    tree.system_cnf = boot_line;
    tree.program = fixture_bytes(300000, 1);
    tree.data = fixture_bytes(1500000, data_seed);
    tree.files = {
        {"SYSTEM.CNF", tree.system_cnf},
        {"QRVX_318.04", tree.program},
        {"DATA.AFS", tree.data},
        {"MODULES/1000.FPK", fixture_bytes(120000, 3)},
        {"MODULES/SOUND/SE.BD", fixture_bytes(70000, 4)},
        {"MOVIE/OPEN.PSS", fixture_bytes(250000, 5)},
    };
    for (const auto& [path, bytes] : tree.files)
        write_file(folder / path, bytes);
    return tree;
}

// The three hashes are those of data made with seeds 7, 8 and 9 at the size DATA.AFS has, so a
// tree built with data_seed 7 carries the data of jp.
qor_setup::KnownDiscCatalogue fixture_catalogue(const GameTree& tree) {
    return {sha256_of(tree.program),
            {{"jp", "Japanese (original)", sha1_of(fixture_bytes(1500000, 7))},
             {"en-jpvoice", "English, Japanese voices (fan translation, 2023-09-07)",
              sha1_of(fixture_bytes(1500000, 8))},
             {"en-envoice", "English, English voices (fan translation, 2023-09-07)",
              sha1_of(fixture_bytes(1500000, 9))}}};
}

qor_setup::DiscManifestVariant manifest_of(const GameTree& tree) {
    qor_setup::DiscManifestVariant variant{"jp", "QRVX-31804", {}};
    for (const auto& [path, bytes] : tree.files)
        variant.files.push_back({path, bytes.size(), sha256_of(bytes)});
    return variant;
}

bool make_iso(const fs::path& folder, const fs::path& iso) {
    return run("genisoimage -quiet -o " + quoted(iso) + " " + quoted(folder));
}

bool make_dvd_chd(const fs::path& iso, const fs::path& chd, const std::string& codecs) {
    // This chdman has no createdvd: a raw CHD with the DVD metadata tag is the same image.
    const fs::path plain = chd.string() + ".raw.chd";
    // The tag is added to the uncompressed file, and the copy then packs it. With no codecs given,
    // chdman uses its own choice.
    const bool ok = run("chdman createraw -f -c none --hunksize 4096 --unitsize 2048 -i " + quoted(iso) +
                        " -o " + quoted(plain)) &&
                    run("chdman addmeta --tag 'DVD ' --valuetext '' -i " + quoted(plain)) &&
                    run("chdman copy -f " + (codecs.empty() ? std::string() : "-c " + codecs + " ") + "-i " +
                        quoted(plain) + " -o " + quoted(chd));
    std::error_code ec;
    fs::remove(plain, ec);
    return ok;
}

bool make_cd_chd(const fs::path& input, const fs::path& chd, const std::string& codecs) {
    return run("chdman createcd -f " + (codecs.empty() ? std::string() : "-c " + codecs + " ") + "-i " +
               quoted(input) + " -o " + quoted(chd));
}

namespace {
// The CD sector checksum: a reflected CRC-32 that starts at 0 and is not inverted at the end, so
// zero bytes alone give 0.
uint32_t edc(const uint8_t* data, size_t length) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; i++) {
            uint32_t e = i;
            for (int k = 0; k < 8; k++)
                e = (e >> 1) ^ ((e & 1) ? 0xD8018001u : 0);
            t[i] = e;
        }
        return t;
    }();
    uint32_t e = 0;
    for (size_t i = 0; i < length; i++)
        e = (e >> 8) ^ table[(e ^ data[i]) & 0xFF];
    return e;
}
uint8_t bcd(uint32_t v) {
    return uint8_t(((v / 10) << 4) | (v % 10));
}
void put_le32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++)
        p[i] = uint8_t(v >> (8 * i));
}
} // namespace

// Wraps each 2048-byte sector of the ISO in a raw CD sector of 2352 bytes. The ISO's length must
// be a multiple of 2048, as a full sector is copied each time. Mode 1 puts the data at 16; any
// other mode gets the layout of mode 2 form 1, with a subheader stored twice and the data at 24.
void make_raw_cd(const fs::path& iso, const fs::path& bin, int mode) {
    const std::string data = read_file(iso);
    std::ofstream out(bin, std::ios::binary | std::ios::trunc);
    for (size_t lba = 0; lba * 2048 < data.size(); lba++) {
        uint8_t s[2352] = {};
        std::copy(qor_chd::kCdSyncHeader, qor_chd::kCdSyncHeader + 12, s);
        // 150 frames at 75 a second come before lba 0, so its address is 00:02:00.
        const uint32_t address = uint32_t(lba) + 150;
        s[12] = bcd(address / 4500);
        s[13] = bcd((address / 75) % 60);
        s[14] = bcd(address % 75);
        s[15] = uint8_t(mode);
        if (mode == 1) {
            std::copy_n(data.data() + lba * 2048, 2048, s + 16);
            put_le32(s + 2064, edc(s, 2064));
        } else {
            const uint8_t subheader[8] = {0, 0, 8, 0, 0, 0, 8, 0};
            std::copy_n(subheader, 8, s + 16);
            std::copy_n(data.data() + lba * 2048, 2048, s + 24);
            put_le32(s + 2072, edc(s + 16, 2056));
        }
        // The parity also covers the checksum, so it has to be made after put_le32.
        qor_chd::cd_ecc_generate(s);
        out.write(reinterpret_cast<const char*>(s), sizeof s);
    }
}

fs::path qor_disc_tool() {
    return fs::path(QOR_DISC_TOOL);
}

} // namespace qor_test

namespace qor_test {

namespace {

// Only fills in paths. The names must stay those that the commands in make_shared_images write.
void name_images(SharedImages& s, const fs::path& dir) {
    s.dir = dir;
    s.folder = dir / "tree";
    s.iso = dir / "game.iso";
    s.gzip = dir / "game.iso.gz";
    s.zip_stored = dir / "stored.zip";
    s.zip_deflated = dir / "deflated.zip";
    s.zip64 = dir / "zip64.zip";
    s.dvd_chd = dir / "dvd.chd";
    s.cd_chd = dir / "cd.chd";
}

// The tree's bytes without writing them (the same as make_game_tree gives).
GameTree tree_in_memory() {
    // make_game_tree writes files as well, so they go to a scratch folder and only the bytes are
    // kept.
    TempDir scratch;
    return make_game_tree(scratch.path());
}

} // namespace

bool make_shared_images(const fs::path& dir) {
    SharedImages s;
    fs::create_directories(dir);
    name_images(s, dir);
    make_game_tree(s.folder);
    const std::string d = quoted(dir);
    // zip would update an archive that is already there, and gzip does not simply overwrite its
    // output.
    for (const fs::path& old : {s.iso, s.gzip, s.zip_stored, s.zip_deflated, s.zip64, s.dvd_chd, s.cd_chd})
        fs::remove(old);
    return make_iso(s.folder, s.iso) && run("gzip -k -9 " + quoted(s.iso)) &&
           run("cd " + d + " && zip -q -0 stored.zip game.iso") &&
           run("cd " + d + " && zip -q deflated.zip game.iso") &&
           run("cd " + d + " && zip -q -fz zip64.zip game.iso") && make_dvd_chd(s.iso, s.dvd_chd) &&
           make_cd_chd(s.iso, s.cd_chd);
}

const SharedImages& shared_images() {
    static SharedImages images = [] {
        SharedImages s;
        const fs::path built = QOR_DISC_FIXTURE_DIR;
        if (fs::exists(built / "complete")) {
            name_images(s, built);
        } else {
            // The TempDir belongs to the static object, so the images stay in place for later
            // calls.
            s.own = std::make_unique<TempDir>();
            if (!make_shared_images(s.own->path()))
                throw std::runtime_error("fixture images could not be made");
            name_images(s, s.own->path());
        }
        s.tree = tree_in_memory();
        return s;
    }();
    return images;
}

} // namespace qor_test
