/*
 * Decides for each span key whether the portable routine runs, from a text file that the user can
 * edit. A lookup goes through a table in memory, filled from the file on first use; a key not yet
 * listed is added as "no" and the whole file is written again. A run therefore collects the keys
 * it meets, and changing N to Y on a line selects the portable routine in the next run.
 */
#include "GS/Renderers/SW/Scanline/GSScanlineUsage.h"

#include "GS/Renderers/SW/Data/GSScanlineKey.h"
#include "common/Console.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>

namespace {

// The lock guards keys and is held through the file reads and writes too, so two threads cannot
// rewrite the file at once.
struct UsageTable {
    std::mutex lock;
    std::map<u64, bool> keys;
};

void load_usage(const char* path, std::map<u64, bool>& keys) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        unsigned long long key = 0;
        char mark = 0;
        // Only the hex key and the first character after it are read. The description that
        // save_usage puts behind them is ignored, so it may be edited freely.
        if (std::sscanf(line.c_str(), "%llx %c", &key, &mark) != 2) {
            LogWarning("Failed to process line %s", line.c_str());
            continue;
        }
        // A wrong mark only warns; the key is still stored, as "no".
        if (!std::strchr("NnYy", mark)) LogWarning("Failed to parse %s: Not y/n", line.c_str());
        // When a key is listed twice, the later line wins.
        keys[key] = mark == 'Y' || mark == 'y';
    }
}

// Mode "w" empties the file first, so lines that load_usage could not read are gone after a save.
// The map keeps the keys in ascending order.
void save_usage(const char* path, const std::map<u64, bool>& keys) {
    std::FILE* out = std::fopen(path, "w");
    if (!out) {
        LogWarning("Failed to write C draw scanline usage config: %s", std::strerror(errno));
        return;
    }
    for (const auto& [key, yes] : keys)
        std::fprintf(out, "%016llX %c %s\n", static_cast<unsigned long long>(key), yes ? 'Y' : 'N',
                     FormatScanlineKey(key).c_str());
    std::fclose(out);
}

} // namespace

bool UsePortableScanline(u64 key) {
    // Read once: without the variable no file is ever touched.
    static const std::optional<std::string> path = []() -> std::optional<std::string> {
        const char* v = std::getenv("USE_C_DRAW_SCANLINE");
        return v ? std::optional<std::string>(v) : std::nullopt;
    }();
    if (!path) return false;
    static UsageTable table;
    std::lock_guard<std::mutex> guard(table.lock);
    // An empty table means nothing was loaded yet. After the first lookup it holds at least one
    // key, so the file is not read again and edits made during a run are overwritten by the next
    // save.
    if (table.keys.empty()) load_usage(path->c_str(), table.keys);
    auto found = table.keys.find(key);
    if (found != table.keys.end()) return found->second;
    table.keys.emplace(key, false);
    save_usage(path->c_str(), table.keys);
    return false;
}

// Unpacks the key into readable name and value pairs, in one line without a line break, since
// save_usage appends it to the key and mark.
std::string FormatScanlineKey(u64 value) {
    const GSScanlineKey k = GSScanlineKey::From(value);
    char buf[1024];
    std::snprintf(buf, sizeof buf,
                  "fpsm:%d zpsm:%d ztst:%d ztest:%d atst:%d afail:%d iip:%d rfb:%d fb:%d zb:%d zw:%d tfx:%d tcc:%d "
                  "fst:%d ltf:%d tlu:%d wms:%d wmt:%d mmin:%d lcm:%d tw:%d fba:%d cclamp:%d date:%d datm:%d prim:%d "
                  "abe:%d %d%d%d%d fge:%d dthe:%d notest:%d pabe:%d aa1:%d fwrite:%d ftest:%d zoverflow:%d "
                  "zequal:%d zclamp:%d edge:%d",
                  int(k.fpsm), int(k.zpsm), int(k.ztst), int(k.ztest), int(k.atst), int(k.afail), int(k.iip),
                  int(k.rfb), int(k.fb()), int(k.zb()), int(k.zw), int(k.tfx), int(k.tcc), int(k.fst), int(k.ltf),
                  int(k.tlu), int(k.wms), int(k.wmt), int(k.mmin), int(k.lcm), int(k.tw), int(k.fba), int(k.cclamp),
                  int(k.date), int(k.datm), int(k.prim), int(k.abe), int(k.aba), int(k.abb), int(k.abc), int(k.abd),
                  int(k.fge), int(k.dthe), int(k.notest), int(k.pabe), int(k.aa1), int(k.fwrite), int(k.ftest),
                  int(k.zoverflow), int(k.zequal), int(k.zclamp), int(k.edge));
    return buf;
}
