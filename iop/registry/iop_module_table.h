// The IOP modules that count as loaded: physical IRX modules of the emulator and high-level ones the host
// answers for, by id and by module name.
#pragma once

#include "iop/emulator/iop_emulator.h"
#include "iop/host_files/fnv1a_hash.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kiro::iop {

struct IopModuleEntry {
    std::string name;
    int32_t refs = 0;
    uint8_t physical = 0;
};

class IopModuleTable {
public:
    static constexpr int32_t kFirstHighLevelId = 0x40000000;

    IopModuleTable();
    void setServiceNames(const std::vector<std::string>& names);
    IrxLoadResult loadHighLevel(std::string_view name);
    void recordPhysical(int32_t id, std::string_view name);
    bool unloadHighLevel(int32_t id, int32_t* status = nullptr);
    void forgetPhysical(int32_t id);
    bool anyLoaded(const std::vector<std::string>& names) const;
    void reset();

private:
    void countLoad(const std::string& key);
    void dropLoad(const std::string& key);

    std::unordered_set<std::string, Fnv1aStringHash> builtinNames_;
    std::unordered_set<std::string, Fnv1aStringHash> serviceNames_;
    std::unordered_map<int32_t, IopModuleEntry, Fnv1aIntHash> modules_;
    std::unordered_map<std::string, int32_t, Fnv1aStringHash> idByName_;
    std::unordered_map<std::string, int32_t, Fnv1aStringHash> loadCounts_;
    int32_t nextId_ = kFirstHighLevelId;
};

} // namespace kiro::iop
