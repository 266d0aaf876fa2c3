/*
 * Joins two ways of serving IOP modules: the emulator, which runs real module files, and host
 * services that answer RPC calls in their place. table_ knows which module names are loaded, and a
 * service counts as active only while one of its names is among them. sidMap_ is derived from
 * that, so registerCoreServices must run after each change to the table or the services. Loads and
 * RPC calls both turn to the emulator first, except for ROM paths, which go straight to the
 * high-level table.
 */
#include "iop/registry/iop_module_registry.h"

#include "iop/cpu/iop_spu2_device.h"
#include "iop/host_files/iop_guest_path.h"

#include <cstdio>

namespace kiro::iop {

std::unique_ptr<IopModuleRegistry> IopModuleRegistry::create(IopHost& host) {
    // The constructor is private, so std::make_unique could not reach it.
    return std::unique_ptr<IopModuleRegistry>(new IopModuleRegistry(host));
}

IopModuleRegistry::IopModuleRegistry(IopHost& host) : host_(host), emulator_(detail::IopEmulator::create(host)) {
    services_.push_back(detail::make_mcserv_service(host));
    services_.push_back(detail::make_dbcman_service(host));
    services_.push_back(detail::make_libsd_service(host));
    // The table needs the names before the registration below, which asks it through isActive
    // which services are loaded.
    table_.setServiceNames(serviceModuleNames());
    registerCoreServices();
}

// The emulator goes first: its modules may still name the services.
IopModuleRegistry::~IopModuleRegistry() { emulator_.reset(); }

void IopModuleRegistry::addService(std::unique_ptr<detail::IopService> service) {
    services_.push_back(std::move(service));
    table_.setServiceNames(serviceModuleNames());
    registerCoreServices();
}

std::vector<std::string> IopModuleRegistry::serviceModuleNames() const {
    std::vector<std::string> names;
    for (const auto& s : services_)
        for (std::string_view n : s->moduleNames()) names.emplace_back(n);
    return names;
}

bool IopModuleRegistry::isActive(const detail::IopService& service) const {
    const IopSpu2Device* device = get_iop_spu2_device();
    // While an SPU2 device exists, the libsd service stays inactive whatever modules are loaded.
    // sidMap_ takes up a change of device only at its next rebuild.
    if (device && service.name() == "libsd") return false;
    std::vector<std::string> names;
    for (std::string_view n : service.moduleNames()) names.emplace_back(n);
    return table_.anyLoaded(names);
}

// Rebuilds the map from nothing, all or none: if two active services claim one SID, the map ends
// up empty, so no service gets calls, and the error is kept for readStatus. A later rebuild
// without a clash clears the error.
bool IopModuleRegistry::registerCoreServices() {
    sidMap_.clear();
    registrationError_.clear();
    for (const auto& s : services_) {
        if (!isActive(*s)) continue;
        for (uint32_t sid : s->sids()) {
            if (!sidMap_.emplace(sid, s.get()).second) {
                char text[64];
                std::snprintf(text, sizeof text, "duplicate IOP SID 0x%x in core services", sid);
                registrationError_ = text;
                sidMap_.clear();
                return false;
            }
        }
    }
    return true;
}

void IopModuleRegistry::reportModule(std::string_view path, bool fallback) {
    // The limit is checked before the path is remembered. A path is reported once until reset, so
    // one that first failed and later loads by fallback adds no second message.
    if (messages_.size() >= kMaxMessages) return;
    if (!reported_.emplace(path).second) return;
    const std::string line =
        fallback ? "[IOP:HLE] fallback module='" + std::string(path) +
                       "' physical IRX unavailable; using registered HLE provider"
                 : "[IOP:load-failed] module='" + std::string(path) +
                       "' no HLE provider accepted the module; physical IRX was not loaded";
    messages_.push_back(line);
    host_.log(fallback ? log_level::info : log_level::warning, line);
}

IrxLoadResult IopModuleRegistry::loadModule(std::string_view guestPath, const uint8_t* args, uint32_t argLength) {
    const IopGuestPath parsed = parse_iop_guest_path(guestPath);
    if (parsed.kind == path_kind::none) return {1, -1, -1};
    const bool rom = parsed.kind == path_kind::rom;
    if (!rom) {
        const IrxLoadResult physical = emulator_->loadModuleFile(guestPath, args, argLength);
        // Only a positive id counts as loaded; anything else falls through to the high-level
        // table. The load is recorded before the rebuild, because a real module's name can
        // activate a service too.
        if (physical.id > 0) {
            table_.recordPhysical(physical.id, guestPath);
            registerCoreServices();
            return physical;
        }
    }
    const IrxLoadResult result = table_.loadHighLevel(guestPath);
    if (result.id < 1) {
        reportModule(guestPath, false);
        return result;
    }
    registerCoreServices();
    if (!rom) reportModule(guestPath, true);
    return result;
}

// Goes to the emulator alone: there is no path to record, so neither the table nor sidMap_ changes
// and no fallback is tried.
IrxLoadResult IopModuleRegistry::loadModuleBuffer(uint32_t address, const uint8_t* args, uint32_t argLength) {
    return emulator_->loadModuleBuffer(address, args, argLength);
}

// The high-level table gets the first say and the emulator is asked only if it refuses. When both
// refuse, the SID map is left as it was.
bool IopModuleRegistry::unloadModule(int32_t id, int32_t* result) {
    if (!table_.unloadHighLevel(id, result)) {
        if (!emulator_->unloadModule(id, result)) return false;
        table_.forgetPhysical(id);
    }
    registerCoreServices();
    return true;
}

// Services are asked in their fixed order and the first nonzero answer wins; 0 means that none
// answered.
int32_t IopModuleRegistry::queryRpc(const IopRpcCall& call) {
    for (const auto& s : services_)
        if (isActive(*s))
            if (const uint32_t answer = s->query(call)) return int32_t(answer);
    return 0;
}

bool IopModuleRegistry::isSidServed(uint32_t sid) const {
    return sidMap_.contains(sid) || emulator_->querySif(sid);
}

// The guest's own server has precedence. A mapped service answers only if the emulator did not
// handle the call and has no server for that SID; otherwise the emulator's result stands.
void IopModuleRegistry::callRpc(IopRpcResult& result, const IopRpcCall& call) {
    const auto it = sidMap_.find(call.sid);
    result = emulator_->deliverSifCommand(call);
    if (result.handled || it == sidMap_.end()) return;
    // A guest server that exists but failed its call stays failed: the service does not answer for it.
    if (emulator_->querySif(call.sid)) return;
    result = it->second->handleRpc(call);
}

// Unlike queryRpc, this reaches every active service instead of stopping at the first.
void IopModuleRegistry::notifyTransfer(uint64_t value) {
    for (const auto& s : services_)
        if (isActive(*s)) s->notifyTransfer(value);
}

// The services stay installed, added ones included, and only their state is reset. The names are
// handed to the table again after its reset, and the rebuild comes last so that it sees the
// emptied state.
void IopModuleRegistry::reset() {
    table_.reset();
    messages_.clear();
    reported_.clear();
    for (const auto& s : services_) s->reset();
    emulator_->reset();
    table_.setServiceNames(serviceModuleNames());
    registerCoreServices();
}

void IopModuleRegistry::readStatus(IopStatusRecord& out) {
    out = {};
    out.iopCycles = emulator_->cycles();
    out.iopSteps = emulator_->steps();
    out.moduleCount = uint32_t(emulator_->moduleCount());
    out.threadCount = uint32_t(emulator_->threadCount());
    out.sifCount = emulator_->sifCount();
    out.messages = messages_;
    // Added to the copy and not to messages_, so repeated reads do not pile it up; the record can
    // thus hold kMaxMessages + 1 = 33 lines.
    if (!registrationError_.empty()) out.messages.push_back(registrationError_);
    for (const auto& s : services_) {
        // Inactive services are listed as well, with their flag false.
        IopServiceStatus status{std::string(s->name()), {s->sids().begin(), s->sids().end()}, isActive(*s), {}};
        s->reportCounters(status.counters);
        out.services.push_back(std::move(status));
    }
}

} // namespace kiro::iop
