// The runtime's sound side as the IOP reaches it.
#include <cstring>

#include "runtime/iop_link/runtime_iop_bridge.h"
#include "runtime/sound/vag_sample_cache.h"
#include "tests/runtime/runtime_fixture.h"

namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ValidModuleEnvironment);

// The IOP's sound-library calls reach the runtime's own cache, with the request read from EE memory.
TEST_F(RuntimeTest, SoundLibraryRequestsReachTheRuntimesVagCache) {
    const uint32_t words[6] = {0, 0, 0, 0x10, 0x00234560, 0};
    std::memcpy(rdram + 0x100000, words, sizeof words);
    auto& host = runtime->iop().host();
    host.audioCommand(0x80000701, 0x8010, 0x100000 | (uint64_t(sizeof words) << 32), 0);
    EXPECT_EQ(runtime->vagSamples().last_requested, 0x234560u);
    // A request whose range does not lie in EE memory is handed on as absent: nothing is chosen.
    runtime->vagSamples().last_requested = 0;
    host.audioCommand(0x80000701, 0x8010, 0x1FFFFF0 | (uint64_t(64) << 32), 0);
    EXPECT_EQ(runtime->vagSamples().last_requested, 0u);
}

} // namespace
