#include "net/transport/sim_transport_env.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "net/transport/sim_transport.h"

namespace qor_net {
namespace {

// Leading blanks and a sign, up to the first other character; no digits give 0.
int read_int(const char* text) {
    if (!text) return 0;
    const long value = std::strtol(text, nullptr, 10);
    return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

} // namespace

std::optional<SimLinkSettings> sim_link_from_env(const EnvLookup& lookup) {
    const char* latency = lookup("QOR_NET_SIM_LATENCY_MS");
    if (!latency) return std::nullopt;
    SimLinkSettings s;
    s.latency_ms = read_int(latency);
    s.jitter_ms = read_int(lookup("QOR_NET_SIM_JITTER_MS"));
    if (const char* loss = lookup("QOR_NET_SIM_LOSS")) s.loss = std::strtod(loss, nullptr);
    // Decimal, 0x hexadecimal or 0 octal, as the prefix says.
    if (const char* seed = lookup("QOR_NET_SIM_SEED")) s.seed = std::strtoull(seed, nullptr, 0);
    return s;
}

std::unique_ptr<Transport> wrap_sim_transport_from_env(std::unique_ptr<Transport> inner, const EnvLookup& lookup) {
    const auto settings = sim_link_from_env(lookup);
    if (!settings || !inner) return inner;
    return make_sim_transport(std::move(inner), settings->latency_ms, settings->jitter_ms, settings->loss,
                              settings->seed);
}

} // namespace qor_net
