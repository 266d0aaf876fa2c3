/*
 * Groups the adapters that the PCAP, TAP and socket back ends report into one list per usable back
 * end, and keeps the result in a function-local static for the life of the process.
 * LoadNetworkAdapterCache fills it on its first call, while GetNetworkAdapterCache only returns
 * what is there. Positions in lists, apis and names match, so one index selects a back end in all
 * three.
 */
#include "core/ImGui/settings/network_adapter_cache.h"

#include "core/DEV9/adapters/PCAPAdapter.h"
#include "core/DEV9/adapters/SocketAdapter.h"
#include "core/DEV9/adapters/TAPAdapter.h"

#include <algorithm>
#include <array>
#include <unordered_set>

namespace FullscreenUI {
namespace {

// Indexed by the value of NetApi, so the order must follow the enum. The strings are also compared
// with the stored EthApi, so changing one orphans existing settings.
constexpr std::array<const char*, 5> kNetApiNames = {"Unset", "PCAP Bridged", "PCAP Switched", "TAP", "Sockets"};

void sort_by_name(std::vector<AdapterEntry>& list) {
    std::stable_sort(list.begin(), list.end(), [](const AdapterEntry& a, const AdapterEntry& b) { return a.name < b.name; });
}

// The only place that adds a back end after "Unset"; the three pushes must stay together to keep
// the positions matched.
void append(NetworkAdapterCache& cache, NetApi api, std::vector<AdapterEntry> list) {
    if (list.empty()) return;
    sort_by_name(list);
    cache.lists.push_back(std::move(list));
    cache.apis.push_back(static_cast<u32>(api));
    cache.names.emplace_back(NetApiName(static_cast<u32>(api)));
}

struct ProcessCache {
    NetworkAdapterCache cache;
    u32 builds = 0;
};

ProcessCache& process_cache() {
    static ProcessCache c;
    return c;
}

} // namespace

// A value past the table reads as "Unset": 4 gives "Sockets", 5 gives "Unset".
const char* NetApiName(u32 api) { return api < kNetApiNames.size() ? kNetApiNames[api] : kNetApiNames[0]; }

NetworkAdapterCache BuildNetworkAdapterCache(const std::vector<AdapterEntry>& pcap, std::vector<AdapterEntry> tap,
                                             std::vector<AdapterEntry> sockets) {
    NetworkAdapterCache cache;
    cache.lists.emplace_back();
    cache.apis.push_back(static_cast<u32>(NetApi::Unset));
    cache.names.emplace_back(NetApiName(0));
    std::vector<AdapterEntry> bridged, switched;
    std::unordered_set<std::string> bridged_ids, switched_ids;
    // insert().second is false for a guid already seen, which drops the repeat. Each type has its
    // own set, so one device can appear as both bridged and switched; entries of another type are
    // left out.
    for (const AdapterEntry& e : pcap) {
        if (e.type == static_cast<int>(NetApi::PCAPBridged) && bridged_ids.insert(e.guid).second)
            bridged.push_back(e);
        else if (e.type == static_cast<int>(NetApi::PCAPSwitched) && switched_ids.insert(e.guid).second)
            switched.push_back(e);
    }
    append(cache, NetApi::PCAPBridged, std::move(bridged));
    append(cache, NetApi::PCAPSwitched, std::move(switched));
    append(cache, NetApi::TAP, std::move(tap));
    append(cache, NetApi::Sockets, std::move(sockets));
    cache.loaded = true;
    return cache;
}

const NetworkAdapterCache& GetNetworkAdapterCache() { return process_cache().cache; }

const NetworkAdapterCache& LoadNetworkAdapterCache() {
    ProcessCache& c = process_cache();
    // The flag is tested, not the lists, so a host without adapters is not asked again.
    if (!c.cache.loaded) {
        c.cache = BuildNetworkAdapterCache(PCAPAdapter::GetAdapters(), TAPAdapter::GetAdapters(),
                                           SocketAdapter::GetAdapters());
        ++c.builds;
    }
    return c.cache;
}

u32 NetworkAdapterCacheBuilds() { return process_cache().builds; }

size_t FindNetApiIndex(const NetworkAdapterCache& cache, std::string_view eth_api) {
    for (size_t i = 0; i < cache.apis.size(); ++i)
        if (eth_api == NetApiName(cache.apis[i])) return i;
    return 0;
}

int NetApiAdapterOptions(std::string_view eth_api) {
    if (eth_api == NetApiName(static_cast<u32>(NetApi::Sockets))) return SocketAdapter::GetAdapterOptions();
    return 0;
}

} // namespace FullscreenUI
