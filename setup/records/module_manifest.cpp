#include "setup/records/module_manifest.h"

#include "setup/disc/path_text.h"
#include "setup/records/json_cursor.h"

#include "common/Sha256Digest.h"
#include "sdk/host/game_module/module_file_name.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace qor_setup {
namespace fs = std::filesystem;
namespace {

constexpr std::array<const char*, 7> kFields = {"program_version", "abi_version",   "module_id", "toolchain_hash",
                                                "module_sha256",   "verified",      "variant"};
constexpr int kMaxAbiDigits = 9;

std::string key_quoted(const std::string& key) {
    return "\"" + key + "\"";
}

int field_index(const std::string& key) {
    for (size_t i = 0; i < kFields.size(); ++i)
        if (key == kFields[i]) return int(i);
    return -1;
}

std::string* string_field(ModuleManifest& m, int index) {
    switch (index) {
    case 0: return &m.program_version;
    case 2: return &m.module_id;
    case 3: return &m.toolchain_hash;
    case 4: return &m.module_sha256;
    case 6: return &m.variant;
    default: return nullptr;
    }
}

bool read_abi_version(JsonCursor& cursor, uint32_t& out) {
    const uint64_t start = cursor.pos;
    while (!cursor.at_end() && cursor.text[cursor.pos] >= '0' && cursor.text[cursor.pos] <= '9')
        ++cursor.pos;
    const uint64_t digits = cursor.pos - start;
    out = 0;
    if (digits == 0 || digits > kMaxAbiDigits) return false;
    out = uint32_t(std::stoul(cursor.text.substr(start, digits)));
    return true;
}

} // namespace

std::string json_quote(const std::string& value) {
    std::string out = "\"";
    for (const char c : value) {
        if (static_cast<unsigned char>(c) < 0x20)
            out += ' ';
        else if (c == '"' || c == '\\')
            out += {'\\', c};
        else
            out += c;
    }
    return out + "\"";
}

std::string module_manifest_text(const ModuleManifest& m) {
    std::string t = "{\n";
    t += "  \"program_version\": " + json_quote(m.program_version) + ",\n";
    t += "  \"abi_version\": " + std::to_string(m.abi_version) + ",\n";
    t += "  \"module_id\": " + json_quote(m.module_id) + ",\n";
    t += "  \"toolchain_hash\": " + json_quote(m.toolchain_hash) + ",\n";
    t += "  \"module_sha256\": " + json_quote(m.module_sha256) + ",\n";
    t += std::string("  \"verified\": ") + (m.verified ? "true" : "false") + ",\n";
    t += "  \"variant\": " + json_quote(m.variant) + "\n";
    return t + "}\n";
}

bool write_module_manifest(const fs::path& path, const ModuleManifest& manifest, std::string& error) {
    errno = 0;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << module_manifest_text(manifest);
    out.flush();
    if (!out) {
        const int why = errno;
        error = "cannot write manifest " + string_from_path(path);
        if (why != 0) error += std::string(": ") + std::strerror(why);
        return false;
    }
    return true;
}

bool parse_module_manifest(const std::string& text, ModuleManifest& out, std::string& detail) {
    out = ModuleManifest{};
    JsonCursor cursor{text};
    cursor.skip_space();
    if (cursor.at_end() || text[cursor.pos] != '{') {
        detail = "not a JSON object";
        return false;
    }
    ++cursor.pos;
    cursor.skip_space();
    std::array<bool, kFields.size()> seen{};
    if (!cursor.at_end() && text[cursor.pos] == '}') {
        ++cursor.pos;
    } else {
        for (;;) {
            cursor.skip_space();
            std::string key;
            if (!cursor.parse_string(key)) {
                detail = "bad key";
                return false;
            }
            cursor.skip_space();
            if (cursor.at_end() || text[cursor.pos] != ':') {
                detail = "missing ':' after " + key_quoted(key);
                return false;
            }
            ++cursor.pos;
            cursor.skip_space();
            const int index = field_index(key);
            if (index >= 0) {
                if (seen[size_t(index)]) {
                    detail = "duplicate field " + key_quoted(key);
                    return false;
                }
                seen[size_t(index)] = true;
                bool good = false;
                if (std::string* s = string_field(out, index))
                    good = cursor.parse_string(*s);
                else if (index == 1)
                    good = read_abi_version(cursor, out.abi_version);
                else if (cursor.match_literal("true"))
                    good = out.verified = true;
                else
                    good = cursor.match_literal("false");
                if (!good) {
                    detail = "field " + key_quoted(key) + " has the wrong type";
                    return false;
                }
            } else if (!cursor.skip_value(0)) {
                detail = "bad value of " + key_quoted(key);
                return false;
            }
            cursor.skip_space();
            if (!cursor.at_end() && text[cursor.pos] == '}') {
                ++cursor.pos;
                break;
            }
            if (!cursor.at_end() && text[cursor.pos] == ',') {
                ++cursor.pos;
                continue;
            }
            detail = "expected ',' or '}' after " + key_quoted(key);
            return false;
        }
    }
    cursor.skip_space();
    if (!cursor.at_end()) {
        detail = "text after the object";
        return false;
    }
    for (size_t i = 0; i < kFields.size(); ++i) {
        if (!seen[i]) {
            detail = "missing field " + key_quoted(kFields[i]);
            return false;
        }
    }
    return true;
}

bool read_module_manifest(const fs::path& path, ModuleManifest& out, std::string& error) {
    const std::string p = string_from_path(path);
    std::error_code ec;
    // Only a plain file is opened: a named pipe in its place would block the open for good.
    std::ifstream in;
    if (fs::is_regular_file(path, ec)) in.open(path, std::ios::binary);
    if (!in.is_open()) {
        error = "manifest " + p + " does not exist or cannot be read";
        return false;
    }
    const uintmax_t size = fs::file_size(path, ec);
    if (!ec && size > kMaxManifestBytes) {
        error = "manifest " + p + " is corrupt: larger than " + std::to_string(kMaxManifestBytes) + " bytes";
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::string detail;
    if (!parse_module_manifest(text.str(), out, detail)) {
        error = "manifest " + p + " is corrupt: " + detail;
        return false;
    }
    return true;
}

bool module_file_matches(const fs::path& module_dir, const ModuleManifest& manifest) {
    std::error_code ec;
    const fs::path file = module_dir / kGameModuleFileName;
    // Only a plain file is hashed: a named pipe in its place would block the read.
    if (!fs::is_regular_file(fs::symlink_status(file, ec)) || manifest.module_sha256.empty()) return false;
    return Sha256Digest::FileHex(file) == manifest.module_sha256;
}

} // namespace qor_setup
