// The TAP back end's bridge checks over an interface stack and network components of the test's own: the
// walk up the stack to an ordinary adapter (check 1), then the bridge's miniport (check 2) bound to the
// bridge (check 3), each passed check logged.
#include "core/DEV9/adapters/TapBridge.h"
#include "tests/core/DEV9/dev9_socket_fixture.h"

#include <map>

namespace {

using dev9_test::LogCapture;
using TapBridge::StackRow;

HostAdapter adapter(int index, const std::string& name, const std::string& friendly) {
    HostAdapter a;
    a.index = index;
    a.name = name;
    a.friendlyName = friendly;
    return a;
}

class FakeComponents : public TapBridge::Components {
public:
    std::map<std::string, Component> byGuid;
    std::optional<Component> ByInstanceGuid(const std::string& adapterName) override {
        const auto it = byGuid.find(adapterName);
        if (it == byGuid.end()) return std::nullopt;
        return it->second;
    }
};

TEST(TapBridge, TheStackIsWalkedUpToTheFirstOrdinaryAdapter) {
    // TAP 5 under a filter 7 under the bridge 9; 6 is beside it under 9 too.
    const std::vector<StackRow> stack{{7, 5}, {9, 6}, {9, 7}, {12, 9}};
    const struct {
        std::vector<int> ordinary;
        std::vector<int> candidates;
    } cases[] = {{{9}, {9}}, {{7, 9}, {7}}, {{12}, {12}}, {{6}, {}}, {{}, {}}};
    for (const auto& c : cases) {
        LogCapture log;
        std::vector<HostAdapter> ordinary;
        for (int i : c.ordinary) ordinary.push_back(adapter(i, "n" + std::to_string(i), "Adapter " + std::to_string(i)));
        EXPECT_EQ(TapBridge::Candidates(5, stack, ordinary), c.candidates);
        for (int i : c.candidates)
            EXPECT_TRUE(log.Has("DEV9: Adapter " + std::to_string(i) + " is possible bridge (Check 1 passed)"));
    }
    // A stack that loops ends all the same.
    EXPECT_TRUE(TapBridge::Candidates(5, {{7, 5}, {5, 7}}, {}).empty());
}

TEST(TapBridge, OnlyTheBridgesMiniportBoundToTheBridgeIsTaken) {
    const std::vector<HostAdapter> all{adapter(5, "{TAP}", "TAP"), adapter(9, "{B}", "Network Bridge"),
                                       adapter(11, "{W}", "Wired")};
    const struct {
        const char* what;
        std::string id;
        bool bound;
        bool known; // the configuration has a component for the candidate
        bool check2, check3;
    } cases[] = {
        {"the bridge", TapBridge::kBridgeMiniport, true, true, true, true},
        {"the miniport, not bound", TapBridge::kBridgeMiniport, false, true, true, false},
        {"another component, bound", "pci\\ven_8086", true, true, false, false},
        {"no component", TapBridge::kBridgeMiniport, true, false, false, false},
    };
    for (const auto& c : cases) {
        LogCapture log;
        FakeComponents components;
        if (c.known) components.byGuid["{B}"] = {c.id, "Bridge Miniport", c.bound};
        const auto chosen = TapBridge::Pick({9}, all, components);
        EXPECT_EQ(chosen.has_value(), c.check3) << c.what;
        if (chosen) EXPECT_EQ(chosen->name, "{B}") << c.what;
        EXPECT_EQ(log.Has("DEV9: Bridge Miniport is possible bridge (Check 2 passed)"), c.check2) << c.what;
        EXPECT_EQ(log.Has("DEV9: Bridge Miniport is bridge (Check 3 passed)"), c.check3) << c.what;
    }
    // Of two candidates the one that passes is taken, whichever comes first; one missing from the list of
    // every adapter is passed over.
    FakeComponents components;
    components.byGuid["{W}"] = {"pci\\ven_8086", "Wired", false};
    components.byGuid["{B}"] = {TapBridge::kBridgeMiniport, "Bridge Miniport", true};
    EXPECT_EQ(TapBridge::Pick({9, 11}, all, components)->index, 9);
    EXPECT_EQ(TapBridge::Pick({11, 9}, all, components)->index, 9);
    EXPECT_EQ(TapBridge::Pick({42, 9}, all, components)->index, 9);
    EXPECT_FALSE(TapBridge::Pick({}, all, components));
}

} // namespace
