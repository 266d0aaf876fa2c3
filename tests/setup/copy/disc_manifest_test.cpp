/*
 * Feeds manifest text to parse_disc_manifest and checks the variants and files it fills in, or the
 * exact error with its line number. The first test passes one vector to three calls in turn, so
 * each successful call must replace what the last one left.
 */
#include "setup/copy/disc_manifest.h"

#include <gtest/gtest.h>

using namespace qor_setup;

namespace {

TEST(DiscManifest, ReadsVariantsAndFiles) {
    // Both line endings occur in one text, and the comment and blank line are skipped.
    const std::string text = "# disc manifest\r\n"
                             "\r\n"
                             "[[variant]]\r\n"
                             "id = \"jp\"\r\n"
                             "[[variant.file]]\r\n"
                             "path = \"MODULES/1000.FPK\"\r\n"
                             "size = 007\r\n"
                             "sha256 = \"ab\"c\"\r\n"
                             "serial = \"QRVX-31804\"\n"
                             "[[variant]]\n"
                             "id = \"en\"\n";
    std::vector<DiscManifestVariant> variants;
    std::string error;
    ASSERT_TRUE(parse_disc_manifest(text, variants, error)) << error;
    ASSERT_EQ(variants.size(), 2u);
    EXPECT_EQ(variants[0].id, "jp");
    // The serial comes after a file header in the text, yet it belongs to the variant and not to
    // the file.
    EXPECT_EQ(variants[0].serial, "QRVX-31804");
    ASSERT_EQ(variants[0].files.size(), 1u);
    EXPECT_EQ(variants[0].files[0].path, "MODULES/1000.FPK");
    // Leading zeros are allowed and the number stays decimal: 007 gives 7.
    EXPECT_EQ(variants[0].files[0].size, 7u);
    // Only the outer pair of quotes is taken off. A quote inside the value is kept as it stands,
    // with no escaping.
    EXPECT_EQ(variants[0].files[0].sha256, "ab\"c");
    EXPECT_EQ(variants[1].id, "en");
    // The largest size that fits, 2^64 - 1. One more would wrap to 0, which the error cases check.
    ASSERT_TRUE(
        parse_disc_manifest("[[variant]]\n[[variant.file]]\nsize = 18446744073709551615", variants, error));
    EXPECT_EQ(variants[0].files[0].size, UINT64_MAX);
    // Empty text is a valid manifest without variants, not an error.
    EXPECT_TRUE(parse_disc_manifest("", variants, error));
    EXPECT_TRUE(variants.empty());
}

TEST(DiscManifest, Errors) {
    struct Case {
        std::string text;
        const char* error;
    };
    const Case cases[] = {
        {"id = \"jp\"", "disc_manifest.toml line 1: expected key = value"},
        {"# c\n\n[[variant.file]]", "disc_manifest.toml line 3: file before any variant"},
        {"[[variant]]\nid=\"jp\"", "disc_manifest.toml line 2: expected key = value"},
        {"[[variant]]\nab", "disc_manifest.toml line 2: expected key = value"},
        {"[[variant]]\npath = \"x\"", "disc_manifest.toml line 2: unknown key"},
        {"[[variant]]\nid = jp", "disc_manifest.toml line 2: unknown key"},
        {"[[variant]]\n[[variant.file]]\nid = jp", "disc_manifest.toml line 3: unknown key or bad value"},
        {"[[variant]]\n[[variant.file]]\nsize = \"5\"",
         "disc_manifest.toml line 3: unknown key or bad value"},
        {"[[variant]]\n[[variant.file]]\nsize = 5a", "disc_manifest.toml line 3: unknown key or bad value"},
        {"[[variant]]\n[[variant.file]]\nsize = \"\"", "disc_manifest.toml line 3: unknown key or bad value"},
        {"[[variant]]\n[[variant.file]]\nsize = ", "disc_manifest.toml line 3: expected key = value"},
        // One past the largest u64, and twenty digits.
        {"[[variant]]\n[[variant.file]]\nsize = 18446744073709551616",
         "disc_manifest.toml line 3: unknown key or bad value"},
        {"[[variant]]\n[[variant.file]]\nsize = 99999999999999999999",
         "disc_manifest.toml line 3: unknown key or bad value"},
        {"[[variant]]\n[[variant.file]]\nname = \"x\"",
         "disc_manifest.toml line 3: unknown key or bad value"},
        {"\n\n\n\n\n\n\n\n\n[variant]", "disc_manifest.toml line 10: expected key = value"},
    };
    for (const Case& c : cases) {
        std::vector<DiscManifestVariant> variants;
        std::string error;
        EXPECT_FALSE(parse_disc_manifest(c.text, variants, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

} // namespace
