// The recompiler's configuration: what a run needs, what a real game adds, and the errors.
#include "tools/kiro_recomp/recomp_config.h"

#include <gtest/gtest.h>

namespace {

using kiro::RecompConfig;

// Hands configuration text straight to parse_recomp_config, without a file, and checks either the
// filled RecompConfig or the error text. The first test covers the accepted forms of the keys; the
// second goes through texts that must be refused and pins each message.
TEST(RecompConfig, ReadsTheTemplateKeysAndTheGameOptions) {
    RecompConfig c;
    std::string error;
    ASSERT_TRUE(kiro::parse_recomp_config(R"(
[general]
input = "/game/QRVX_318.04"
output = "gen"
emit_module_abi = true
chain_forms = false
max_file_bytes = 65536

[functions]
skip = ["sceSifDmaStat", "0x00100400"]
stub = [0x00100500, "memcard_probe"]
entries = [0x00100600, "0x00100700"]

[names]
"0x00100800" = "main_loop"
)",
                                          "/build/qor", c, error))
        << error;
    EXPECT_EQ("/game/QRVX_318.04", c.input);
    // The second argument of the call is the base folder: the relative output "gen" is joined to
    // it, while the absolute input stays as written.
    EXPECT_EQ("/build/qor/gen", c.output);
    EXPECT_TRUE(c.emit_module_abi);
    EXPECT_FALSE(c.chain_forms);
    EXPECT_EQ(65536u, c.max_file_bytes);
    // One list may mix names and addresses. A string that reads as a hex address goes to the
    // address list, as "0x00100400" does, and a bare number is taken the same way; the rest are
    // names.
    EXPECT_EQ(std::vector<std::string>{"sceSifDmaStat"}, c.skip_names);
    EXPECT_EQ(std::vector<uint32_t>{0x00100400}, c.skip_addresses);
    EXPECT_EQ(std::vector<std::string>{"memcard_probe"}, c.stub_names);
    EXPECT_EQ(std::vector<uint32_t>{0x00100500}, c.stub_addresses);
    EXPECT_EQ((std::vector<uint32_t>{0x00100600, 0x00100700}), c.entries);
    EXPECT_EQ("main_loop", c.names.at(0x00100800));
}

TEST(RecompConfig, RefusesMissingOrWrongKeysWithOneLine) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"input = 1", "the configuration has no [general] table"},
        {"[general]\noutput = \"o\"", "the configuration's [general] table has no input path"},
        {"[general]\ninput = \"i\"", "the configuration's [general] table has no output path"},
        {"[general]\ninput = \"i\"\noutput = \"o\"\nemit_module_abi = \"yes\"",
         "[general] emit_module_abi must be true or false"},
        {"[general]\ninput = \"i\"\noutput = \"o\"\nchain_forms = \"no\"", "[general] chain_forms must be true or false"},
        {"[general]\ninput = \"i\"\noutput = \"o\"\nmax_file_bytes = 12",
         "[general] max_file_bytes must be a number of at least 4096"},
        {"[general]\ninput = \"i\"\noutput = \"o\"\n[functions]\nentries = [0x100002]",
         "[functions] entries holds a value that is not a word-aligned address"},
        {"[general]\ninput = \"i\"\noutput = \"o\"\n[functions]\nskip = 3",
         "[functions] skip must be a list of names and addresses"},
        {"[general]\ninput = \"i\"\noutput = \"o\"\n[names]\n\"main\" = \"x\"",
         "[names] entry \"main\" is not a word-aligned address with a name"},
        // A misspelled key would otherwise leave the run without what it asked for.
        {"[general]\ninput = \"i\"\noutput = \"o\"\nemit_modul_abi = true",
         "unknown key 'emit_modul_abi' in [general] (line 4)"},
        {"[general]\ninput = \"i\"\noutput = \"o\"\n\n[functions]\nstubs = []",
         "unknown key 'stubs' in [functions] (line 6)"},
        {"[general]\ninput = \"i\"\noutput = \"o\"\n[name]\n",
         "unknown key 'name' in the configuration (line 4)"},
    };
    for (const Case& k : cases) {
        // A new result and error for each case, so nothing left by the one before can satisfy the
        // check.
        RecompConfig c;
        std::string error;
        EXPECT_FALSE(kiro::parse_recomp_config(k.text, "", c, error)) << k.text;
        EXPECT_EQ(k.error, error) << k.text;
    }
    RecompConfig c;
    std::string error;
    EXPECT_FALSE(kiro::parse_recomp_config("[general\n", "", c, error));
    // Only the start is compared here; what follows the line number is left open.
    EXPECT_EQ(0u, error.rfind("the configuration is not valid TOML (line 1)", 0)) << error;
}

} // namespace
