// manifest.json byte for byte, read back by the strict reader and by python's json, and every refusal.
#include "setup/records/json_cursor.h"
#include "setup/records/module_manifest.h"
#include "tests/support/command.h"
#include "tests/support/test_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace fs = std::filesystem;
using qor_setup::ModuleManifest;

namespace {

ModuleManifest sample() {
    ModuleManifest m;
    m.program_version = "build \"7\" \\ x";
    m.abi_version = 2;
    m.module_id = "0123456789abcdef";
    m.toolchain_hash = "t";
    m.module_sha256 = std::string(64, 'a');
    m.verified = true;
    m.variant = "en\x01v\xC3\xA9";
    return m;
}

TEST(ModuleManifestFile, WritesTheNineLinesAndReadsThemBack) {
    const fs::path dir = fresh_test_dir("manifest-golden");
    std::string error;
    ASSERT_TRUE(qor_setup::write_module_manifest(dir / "manifest.json", sample(), error)) << error;
    EXPECT_EQ(qor_test::read_file(dir / "manifest.json"),
              "{\n"
              "  \"program_version\": \"build \\\"7\\\" \\\\ x\",\n"
              "  \"abi_version\": 2,\n"
              "  \"module_id\": \"0123456789abcdef\",\n"
              "  \"toolchain_hash\": \"t\",\n"
              "  \"module_sha256\": \"" + std::string(64, 'a') + "\",\n"
              "  \"verified\": true,\n"
              "  \"variant\": \"en v\xC3\xA9\"\n"
              "}\n");
    ModuleManifest back;
    ASSERT_TRUE(qor_setup::read_module_manifest(dir / "manifest.json", back, error)) << error;
    EXPECT_EQ(back.program_version, sample().program_version);
    EXPECT_EQ(back.abi_version, 2u);
    EXPECT_EQ(back.variant, "en v\xC3\xA9");
    EXPECT_TRUE(back.verified);
    // An independent reader takes the same text.
    const std::string py = qor_test::run_output(
        "python3 -c 'import json,sys; m=json.load(open(sys.argv[1])); print(m[\"program_version\"], "
        "m[\"abi_version\"], m[\"verified\"])' " + qor_test::quoted(dir / "manifest.json"));
    EXPECT_EQ(py, "build \"7\" \\ x 2 True\n");
}

std::string with(const std::string& replace_from, const std::string& replace_to) {
    std::string text = qor_setup::module_manifest_text(sample());
    const size_t at = text.find(replace_from);
    if (at != std::string::npos) text.replace(at, replace_from.size(), replace_to);
    return text;
}

TEST(ModuleManifestFile, RefusesWhatIsNotExactlyTheRecord) {
    struct Case {
        std::string text;
        const char* detail;
    };
    const Case cases[] = {
        {"", "not a JSON object"},
        {" \t\n", "not a JSON object"},
        {"\xEF\xBB\xBF{}", "not a JSON object"},
        {"[1]", "not a JSON object"},
        {"{}", "missing field \"program_version\""},
        {R"({"program_version": "x"})", "missing field \"abi_version\""},
        {R"({"abi_version": 2, "abi_version": 2})", "duplicate field \"abi_version\""},
        {with(",\n  \"variant\": \"en v\xC3\xA9\"", ""), "missing field \"variant\""},
        {with("\"abi_version\": 2", "\"abi_version\": \"2\""), "field \"abi_version\" has the wrong type"},
        {with("\"abi_version\": 2", "\"abi_version\": -2"), "field \"abi_version\" has the wrong type"},
        {with("\"abi_version\": 2", "\"abi_version\": 1234567890"), "field \"abi_version\" has the wrong type"},
        {with("\"abi_version\": 2", "\"abi_version\": 2.0"), "expected ',' or '}' after \"abi_version\""},
        {with("\"abi_version\": 2", "\"abi_version\": 03"), ""},
        {with("\"verified\": true", "\"verified\": TRUE"), "field \"verified\" has the wrong type"},
        {with("\"verified\": true", "\"verified\": 1"), "field \"verified\" has the wrong type"},
        {with("\"verified\": true", "\"verified\": \"true\""), "field \"verified\" has the wrong type"},
        {with("\"verified\": true", "\"verified\": truex"), "expected ',' or '}' after \"verified\""},
        {with("\"verified\": true", "\"verified\": true, \"verified\": true"), "duplicate field \"verified\""},
        {with("\"verified\"", "\"verified\" "), ""},
        {with("\"toolchain_hash\": \"t\"", "\"toolchain_hash\" \"t\""), "missing ':' after \"toolchain_hash\""},
        {with("{\n", "{\"x\": [1,],"), "bad value of \"x\""},
        {with("\n}\n", ",}"), "bad key"},
        {with("\n}\n", "} x"), "text after the object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ModuleManifest m;
        std::string detail;
        const bool ok = qor_setup::parse_module_manifest(c.text, m, detail);
        EXPECT_EQ(ok, std::string(c.detail).empty()) << detail;
        if (!ok) {
            EXPECT_EQ(detail, c.detail);
        }
    }
}

TEST(ModuleManifestFile, AcceptsAnyOrderSpacingAndUnknownMembers) {
    const std::string text =
        "\v{ \"variant\" :\f\"v\", \"x\": {\"a\": [true, null, \"y\"]}, \"x\": -1.5e+3, \"verified\":false,"
        "\"module_sha256\":\"s\",\"toolchain_hash\":\"t\",\"module_id\":\"m\",\"abi_version\":000000002,"
        "\"program_version\":\"p\"}\n\n";
    ModuleManifest m;
    std::string detail;
    ASSERT_TRUE(qor_setup::parse_module_manifest(text, m, detail)) << detail;
    EXPECT_EQ(m.abi_version, 2u);
    EXPECT_FALSE(m.verified);
}

TEST(ModuleManifestFile, SizeLimitAndMissingFile) {
    const fs::path dir = fresh_test_dir("manifest-size");
    const fs::path file = dir / "manifest.json";
    ModuleManifest m;
    std::string error;
    EXPECT_FALSE(qor_setup::read_module_manifest(file, m, error));
    EXPECT_EQ(error, "manifest " + file.string() + " does not exist or cannot be read");
    // A named pipe in the manifest's place is refused, not waited on.
    ASSERT_EQ(0, ::mkfifo(file.c_str(), 0600));
    EXPECT_FALSE(qor_setup::read_module_manifest(file, m, error));
    EXPECT_EQ(error, "manifest " + file.string() + " does not exist or cannot be read");
    fs::remove(file);
    std::string text = qor_setup::module_manifest_text(sample());
    write_file(file, text + std::string(qor_setup::kMaxManifestBytes - text.size(), '\n'));
    EXPECT_TRUE(qor_setup::read_module_manifest(file, m, error)) << error;
    write_file(file, text + std::string(qor_setup::kMaxManifestBytes - text.size() + 1, '\n'));
    EXPECT_FALSE(qor_setup::read_module_manifest(file, m, error));
    EXPECT_EQ(error, "manifest " + file.string() + " is corrupt: larger than 1048576 bytes");
}

TEST(JsonCursor, ValuesAndStrings) {
    struct Case {
        std::string text;
        bool ok;
    };
    const std::string deep16 = std::string(16, '[') + "1" + std::string(16, ']');
    const std::string deep17 = std::string(17, '[') + "1" + std::string(17, ']');
    const std::string deep17_empty = std::string(17, '[') + std::string(17, ']');
    const Case values[] = {
        {"[]", true},          {"{}", true},       {"[1,2]", true},      {"{\"a\":[true,null,\"x\"]}", true},
        {"-1.5e+3", true},     {"1-2e+", true},    {"[1,]", false},      {"{\"a\":1,}", false},
        {"{\"a\" 1}", false},  {"{1:2}", false},   {"[", false},         {"", false},
        {deep16, true},        {deep17, false},    {deep17_empty, true},
    };
    for (const Case& c : values) {
        SCOPED_TRACE(c.text);
        qor_setup::JsonCursor cursor{c.text};
        EXPECT_EQ(cursor.skip_value(0), c.ok);
    }
    struct StringCase {
        std::string text;
        bool ok;
        std::string value;
    };
    const StringCase strings[] = {
        {"\"a\\u00e9b\"", true, "a?b"},    {"\"\\u12\"", false, ""},  {"\"\\x\"", false, ""},
        {"\"a\tb\"", false, ""},           {"\"a\\tb\"", true, "a\tb"}, {"\"\xC3\xA9\"", true, "\xC3\xA9"},
        {"\"open", false, ""},
        // Escapes never put a NUL or half a character into a field: every one reads as one '?'.
        {"\"\\u0000\"", true, "?"},      {"\"\\u0041\"", true, "?"},
        {"\"\\ud83d\\ude00\"", true, "??"},
    };
    for (const StringCase& c : strings) {
        SCOPED_TRACE(c.text);
        qor_setup::JsonCursor cursor{c.text};
        std::string out;
        EXPECT_EQ(cursor.parse_string(out), c.ok);
        if (c.ok) {
            EXPECT_EQ(out, c.value);
        }
    }
    const std::string nullx = "nullx";
    qor_setup::JsonCursor cursor{nullx};
    EXPECT_TRUE(cursor.skip_value(0));
    EXPECT_EQ(cursor.pos, 4u);
}

} // namespace
