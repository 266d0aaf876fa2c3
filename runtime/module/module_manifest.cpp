/*
 * Turns a manifest file into a ModuleManifest in two stages. read_module_manifest loads a regular
 * file up to a size limit and passes the text to parse_module_manifest, which takes the top-level
 * object apart with JsonReader, gathers its members in a map and then checks the required names
 * and types. The reader keeps one cursor and the first failure reason; the parser reports a bare
 * reason, and the file reader puts the path in front of it. The caller's manifest is written only
 * once every check has passed.
 */
#include "runtime/module/module_manifest.h"

#include <filesystem>
#include <fstream>
#include <system_error>
#include <map>
#include <sstream>

namespace {

// A small strict JSON reader: enough to take a flat object apart and to skip any other value.
class JsonReader {
public:
    explicit JsonReader(const std::string& text) : s_(text) {}

    enum class Kind { String, Number, Bool, Null, Object, Array };
    // For an object or array only the kind is recorded; the contents are checked and dropped.
    struct Value {
        Kind kind;
        std::string text; // string contents, or the number's digits
        bool flag = false;
    };

    // The first reason wins, so a precise one such as "bad escape" from a nested string is not
    // replaced by the outer "expected a member". Returning false lets callers fail and return in
    // one statement.
    bool fail(std::string why) {
        if (reason_.empty()) reason_ = std::move(why);
        return false;
    }
    const std::string& reason() const { return reason_; }

    void skipSpace() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r'))
            ++i_;
    }
    bool atEnd() {
        skipSpace();
        return i_ >= s_.size();
    }
    // A mismatch sets no reason and leaves the cursor on the unexpected character, so this can be
    // used to probe for optional punctuation.
    bool consume(char c) {
        skipSpace();
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }

    // Decodes escapes while copying. On failure out may hold the part read so far, so it is only
    // meaningful when this returns true.
    bool string(std::string& out) {
        if (!consume('"')) return fail("expected a string");
        out.clear();
        while (i_ < s_.size()) {
            const char c = s_[i_++];
            if (c == '"') return true;
            if (static_cast<unsigned char>(c) < 0x20) return fail("control character in a string");
            if (c != '\\') {
                out += c;
                continue;
            }
            // A backslash as the last character has nothing to escape and ends as an unterminated
            // string.
            if (i_ >= s_.size()) break;
            const char e = s_[i_++];
            switch (e) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                // Checked once up front because the loop below reads four characters without
                // testing the end.
                if (i_ + 4 > s_.size()) return fail("bad escape");
                unsigned cp = 0;
                for (int k = 0; k < 4; ++k) {
                    const char h = s_[i_++];
                    cp <<= 4;
                    if (h >= '0' && h <= '9')
                        cp |= h - '0';
                    else if (h >= 'a' && h <= 'f')
                        cp |= h - 'a' + 10;
                    else if (h >= 'A' && h <= 'F')
                        cp |= h - 'A' + 10;
                    else
                        return fail("bad escape");
                }
                if (cp < 0x80) {
                    out += static_cast<char>(cp);
                } else if (cp < 0x800) {
                    out += static_cast<char>(0xC0 | (cp >> 6));
                    out += static_cast<char>(0x80 | (cp & 0x3F));
                } else {
                    out += static_cast<char>(0xE0 | (cp >> 12));
                    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                    out += static_cast<char>(0x80 | (cp & 0x3F));
                }
                break;
            }
            default:
                return fail("bad escape");
            }
        }
        return fail("unterminated string");
    }

    bool value(Value& v, int depth = 0) {
        // Each nested container recurses once, so the limit keeps a long run of opening brackets
        // from exhausting the stack.
        if (depth > 64) return fail("nested too deeply");
        skipSpace();
        if (i_ >= s_.size()) return fail("unexpected end");
        const char c = s_[i_];
        if (c == '"') {
            v.kind = Kind::String;
            return string(v.text);
        }
        if (c == '{' || c == '[') {
            v.kind = c == '{' ? Kind::Object : Kind::Array;
            ++i_;
            const char close = c == '{' ? '}' : ']';
            // The empty container is settled here because the loop insists on a member. For the
            // same reason a trailing comma fails: in [1,] the value after the comma starts at the
            // closing bracket.
            if (consume(close)) return true;
            do {
                if (c == '{') {
                    std::string key;
                    if (!string(key) || !consume(':')) return fail("expected a member");
                }
                Value inner;
                if (!value(inner, depth + 1)) return false;
            } while (consume(','));
            return consume(close) || fail("expected a separator");
        }
        // compare stops at the end of the text, so a shortened word such as "tru" is simply
        // unequal and nothing is read past the end.
        if (s_.compare(i_, 4, "true") == 0 || s_.compare(i_, 5, "false") == 0) {
            v.kind = Kind::Bool;
            v.flag = s_[i_] == 't';
            i_ += v.flag ? 4 : 5;
            return true;
        }
        if (s_.compare(i_, 4, "null") == 0) {
            v.kind = Kind::Null;
            i_ += 4;
            return true;
        }
        // The number stays as text; only abi_version needs its value, and as_unsigned32 converts
        // that.
        const size_t start = i_;
        if (s_[i_] == '-') ++i_;
        while (i_ < s_.size() && ((s_[i_] >= '0' && s_[i_] <= '9') || s_[i_] == '.' || s_[i_] == 'e' ||
                                  s_[i_] == 'E' || s_[i_] == '+' || s_[i_] == '-'))
            ++i_;
        if (i_ == start) return fail("unexpected character");
        v.kind = Kind::Number;
        v.text = s_.substr(start, i_ - start);
        return true;
    }

private:
    // A reference, not a copy: the text has to outlive the reader.
    const std::string& s_;
    size_t i_ = 0;
    std::string reason_;
};

bool as_unsigned32(const std::string& digits, uint32_t& out) {
    // 4294967295 has ten digits, so longer input cannot fit, and ten digits cannot overflow the
    // 64-bit sum.
    if (digits.empty() || digits.size() > 10) return false;
    uint64_t v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    // 4294967295 passes and 4294967296 does not. A lone 0 is accepted, but a leading zero as in
    // 007 is refused.
    if (v > 0xFFFFFFFFull || (digits.size() > 1 && digits[0] == '0')) return false;
    out = static_cast<uint32_t>(v);
    return true;
}

} // namespace

bool parse_module_manifest(const std::string& text, ModuleManifest& m, std::string& reason) {
    JsonReader r(text);
    if (!r.consume('{')) {
        reason = "not a JSON object";
        return false;
    }
    using Kind = JsonReader::Kind;
    std::map<std::string, JsonReader::Value> fields;
    // An empty object gets through here and is then refused for its first missing field.
    if (!r.consume('}')) {
        do {
            std::string key;
            JsonReader::Value v;
            if (!r.string(key) || !r.consume(':') || !r.value(v)) {
                reason = r.reason().empty() ? "not a JSON object" : r.reason();
                return false;
            }
            // emplace leaves an existing entry alone and reports it, so a repeated name is an
            // error instead of one value silently winning.
            if (!fields.emplace(key, v).second) {
                reason = "duplicate field " + key;
                return false;
            }
        } while (r.consume(','));
        if (!r.consume('}')) {
            reason = "not a JSON object";
            return false;
        }
    }
    if (!r.atEnd()) {
        reason = "text after the object";
        return false;
    }
    // Filled in place of m, so a failure part way leaves the caller's manifest as it was.
    ModuleManifest out;
    struct TextField {
        const char* name;
        std::string* target;
    };
    const TextField texts[] = {{"program_version", &out.program_version},
                               {"module_id", &out.module_id},
                               {"toolchain_hash", &out.toolchain_hash},
                               {"module_sha256", &out.module_sha256},
                               {"variant", &out.variant}};
    // This order decides which field is named when several are missing or mistyped. Fields outside
    // the list are accepted and ignored.
    const char* order[] = {"program_version", "abi_version", "module_id", "toolchain_hash",
                           "module_sha256",   "verified",    "variant"};
    for (const char* name : order) {
        const auto it = fields.find(name);
        if (it == fields.end()) {
            reason = std::string("missing field ") + name;
            return false;
        }
        const JsonReader::Value& v = it->second;
        bool ok;
        // A value such as 1.5 or -1 is a number to the reader but not an unsigned 32-bit integer,
        // so it is reported as a wrong type.
        if (std::string(name) == "abi_version")
            ok = v.kind == Kind::Number && as_unsigned32(v.text, out.abi_version);
        else if (std::string(name) == "verified")
            ok = v.kind == Kind::Bool && ((out.verified = v.flag), true);
        else
            ok = v.kind == Kind::String;
        if (!ok) {
            reason = std::string("field ") + name + " has the wrong type";
            return false;
        }
    }
    // Runs after the loop above has shown that these fields exist and are strings, so at() cannot
    // throw here.
    for (const TextField& f : texts)
        *f.target = fields.at(f.name).text;
    m = std::move(out);
    return true;
}

bool read_module_manifest(const std::string& path, ModuleManifest& manifest, std::string& error) {
    std::error_code ec;
    // A named pipe would block the read for good.
    std::ifstream in;
    // With an error code, a missing path yields false instead of an exception; the stream then
    // stays closed and the next test reports it.
    if (std::filesystem::is_regular_file(path, ec)) in.open(path, std::ios::binary);
    if (!in.is_open() || !in) {
        error = "manifest " + path + " does not exist or cannot be read";
        return false;
    }
    std::string text;
    char buf[65536];
    // The last, partly filled read sets the fail state but still has a count, so gcount keeps its
    // bytes from being lost.
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        text.append(buf, static_cast<size_t>(in.gcount()));
        // Tested after each chunk, so the text grows past the limit by at most one buffer before
        // the read is given up.
        if (text.size() > kMaxManifestBytes) {
            error = "manifest " + path + " is corrupt: larger than " + std::to_string(kMaxManifestBytes) +
                    " bytes";
            return false;
        }
    }
    // Reaching the end also sets the fail state; bad() singles out a real read error, which would
    // otherwise pass for a short file.
    if (in.bad()) {
        error = "manifest " + path + " does not exist or cannot be read";
        return false;
    }
    std::string reason;
    if (!parse_module_manifest(text, manifest, reason)) {
        error = "manifest " + path + " is corrupt: " + reason;
        return false;
    }
    return true;
}
