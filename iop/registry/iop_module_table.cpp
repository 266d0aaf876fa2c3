/*
 * Keeps two views of what is loaded: entries by id, each with its reference count, and a load
 * count by normalised module name. High-level loads and recorded physical modules both raise the
 * count of their name, and anyLoaded reads nothing but those counts. So whatever adds an entry
 * must count it, and whatever gives up a reference must drop it again. Names pass through key_of
 * before they are stored or looked up, which lets a path and a bare name meet on one key.
 */
#include "iop/registry/iop_module_table.h"

#include "iop/host_files/iop_guest_path.h"

namespace kiro::iop {
namespace {

// The IOP's own kernel and system modules, which always have a high-level counterpart.
constexpr std::string_view kBuiltinModules[] = {
    "sysmem",  "loadcore", "intrman", "sifman",   "sifcmd",   "sifinit", "ioman",   "iomanx",  "modload", "stdio",
    "sysclib", "thbase",   "thevent", "thsemap",  "thmsgbx",  "timrman", "vblank",  "secrman", "sio2man", "xsio2man",
    "sio2d",   "padman",   "xpadman", "mcman",    "xmcman",   "mcserv",  "libsd",   "cdvdman", "cdvdfsv", "dev9",
    "usbd",    "usbhdfsd", "udnl",    "fileio",   "poweroff", "netman",  "ps2ip",   "dbcman",  "dbcm",
};

std::string key_of(std::string_view name) { return iop_module_name_for_path(name); }

} // namespace

IopModuleTable::IopModuleTable() {
    for (std::string_view name : kBuiltinModules) builtinNames_.emplace(name);
}

void IopModuleTable::setServiceNames(const std::vector<std::string>& names) {
    // The new list replaces the old one, and names that normalise to an empty key are left out.
    serviceNames_.clear();
    for (const std::string& name : names)
        if (std::string key = key_of(name); !key.empty()) serviceNames_.insert(std::move(key));
}

void IopModuleTable::countLoad(const std::string& key) { ++loadCounts_[key]; }

void IopModuleTable::dropLoad(const std::string& key) {
    const auto it = loadCounts_.find(key);
    if (it == loadCounts_.end()) return;
    // The last load removes the key, so a stored count does not fall to zero.
    if (it->second < 2)
        loadCounts_.erase(it);
    else
        --it->second;
}

IrxLoadResult IopModuleTable::loadHighLevel(std::string_view name) {
    IrxLoadResult result{1, -1, -1};
    const std::string key = key_of(name);
    if (key.empty() || (!builtinNames_.contains(key) && !serviceNames_.contains(key))) return result;
    // A repeated load returns the id it already has: the first load of sysmem after a reset gives
    // 0x40000000 with refs 1, the second the same id with refs 2, and two unloads are then needed
    // to remove it.
    if (const auto known = idByName_.find(key); known != idByName_.end()) {
        const auto entry = modules_.find(known->second);
        if (entry == modules_.end())
            modules_[known->second] = {key, 1, 0};
        else
            ++entry->second.refs;
        countLoad(key);
        return {1, known->second, 0};
    }
    if (nextId_ < 1) return result;
    const int32_t id = nextId_++;
    modules_[id] = {key, 1, 0};
    idByName_[key] = id;
    countLoad(key);
    return {1, id, 0};
}

void IopModuleTable::recordPhysical(int32_t id, std::string_view name) {
    const std::string key = key_of(name);
    if (id <= 0 || key.empty()) return;
    // The id is not entered in idByName_, so a high-level load of the same name still gets an id
    // of its own.
    modules_[id] = {key, 1, 1};
    countLoad(key);
}

bool IopModuleTable::unloadHighLevel(int32_t id, int32_t* status) {
    const auto it = modules_.find(id);
    if (it == modules_.end() || it->second.physical) return false;
    // Copied because erasing the entry below would destroy the name it holds.
    const std::string key = it->second.name;
    dropLoad(key);
    if (it->second.refs < 2) {
        // With the name mapping gone too, the next load of this module takes a fresh id.
        idByName_.erase(key);
        modules_.erase(it);
    } else {
        --it->second.refs;
    }
    if (status) *status = 0;
    return true;
}

void IopModuleTable::forgetPhysical(int32_t id) {
    const auto it = modules_.find(id);
    if (it == modules_.end() || !it->second.physical) return;
    dropLoad(it->second.name);
    modules_.erase(it);
}

bool IopModuleTable::anyLoaded(const std::vector<std::string>& names) const {
    // An empty list asks for nothing in particular and counts as satisfied.
    if (names.empty()) return true;
    for (const std::string& name : names) {
        const auto it = loadCounts_.find(key_of(name));
        if (it != loadCounts_.end() && it->second != 0) return true;
    }
    return false;
}

void IopModuleTable::reset() {
    modules_.clear();
    idByName_.clear();
    loadCounts_.clear();
    // Ids start over, while the built-in and service names stay as they were set.
    nextId_ = kFirstHighLevelId;
}

} // namespace kiro::iop
