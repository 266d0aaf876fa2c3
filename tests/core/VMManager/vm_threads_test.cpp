// The processor order and the pinning of the emulation threads over processor tables of a few machines:
// too few cores, equal cores, a hybrid processor's two clusters, and pinning switched off while running.
#include "core/VMManager/VMManager.h"
#include "core/VMManager/VMThreads.h"

#include "common/Config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<HostProcessor> g_table;
std::vector<std::string> g_pins;

bool table(std::vector<HostProcessor>* out) {
    *out = g_table;
    return true;
}
// The mask is written in decimal with one bit per processor: "GS=16" is bit 4, processor 4. A mask
// of 0 stands for a cleared affinity.
void pin(const char* thread, u64 mask) {
    g_pins.push_back(std::string(thread) + "=" + std::to_string(mask));
}
void pin_vm(u64 mask) {
    pin("EE", mask);
}
void pin_vu(u64 mask) {
    pin("VU", mask);
}
void pin_gs(u64 mask) {
    pin("GS", mask);
}

// Cores with two hardware threads each: processor 2n and 2n+1 on core n.
std::vector<HostProcessor> cores(std::initializer_list<std::pair<u64, u32>> frequency_and_cluster) {
    std::vector<HostProcessor> t;
    u32 n = 0;
    for (const auto& [frequency, cluster] : frequency_and_cluster) {
        // The last field tells a core's two hardware threads apart. The lists expected below hold
        // the even processors alone, so one thread per core is used.
        t.push_back({n, frequency, cluster, 0});
        t.push_back({n + 1, frequency, cluster, 1});
        n += 2;
    }
    return t;
}

class ThreadPins : public ::testing::Test {
protected:
    void SetUp() override {
        EmuConfig = ZamrixConfig();
        EmuConfig.EnableThreadPinning = true;
        g_pins.clear();
        VMManager::Internal::SetThreadPinning({pin_vm, pin_vu, pin_gs});
    }
    void TearDown() override {
        VMManager::SetState(VMState::None);
        // VMManager remembers what it pinned and skips an unchanged request. Applying state None
        // while the recording functions are still installed undoes those pins, so the next test
        // starts with nothing remembered.
        VMManager::ApplyThreadAffinities();
        VMManager::Internal::SetThreadPinning({});
        VMManager::Internal::SetProcessorSource(nullptr);
    }
    static void boot(std::vector<HostProcessor> t, bool vu_thread) {
        g_table = std::move(t);
        VMManager::Internal::SetProcessorSource(table);
        EmuConfig.Speedhacks.vuThread = vu_thread;
        VMManager::SetState(VMState::Running);
        // Emptied between the state change and the call, so that g_pins holds what
        // ApplyThreadAffinities does and nothing from SetState.
        g_pins.clear();
        VMManager::ApplyThreadAffinities();
    }
};

TEST_F(ThreadPins, FastestCoresFirstEqualOnesInTheirOrder) {
    g_table = cores({{3'000'000'000, 0}, {5'000'000'000, 0}, {3'000'000'000, 0}, {5'000'000'000, 0}});
    VMManager::Internal::SetProcessorSource(table);
    // The 5 GHz cores start at processors 2 and 6, the 3 GHz ones at 0 and 4; equal cores keep
    // their table order.
    EXPECT_EQ(VMManager::GetProcessorList(), (std::vector<u32>{2, 6, 0, 4}));
}

TEST_F(ThreadPins, TwoCoresAreTooFewForThreeThreads) {
    boot(cores({{1, 0}, {1, 0}}), true);
    EXPECT_EQ(g_pins, (std::vector<std::string>{"GS=0", "VU=0", "EE=0"}));
    EXPECT_TRUE(VMManager::GetSoftwareRendererProcessors().empty());
}

TEST_F(ThreadPins, WithoutTheVu1ThreadTheGsTakesTheSecondCore) {
    boot(cores({{1, 0}, {1, 0}, {1, 0}, {1, 0}}), false);
    // The order is 0, 2, 4, 6. EE gets processor 0 (mask 1) and GS processor 2 (mask 4), which
    // leaves 4 and 6 to the software renderer.
    EXPECT_EQ(g_pins, (std::vector<std::string>{"EE=1", "VU=0", "GS=4"}));
    EXPECT_EQ(VMManager::GetSoftwareRendererProcessors(), (std::vector<u32>{4, 6}));
}

TEST_F(ThreadPins, TheSoftwareRendererStaysInTheGsThreadsCluster) {
    boot(cores({{5, 0}, {5, 0}, {5, 0}, {5, 0}, {3, 1}, {3, 1}}), true);
    // EE, VU and GS take processors 0, 2 and 4. Of the remaining 6, 8 and 10, the last two are in
    // cluster 1, so the renderer gets 6 alone.
    EXPECT_EQ(g_pins, (std::vector<std::string>{"EE=1", "VU=4", "GS=16"}));
    EXPECT_EQ(VMManager::GetSoftwareRendererProcessors(), (std::vector<u32>{6}));
}

TEST_F(ThreadPins, SwitchingPinningOffClearsEveryAffinity) {
    boot(cores({{1, 0}, {1, 0}, {1, 0}}), true);
    // Three cores are just enough for three threads; without real pins here the clearing below
    // would prove nothing.
    ASSERT_EQ(g_pins.size(), 3u);
    g_pins.clear();
    VMManager::ApplyThreadAffinities(); // unchanged: nothing
    EXPECT_TRUE(g_pins.empty());
    EmuConfig.EnableThreadPinning = false;
    VMManager::ApplyThreadAffinities();
    EXPECT_EQ(g_pins, (std::vector<std::string>{"GS=0", "VU=0", "EE=0"}));
}

TEST_F(ThreadPins, TheRealMachineHasAnOrder) {
    VMManager::Internal::SetProcessorSource(nullptr);
    const std::vector<u32>& list = VMManager::GetProcessorList();
    EXPECT_FALSE(list.empty());
}

} // namespace
