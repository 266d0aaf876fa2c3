/*
 * Checks GPU spinning around read-backs on two levels. The timing functions are tested with plain
 * numbers and no device; then run_readbacks drives the device through uploads, read-backs,
 * submissions and presented frames, and the pixels must be the same with spinning on and off.
 * SpinOptions sets the global options for one scope, and two derived fixtures switch off
 * calibrated timestamps or spinning before the device is created, so the fallbacks are tested even
 * on a GPU that has both. The last test covers submissions that carry a logged reason.
 */
#include "tests/GS/Renderers/Vulkan/vk_device_fixture.h"

#include "GS/GSState/GSConfig.h"
#include "GS/ImGuiManager/ImGuiManager.h"
#include "GS/Renderers/Vulkan/GSTextureVK.h"
#include "GS/Renderers/Vulkan/VKSpinTiming.h"

#include "tests/common/test_support.h"

#include <memory>
#include <vector>

namespace {

TEST(VKSpinTiming, LimitsFollowTheEstimate) {
    struct Case {
        double cycles_per_ns;
        bool calibrated;
        // Base, margin and cap, in GPU cycles. Without calibration they stand for 400 us, 200 us
        // and 16 ms: at 0.5 cycles per ns that is 200000, 100000 and 8000000. Calibration halves
        // the base to 200 us. The cap does not go below 1024: at 1 / 65536 cycles per ns, 16 ms
        // would be only 244.
        VKSpinLimits want;
    } cases[] = {
        {0.5, false, {200000, 100000, 8000000}},
        {0.5, true, {100000, 100000, 8000000}}, // calibrated: 200 us left idle
        {1.5, true, {300000, 300000, 24000000}},
        {1.0 / 65536, false, {6, 3, 1024}}, // a tiny estimate still spins up to 1024 cycles
        {0.0, false, {0, 0, 1024}},     // no estimate yet
        {1000.0, false, {400000000, 200000000, 0xFFFFFFFFu}}, // saturates instead of wrapping
    };
    for (const Case& c : cases) {
        const VKSpinLimits l = SpinLimits(c.cycles_per_ns, c.calibrated);
        EXPECT_EQ(l.base, c.want.base) << c.cycles_per_ns << " " << c.calibrated;
        EXPECT_EQ(l.margin, c.want.margin) << c.cycles_per_ns << " " << c.calibrated;
        EXPECT_EQ(l.cap, c.want.cap) << c.cycles_per_ns << " " << c.calibrated;
    }
}

TEST(VKSpinTiming, CyclesForASuggestedGap) {
    struct Case {
        double cycles_per_ns;
        bool calibrated;
        u32 suggested;
        // Zero up to base plus margin, and above that the suggestion less the base, held to the
        // cap. At 0.5 uncalibrated, 300001 less 200000 gives 100001, while 10000000 less 200000 is
        // cut to 8000000.
        u32 want;
    } cases[] = {
        {0.5, false, 250000, 0},        // gap of 500 us: under 600 us, no spin
        {0.5, false, 300000, 0},        // exactly base + margin
        {0.5, false, 300001, 100001},   // the gap less 400 us
        {0.5, false, 10000000, 8000000}, // 16 ms at most
        {0.5, true, 200000, 0},
        {0.5, true, 200001, 100001},    // calibrated: less 200 us, from 400 us on
        {1.0 / 65536, false, 2000, 1024}, // tiny estimate: capped at 1024
        {0.0, false, 128, 128},         // no estimate: the predictor's probe passes whole
        {0.0, false, 0, 0},
        {1000.0, false, 4000000000u, 3600000000u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseSpinCycles(c.suggested, c.cycles_per_ns, c.calibrated), c.want)
            << c.cycles_per_ns << " " << c.calibrated << " " << c.suggested;
}

// A sample is good when its deviation is under 100000 ns, and at most four are taken. The fourth
// is kept even when an earlier one was better or it is bad itself.
TEST(VKSpinTiming, CalibrationKeepsSamplingWhileTheDeviationIsHigh) {
    struct Case {
        const char* what;
        std::vector<u64> deviations;
        int fail_at; // sample number whose call fails, 0 for none
        u32 samples;
        u64 deviation;
        VkResult result;
    } cases[] = {
        {"first good", {5000}, 0, 1, 5000, VK_SUCCESS},
        {"exactly the limit is good", {99999}, 0, 1, 99999, VK_SUCCESS},
        {"second good", {100000, 20}, 0, 2, 20, VK_SUCCESS},
        {"four bad: the last is used", {200000, 300000, 400000, 150000, 1}, 0, 4, 150000, VK_SUCCESS},
        {"a failed call ends it", {200000, 1}, 2, 2, 1, VK_ERROR_DEVICE_LOST},
    };
    for (const Case& c : cases) {
        u32 n = 0;
        // Stands in for the driver's call. Device and host values rise by one per call, so the
        // checks below can tell which sample was returned.
        const VKCalibrationSample s = TakeCalibrationSample([&](u64* device, u64* host, u64* deviation) {
            *deviation = c.deviations[n];
            *device = 1000 + n;
            *host = 2000 + n;
            ++n;
            // n has been raised already, so fail_at counts calls from 1 and 0 matches none.
            return static_cast<int>(n) == c.fail_at ? VK_ERROR_DEVICE_LOST : VK_SUCCESS;
        });
        EXPECT_EQ(s.samples, c.samples) << c.what;
        EXPECT_EQ(n, c.samples) << c.what;
        EXPECT_EQ(s.deviation_ns, c.deviation) << c.what;
        EXPECT_EQ(s.result, c.result) << c.what;
        // The values must come from the last call made, the failed one included.
        EXPECT_EQ(s.device, 1000 + c.samples - 1) << c.what;
        EXPECT_EQ(s.host, 2000 + c.samples - 1) << c.what;
    }
}

TEST(VKSpinTiming, TimestampsOnTheHostClock) {
    // 5 ms of host time against 1000 GPU ticks of 2.5 ns.
    EXPECT_DOUBLE_EQ(SpinTimestampOffset(5000000, 1.0, 1000, 2.5), 4997500.0);
    // The offset is host time less device time, both in ns: 100 host ticks of 10 ns less nothing
    // gives 1000.
    EXPECT_DOUBLE_EQ(SpinTimestampOffset(100, 10.0, 0, 1.0), 1000.0);
    // The way back, with the offset from the first check: 1000 ticks of 2.5 ns plus 4997500 is the
    // 5 ms of host time again.
    EXPECT_EQ(SpinTimeNs(1000, 2.5, 4997500.0), 5000000u);
    EXPECT_EQ(SpinTimeNs((u64{1} << 32) + 10, 1.0, 0.0), 10u); // the predictor works in 32-bit times
    EXPECT_EQ(SpinTimeNs(3, 0.5, 0.0), 1u);                     // truncated

    struct Case {
        const char* what;
        bool calibrated;
        u64 begin, end;
        u32 submit;
        VKFrameSpinTimes want;
    } cases[] = {
        {"calibrated: submission to completion", true, 7, 1000, 42, {true, 42, 2500}},
        {"calibrated, no end", true, 7, 0, 42, {false, 0, 0}},
        {"calibrated, no begin needed", true, 0, 1000, 42, {true, 42, 2500}},
        {"GPU time alone", false, 100, 300, 42, {true, 200, 600}},
        {"GPU time, no begin (timing began mid-frame)", false, 0, 300, 42, {false, 0, 0}},
    };
    for (const Case& c : cases) {
        // Ticks are 2 ns long and the offset is 500. Calibrated, the span runs from submit,
        // already a host time, to 1000 * 2 + 500 = 2500. Otherwise both ends are plain GPU times
        // without the offset, 100 and 300 ticks giving 200 and 600. A zero timestamp means it was
        // not taken.
        const VKFrameSpinTimes t = FrameSpinTimes(c.calibrated, c.begin, c.end, 2.0, 500.0, c.submit);
        EXPECT_EQ(t.known, c.want.known) << c.what;
        EXPECT_EQ(t.begin, c.want.begin) << c.what;
        EXPECT_EQ(t.end, c.want.end) << c.what;
    }
}

// The GS options the spin tests change, put back afterwards.
class SpinOptions {
public:
    // The old values are saved in the initialiser list, before the body overwrites the globals.
    SpinOptions(bool gpu, bool cpu) : gpu_(GSConfig.HWSpinGPUForReadbacks), cpu_(GSConfig.HWSpinCPUForReadbacks) {
        GSConfig.HWSpinGPUForReadbacks = gpu;
        GSConfig.HWSpinCPUForReadbacks = cpu;
    }
    // Runs on an early return too, so a failed ASSERT or a skip does not leave the options changed
    // for later tests.
    ~SpinOptions() {
        GSConfig.HWSpinGPUForReadbacks = gpu_;
        GSConfig.HWSpinCPUForReadbacks = cpu_;
    }

private:
    bool gpu_, cpu_;
};

// The multiplier is odd, so no two pixels of one picture are equal, and the seed alters the
// picture from round to round: shifted rows and stale contents both show up.
std::vector<u32> pattern(int w, int h, u32 seed) {
    std::vector<u32> px(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<u32>(i * 2654435761u) ^ seed;
    return px;
}

// Uploads a pattern, reads it back, and runs frames of submissions the way a game with read-backs does.
struct ReadbackRun {
    // read and want run in parallel, one picture per round.
    std::vector<std::vector<u32>> read;
    std::vector<std::vector<u32>> want;
    u32 frames_left_after_first = 0;
    // The device's own count at the end of the run, not a difference from its start.
    u32 spins = 0;
};

ReadbackRun run_readbacks(GSDeviceVK* d, int rounds) {
    constexpr int W = 16, H = 8;
    ReadbackRun run;
    std::unique_ptr<GSTextureVK> t(GSTextureVK::Create(GSTexture::Texture, GSTexture::Format::Color, W, H, 1));
    EXPECT_TRUE(t);
    if (!t) return run;
    for (int r = 0; r < rounds; ++r) {
        run.want.push_back(pattern(W, H, 0x1000u * r));
        EXPECT_TRUE(t->Update({0, 0, W, H}, run.want.back().data(), W * 4));
        run.read.push_back(vk_read_back_texels(t.get(), W, H, 4));
        // Read before the first SpinFramePresented of the run, which would already have lowered
        // it.
        if (r == 0) run.frames_left_after_first = d->GetSpinFramesLeft();
        // Two more submissions and a presented frame.
        d->ExecuteCommandBuffer(GSDeviceVK::WaitType::None);
        d->ExecuteCommandBuffer(GSDeviceVK::WaitType::None);
        d->SpinFramePresented();
    }
    // The earlier submissions did not wait. The GPU has to be idle and the finished buffers polled
    // before returning, since the callers check at once that no spin is still in progress.
    d->ExecuteCommandBuffer(GSDeviceVK::WaitType::Sleep);
    d->WaitForDeviceIdle();
    d->PollCompletedCommandBuffers();
    run.spins = d->GetSpinSubmitCount();
    return run;
}

} // namespace

TEST_F(VulkanDeviceTest, SpinResourcesMatchTheSpinQueue) {
    GSDeviceVK* d = dev();
    // Skipped rather than failed, because a GPU without such a queue is a valid setup.
    if (!d->IsSpinSupported()) GTEST_SKIP() << "this GPU has no compute queue with timestamps";
    EXPECT_NE(d->GetSpinPipeline(), VK_NULL_HANDLE);
    EXPECT_NE(d->GetSpinBuffer(), VK_NULL_HANDLE);
    // The buffer is filled only once spinning is used; the read-back test finds it initialised
    // after its run.
    EXPECT_FALSE(d->IsSpinBufferInitialized());
    for (u32 s = 0; s < GSDeviceVK::kNumCommandBuffers; ++s) {
        const GSDeviceVK::SpinResources& r = d->GetSpinResources(s);
        EXPECT_NE(r.command_pool, VK_NULL_HANDLE) << s;
        EXPECT_NE(r.command_buffer, VK_NULL_HANDLE) << s;
        EXPECT_NE(r.fence, VK_NULL_HANDLE) << s;
        // A semaphore orders the spin after the frame only on a queue of its own.
        EXPECT_EQ(r.semaphore != VK_NULL_HANDLE, !d->IsSpinQueueGraphics()) << s;
        EXPECT_FALSE(r.in_progress) << s;
    }
    // The tear-down's validation run reports any of these left at Destroy.
}

// Spins on and off, then the end of spinning after the frames a read-back keeps it for.
static void expect_readbacks_unchanged_by_spinning(GSDeviceVK* d) {
    // Drops messages of earlier work, so that one found below comes from this run.
    ImGuiManager::ClearOSDMessages();
    ReadbackRun off, on;
    {
        SpinOptions options(false, false);
        off = run_readbacks(d, 4);
    }
    // With the options off a read-back must not start the frame count or queue a spin.
    EXPECT_EQ(off.read, off.want);
    EXPECT_EQ(off.frames_left_after_first, 0u);
    EXPECT_EQ(off.spins, 0u);
    EXPECT_EQ(d->GetSpinFramesLeft(), 0u);

    // Placed after the first half, so read-backs without spinning are checked on every GPU. The
    // skip returns from this helper only, and the calling test goes on.
    if (!d->IsSpinSupported()) GTEST_SKIP() << "this GPU has no compute queue with timestamps";
    {
        SpinOptions options(true, true);
        on = run_readbacks(d, 4);
    }
    EXPECT_EQ(on.read, on.want);
    EXPECT_EQ(on.read, off.read);
    EXPECT_EQ(on.frames_left_after_first, GSDeviceVK::kSpinFramesAfterReadback);
    // The first spins run with no estimate: the predictor's probe, then what their timings teach.
    EXPECT_GT(on.spins, 0u);
    EXPECT_TRUE(d->IsSpinBufferInitialized());
    for (u32 s = 0; s < GSDeviceVK::kNumCommandBuffers; ++s) EXPECT_FALSE(d->GetSpinResources(s).in_progress);
    // The warning is expected only where spinning has to rely on GPU time alone.
    if (!d->GetOptionalExtensions().vk_ext_calibrated_timestamps) {
        const auto msg = ImGuiManager::GetOSDMessage("GSDeviceVK_NoCalibratedTimestamps");
        ASSERT_TRUE(msg);
        EXPECT_EQ(msg->text,
                  "Spin GPU During Readbacks is enabled, but calibrated timestamps are unavailable.  This might be "
                  "really slow.");
        EXPECT_FLOAT_EQ(msg->duration, 10.0f);
    } else {
        EXPECT_FALSE(ImGuiManager::GetOSDMessage("GSDeviceVK_NoCalibratedTimestamps"));
    }

    // Each presented frame ends one frame of spinning; after the last no spin is queued.
    const u32 left = d->GetSpinFramesLeft();
    // The count was copied first because each call lowers it; using it directly as the bound would
    // end the loop halfway.
    for (u32 i = 0; i < left; ++i) d->SpinFramePresented();
    EXPECT_EQ(d->GetSpinFramesLeft(), 0u);
    const u32 spins = d->GetSpinSubmitCount();
    for (int i = 0; i < 3; ++i) d->ExecuteCommandBuffer(GSDeviceVK::WaitType::Sleep);
    // The blocking submissions above must add no spin, and a spin_id of -1 marks a frame without
    // one.
    EXPECT_EQ(d->GetSpinSubmitCount(), spins);
    for (u32 f = 0; f < GSDeviceVK::kNumCommandBuffers; ++f) EXPECT_EQ(d->GetFrame(f).spin_id, -1) << f;
    // With calibrated timestamps every blocking wait after a presented frame calibrates again.
    if (d->GetOptionalExtensions().vk_ext_calibrated_timestamps) EXPECT_GT(d->GetSpinCalibrationCount(), 1u);
}

TEST_F(VulkanDeviceTest, ReadBacksGiveTheSamePixelsWithGpuSpinningOnAndOff) {
    expect_readbacks_unchanged_by_spinning(dev());
}

class VulkanDeviceWithoutCalibratedTimestamps : public VulkanDeviceTest {
protected:
    // The hook runs before the device is created, so the device comes up as if the extension were
    // missing.
    void BeforeCreate(GSDeviceVK& d) override { d.ForceNoCalibratedTimestamps(); }
};

TEST_F(VulkanDeviceWithoutCalibratedTimestamps, ReadBacksGiveTheSamePixelsSpinningOnGpuTimeAlone) {
    // Makes sure the hook took effect; otherwise the test would repeat the calibrated case.
    ASSERT_FALSE(dev()->GetOptionalExtensions().vk_ext_calibrated_timestamps);
    expect_readbacks_unchanged_by_spinning(dev());
    EXPECT_EQ(dev()->GetSpinCalibrationCount(), 0u);
}

class VulkanDeviceWithoutSpinQueue : public VulkanDeviceTest {
protected:
    void BeforeCreate(GSDeviceVK& d) override { d.ForceSpinUnsupported(); }
};

TEST_F(VulkanDeviceWithoutSpinQueue, TheSpinOptionHasNoEffect) {
    GSDeviceVK* d = dev();
    EXPECT_FALSE(d->IsSpinSupported());
    EXPECT_EQ(d->GetSpinPipeline(), VK_NULL_HANDLE);
    EXPECT_EQ(d->GetSpinBuffer(), VK_NULL_HANDLE);
    for (u32 s = 0; s < GSDeviceVK::kNumCommandBuffers; ++s) {
        // Nothing may be left half made: neither the shared pipeline and buffer nor the objects of
        // each command buffer exist.
        EXPECT_EQ(d->GetSpinResources(s).command_pool, VK_NULL_HANDLE);
        EXPECT_EQ(d->GetSpinResources(s).fence, VK_NULL_HANDLE);
    }
    ImGuiManager::ClearOSDMessages();
    // The option is on here, so the zero counts below come from the missing support alone.
    SpinOptions options(true, false);
    const ReadbackRun run = run_readbacks(d, 3);
    EXPECT_EQ(run.read, run.want);
    EXPECT_EQ(run.frames_left_after_first, 0u);
    EXPECT_EQ(run.spins, 0u);
    // The warning concerns slow spinning, and here no spin can start.
    EXPECT_FALSE(ImGuiManager::GetOSDMessage("GSDeviceVK_NoCalibratedTimestamps"));
}

TEST_F(VulkanDeviceTest, AFormattedReasonIsLoggedAndLeavesTheRenderPassClosed) {
    GSDeviceVK* d = dev();
    std::unique_ptr<GSTextureVK> rt(
        GSTextureVK::Create(GSTexture::RenderTarget, GSTexture::Format::Color, 8, 8, 1));
    ASSERT_TRUE(rt);
    struct Case {
        bool wait;
    } cases[] = {{false}, {true}};
    for (const Case& c : cases) {
        d->BindRenderTargets(rt.get(), nullptr, GSVector4i(0, 0, 8, 8), 0);
        // An open render pass is the state under test, as a command buffer cannot be submitted
        // inside one.
        d->BeginUtilityRenderPass(rt.get(), GSVector4i(0, 0, 8, 8), GSVector4i(0, 0, 8, 8), false);
        ASSERT_TRUE(d->InRenderPass());
        const u32 submits = d->GetSubmitCount();
        // The counter of the command buffer being recorded, read before the call submits it and
        // moves on.
        const u64 recording = d->GetCurrentFenceCounter();
        LogCapture log;
        d->ExecuteCommandBufferForReasonFmt(c.wait, "While waiting for %u bytes in texture upload buffer", 4096u);
        EXPECT_TRUE(log.contains("VK: Executing command buffer due to 'While waiting for 4096 bytes in texture upload buffer'"));
        EXPECT_FALSE(d->InRenderPass()) << c.wait;
        EXPECT_EQ(d->GetSubmitCount(), submits + 1) << c.wait;
        // After a waiting call the submission under this counter has completed; after the other it
        // must still count as outstanding.
        EXPECT_EQ(d->GetCompletedFenceCounter() >= recording, c.wait) << c.wait;
    }
    // The plain form reopens the pass it closed.
    d->BindRenderTargets(rt.get(), nullptr, GSVector4i(0, 0, 8, 8), 0);
    d->BeginUtilityRenderPass(rt.get(), GSVector4i(0, 0, 8, 8), GSVector4i(0, 0, 8, 8), false);
    d->ExecuteCommandBufferForReason(false, "Uploading bytes to vertex buffer");
    EXPECT_TRUE(d->InRenderPass());
    // Closes the reopened pass before rt is destroyed at the end of the test.
    d->EndRenderPass();
}
