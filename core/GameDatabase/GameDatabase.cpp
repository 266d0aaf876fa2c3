/*
 * Loads per-game settings from a YAML file and finds them by serial. The first lookup reads the
 * whole file once into a static map, and later lookups only search it. Each record is built
 * section by section: a bad entry is logged and dropped, while the rest of the record is kept.
 * Serials are put in lower case both on loading and on lookup, so their case doesn't matter.
 * Returned record pointers refer into that map, which nothing here changes after loading.
 */
#include "core/GameDatabase/GameDatabase.h"
#include "core/GameDatabase/YamlNumbers.h"

#include "GS/Renderers/HW/GSRendererHW/GSHwHackNames.h"

#include "common/Console.h"
#include "common/EmuFolders.h"
#include "common/FileSystem.h"
#include "common/Path.h"
#include "common/Timer.h"
#include "common/YAML.h"

#include <fmt/format.h>

#include <array>
#include <cctype>
#include <mutex>

namespace GameDatabase {
namespace {

// A name's position is its id, stored in the records and matched against GsHardwareFixId, so the
// order here must follow that enumeration.
constexpr std::array<const char*, 40> kGsFixNames = {
    "autoFlush", "cpuFramebufferConversion", "readTCOnClose", "disableDepthSupport", "preloadFrameData",
    "disablePartialInvalidation", "textureInsideRT", "limit24BitDepth", "alignSprite", "mergeSprite", "mipmap",
    "accurateAlphaTest", "forceEvenSpritePosition", "bilinearUpscale", "nativePaletteDraw",
    "estimateTextureRegion", "drawBuffering", "PCRTCOffsets", "PCRTCOverscan", "trilinearFiltering",
    "skipDrawStart", "skipDrawEnd", "halfPixelOffset", "roundSprite", "nativeScaling", "texturePreloading",
    "deinterlace", "cpuSpriteRenderBW", "cpuSpriteRenderLevel", "cpuCLUTRender", "gpuTargetCLUT",
    "gpuPaletteConversion", "minimumBlendingLevel", "maximumBlendingLevel", "recommendedBlendingLevel",
    "recommendedAccurateAlphaTest", "recommendedHWAA1", "getSkipCount", "beforeDraw", "moveHandler"};
// Positions 0 to 3 are the values read_round_mode accepts.
constexpr std::array<const char*, 4> kRoundModeNames = {"Nearest", "NegativeInfinity", "PositiveInfinity", "Chop"};

template <size_t N>
int find_name(const std::array<const char*, N>& names, std::string_view name) {
    for (size_t i = 0; i < N; i++) {
        if (name == names[i]) return static_cast<int>(i);
    }
    return -1;
}

int find_game_fix(std::string_view name) {
    for (u32 i = 0; i < ZamrixConfig::GamefixOptions::COUNT; i++) {
        if (name == ZamrixConfig::GamefixOptions::GetGameFixName(i)) return static_cast<int>(i);
    }
    return -1;
}

std::string lower(std::string_view s) {
    std::string out(s);
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes above 127 can be as plain char.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The 64-bit FNV-1a hash: each byte is XORed in before the multiplication. Empty input returns the
// starting value.
u64 fnv1a(const void* data, size_t size) {
    const auto* p = static_cast<const u8*>(data);
    u64 h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < size; i++) h = (h ^ p[i]) * 0x100000001b3ull;
    return h;
}

// A list or map where text was expected gives an empty string instead of a YAML exception.
std::string scalar_text(const YAML::Node& node) {
    return node.IsScalar() ? node.Scalar() : std::string();
}

// A map's children taken in one pass, then found by exact key: a lookup of the parser's own scans the
// whole map every time.
class Children {
public:
    explicit Children(const YAML::Node& map) {
        // Anything but a map leaves the list empty, so each later lookup yields an undefined node.
        if (!map.IsMap()) return;
        kv_.reserve(map.size());
        for (const auto& kv : map) kv_.emplace_back(scalar_text(kv.first), kv.second);
    }
    YAML::Node operator[](std::string_view key) const {
        // If a key occurs twice, the first one in the list wins. The undefined node returned for a
        // missing key tests false, which is how callers detect its absence.
        for (const auto& [k, v] : kv_) {
            if (k == key) return v;
        }
        return YAML::Node(YAML::NodeType::Undefined);
    }

private:
    std::vector<std::pair<std::string, YAML::Node>> kv_;
};

// Reads one integer of a record; a value that is not an integer or passes the field's range is refused with
// the record's serial and the value's line, never wrapped.
template <typename T>
bool read_integer(const YAML::Node& node, std::string_view key, const std::string& serial, T* out) {
    const std::string text = scalar_text(node);
    const std::optional<s64> v = ParseYamlInteger(text);
    // Parsing as 64 bits first makes the range test possible: for a u32 field both -1 and
    // 4294967296 are refused. On failure the output isn't touched, so the field keeps its earlier
    // value.
    if (!v || *v < static_cast<s64>(std::numeric_limits<T>::min()) ||
        *v > static_cast<s64>(std::numeric_limits<T>::max())) {
        LogFmt(LogLevel::Error, kLogErrorColour,
               "GameDB: Invalid integer '{}' for '{}' at line {}, specified for serial: '{}'. Dropping!", text, key,
               node.Mark().line + 1, serial);
        return false;
    }
    *out = static_cast<T>(*v);
    return true;
}

void read_round_mode(const Children& map, const char* key, const char* what, const std::string& serial,
                     std::initializer_list<u8*> fields) {
    const YAML::Node node = map[key];
    if (!node) return;
    // Read at 64 bits so that the range test below, with its message naming the unit, handles an
    // integer such as 300 before it is narrowed to a byte.
    s64 mode = 0;
    if (!read_integer(node, key, serial, &mode)) return;
    if (mode < 0 || mode > 3) {
        LogFmt(LogLevel::Error, kLogErrorColour, "GameDB: Invalid {} round mode '{}', specified for serial: '{}'.",
               what, mode, serial);
        return;
    }
    for (u8* f : fields) *f = static_cast<u8>(mode);
}

// Like read_round_mode, writes one value to several fields, but the only limit on it is the range
// of s32.
void read_clamp_mode(const Children& map, const char* key, const std::string& serial,
                     std::initializer_list<s32*> fields) {
    const YAML::Node node = map[key];
    if (!node) return;
    s32 mode = 0;
    if (!read_integer(node, key, serial, &mode)) return;
    for (s32* f : fields) *f = mode;
}

// A missing list or one of another type counts as success with no words. At the first bad word it
// returns false and may leave earlier words in the output, so the caller has to discard the patch.
bool read_dyna_words(const YAML::Node& seq, const std::string& serial, std::vector<Patch::DynamicPatchWord>* out) {
    if (!seq || !seq.IsSequence()) return true;
    for (const YAML::Node& item : seq) {
        Patch::DynamicPatchWord w;
        if (!item.IsMap() || !item["offset"] || !item["value"]) {
            LogFmt(LogLevel::Error, kLogErrorColour,
                   "GameDB: Dynamic patch word without offset or value at line {}, specified for serial: '{}'. "
                   "Dropping!",
                   item.Mark().line + 1, serial);
            return false;
        }
        if (!read_integer(item["offset"], "offset", serial, &w.offset) ||
            !read_integer(item["value"], "value", serial, &w.value))
            return false;
        out->push_back(w);
    }
    return true;
}

void read_gs_fix(const std::string& name, const YAML::Node& value, const std::string& serial, GameRecord* r) {
    const int id = find_name(kGsFixNames, name);
    const std::string text = scalar_text(value);
    // These three fixes name a function instead of giving a number. The text is looked up among
    // the hooks of its own kind, and the index found is stored as the fix's value.
    if (id == static_cast<int>(GsHardwareFixId::GetSkipCount) || id == static_cast<int>(GsHardwareFixId::BeforeDraw) ||
        id == static_cast<int>(GsHardwareFixId::MoveHandler)) {
        const int hook = id == static_cast<int>(GsHardwareFixId::GetSkipCount) ? GSHwHack::FindSkipCountHook(text)
                         : id == static_cast<int>(GsHardwareFixId::BeforeDraw) ? GSHwHack::FindBeforeDrawHook(text)
                                                                                 : GSHwHack::FindMoveHandlerHook(text);
        if (hook < 0) {
            LogFmt(LogLevel::Error, kLogErrorColour, "GameDB: Invalid GS HW Fix Value for '{}' in '{}': '{}'", name,
                   serial, text);
            return;
        }
        r->gs_hw_fixes.emplace_back(static_cast<u32>(id), hook);
        return;
    }
    // A fix written without a value means 1, so "mipmap:" stores 1 while "mipmap: 0" stores 0.
    // Text that gives no number leaves v empty and the fix is dropped below.
    std::optional<s32> v = 1;
    if (value && !value.IsNull()) v = ParseLeadingDecimal(text);
    if (id < 0 || !v) {
        LogFmt(LogLevel::Error, kLogErrorColour, "GameDB: Invalid GS HW Fix: '{}' specified for serial '{}'. Dropping!",
               name, serial);
        return;
    }
    r->gs_hw_fixes.emplace_back(static_cast<u32>(id), *v);
}

GameRecord parse_record(const YAML::Node& record, const std::string& serial) {
    GameRecord r;
    const Children node(record);
    // Touches the field only if the key is present, so a missing key keeps the record's default.
    const auto text = [&node](const char* key, std::string* out) {
        if (const YAML::Node v = node[key]) *out = scalar_text(v);
    };
    text("name", &r.name);
    text("name-sort", &r.name_sort);
    text("name-en", &r.name_en);
    text("region", &r.region);
    if (const YAML::Node v = node["compat"]) read_integer(v, "compat", serial, &r.compat);

    if (const YAML::Node rm = node["roundModes"]; rm && rm.IsMap()) {
        const Children m(rm);
        read_round_mode(m, "eeRoundMode", "EE", serial, {&r.ee_round_mode});
        read_round_mode(m, "eeDivRoundMode", "EE division", serial, {&r.ee_div_round_mode});
        // Sets both units first, and the two keys after it can then override one of them:
        // vuRoundMode 3 with vu1RoundMode 0 gives 3 for VU0 and 0 for VU1. The order of these
        // calls matters.
        read_round_mode(m, "vuRoundMode", "VU", serial, {&r.vu0_round_mode, &r.vu1_round_mode});
        read_round_mode(m, "vu0RoundMode", "VU0", serial, {&r.vu0_round_mode});
        read_round_mode(m, "vu1RoundMode", "VU1", serial, {&r.vu1_round_mode});
    }
    if (const YAML::Node cm = node["clampModes"]; cm && cm.IsMap()) {
        const Children m(cm);
        read_clamp_mode(m, "eeClampMode", serial, {&r.ee_clamp_mode});
        // The shared key again comes before the ones for a single unit, so that those win.
        read_clamp_mode(m, "vuClampMode", serial, {&r.vu0_clamp_mode, &r.vu1_clamp_mode});
        read_clamp_mode(m, "vu0ClampMode", serial, {&r.vu0_clamp_mode});
        read_clamp_mode(m, "vu1ClampMode", serial, {&r.vu1_clamp_mode});
    }
    if (const YAML::Node s = node["gameFixes"]; s && s.IsSequence()) {
        for (const YAML::Node& item : s) {
            const std::string fix = scalar_text(item);
            // The file spells fixes with a trailing "Hack" that the option names lack: "XYZHack"
            // is looked up as "XYZ". A name without the ending is refused even if the rest would
            // match.
            const bool suffixed = fix.size() > 3 && fix.ends_with("Hack");
            const std::string_view base = suffixed ? std::string_view(fix).substr(0, fix.size() - 4) : fix;
            const int id = suffixed ? find_game_fix(base) : -1;
            // A repeated fix is refused with the same message as an unknown one, so each id
            // appears once in the list.
            if (id < 0 || std::find(r.game_fixes.begin(), r.game_fixes.end(), static_cast<u32>(id)) != r.game_fixes.end()) {
                LogFmt(LogLevel::Error, kLogErrorColour,
                       "GameDB: Invalid gamefix: '{}', specified for serial: '{}'. Dropping!", base, serial);
                continue;
            }
            r.game_fixes.push_back(static_cast<u32>(id));
        }
    }
    if (const YAML::Node m = node["speedHacks"]; m && m.IsMap()) {
        for (const auto& kv : m) {
            const std::string key = scalar_text(kv.first), value = scalar_text(kv.second);
            const std::optional<u32> hack = ZamrixConfig::SpeedhackOptions::ParseSpeedHackName(key);
            const int id = hack ? static_cast<int>(*hack) : -1;
            const std::optional<s32> v = ParseLeadingDecimal(value);
            // The first value given for a speed hack stays. For an unknown name id is -1, and the
            // test below refuses it whatever this search finds.
            const bool dup = std::any_of(r.speed_hacks.begin(), r.speed_hacks.end(),
                                         [id](const auto& p) { return p.first == static_cast<u32>(id); });
            if (id < 0 || !v || dup) {
                LogFmt(LogLevel::Error, kLogErrorColour,
                       "GameDB: Invalid speedhack: '{}={}', specified for serial: '{}'. Dropping!", key, value, serial);
                continue;
            }
            r.speed_hacks.emplace_back(static_cast<u32>(id), *v);
        }
    }
    if (const YAML::Node m = node["gsHWFixes"]; m && m.IsMap()) {
        for (const auto& kv : m) read_gs_fix(scalar_text(kv.first), kv.second, serial, &r);
    }
    if (const YAML::Node s = node["memcardFilters"]; s && s.IsSequence()) {
        for (const YAML::Node& item : s) r.memcard_filters.push_back(scalar_text(item));
    }
    if (const YAML::Node m = node["patches"]; m && m.IsMap()) {
        for (const auto& kv : m) {
            const std::string key = scalar_text(kv.first);
            // "default", in any case, is stored under CRC 0, the key FindPatch falls back to.
            std::optional<u32> crc = lower(key) == "default" ? std::optional<u32>(0) : ParseLeadingHex32(key);
            if (!crc) {
                LogFmt(LogLevel::Error, kLogErrorColour, "GameDB: Invalid CRC '{}' found for serial: '{}'. Skipping!",
                       key, serial);
                continue;
            }
            // CRCs are compared as numbers, so "abcd1234" and "ABCD1234" collide, and the first
            // one in the file is kept.
            if (r.patches.count(*crc)) {
                LogFmt(LogLevel::Error, kLogErrorColour,
                       "GameDB: Duplicate CRC '{}' found for serial: '{}'. Skipping, CRCs are case-insensitive!", key,
                       serial);
                continue;
            }
            // An entry without content is still stored, as an empty string. FindPatch then returns
            // that empty text for its CRC and doesn't go on to the default patch.
            std::string content;
            if (kv.second.IsMap()) {
                if (const YAML::Node c = kv.second["content"]) content = scalar_text(c);
            }
            r.patches.emplace(*crc, std::move(content));
        }
    }
    if (const YAML::Node s = node["dynaPatches"]; s && s.IsSequence()) {
        for (const YAML::Node& item : s) {
            Patch::DynamicPatch dp;
            const YAML::Node pattern = item.IsMap() ? item["pattern"] : YAML::Node();
            if (pattern && pattern.IsSequence() && pattern.size() > 0) {
                // One bad word drops the whole patch, so a partly read pattern or replacement
                // never reaches the record. The loop goes on with the next patch.
                if (!read_dyna_words(pattern, serial, &dp.pattern) ||
                    !read_dyna_words(item["replacement"], serial, &dp.replacement)) {
                    continue;
                }
            }
            r.dyna_patches.push_back(std::move(dp));
        }
    }
    return r;
}

// Created on first use and filled by load_index, which LookupSerial runs at most once.
RecordMap& database() {
    static RecordMap db;
    return db;
}

} // namespace

const char* GameFixName(u32 id) { return ZamrixConfig::GamefixOptions::GetGameFixName(id); }
const char* SpeedHackName(u32 id) { return ZamrixConfig::SpeedhackOptions::GetSpeedHackName(id); }
// An id past the table gives an empty string, not null.
const char* GsHardwareFixName(u32 id) { return id < kGsFixNames.size() ? kGsFixNames[id] : ""; }
const char* RoundModeName(u32 mode) { return mode < kRoundModeNames.size() ? kRoundModeNames[mode] : ""; }

size_t Fnv1a::operator()(std::string_view s) const { return static_cast<size_t>(fnv1a(s.data(), s.size())); }
size_t Fnv1a::operator()(u32 crc) const {
    // The bytes are taken lowest first by shifting, so the hash doesn't depend on the host's byte
    // order.
    const u8 bytes[4] = {static_cast<u8>(crc), static_cast<u8>(crc >> 8), static_cast<u8>(crc >> 16),
                         static_cast<u8>(crc >> 24)};
    return static_cast<size_t>(fnv1a(bytes, sizeof bytes));
}

const std::string* GameRecord::FindPatch(u32 crc) const {
    // 0 is the key of the default patch, not a real CRC, so asking for it finds nothing. Any other
    // CRC gets its own patch if there is one, then the default, then null.
    if (crc == 0) return nullptr;
    if (const auto it = patches.find(crc); it != patches.end()) return &it->second;
    if (const auto it = patches.find(0); it != patches.end()) return &it->second;
    return nullptr;
}

// Joins the filters with slashes: "A" and "B" give "A/B". No filters give an empty string.
std::string GameRecord::MemcardFilterString() const {
    std::string out;
    for (const std::string& f : memcard_filters) {
        if (!out.empty()) out += '/';
        out += f;
    }
    return out;
}

RecordMap ParseDatabase(std::string_view text, std::string_view path) {
    RecordMap db;
    Error error;
    const std::optional<YAML::Node> root = ParseYAML(text, "game_database.yaml", &error, true);
    // A file that fails to parse gives an empty map, so later lookups find nothing instead of
    // failing.
    if (!root) {
        LogFmt(LogLevel::Error, kLogErrorColour, "GameDB: Failed to parse game database file {}:", path);
        LogWrite(LogLevel::Error, kLogErrorColour, error.GetDescription());
        return db;
    }
    if (!root->IsMap()) return db;
    db.reserve(root->size());
    for (const auto& kv : *root) {
        std::string serial = lower(scalar_text(kv.first));
        // Tested on the lower case form, so serials that differ only in case count as duplicates
        // and the first is kept.
        if (db.count(serial)) {
            LogFmt(LogLevel::Error, kLogErrorColour,
                   "GameDB: Duplicate serial '{}' found in GameDB. Skipping, Serials are case-insensitive!", serial);
            continue;
        }
        // An entry that isn't a map is passed over without a message and doesn't reserve its
        // serial, so a later entry may still use it.
        if (!kv.second.IsMap()) continue;
        // Parsed before the insertion below, because the serial is needed for messages here and is
        // moved from there.
        GameRecord record = parse_record(kv.second, serial);
        db.emplace(std::move(serial), std::move(record));
    }
    return db;
}

namespace {
void load_index() {
    LogInfo("GameDB: Has not been initialized yet, initializing...");
    Timer timer;
    const std::string path = Path::CombinePath(EmuFolders::Resources, "game_database.yaml");
    const std::optional<std::string> text = FileSystem::ReadFileToString(path.c_str());
    // A missing file leaves the database empty. The load still counts as done, so it isn't tried
    // again in this run.
    if (!text) {
        LogError("GameDB: Unable to open GameDB file, file does not exist.");
    } else {
        database() = ParseDatabase(*text, path);
    }
    LogInfo("GameDB: %zu games on record (loaded in %.2fms)", database().size(), timer.GetTimeMilliseconds());
}
} // namespace

const GameRecord* LookupSerial(std::string_view serial) {
    static std::once_flag loaded;
    // Threads that arrive during the first load wait for it to finish. After that the map is only
    // read, so the returned pointer stays valid and the search needs no lock.
    std::call_once(loaded, load_index);
    const auto it = database().find(lower(serial));
    return it == database().end() ? nullptr : &it->second;
}

size_t RecordCount() {
    // Called only to make sure the file has been loaded; the result of the search is ignored.
    LookupSerial({});
    return database().size();
}

} // namespace GameDatabase
