#pragma once
// The socket back end's sessions by flow, with the lock every lookup takes shared and every change
// exclusive; the ICMP session searches it for the flow a guest's port-unreachable message rejects.

#include "core/DEV9/sessions/BaseSession.h"

#include <memory>
#include <shared_mutex>
#include <unordered_map>

namespace Sessions {

struct ConnectionTable {
    std::shared_mutex lock;
    std::unordered_map<ConnectionKey, std::unique_ptr<BaseSession>, ConnectionKeyHash> connections;

    // The session for `key` (looked up under the shared lock), null when there is none.
    BaseSession* Find(const ConnectionKey& key) {
        std::shared_lock shared(lock);
        const auto it = connections.find(key);
        return it == connections.end() ? nullptr : it->second.get();
    }
};

} // namespace Sessions
