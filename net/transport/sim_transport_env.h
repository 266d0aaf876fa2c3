#pragma once
// The simulated bad link as the environment asks for it (QOR_NET_SIM_LATENCY_MS and its companions).
#include <functional>
#include <memory>
#include <optional>

#include "net/transport/transport.h"

namespace qor_net {

struct SimLinkSettings {
    int latency_ms = 0;
    int jitter_ms = 0;
    double loss = 0.0;
    uint64_t seed = 1;
    bool operator==(const SimLinkSettings&) const = default;
};

// Looks a variable up: null when it is not set.
using EnvLookup = std::function<const char*(const char*)>;

// None unless QOR_NET_SIM_LATENCY_MS is set (even empty); the others are read only then.
std::optional<SimLinkSettings> sim_link_from_env(const EnvLookup& lookup);
// inner wrapped in a SimTransport when the environment asks for one, else inner itself.
std::unique_ptr<Transport> wrap_sim_transport_from_env(std::unique_ptr<Transport> inner, const EnvLookup& lookup);

} // namespace qor_net
