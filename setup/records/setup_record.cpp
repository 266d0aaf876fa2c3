#include "setup/records/setup_record.h"

#include "setup/records/file_commit.h"
#include "setup/records/user_folder_layout.h"

#include <fstream>
#include <sstream>

namespace qor_setup {
namespace fs = std::filesystem;
namespace {

std::string setup_json_escape(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

struct Reader {
    const std::string& text;
    size_t pos = 0;

    bool literal(const char* lit) {
        const std::string l(lit);
        if (text.compare(pos, l.size(), l) != 0) return false;
        pos += l.size();
        return true;
    }
    bool string(std::string& out) {
        if (pos >= text.size() || text[pos] != '"') return false;
        ++pos;
        while (pos < text.size()) {
            char c = text[pos++];
            if (c == '"') return true;
            if (c == '\\') {
                if (pos >= text.size()) return false;
                c = text[pos++];
            }
            out += c;
        }
        return false;
    }
};

} // namespace

std::string setup_record_text(const SetupRecord& record) {
    std::string t = std::string("{\"speed\":\"") + (record.speed != 0 ? "gentle" : "fast") + "\",\"done\":[";
    for (size_t i = 0; i < record.done.size(); ++i) {
        if (i > 0) t += ',';
        t += "{\"id\":\"" + setup_json_escape(record.done[i].id) + "\",\"sha256\":\"" +
             setup_json_escape(record.done[i].sha256) + "\"}";
    }
    return t + "]}";
}

bool write_setup_record(const fs::path& folder, const SetupRecord& record) {
    const std::string text = setup_record_text(record);
    std::error_code ec;
    fs::create_directories(folder, ec);
    fs::path tmp = setup_record_file(folder);
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out.is_open()) return false;
        out << text;
        out.flush();
        if (!out) return false;
    }
    if (!commit_file_to_disk(tmp)) return false;
    fs::rename(tmp, setup_record_file(folder), ec);
    return !ec;
}

bool read_setup_record(const fs::path& folder, SetupRecord& out) {
    std::ifstream in(setup_record_file(folder), std::ios::binary);
    if (!in.is_open()) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    Reader r{text};
    SetupRecord record;
    if (!r.literal("{\"speed\":\"")) return false;
    if (r.literal("fast\""))
        record.speed = 0;
    else if (r.literal("gentle\""))
        record.speed = 1;
    else
        return false;
    if (!r.literal(",\"done\":[")) return false;
    for (;;) {
        if (r.pos >= text.size()) return false;
        if (text[r.pos] == ']') break;
        if (!record.done.empty() && !r.literal(",")) return false;
        DoneEntry e;
        if (!r.literal("{\"id\":") || !r.string(e.id) || !r.literal(",\"sha256\":") || !r.string(e.sha256) ||
            !r.literal("}"))
            return false;
        record.done.push_back(std::move(e));
    }
    if (!r.literal("]}") || r.pos != text.size()) return false;
    out = std::move(record);
    return true;
}

} // namespace qor_setup
