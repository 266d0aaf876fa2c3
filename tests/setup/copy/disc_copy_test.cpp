/*
 * Runs validate_disc_image over each kind of disc container and over plain folders, then checks
 * both what it reports and what it leaves on disk. The calls go through copy(), except one that
 * passes null outputs directly, and copy() gathers the results and progress reports into one
 * CopyOutcome. The fixture builds its manifest from the same file tree as the shared images, and
 * tests index both lists in parallel, so their order must stay the same. A test that needs a bad
 * manifest or image changes its own copy, since the shared images serve the other tests too.
 */
#include "tests/setup/disc_fixtures.h"

#include "setup/copy/disc_copy.h"
#include "setup/disc/iso9660.h"
#include "setup/disc/path_text.h"

#include <gtest/gtest.h>

using namespace qor_setup;
using namespace qor_test;

namespace {

struct CopyOutcome {
    bool ok = false;
    std::string message;
    // Starts at a value that no test expects, so a call that never sets the code can't pass for
    // code 0, which the unreadable-image case checks.
    uint16_t code = 0xFFFF;
    std::string detail;
    CopyCounters counters;
    std::vector<std::pair<double, std::string>> progress;
};

CopyOutcome copy(const fs::path& source, const fs::path& game_dir, const DiscManifestVariant& variant) {
    CopyOutcome out;
    out.ok = validate_disc_image(
        source, game_dir,
        [&](double f, const std::string& label) {
            out.progress.push_back({f, label});
        },
        out.message, variant, &out.code, &out.detail, &out.counters);
    return out;
}

class DiscCopy : public ::testing::Test {
protected:
    const SharedImages& s = shared_images();
    // Built from s, so it must stay declared after it: members are initialised in declaration
    // order.
    DiscManifestVariant variant = manifest_of(s.tree);
    TempDir dir;

    // Compares contents for the first `files` entries of the tree. The count must not exceed the
    // tree's own, so a manifest with a repeated entry can't lend its size here.
    void expect_game_dir(const fs::path& game_dir, size_t files) {
        for (size_t i = 0; i < files; i++)
            EXPECT_EQ(read_file(game_dir / s.tree.files[i].first), s.tree.files[i].second)
                << s.tree.files[i].first;
    }
    // The listed files in the order they lie on the disc.
    std::vector<IsoFileEntry> disc_order() {
        DiscImage image;
        std::string error;
        open_disc_image(image, s.iso, error);
        std::vector<IsoFileEntry> files;
        list_iso_files(image, files);
        return files;
    }
};

TEST_F(DiscCopy, EveryContainerCopiesAndASecondRunKeepsEverything) {
    for (const fs::path& source :
         {s.iso, s.gzip, s.zip_stored, s.zip_deflated, s.zip64, s.dvd_chd, s.cd_chd, s.folder}) {
        SCOPED_TRACE(source.filename().string());
        // A folder for each source, so that the first run finds nothing to keep and must write the
        // whole list.
        const fs::path game = dir / ("game-" + source.filename().string());
        const CopyOutcome first = copy(source, game, variant);
        ASSERT_TRUE(first.ok) << first.message;
        EXPECT_EQ(first.counters.files_written, int(variant.files.size()));
        EXPECT_EQ(first.counters.image_restarts, 0u);
        EXPECT_EQ(first.progress.back(), std::make_pair(1.0, std::string("done")));
        expect_game_dir(game, variant.files.size());

        const CopyOutcome second = copy(source, game, variant);
        ASSERT_TRUE(second.ok) << second.message;
        EXPECT_EQ(second.counters.files_written, 0);
        EXPECT_EQ(second.counters.files_kept, int(variant.files.size()));
        // Guards the index below: with fewer than two reports, size() - 2 would wrap round.
        ASSERT_GE(second.progress.size(), 2u);
        // The report just before the closing "done" must already stand at 1.0, so kept files count
        // towards progress as written ones do.
        EXPECT_DOUBLE_EQ(second.progress[second.progress.size() - 2].first, 1.0);
    }
}

TEST_F(DiscCopy, ListedNamesIgnoreCaseAndStaleCopiesAreReplaced) {
    DiscManifestVariant lower = variant;
    // The lookup on the disc ignores case, but the copy is written under the manifest's spelling,
    // here lower case.
    lower.files[3].path = "modules/1000.fpk";
    const fs::path game = dir / "game";
    ASSERT_TRUE(copy(s.iso, game, lower).ok);
    EXPECT_EQ(read_file(game / "modules/1000.fpk"), s.tree.files[3].second);

    std::string changed = s.tree.files[2].second;
    // Flipping one bit keeps the size, so only a check of the contents can tell that this copy is
    // stale.
    changed[1000] = char(changed[1000] ^ 1);
    write_file(game / "DATA.AFS", changed);
    // A leftover partial file beside a good SYSTEM.CNF. It has to go even though that file is
    // kept: the one file written below is DATA.AFS.
    write_file(game / "SYSTEM.CNF.part", "stale");
    const CopyOutcome again = copy(s.iso, game, lower);
    ASSERT_TRUE(again.ok) << again.message;
    EXPECT_EQ(again.counters.files_written, 1);
    EXPECT_EQ(read_file(game / "DATA.AFS"), s.tree.files[2].second);
    EXPECT_FALSE(fs::exists(game / "SYSTEM.CNF.part"));
}

TEST_F(DiscCopy, MissingOrWrongSizedFileStopsBeforeWriting) {
    DiscManifestVariant missing = variant;
    missing.files[2].path = "NOT/THERE.BIN";
    const CopyOutcome m = copy(s.iso, dir / "m", missing);
    EXPECT_FALSE(m.ok);
    EXPECT_EQ(m.message, "Some files on this image are damaged (NOT/THERE.BIN): missing.");
    EXPECT_EQ(m.code, 18);
    // Presence is checked for the list before anything is created, so not even the game folder
    // appears.
    EXPECT_FALSE(fs::exists(dir / "m"));

    DiscManifestVariant sized = variant;
    // One byte off is enough, as sizes must match exactly.
    sized.files[1].size += 1;
    const CopyOutcome w = copy(s.iso, dir / "w", sized);
    EXPECT_EQ(w.message, "Some files on this image are damaged (QRVX_318.04): wrong size.");

    DiscManifestVariant digest = variant;
    // Name and size still match, so this entry fails only after its bytes have been read. The
    // partial file then has to be removed again.
    digest.files[0].sha256 = std::string(64, '0');
    const CopyOutcome h = copy(s.iso, dir / "h", digest);
    EXPECT_EQ(h.message, "Some files on this image are damaged (SYSTEM.CNF): hash mismatch.");
    EXPECT_EQ(h.code, 18);
    EXPECT_EQ(h.detail, "");
    EXPECT_FALSE(fs::exists(dir / "h" / "SYSTEM.CNF.part"));
}

TEST_F(DiscCopy, PathsThatLeaveTheGameFolderAreRefused) {
    // A climb out at the start, an absolute path, a climb out from the middle, a dot component and
    // an empty path. "./SYSTEM.CNF" names a file the source does have, so the form of the path
    // alone gets it refused.
    for (const char* path : {"../escape.bin", "/etc/passwd", "MODULES/../../x", "./SYSTEM.CNF", ""}) {
        DiscManifestVariant bad{"jp", "", {{path, 3, s.tree.files[0].second}}};
        const CopyOutcome out = copy(s.folder, dir / "g", bad);
        EXPECT_FALSE(out.ok) << path;
        EXPECT_EQ(out.message, "Some files on this image are damaged (" + std::string(path) + "): missing.");
        // An image must refuse the same paths with the same message as a folder, although its
        // names are looked up in the disc's directory and not in the file system.
        const CopyOutcome image_out = copy(s.iso, dir / "g", bad);
        EXPECT_EQ(image_out.message, out.message);
    }
    // From the game folder dir/g, "../escape.bin" would land here.
    EXPECT_FALSE(fs::exists(dir / "escape.bin"));
}

TEST_F(DiscCopy, TruncatedImageNamesTheFileItEndsIn) {
    const auto order = disc_order();
    // Cut the image inside the fourth file in disc order.
    const IsoFileEntry& fourth = order[3];
    // An lba counts sectors of 2048 bytes. A file at lba 300 with 5000 bytes starts at 614400, so
    // the cut would fall at 616900. The three files before it stay whole.
    const uint64_t cut = fourth.lba * 2048 + fourth.size / 2;
    write_file(dir / "cut.iso", read_file(s.iso).substr(0, cut));
    const CopyOutcome out = copy(dir / "cut.iso", dir / "game", variant);
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.message, "The disc image is incomplete or damaged (in " + fourth.path + ").");
    EXPECT_EQ(out.code, 8);
    // The size the image needs is the end of the file that reaches furthest, not rounded up to a
    // whole sector.
    uint64_t needed = 0;
    for (const auto& f : order)
        needed = std::max(needed, f.lba * 2048 + f.size);
    EXPECT_EQ(out.detail, std::to_string(cut) + " of " + std::to_string(needed));
    // A plain ISO has no checksum of its own to wait for, so files finished before the cut keep
    // their final names.
    for (int i = 0; i < 3; i++)
        EXPECT_TRUE(fs::exists(dir / "game" / order[i].path)) << order[i].path;
    EXPECT_FALSE(fs::exists(dir / "game" / (fourth.path + ".part")));
    EXPECT_FALSE(fs::exists(dir / "game" / fourth.path));
}

TEST_F(DiscCopy, ZipChecksumAndRefusals) {
    // A deflated member whose CRC in the directory is wrong: every file is copied, then the end check fails.
    std::string zip = read_file(s.zip_deflated);
    // The last central directory header. Searching from the end avoids a chance match of the
    // signature inside the compressed data.
    const size_t central = zip.rfind(std::string("PK\x01\x02", 4));
    // The CRC-32 field starts 16 bytes into that header. The compressed data itself stays intact,
    // so each file still passes its own hash.
    zip[central + 16] = char(zip[central + 16] ^ 0xFF);
    write_file(dir / "crc.zip", zip);
    const CopyOutcome out = copy(dir / "crc.zip", dir / "game", variant);
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.message, "The disc image is incomplete or damaged (its checksum does not match).");
    EXPECT_EQ(out.code, 8);
    EXPECT_EQ(out.counters.files_written, int(variant.files.size()));

    // A valid zip with no disc image inside. This needs a shell and the zip tool, and the checks
    // after it need the archive.
    ASSERT_TRUE(run("cd " + quoted(dir.path()) + " && echo x > a.txt && zip -q none.zip a.txt"));
    const CopyOutcome none = copy(dir / "none.zip", dir / "g2", variant);
    EXPECT_EQ(none.message, "This zip can't be used (no-iso).");
    EXPECT_EQ(none.code, 11);
    EXPECT_EQ(none.detail, "no-iso");

    // Long enough to hold the ISO volume descriptor at sector 16 (bytes 32768 to 34815), so the
    // contents are at fault and not the length.
    write_file(dir / "junk.bin", std::string(50000, 'j'));
    const CopyOutcome junk = copy(dir / "junk.bin", dir / "g3", variant);
    EXPECT_EQ(junk.message, "This file isn't a disc image we can read.");
    EXPECT_EQ(junk.code, 0);

    // The link leads to a folder that copies well when named directly, yet a link as the source is
    // refused.
    fs::create_directory_symlink(s.folder, dir / "link");
    EXPECT_EQ(copy(dir / "link", dir / "g4", variant).message, "This file isn't a disc image we can read.");

    std::string message;
    // The progress callback and the three output pointers are optional. Only the message is a
    // required output.
    EXPECT_FALSE(validate_disc_image(dir / "missing.iso", dir / "g5", {}, message, variant, nullptr, nullptr,
                                     nullptr));
    EXPECT_EQ(message, "This file isn't a disc image we can read.");
}

// Zip and gzip images are proven by their own CRC-32 only at their end: until then no copied file takes its
// final name, and a failed check leaves none behind.
TEST_F(DiscCopy, DamagedContainerLeavesNoFileUnderItsFinalName) {
    // Takes the bytes by value, so the caller's string stays intact for the next case.
    auto flip = [](std::string bytes, size_t at) {
        bytes[at] = char(bytes[at] ^ 0x55);
        return bytes;
    };
    const std::string stored = read_file(s.zip_stored);
    // A local zip header has 30 fixed bytes, then a name and an extra field whose little-endian
    // lengths stand at 26 and 28. Lengths of 8 and 28 put the data at 30 + 8 + 28 = 66. The casts
    // keep bytes above 127 from turning negative.
    const size_t stored_data = 30 + uint8_t(stored[26]) + 256 * uint8_t(stored[27]) + uint8_t(stored[28]) +
                               256 * uint8_t(stored[29]);
    const std::string deflated = read_file(s.zip_deflated);
    const std::string gzip = read_file(s.gzip);
    struct Case {
        const char* name;
        std::string bytes;
        uint16_t code;
    };
    // None of these changes touches a listed file: the system area lies before the volume
    // descriptors, and the other two alter only a stored CRC-32. The file hashes pass, so only the
    // container's check can fail. The gzip trailer is eight bytes long and begins with the CRC-32.
    const Case cases[] = {
        {"stored.zip, a byte of the system area", flip(stored, stored_data + 100), 8},
        {"deflated.zip, the directory's CRC-32",
         flip(deflated, deflated.rfind(std::string("PK\x01\x02", 4)) + 16), 8},
        {"gzip, the trailer's CRC-32", flip(gzip, gzip.size() - 8), 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir work;
        write_file(work / "image", c.bytes);
        const CopyOutcome out = copy(work / "image", work / "game", variant);
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.code, c.code) << out.message;
        std::vector<std::string> left;
        // Walks subfolders as well. Empty folders may remain, but neither a final nor a partial
        // file may.
        for (const auto& entry : fs::recursive_directory_iterator(work / "game"))
            if (!entry.is_directory()) left.push_back(entry.path().filename().string());
        // The message is evaluated only when the check fails, so front() is never called on an
        // empty list.
        EXPECT_TRUE(left.empty()) << left.front();
    }
    // Undamaged, the same images copy every file, also one that the list names twice.
    DiscManifestVariant twice = variant;
    // The second entry asks for the same final name again, which must not upset the step that
    // names the files at the end.
    twice.files.push_back(variant.files.front());
    for (const fs::path& source : {s.zip_stored, s.zip_deflated, s.gzip}) {
        TempDir work;
        const CopyOutcome out = copy(source, work / "game", twice);
        EXPECT_TRUE(out.ok) << source << ": " << out.message;
        expect_game_dir(work / "game", s.tree.files.size());
    }
}

// Gzip decodes only from front to back, so reaching an earlier offset means starting over. Zero
// restarts shows that the copy never went back.
TEST_F(DiscCopy, GzipReadsForwardOnly) {
    const CopyOutcome out = copy(s.gzip, dir / "game", variant);
    ASSERT_TRUE(out.ok) << out.message;
    EXPECT_EQ(out.counters.image_restarts, 0u);
}

// Nothing to copy counts as success: the game folder is still made, and the single report goes
// straight to 1.0.
TEST_F(DiscCopy, EmptyFileList) {
    const CopyOutcome out = copy(s.iso, dir / "game", DiscManifestVariant{"jp", "", {}});
    EXPECT_TRUE(out.ok);
    EXPECT_TRUE(fs::is_directory(dir / "game"));
    ASSERT_EQ(out.progress.size(), 1u);
    EXPECT_EQ(out.progress[0], std::make_pair(1.0, std::string("done")));
}

TEST_F(DiscCopy, LowerCaseGameFolder) {
    const fs::path folder = dir / "lower";
    for (const auto& [path, bytes] : s.tree.files)
        write_file(folder / ascii_lower(path), bytes);
    const CopyOutcome out = copy(folder, dir / "game", variant);
    ASSERT_TRUE(out.ok) << out.message;
    for (const auto& [path, bytes] : s.tree.files) {
        // The copies take the manifest's spelling.
        EXPECT_EQ(read_file(dir / "game" / path), bytes);
        EXPECT_TRUE(fs::exists(dir / "game" / path));
    }
    // On a file system that ignores case, the checks above pass with either spelling, so this
    // reads the name from the directory itself. It holds while SE.BD is the only entry there, as
    // the order of entries is unspecified.
    EXPECT_EQ(fs::path(*fs::directory_iterator(dir / "game" / "MODULES" / "SOUND")).filename(), "SE.BD");
}

TEST_F(DiscCopy, FolderSourcesThatAreNotFiles) {
    const fs::path folder = dir / "src";
    make_game_tree(folder);
    fs::remove(folder / "DATA.AFS");
    // A directory under a listed name is not a file, so it counts as missing.
    fs::create_directory(folder / "DATA.AFS");
    EXPECT_EQ(copy(folder, dir / "g1", variant).message,
              "Some files on this image are damaged (DATA.AFS): missing.");
    fs::remove(folder / "DATA.AFS");
    write_file(dir / "real.afs", s.tree.data);
    // The target holds the right bytes, so the entry is refused for being a link and not for its
    // contents.
    fs::create_symlink(dir / "real.afs", folder / "DATA.AFS");
    EXPECT_EQ(copy(folder, dir / "g2", variant).message,
              "Some files on this image are damaged (DATA.AFS): missing.");
    // Removes the link and not its target. Left in place, it would send the next write through to
    // real.afs.
    fs::remove(folder / "DATA.AFS");
    write_file(folder / "DATA.AFS", s.tree.data.substr(10));
    EXPECT_EQ(copy(folder, dir / "g3", variant).message,
              "Some files on this image are damaged (DATA.AFS): wrong size.");
}

} // namespace
