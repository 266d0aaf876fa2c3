#pragma once
// Asynchronous IPv4 name resolution of the host: one lookup per name, its completion on a resolver thread.

#include "core/DEV9/packets/Payload.h"

#include <functional>
#include <optional>
#include <string>

namespace InternalServers {

enum class LookupResult { Found, NotFound, Failed };

// Starts the lookup; `done` runs exactly once, on a resolver thread or at once when the start fails, with
// the outcome, the address when found, and the host's error code otherwise.
void ResolveIPv4(const std::string& name, std::function<void(LookupResult, IP_Address, int code)> done);

} // namespace InternalServers
