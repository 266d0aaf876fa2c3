#include "common/DynamicLibrary.h"
#include "common/MemoryInterface.h"
#include "common/ProcessorSummary.h"
#include "common/ProgressCallback.h"
#include "common/Timer.h"
#include "common/YAML.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

TEST(Timer, ConversionsAndResets) {
    EXPECT_EQ(Timer::SecondsToTicks(1.0), GetTickFrequency());
    EXPECT_DOUBLE_EQ(Timer::TicksToSeconds(GetTickFrequency() * 2), 2.0);
    Timer timer;
    EXPECT_TRUE(timer.ResetIfSecondsPassed(0.0));
    EXPECT_FALSE(timer.ResetIfSecondsPassed(3600.0));
    SleepMilliseconds(2);
    EXPECT_GE(timer.GetTimeMilliseconds(), 2.0);
    EXPECT_GE(timer.GetTimeMillisecondsAndReset(), 2.0);
    EXPECT_LT(timer.GetTimeSeconds(), 1.0);
}

TEST(Timer, SleepUntilTicks) {
    const u64 start = GetCurrentTicks();
    SleepUntilTicks(start - 1);
    SleepUntilTicks(start + GetTickFrequency() / 500);
    EXPECT_GE(GetCurrentTicks() - start, GetTickFrequency() / 500);
}

TEST(SystemQueries, Answer) {
    EXPECT_GT(GetAvailablePhysicalMemory(), 0u);
    EXPECT_FALSE(GetOSVersionString().empty());
    EXPECT_TRUE(InhibitDisplaySleep(true));
    const ProcessorSummary& summary = GetProcessorSummary();
    EXPECT_GT(summary.Processors, 0u);
    EXPECT_EQ(&summary, &GetProcessorSummary());
}

TEST(SystemQueries, PerformanceCoresAreThoseOfTheFastestClusters) {
    u32 performance, efficiency;
    CountProcessorCores({{3000, 8}, {2000, 4}}, &performance, &efficiency);
    EXPECT_EQ(performance, 8u);
    EXPECT_EQ(efficiency, 4u);
    CountProcessorCores({{2000, 4}, {3000, 8}, {3000, 2}}, &performance, &efficiency);
    EXPECT_EQ(performance, 10u);
    EXPECT_EQ(efficiency, 4u);
    CountProcessorCores({{0, 6}, {0, 2}}, &performance, &efficiency);
    EXPECT_EQ(performance, 8u);
    EXPECT_EQ(efficiency, 0u);
}

TEST(DynamicLibrary, OpensResolvesAndNamesVersions) {
    EXPECT_EQ(DynamicLibrary::GetVersionedFilename("vulkan", 1, -1), "libvulkan.so.1");
    EXPECT_EQ(DynamicLibrary::GetVersionedFilename("vulkan", -1, 3), "libvulkan.so");
    EXPECT_EQ(DynamicLibrary::GetVersionedFilename("vulkan", 4, 2), "libvulkan.so.4.2");

    DynamicLibrary missing;
    Error error;
    EXPECT_FALSE(missing.Open("libqor-does-not-exist.so", &error));
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_EQ(error.GetDescription().rfind("Loading libqor-does-not-exist.so failed: ", 0), 0u);
    missing.Close();

    DynamicLibrary libm;
    ASSERT_TRUE(libm.Open("libm.so.6"));
    double (*cosine)(double) = nullptr;
    ASSERT_TRUE(libm.GetSymbol("cos", &cosine));
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(libm.GetSymbolAddress("no_such_symbol_here"), nullptr);
    libm.Close();
    EXPECT_FALSE(libm.IsOpen());
}

TEST(YAML, ParsesAndResolvesAliases) {
    Error error;
    auto tree = ParseYAML("base: &b {x: 1}\nother: *b\nlist: [a, b]\n", "test.yaml", &error, true);
    ASSERT_TRUE(tree.has_value()) << error.GetDescription();
    EXPECT_EQ((*tree)["other"]["x"].as<int>(), 1);
    EXPECT_EQ((*tree)["list"].size(), 2u);
}

TEST(YAML, SyntaxErrorsReturnNoTreeWithTheParsersMessage) {
    const char* bad[] = {"key: [unclosed\n", "a: b: c\n", "{a: 1\n", "a:\n  - b\n c: d\n", "[1, 2]]\n"};
    for (const char* text : bad) {
        Error error;
        EXPECT_FALSE(ParseYAML(text, "bad.yaml", &error).has_value()) << text;
        EXPECT_NE(error.GetDescription().find("ERROR: [parse] "), std::string::npos)
            << error.GetDescription();
        EXPECT_EQ(error.GetDescription().rfind("bad.yaml:", 0), 0u) << error.GetDescription();
    }
    EXPECT_FALSE(ParseYAML("[", "x", nullptr).has_value());
}

TEST(ProgressCallback, NullCallbacksLogMessagesLiterally) {
    LogCapture log;
    ProgressCallback* null = NullProgressCallbacks::Instance();
    null->SetCancelAllowed(true);
    null->SetStepCount(3);
    EXPECT_FALSE(null->IsCancelRequested());
    null->DisplayError("%d {} error");
    null->DisplayWarning("warn %s");
    null->DisplayInformation("info");
    null->DisplayDebugMessage("debug");
    EXPECT_FALSE(null->ModalConfirmation("sure?"));
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"%d {} error", "warn %s", "info", "debug", "sure?"}));
    ProgressCallback* own = nullptr;
    NullProgressCallbacks::Create(&own);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, null);
    delete own;
}

namespace {
class MapMemory final : public MemoryInterface {
public:
    std::map<u32, u8> bytes;
    int writes = 0;

    u8 Read8(u32 a, bool* valid) override {
        const auto it = bytes.find(a);
        if (valid) *valid = it != bytes.end();
        return it != bytes.end() ? it->second : 0;
    }
    u16 Read16(u32 a, bool* valid) override { return static_cast<u16>(Read8(a, valid)); }
    u32 Read32(u32 a, bool* valid) override { return Read8(a, valid); }
    u64 Read64(u32 a, bool* valid) override { return Read8(a, valid); }
    u128 Read128(u32 a, bool* valid) override { return {Read8(a, valid), 0}; }
    bool ReadBytes(u32, void*, u32) override { return false; }
    bool Write8(u32 a, u8 v) override {
        writes++;
        bytes[a] = v;
        return true;
    }
    bool Write16(u32 a, u16 v) override { return Write8(a, static_cast<u8>(v)); }
    bool Write32(u32 a, u32 v) override { return Write8(a, static_cast<u8>(v)); }
    bool Write64(u32 a, u64 v) override { return Write8(a, static_cast<u8>(v)); }
    bool Write128(u32 a, u128 v) override { return Write8(a, static_cast<u8>(v.lo)); }
    bool WriteBytes(u32 a, const void* src, u32 size) override {
        for (u32 i = 0; i < size; i++)
            Write8(a + i, static_cast<const u8*>(src)[i]);
        return true;
    }
    bool CompareBytes(u32 a, const void* src, u32 size) override {
        for (u32 i = 0; i < size; i++) {
            bool valid;
            if (Read8(a + i, &valid) != static_cast<const u8*>(src)[i] || !valid) return false;
        }
        return true;
    }
};
} // namespace

TEST(MemoryInterface, WriteIfDifferentSkipsEqualValuesAndUnreadableAddresses) {
    MapMemory memory;
    memory.bytes[0x100] = 7;
    EXPECT_TRUE(memory.WriteIfDifferent8(0x100, 7));
    EXPECT_EQ(memory.writes, 0);
    EXPECT_TRUE(memory.WriteIfDifferent32(0x100, 9));
    EXPECT_EQ(memory.writes, 1);
    EXPECT_FALSE(memory.WriteIfDifferent16(0x200, 1));
    EXPECT_EQ(memory.writes, 1);
    const u8 same[1] = {9};
    EXPECT_TRUE(memory.WriteBytesIfDifferent(0x100, same, 1));
    EXPECT_EQ(memory.writes, 1);
    const u8 fresh[2] = {1, 2};
    EXPECT_TRUE(memory.WriteBytesIfDifferent(0x300, fresh, 2));
    EXPECT_EQ(memory.writes, 3);
}
