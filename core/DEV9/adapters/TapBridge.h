#pragma once
// Which host adapter carries a bridged TAP device's IP configuration, over what the system reports: its
// interface stack (check 1: an ordinary adapter above the TAP device) and its network configuration's
// components (check 2: the candidate is the bridge's miniport; check 3: the bridge is bound to it).

#include "core/DEV9/servers/HostAdapter.h"

#include <optional>
#include <string>
#include <vector>

namespace TapBridge {

// One row of the interface stack: `higher` runs over `lower`.
struct StackRow {
    int higher = 0;
    int lower = 0;
};

// Check 1: upwards from the TAP device's interface, the first row over each interface reached; an ordinary
// adapter above one is a candidate, anything else is searched further. The candidates' interface indices,
// in the order found.
std::vector<int> Candidates(int tapIndex, const std::vector<StackRow>& stack, const std::vector<HostAdapter>& ordinary);

// The network-class components of the system's network configuration.
class Components {
public:
    struct Component {
        std::string id;
        std::string displayName;
        bool boundToBridge = false; // the "ms_bridge" component is bound to it
    };
    virtual ~Components() = default;
    // The component whose instance GUID the adapter name (a GUID in braces) gives; none when the name is no
    // GUID or no component has it.
    virtual std::optional<Component> ByInstanceGuid(const std::string& adapterName) = 0;
};

// The component id of the bridge's miniport.
inline constexpr char kBridgeMiniport[] = "compositebus\\ms_implat_mp";

// Checks 2 and 3 over the candidates, each taken from `all` (every adapter, hidden ones too): the record
// of the last candidate that passes both; none when none does.
std::optional<HostAdapter> Pick(const std::vector<int>& candidates, const std::vector<HostAdapter>& all,
                                Components& components);

} // namespace TapBridge
