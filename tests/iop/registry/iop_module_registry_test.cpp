/*
 * Checks how the module registry decides who answers a remote call. A load first tries the
 * physical IRX file and then falls back to a built-in provider of the same name; a loaded provider
 * makes its service's SIDs served, and callRpc routes by SID. Guest servers, duplicate claims and
 * a sound device each change that routing. The sound device is process-wide state, so the test
 * that installs one has to remove it again.
 */
#include "iop/registry/iop_module_registry.h"

#include "iop/cpu/iop_spu2_device.h"
#include "tests/iop/ee_side_host.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace kiro::iop;
using namespace kiro::iop::testing;

namespace {

constexpr uint32_t kRecv = 0x2000;
constexpr uint32_t kDbcmanSid = 0x80001300, kCheckVersion = 0x80001363;
// The directory is fixed at build time; the modules in it may not have been built, so test for the
// file before loading it.
std::string guest_module(const char* name) { return std::string(QOR_IOP_GUEST_DIR) + "/" + name; }

// host must stay declared before registry: members are built in order, and the registry is created
// from the host.
struct RegistryFixture {
    EeSideHost host;
    std::unique_ptr<IopModuleRegistry> registry = IopModuleRegistry::create(host);
    // Counts the log lines that contain the fragment; a line with two matches counts once.
    int lines(std::string_view fragment) const {
        int n = 0;
        for (const LogLine& l : host.lines()) n += l.text.find(fragment) != std::string::npos;
        return n;
    }
    // Takes a new snapshot per call, so call it again after each change instead of keeping an old
    // one.
    IopStatusRecord status() {
        IopStatusRecord s;
        registry->readStatus(s);
        return s;
    }
};

// A service of a game's own that claims a SID of the memory-card server.
class ClaimingService final : public detail::IopService {
public:
    std::string_view name() const override { return "claimer"; }
    // The span points into sids_, so it is valid for as long as the service lives.
    std::span<const uint32_t> sids() const override { return sids_; }
    // With no module names the service needs no load before its claim counts; the duplicate test
    // sees the conflict right after addService.
    std::span<const std::string_view> moduleNames() const override { return {}; }
    void reset() override {}
    IopRpcResult handleRpc(const IopRpcCall&) override { return {}; }

private:
    const uint32_t sids_[1] = {0x80000400};
};

} // namespace

// Follows one provider from fallback through use and unloading to a reset.
TEST(IopModuleRegistry, ModulesFallBackToTheirHighLevelProviders) {
    RegistryFixture f;
    EXPECT_FALSE(f.registry->isSidServed(kDbcmanSid)) << "no controller manager loaded yet";
    const IrxLoadResult rom = f.registry->loadModule("rom0:LIBSD", nullptr, 0);
    EXPECT_GE(rom.id, IopModuleTable::kFirstHighLevelId);
    EXPECT_TRUE(f.status().messages.empty()) << "rom0 modules get no line";

    // The file does not exist, so the base name DBCMAN alone finds the provider.
    const std::string missing = "host0:/no/such/folder/DBCMAN.IRX";
    const IrxLoadResult dbcman = f.registry->loadModule(missing, nullptr, 0);
    EXPECT_GE(dbcman.id, IopModuleTable::kFirstHighLevelId);
    // The same path again takes a second reference to the same module but writes no second log
    // line.
    f.registry->loadModule(missing, nullptr, 0);
    EXPECT_EQ(f.lines("[IOP:HLE] fallback module='" + missing +
                      "' physical IRX unavailable; using registered HLE provider"),
              1)
        << "each path is reported once";
    EXPECT_TRUE(f.registry->isSidServed(kDbcmanSid));

    IopRpcResult r;
    // The fields that matter are the SID, the function, and the receive address and size; there is
    // no send data.
    f.registry->callRpc(r, {0, kDbcmanSid, kCheckVersion, 0, 0, 0, kRecv, 16});
    EXPECT_EQ(r.handled, 1);
    EXPECT_EQ(f.host.word(kRecv), 0x310u);

    // Neither name has a file or a provider, so both loads give -1. The failure is logged, and no
    // id is used for it.
    EXPECT_EQ(f.registry->loadModule("net0:x.irx", nullptr, 0).id, -1);
    EXPECT_EQ(f.registry->loadModule("host0:/no/GAMEDRV.IRX", nullptr, 0).id, -1);
    EXPECT_EQ(f.lines("[IOP:load-failed] module='host0:/no/GAMEDRV.IRX' no HLE provider accepted the module; "
                      "physical IRX was not loaded"),
              1);
    // The paths differ, so the once-per-path rule does not hide any of them, and the message list
    // stops at its limit.
    for (int i = 0; i < 40; ++i) f.registry->loadModule("host0:/no/X" + std::to_string(i) + ".IRX", nullptr, 0);
    EXPECT_EQ(f.status().messages.size(), IopModuleRegistry::kMaxMessages);

    // Two loads need two unloads. The SID goes out of service with the last reference.
    EXPECT_TRUE(f.registry->unloadModule(dbcman.id, nullptr));
    EXPECT_TRUE(f.registry->unloadModule(dbcman.id, nullptr)) << "the second load's reference";
    EXPECT_FALSE(f.registry->isSidServed(kDbcmanSid));
    EXPECT_FALSE(f.registry->unloadModule(0x7000, nullptr));

    f.registry->reset();
    EXPECT_TRUE(f.status().messages.empty());
    // The host keeps its log across the registry's reset, so the total becomes 2: one line from
    // before and one from after.
    f.registry->loadModule(missing, nullptr, 0);
    EXPECT_EQ(f.lines("[IOP:HLE] fallback"), 2) << "a reset forgets the reported paths";
}

// Once a real sound device is attached, the built-in sound service must step back, or two sides
// would answer the same calls.
TEST(IopModuleRegistry, SoundDeviceSilencesTheSoundService) {
    RegistryFixture f;
    f.registry->loadModule("rom0:LIBSD", nullptr, 0);
    EXPECT_TRUE(f.registry->isSidServed(0x80000701));
    // The callbacks do nothing; the registry just has to see a device with its functions filled
    // in.
    IopSpu2Device device{};
    device.write16 = [](void*, uint32_t, uint16_t) {};
    device.read16 = [](void*, uint32_t) -> uint16_t { return 0; };
    device.dmaWrite = [](void*, uint32_t, const uint8_t*, uint32_t) {};
    device.dmaRead = [](void*, uint32_t, uint8_t*, uint32_t) {};
    device.advance = [](void*, uint64_t) {};
    device.pollEvent = [](void*, int32_t*, uint64_t*) { return 0; };
    // The pointer to this local is kept globally, so it must be cleared before the test returns.
    set_iop_spu2_device(&device);
    f.registry->loadModule("rom0:SIFCMD", nullptr, 0); // any load registers the services again
    EXPECT_FALSE(f.registry->isSidServed(0x80000701));
    IopRpcResult r;
    f.registry->callRpc(r, {0, 0x80000701, 1, 0, 0, 0, kRecv, 4});
    EXPECT_EQ(r.handled, 0) << "the emulated IOP alone may answer";
    // Stays false if libsd is missing from the list as well, so the check demands that the service
    // is listed and inactive.
    bool shown = false;
    for (const IopServiceStatus& s : f.status().services)
        if (s.name == "libsd") shown = !s.active;
    EXPECT_TRUE(shown);
    set_iop_spu2_device(nullptr);
}

// When two services claim one SID the registry picks neither and reports the conflict, so the
// result does not depend on registration order.
TEST(IopModuleRegistry, DuplicateSidsLeaveNoServiceAnswering) {
    RegistryFixture f;
    f.registry->loadModule("rom0:MCSERV", nullptr, 0);
    EXPECT_TRUE(f.registry->isSidServed(0x80000400));
    f.registry->addService(std::make_unique<ClaimingService>());
    EXPECT_FALSE(f.registry->isSidServed(0x80000400));
    EXPECT_EQ(f.status().messages.back(), "duplicate IOP SID 0x80000400 in core services");
}

TEST(IopModuleRegistry, GuestServerAnswersBeforeTheService) {
    if (!std::filesystem::exists(guest_module("rpc_server.irx"))) GTEST_SKIP() << "no IOP guest modules built";
    RegistryFixture f;
    const IrxLoadResult r = f.registry->loadModule(guest_module("rpc_server.irx"), nullptr, 0);
    // A physical module gets an id above 0 and below the first high-level id, which shows that the
    // file itself was loaded and no fallback was used.
    ASSERT_GT(r.id, 0);
    ASSERT_LT(r.id, IopModuleTable::kFirstHighLevelId);
    EXPECT_TRUE(f.registry->isSidServed(0x12340001));
    IopRpcResult result;
    f.host.put(0x1000, {21});
    f.registry->callRpc(result, {0, 0x12340001, 1, 0, 0x1000, 4, kRecv, 8});
    EXPECT_EQ(result.handled, 1);
    // The guest server gets 21 and puts its double, 42, in the second word of the reply.
    EXPECT_EQ(f.host.word(kRecv + 4), 42u);
    EXPECT_EQ(f.status().sifCount, 1u);
    EXPECT_EQ(f.status().moduleCount, 1u);
}
