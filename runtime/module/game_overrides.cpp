/*
 * Collects override descriptors in one locked list and later runs the callbacks of those that
 * match the boot executable. Registration can happen before main, from static initializers.
 * Matching callbacks run in the order they were registered, which code that depends on an earlier
 * override can rely on.
 */
#include "runtime/module/game_overrides.h"

#include "runtime/base/runtime_log.h"

#include <cctype>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {

struct OverrideRegistry {
    std::mutex mutex;
    std::vector<GameOverrideDescriptor> descriptors;
};

// A function-local static is built on first use, so a static initializer in another source file
// can register safely whatever the initialization order.
OverrideRegistry& registry() {
    static OverrideRegistry r;
    return r;
}

bool same_name_ignoring_case(const std::string& a, const char* b) {
    const std::string other(b);
    if (a.size() != other.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(other[i])))
            return false;
    return true;
}

} // namespace

void add_game_override(const GameOverrideDescriptor& descriptor) {
    if (!descriptor.apply) {
        std::fprintf(stderr, "[game_overrides] ignoring descriptor with null apply callback.\n");
        return;
    }
    OverrideRegistry& r = registry();
    std::lock_guard lk(r.mutex);
    r.descriptors.push_back(descriptor);
}

void apply_game_overrides(PS2Runtime* runtime, const std::string& elfPath, uint32_t entry, uint32_t crc,
                          bool crcValid) {
    // Copied so that the callbacks run without the lock: one that calls add_game_override does not
    // deadlock, and its addition is not part of this pass.
    std::vector<GameOverrideDescriptor> descriptors;
    {
        OverrideRegistry& r = registry();
        std::lock_guard lk(r.mutex);
        descriptors = r.descriptors;
    }
    if (descriptors.empty()) return;
    const size_t slash = elfPath.find_last_of("/\\");
    std::string file = slash == std::string::npos ? elfPath : elfPath.substr(slash + 1);
    if (file.empty()) file = elfPath;
    unsigned applied = 0;
    for (const GameOverrideDescriptor& d : descriptors) {
        if (d.elf_name && d.elf_name[0] && !same_name_ignoring_case(file, d.elf_name)) continue;
        if (d.entry != 0 && d.entry != entry) continue;
        // A descriptor that asks for a checksum never matches when the executable's checksum is
        // not valid.
        if (d.crc != 0 && (!crcValid || d.crc != crc)) continue;
        runtime_log_line(std::string("[game_overrides] applying '") +
                         (d.name && d.name[0] ? d.name : "unnamed") + "'");
        d.apply(runtime);
        ++applied;
    }
    if (applied)
        runtime_log_line("[game_overrides] applied " + std::to_string(applied) + " matching override(s).");
}
