/*
 * Reads the recompiler's TOML settings into a RecompConfig and turns down what it can't take with
 * a one-line message. The loader reads the file and passes its text and folder to the parser,
 * which checks [general] first, then the optional [functions] and [names]. The helpers share one
 * convention: false means that error holds the message, and the caller returns at once, so the
 * first problem ends the run through the text. Values are stored as they are read, so after a
 * failure the config may be partly filled and should not be used.
 */
#include "tools/kiro_recomp/recomp_config.h"

#include <toml++/toml.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string_view>

namespace kiro {

namespace {

// Takes a TOML integer or a string holding a number, and leaves out untouched when it returns
// false. It sets no message, because a caller may go on to try the same node as a name.
bool parse_address(const toml::node& node, uint32_t& out) {
    if (auto v = node.value<int64_t>()) {
        // Checked while still 64 bits wide: the cast below would turn 0x100000000 into 0.
        if (*v < 0 || *v > 0xFFFFFFFFll) return false;
        out = static_cast<uint32_t>(*v);
        return true;
    }
    if (auto s = node.value<std::string>()) {
        const std::string& t = *s;
        if (t.empty()) return false;
        size_t used = 0;
        unsigned long long v = 0;
        try {
            // Base 0 lets the prefix choose the radix: "0x100" gives 256, "0100" gives 64 and
            // "100" gives 100. Text that starts with no digit, such as a function name, makes
            // stoull throw, which here just means "not an address".
            v = std::stoull(t, &used, 0);
        } catch (...) {
            return false;
        }
        // stoull stops at the first character it can't use, so "12abc" gives 12 with used at 2 of
        // 5. Without this test such a name would be taken for address 12.
        if (used != t.size() || v > 0xFFFFFFFFull) return false;
        out = static_cast<uint32_t>(v);
        return true;
    }
    return false;
}

// A list of function names and addresses: strings that read as numbers are addresses.
bool read_function_list(const toml::table& table, const char* key, std::vector<std::string>& names,
                        std::vector<uint32_t>& addresses, std::string& error) {
    const toml::node* node = table.get(key);
    // The list is optional: without the key nothing is added and the call succeeds.
    if (!node) return true;
    const toml::array* list = node->as_array();
    if (!list) {
        error = std::string("[functions] ") + key + " must be a list of names and addresses";
        return false;
    }
    for (const toml::node& item : *list) {
        uint32_t address = 0;
        // The address has to be tried first, since "0x100000" is also a non-empty string and would
        // otherwise land among the names.
        if (parse_address(item, address)) {
            addresses.push_back(address);
        } else if (auto s = item.value<std::string>(); s && !s->empty()) {
            names.push_back(*s);
        } else {
            error =
                std::string("[functions] ") + key + " holds an entry that is neither a name nor an address";
            return false;
        }
    }
    return true;
}

// Reads an optional number from min to 0x7FFFFFFF. A missing key leaves out as it was, so the
// value the config came with stands as the default.
bool read_unsigned(const toml::table& general, const char* key, uint32_t min, uint32_t& out,
                   std::string& error) {
    const toml::node* node = general.get(key);
    if (!node) return true;
    auto v = node->value<int64_t>();
    if (!v || *v < min || *v > 0x7FFFFFFF) {
        error = std::string("[general] ") + key + " must be a number of at least " + std::to_string(min);
        return false;
    }
    out = static_cast<uint32_t>(*v);
    return true;
}

// A misspelled key would otherwise be ignored and the run would go on without what it asked for.
bool known_keys_only(const toml::table& table, const char* where,
                     std::initializer_list<std::string_view> keys, std::string& error) {
    for (const auto& [key, value] : table) {
        bool known = false;
        for (std::string_view k : keys)
            known = known || key.str() == k;
        if (known) continue;
        error = "unknown key '" + std::string(key.str()) + "' in " + where + " (line " +
                std::to_string(key.source().begin.line) + ")";
        return false;
    }
    return true;
}

} // namespace

// base_dir is what relative paths in the text are resolved against; when it is empty they stay
// relative. Lists are appended to and not cleared first, so a config used twice keeps the earlier
// entries.
bool parse_recomp_config(const std::string& text, const std::string& base_dir, RecompConfig& config,
                         std::string& error) {
    toml::table root;
    try {
        root = toml::parse(text);
    } catch (const toml::parse_error& e) {
        std::ostringstream msg;
        msg << "the configuration is not valid TOML (line " << e.source().begin.line
            << "): " << e.description();
        error = msg.str();
        return false;
    }
    // Null both when the key is missing and when it is something other than a table, so the
    // dereferences below rely on this check.
    const toml::table* general = root["general"].as_table();
    if (!general) {
        error = "the configuration has no [general] table";
        return false;
    }
    if (!known_keys_only(root, "the configuration", {"general", "functions", "names"}, error)) return false;
    if (!known_keys_only(*general, "[general]",
                         {"input", "output", "emit_module_abi", "chain_forms", "max_file_bytes",
                          "big_function_bytes", "max_function_instructions"},
                         error))
        return false;
    auto path_key = [&](const char* key, std::string& out) {
        auto v = (*general)[key].value<std::string>();
        if (!v || v->empty()) {
            error = std::string("the configuration's [general] table has no ") + key + " path";
            return false;
        }
        std::filesystem::path p(*v);
        // With base "/work/cfg", "../game.elf" becomes "/work/game.elf". The normalizing works on
        // the text alone, so the path need not exist yet.
        if (p.is_relative() && !base_dir.empty()) p = std::filesystem::path(base_dir) / p;
        out = p.lexically_normal().string();
        return true;
    };
    if (!path_key("input", config.input) || !path_key("output", config.output)) return false;
    // Each key is paired with the field it sets; an absent key leaves its field alone.
    for (auto [key, flag] : {std::pair<const char*, bool*>{"emit_module_abi", &config.emit_module_abi},
                             std::pair<const char*, bool*>{"chain_forms", &config.chain_forms}})
        if (const toml::node* node = general->get(key)) {
            auto v = node->value<bool>();
            if (!v) {
                error = std::string("[general] ") + key + " must be true or false";
                return false;
            }
            *flag = *v;
        }
    if (!read_unsigned(*general, "max_file_bytes", 4096, config.max_file_bytes, error) ||
        !read_unsigned(*general, "big_function_bytes", 4096, config.big_function_bytes, error) ||
        !read_unsigned(*general, "max_function_instructions", 16, config.max_function_instructions, error))
        return false;

    if (const toml::node* fn = root.get("functions")) {
        const toml::table* functions = fn->as_table();
        if (!functions) {
            error = "[functions] must be a table";
            return false;
        }
        if (!known_keys_only(*functions, "[functions]", {"skip", "stub", "entries"}, error)) return false;
        if (!read_function_list(*functions, "skip", config.skip_names, config.skip_addresses, error) ||
            !read_function_list(*functions, "stub", config.stub_names, config.stub_addresses, error))
            return false;
        if (const toml::node* e = functions->get("entries")) {
            const toml::array* list = e->as_array();
            if (!list) {
                error = "[functions] entries must be a list of addresses";
                return false;
            }
            for (const toml::node& item : *list) {
                uint32_t address = 0;
                // Instructions are four bytes long, so an entry must have its low two bits clear:
                // 0x100002 & 3 is 2 and is refused.
                if (!parse_address(item, address) || (address & 3) != 0) {
                    error = "[functions] entries holds a value that is not a word-aligned address";
                    return false;
                }
                config.entries.push_back(address);
            }
        }
    }
    if (const toml::node* n = root.get("names")) {
        const toml::table* names = n->as_table();
        if (!names) {
            error = "[names] must be a table of addresses and names";
            return false;
        }
        for (const auto& [key, value] : *names) {
            uint32_t address = 0;
            auto name = value.value<std::string>();
            // TOML keys are always text, so the key is wrapped in a string value to go through the
            // same number reading as the other addresses.
            if (!parse_address(toml::value<std::string>(std::string(key.str())), address) ||
                (address & 3) != 0 || !name || name->empty()) {
                error = "[names] entry \"" + std::string(key.str()) +
                        "\" is not a word-aligned address with a name";
                return false;
            }
            // "0x100" and "256" are different keys to TOML but the same address here; the one
            // visited later replaces the other's name.
            config.names[address] = *name;
        }
    }
    return true;
}

bool load_recomp_config(const std::string& path, RecompConfig& config, std::string& error) {
    std::error_code ec;
    // A named pipe would block the open; a folder cannot be read as text.
    if (std::filesystem::exists(path, ec) && !std::filesystem::is_regular_file(path, ec)) {
        error = "the configuration " + path + " is not a regular file";
        return false;
    }
    // A path that doesn't exist passes the check above and is reported here, when the open fails.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read the configuration " + path;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // Paths in the file are taken from the file's own folder, not from where the tool is started.
    // A bare file name has an empty parent, which leaves them relative to the working directory.
    const std::string base = std::filesystem::path(path).parent_path().string();
    if (!parse_recomp_config(text.str(), base, config, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

} // namespace kiro
