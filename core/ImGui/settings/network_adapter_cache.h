#pragma once
// The network back ends and host adapters the Network page offers, asked of the back ends once per process:
// listing capture devices and host adapters is slow, and the page draws every frame. GS thread.

#include "core/DEV9/adapters/AdapterEntry.h"

#include "common/Types.h"

#include <string>
#include <string_view>
#include <vector>

namespace FullscreenUI {

// The back-end kinds, stored by name in DEV9/Eth EthApi.
enum class NetApi : u32 { Unset = 0, PCAPBridged = 1, PCAPSwitched = 2, TAP = 3, Sockets = 4 };
const char* NetApiName(u32 api);

// One element per offered back end, element 0 always "Unset" with no adapters.
struct NetworkAdapterCache {
    std::vector<std::vector<AdapterEntry>> lists;
    std::vector<u32> apis;
    std::vector<std::string> names;
    bool loaded = false;
};

// The cache over the back ends' answers: capture devices split into the bridged and switched lists (an
// identifier listed twice kept once per list), each list sorted by name, empty back ends left out.
NetworkAdapterCache BuildNetworkAdapterCache(const std::vector<AdapterEntry>& pcap, std::vector<AdapterEntry> tap,
                                             std::vector<AdapterEntry> sockets);
// The process's cache, built from the host's back ends on the first call that asks for it.
const NetworkAdapterCache& GetNetworkAdapterCache();
const NetworkAdapterCache& LoadNetworkAdapterCache();
// How many times the process asked the back ends (at most once).
u32 NetworkAdapterCacheBuilds();

// The cache position of the back end named eth_api; 0 when none is.
size_t FindNetApiIndex(const NetworkAdapterCache& cache, std::string_view eth_api);

// What the back end named eth_api decides for the guest itself.
enum AdapterOption : int { ForceDHCP = 1, ForceIP = 2, ForceMask = 4, ForceGateway = 8 };
int NetApiAdapterOptions(std::string_view eth_api);

} // namespace FullscreenUI
