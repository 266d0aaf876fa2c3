// The line format of patch texts: group headers, the four commands and the listings the settings show.
#include "core/Patch/Patch.h"

#include "core/GameDatabase/YamlNumbers.h"

#include "common/Console.h"
#include "common/StringUtil.h"

#include <fmt/format.h>

#include <array>
#include <cstring>
#include <sstream>

namespace Patch {
namespace {

// handle_patch casts the index found here straight to PatchCpu, and ToString indexes with the
// enum, so the order of these names must match the enum values. The same holds for kTypeNames and
// PatchType.
constexpr std::array<const char*, 2> kCpuNames = {"EE", "IOP"};
constexpr std::array<const char*, 9> kTypeNames = {"byte",   "short",  "word",     "double", "extended",
                                                  "beshort", "beword", "bedouble", "bytes"};

// Every non-empty line of a text, trimmed, with its comment cut off.
template <typename F>
void for_each_line(std::string_view text, F&& f) {
    // With <= an empty text still takes one pass, which yields an empty line and no call. When no
    // newline is left, end becomes text.size(), so start moves one past it and the loop ends.
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = StringUtil::StripWhitespace(text.substr(start, end - start));
        if (const size_t c = line.find("//"); c != std::string_view::npos) line = line.substr(0, c);
        if (!line.empty()) f(line);
        start = end + 1;
    }
}

// Pieces between commas, trimmed; empty ones kept, a trailing one too.
std::vector<std::string_view> split_pieces(std::string_view value) {
    // "a,,b," gives "a", "", "b" and "", and an empty value gives one empty piece, so the result
    // is never empty and a caller can tell a missing field from a blank one by the count.
    std::vector<std::string_view> pieces;
    size_t start = 0;
    for (;;) {
        const size_t end = value.find(',', start);
        pieces.push_back(StringUtil::StripWhitespace(value.substr(start, end == std::string_view::npos ? end : end - start)));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return pieces;
}

// "[]" passes here, so LoadGroupsFromText reports its empty name and still starts a new, unnamed
// group. The two listing functions ask for more than two characters and do not take "[]" as a
// header.
bool is_header(std::string_view line) { return line.size() > 1 && line.front() == '[' && line.back() == ']'; }

// The match is exact and case-sensitive: "EE" is found at 0, "ee" gives -1. Callers must test for
// a negative result before casting it to an enum.
template <size_t N>
int find_exact(const std::array<const char*, N>& names, std::string_view name) {
    for (size_t i = 0; i < N; i++) {
        if (name == names[i]) return static_cast<int>(i);
    }
    return -1;
}

void patch_error(std::string_view key, std::string_view value, std::string_view what) {
    LogFmt(LogLevel::Error, kLogErrorColour, "(Patch) Error Parsing: {}={}: {}", key, value, what);
}

// Takes "place,cpu,address,type,data", for example "1,EE,00100000,word,ff". Each field is checked
// before the command is appended in the last step, so a line that fails is logged and leaves the
// group as it was.
void handle_patch(PatchGroup& group, std::string_view key, std::string_view value) {
    const std::vector<std::string_view> p = split_pieces(value);
    if (p.size() != 5) {
        patch_error(key, value, fmt::format("Expected 5 data parameters; only found {}", p.size()));
        return;
    }
    // Requiring exactly one character in '0' to '3' makes the later subtraction of '0' yield 0 to
    // 3, and turns away forms such as "01" or an empty field.
    if (p[0].size() != 1 || p[0][0] < '0' || p[0][0] > '3') {
        patch_error(key, value,
                    fmt::format("Invalid 'place' value '{}' (0: on boot only, 1: continuously, 2: on boot and "
                                "continuously, 3: on boot and when enabled in the GUI)",
                                p[0]));
        return;
    }
    const std::optional<u64> addr = ParseWholeHex(p[2], 32);
    if (!addr) {
        patch_error(key, value,
                    fmt::format("Malformed address '{}', a hex number without prefix (e.g. 0123ABCD) is expected", p[2]));
        return;
    }
    const int cpu = find_exact(kCpuNames, p[1]);
    if (cpu < 0) {
        patch_error(key, value, fmt::format("Unrecognized CPU Target: '{}'", p[1]));
        return;
    }
    const int type = find_exact(kTypeNames, p[3]);
    if (type < 0) {
        patch_error(key, value, fmt::format("Unrecognized Operand Size: '{}'", p[3]));
        return;
    }
    PatchCommand cmd;
    cmd.place = static_cast<PatchPlace>(p[0][0] - '0');
    cmd.cpu = static_cast<PatchCpu>(cpu);
    cmd.type = static_cast<PatchType>(type);
    cmd.addr = static_cast<u32>(*addr);
    if (cmd.type == BYTES_T) {
        const std::optional<std::vector<u8>> bytes = StringUtil::DecodeHex(p[4]);
        if (!bytes || bytes->empty()) {
            patch_error(key, value,
                        fmt::format("Malformed data '{}', a hex string without prefix (e.g. 0123ABCD) is expected", p[4]));
            return;
        }
        // For BYTES_T, data holds the length and the bytes live in a buffer the command owns:
        // "0A0B0C" gives data 3 and a three-byte buffer. Code that reads data has to look at the
        // type first.
        cmd.data = bytes->size();
        cmd.bytes = std::make_unique<u8[]>(bytes->size());
        std::memcpy(cmd.bytes.get(), bytes->data(), bytes->size());
    } else {
        const std::optional<u64> data = ParseWholeHex(p[4], 64);
        if (!data) {
            patch_error(key, value,
                        fmt::format("Malformed data '{}', a hex number without prefix (e.g. 0123ABCD) is expected", p[4]));
            return;
        }
        cmd.data = *data;
    }
    // The command may own a buffer through a unique_ptr, so it can only be moved into the group,
    // not copied.
    group.patches.push_back(std::move(cmd));
}

// "16:9" stores about 1.778. A zero height is refused before the division, and "0:9" fails the
// test for a ratio above zero. A refused value leaves an earlier override in place, and of several
// valid lines the last one wins. The key is unnamed because it is needed only for the common
// Handler signature.
void handle_aspect_ratio(PatchGroup& group, std::string_view, std::string_view value) {
    std::istringstream in{std::string(value)};
    u32 w = 0, h = 0;
    char sep = 0;
    in >> w >> sep >> h;
    if (!in.fail() && sep == ':' && h != 0 && static_cast<float>(w) / static_cast<float>(h) > 0.0f) {
        group.override_aspect_ratio = static_cast<float>(w) / static_cast<float>(h);
        return;
    }
    LogFmt(LogLevel::Error, kLogErrorColour, "Patch error: {} is an unknown aspect ratio.", value);
}

void handle_interlace_mode(PatchGroup& group, std::string_view, std::string_view value) {
    // The value is parsed as signed so that the range test can refuse negative numbers before the
    // cast to u8. Only 0 to 9 reach the group.
    const std::optional<s32> mode = ParseLeadingDecimal(value);
    if (mode && *mode >= 0 && *mode <= 9) {
        group.override_interlace_mode = static_cast<u8>(*mode);
        return;
    }
    LogFmt(LogLevel::Error, kLogErrorColour, "Patch error: {} is an unknown interlace mode.", value);
}

void dpatch_error(std::string_view key, std::string_view value, std::string_view what) {
    LogFmt(LogLevel::Error, kLogErrorColour, "(dPatch) Error Parsing: {}={}: {}", key, value, what);
}

// The fields are type, pattern count, replacement count, then an offset and a value for each
// pattern and each replacement. "0,1,1,0,AA,4,BB" has one pattern {0, AA} and one replacement {4,
// BB}. As with handle_patch, the result is appended only once every field has parsed.
void handle_dpatch(PatchGroup& group, std::string_view key, std::string_view value) {
    const std::vector<std::string_view> p = split_pieces(value);
    // This check also protects the later p.size() - 3, which is unsigned and would wrap for fewer
    // than three pieces.
    if (p.size() < 3) {
        dpatch_error(key, value, fmt::format("Expected at least 3 data parameters; only found {}", p.size()));
        return;
    }
    const std::optional<u32> type = ParseLeadingUnsigned(p[0]);
    if (!type) {
        dpatch_error(key, value,
                     fmt::format("Malformed version/type '{}', a decimal number(e.g. 0,1,2) is expected", p[0]));
        return;
    }
    if (*type != 0) {
        dpatch_error(key, value, fmt::format("Unsupported version/type '{}', only 0 is currently supported", p[0]));
        return;
    }
    const std::optional<u32> patterns = ParseLeadingUnsigned(p[1]);
    if (!patterns) {
        dpatch_error(key, value, fmt::format("Malformed number of patterns '{}', a decimal number is expected", p[1]));
        return;
    }
    const std::optional<u32> replacements = ParseLeadingUnsigned(p[2]);
    if (!replacements) {
        dpatch_error(key, value,
                     fmt::format("Malformed number of replacements '{}', a decimal number is expected", p[2]));
        return;
    }
    // The sum is taken in 64 bits: counts of FFFFFFFF and 1 would wrap to 0 in 32 bits and then
    // match a line with no pairs at all. In the example above, words is 2 and the 7 - 3 = 4
    // remaining pieces equal 2 * 2.
    const u64 words = u64{*patterns} + *replacements;
    if (p.size() - 3 != 2 * words) {
        dpatch_error(key, value, fmt::format("Expected 2 fields for each {} patterns and {} replacements; found {}",
                                             *patterns, *replacements, p.size() - 3));
        return;
    }
    DynamicPatch dp;
    // Pair i sits at pieces 3 + 2i and 4 + 2i, which the count check has proved to exist. The
    // first *patterns pairs are patterns and the rest are replacements, so the order within the
    // line matters.
    for (u64 i = 0; i < words; i++) {
        const std::string_view off = p[3 + 2 * i], val = p[4 + 2 * i];
        const std::optional<u32> o = ParseLeadingHex32(off);
        if (!o) {
            dpatch_error(key, value,
                         fmt::format("Malformed offset '{}', a hex number without prefix (e.g. 0123ABCD) is expected", off));
            return;
        }
        const std::optional<u32> v = ParseLeadingHex32(val);
        if (!v) {
            dpatch_error(key, value,
                         fmt::format("Malformed value '{}', a hex number without prefix (e.g. 0123ABCD) is expected", val));
            return;
        }
        (i < *patterns ? dp.pattern : dp.replacement).push_back({*o, *v});
    }
    group.dpatches.push_back(std::move(dp));
}

using Handler = void (*)(PatchGroup&, std::string_view, std::string_view);
// LoadGroupsFromText looks keys up here and passes over a key that is not listed without logging
// it. That lets descriptive lines such as author or description, which ReadPatchListings uses,
// stand in the same text.
constexpr struct {
    const char* keyword;
    Handler handler;
} kCommands[] = {{"patch", handle_patch},
                 {"gsaspectratio", handle_aspect_ratio},
                 {"gsinterlacemode", handle_interlace_mode},
                 {"dpatch", handle_dpatch}};

// A group with neither patch nor dpatch commands is dropped, even if it has a name. Otherwise the
// group may be moved from, so the caller must replace it before using it again.
void commit_group(PatchList& list, PatchGroup& group) {
    if (group.patches.empty() && group.dpatches.empty()) return;
    if (group.name.empty() && !group.patches.empty()) {
        // Unnamed patch commands from several texts are gathered in a single unnamed group.
        // Merging does not lengthen the list, so it does not add to the count that
        // LoadGroupsFromText returns.
        for (PatchGroup& g : list) {
            if (!g.name.empty()) continue;
            LogFmt(LogLevel::Info, LogColour::Gold, "Patch: Merging {} new patch commands into ungrouped list.",
                   group.patches.size());
            for (PatchCommand& c : group.patches) g.patches.push_back(std::move(c));
            return;
        }
        list.push_back(std::move(group));
        return;
    }
    // The first group loaded under a name wins, so the order in which texts are loaded into one
    // list decides which of two equally named groups is kept.
    for (const PatchGroup& g : list) {
        if (g.name == group.name) {
            LogFmt(LogLevel::Info, LogColour::Gold,
                   "Patch: Skipped loading patch '{}' since a patch with a duplicate name was already loaded.",
                   group.name);
            return;
        }
    }
    list.push_back(std::move(group));
}

// Keeps the blank group that exists before the first header from being committed. A group with
// only a name passes here and is then dropped by commit_group.
bool worth_committing(const PatchGroup& g) { return !g.name.empty() || !g.patches.empty() || !g.dpatches.empty(); }

} // namespace

std::string PatchCommand::ToString() const {
    // Address and data are printed in hex, the address padded to eight digits, as in
    // "1,EE,00100000,word,ff". For a bytes command the last field is the length, not the contents.
    return fmt::format("{},{},{},{:08x},{:x}", static_cast<u32>(place), kCpuNames[cpu], kTypeNames[type], addr, data);
}

// Commands collect in current until the next header or the end of the text commits it. The result
// is the growth of the list: merged and duplicate groups are not counted, so it can be 0 although
// commands were added.
u32 LoadGroupsFromText(PatchList& list, std::string_view text) {
    const size_t before = list.size();
    PatchGroup current;
    for_each_line(text, [&](std::string_view line) {
        // for_each_line passes no empty line, so front() is valid here.
        if (line.front() != '[') {
            std::string_view key, value;
            StringUtil::ParseAssignmentString(line, &key, &value);
            for (const auto& c : kCommands) {
                if (key == c.keyword) {
                    c.handler(current, key, value);
                    break;
                }
            }
            return;
        }
        // A line that opens a bracket without closing it is skipped and does not end the current
        // group: the commands after it still go there.
        if (!is_header(line)) {
            LogFmt(LogLevel::Error, kLogErrorColour, "Malformed patch line: {}", line);
            return;
        }
        if (worth_committing(current)) {
            commit_group(list, current);
            current = PatchGroup();
        }
        current.name = std::string(line.substr(1, line.size() - 2));
        if (current.name.empty()) LogFmt(LogLevel::Error, kLogErrorColour, "Malformed patch name: {}", line);
    });
    // No header follows the last group, so it has to be committed here.
    if (worth_committing(current)) commit_group(list, current);
    return static_cast<u32>(list.size() - before);
}

void ReadPatchListings(std::vector<PatchListing>& listings, std::string_view text, u32* ungrouped_count) {
    // None means no patch line has been seen in the group, One that all so far name the same
    // place, Mixed that no single place describes it. Places 1, 1 give 1; places 1, 0, 1 give no
    // place, because Mixed lasts until the next header.
    enum class PlaceState { None, One, Mixed };
    PatchListing current;
    PlaceState state = PlaceState::None;
    // An unnamed listing is discarded and the first listing of a name wins, including names
    // already in listings when the call began. current may be moved from, so the header branch
    // assigns a new one right after.
    const auto finish = [&](bool report) {
        if (current.name.empty()) return;
        for (const PatchListing& l : listings) {
            if (l.name != current.name) continue;
            if (report)
                LogFmt(LogLevel::Info, LogColour::Gold,
                       "Patch: Skipped reading patch '{}' since a patch with a duplicate name was already loaded.",
                       current.name);
            return;
        }
        listings.push_back(std::move(current));
    };
    for_each_line(text, [&](std::string_view line) {
        if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
            finish(true);
            current = PatchListing();
            current.name = std::string(line.substr(1, line.size() - 2));
            state = PlaceState::None;
            return;
        }
        std::string_view key, value;
        StringUtil::ParseAssignmentString(line, &key, &value);
        if (key == "patch") {
            // Counts before the Mixed test returns, so each patch line ahead of the first named
            // header is counted, well-formed or not. A null pointer turns counting off.
            if (ungrouped_count && current.name.empty()) (*ungrouped_count)++;
            if (state == PlaceState::Mixed) return;
            const size_t comma = value.find(',');
            const std::string_view place =
                comma == std::string_view::npos ? std::string_view() : StringUtil::StripWhitespace(value.substr(0, comma));
            const bool digit = place.size() == 1 && place[0] >= '0' && place[0] <= '3';
            if (digit && (state == PlaceState::None || current.place == static_cast<u8>(place[0] - '0'))) {
                current.place = static_cast<u8>(place[0] - '0');
                state = PlaceState::One;
            } else {
                current.place.reset();
                state = PlaceState::Mixed;
            }
        } else if (key == "author") {
            current.author = std::string(value);
        } else if (key == "comment") {
            // A comment only fills an empty description, while a description line overwrites
            // whatever is there. A non-empty description therefore wins in either order.
            if (current.description.empty()) current.description = std::string(value);
        } else if (key == "description") {
            current.description = std::string(value);
        } else if (key == "dpatch") {
            // A dynamic patch has no place field, so a group containing one is shown without a
            // single place.
            current.place.reset();
            state = PlaceState::Mixed;
        }
    });
    finish(false);
}

// Whichever comes first decides: a patch line gives true, a named header gives false, and a text
// with neither gives false. for_each_line cannot be stopped early, so later lines return at once
// when found is set.
bool HasUngroupedPatch(std::string_view text) {
    std::optional<bool> found;
    for_each_line(text, [&](std::string_view line) {
        if (found) return;
        if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
            found = false;
            return;
        }
        std::string_view key, value;
        StringUtil::ParseAssignmentString(line, &key, &value);
        if (key == "patch") found = true;
    });
    return found.value_or(false);
}

} // namespace Patch
