/*
 * Tests the manifest reader on text and on files, and the file digest beside it. Text goes
 * straight to parse_module_manifest, which must either fill the record or refuse with an exact
 * reason string. Files go through read_module_manifest, whose errors put the path around the
 * cause. kGood is the one accepted record, and both the text test and the file test use it. The
 * last test hashes a small file and then asks for the digest again once the file is gone.
 */
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "runtime/module/module_manifest.h"
#include "tests/support/temp_dir.h"
#include "common/Sha256Digest.h"

namespace {

const char* kGood = R"({"program_version": "0.1.0", "abi_version": 2, "module_id": "abc",
 "toolchain_hash": "t", "module_sha256": "00ff", "verified": true, "variant": "PAL \u00e9"})";

TEST(ModuleManifest, ReadsEveryField) {
    ModuleManifest m;
    std::string reason;
    ASSERT_TRUE(parse_module_manifest(kGood, m, reason)) << reason;
    EXPECT_EQ(m.program_version, "0.1.0");
    EXPECT_EQ(m.abi_version, 2u);
    EXPECT_EQ(m.module_id, "abc");
    EXPECT_EQ(m.module_sha256, "00ff");
    EXPECT_TRUE(m.verified);
    EXPECT_EQ(m.variant, "PAL \xC3\xA9");
}

TEST(ModuleManifest, RefusesWhatIsNotExactlyTheRecord) {
    struct Case {
        const char* text;
        const char* reason;
    };
    // The reasons also fix the order of the checks. The duplicate case lacks six other fields, yet
    // the duplicate is what gets reported; the record with only program_version must name
    // abi_version, the first field absent after it.
    const Case cases[] = {
        {"[1]", "not a JSON object"},
        {"", "not a JSON object"},
        {R"({"abi_version": 2, "abi_version": 2})", "duplicate field abi_version"},
        {R"({"program_version": "x"})", "missing field abi_version"},
        {R"({"program_version": "x", "abi_version": "2", "module_id": "a", "toolchain_hash": "t",
            "module_sha256": "s", "verified": true, "variant": "v"})",
         "field abi_version has the wrong type"},
        {R"({"program_version": "x", "abi_version": -2, "module_id": "a", "toolchain_hash": "t",
            "module_sha256": "s", "verified": true, "variant": "v"})",
         "field abi_version has the wrong type"},
        {R"({"program_version": "x", "abi_version": 2, "module_id": "a", "toolchain_hash": "t",
            "module_sha256": "s", "verified": 1, "variant": "v"})",
         "field verified has the wrong type"},
        {R"({"program_version": "x", "abi_version": 2, "module_id": "a", "toolchain_hash": "t",
            "module_sha256": "s", "verified": true, "variant": "v"} x)",
         "text after the object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ModuleManifest m;
        std::string reason;
        EXPECT_FALSE(parse_module_manifest(c.text, m, reason));
        EXPECT_EQ(reason, c.reason);
    }
}

TEST(ModuleManifest, FileErrorsNameThePath) {
    const qor_test::TempDir tmp;
    const auto& dir = tmp.path();
    const std::string path = (dir / "manifest.json").string();
    ModuleManifest m;
    std::string error;
    EXPECT_FALSE(read_module_manifest(path, m, error));
    EXPECT_EQ(error, "manifest " + path + " does not exist or cannot be read");
    {
        // The inner block closes the stream, so the bytes are on disk before the reader opens the
        // file.
        std::ofstream out(path);
        // One byte over the limit. Spaces alone are no JSON object either, so the expected error
        // shows that size is judged before content.
        out << std::string(kMaxManifestBytes + 1, ' ');
    }
    EXPECT_FALSE(read_module_manifest(path, m, error));
    EXPECT_EQ(error, "manifest " + path + " is corrupt: larger than 1048576 bytes");
    {
        std::ofstream out(path);
        out << kGood;
    }
    EXPECT_TRUE(read_module_manifest(path, m, error)) << error;
}

TEST(Sha256File, HexDigestOfTheWholeFile) {
    const qor_test::TempDir tmp;
    const auto path = tmp / "abc";
    {
        std::ofstream out(path, std::ios::binary);
        out << "abc";
    }
    EXPECT_EQ(Sha256Digest::FileHex(path.string()),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    std::filesystem::remove(path);
    // A file that can't be opened gives an empty string, not an exception or the digest of no
    // bytes.
    EXPECT_EQ(Sha256Digest::FileHex(path.string()), "");
}

} // namespace
