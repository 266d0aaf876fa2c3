// GPU spinning around read-backs: while the game reads GPU results back, a tiny compute shader keeps the
// GPU busy in the predicted idle gap after each submission, so that its clocks stay up for the next wait.
#include "GS/Renderers/Vulkan/GSDeviceVK.h"

#include "GS/GSState/GSConfig.h"
#include "GS/ImGuiManager/ImGuiManager.h"
#include "GS/Renderers/Vulkan/VKBuilders.h"
#include "GS/Renderers/Vulkan/VKResult.h"
#include "GS/Renderers/Vulkan/VKShaderCache.h"
#include "GS/Renderers/Vulkan/VKSpinTiming.h"

#include "common/Console.h"
#include "common/Host.h"
#include "common/Threading.h"
#include "common/Timer.h"

namespace {

// Every iteration reads element 0 of a zeroed buffer: dependent loads make the time follow the cycle count,
// and the final store keeps the loop.
constexpr const char* kSpinShader = R"(#version 460 core
layout(std430, set = 0, binding = 0) buffer SpinBuffer { uint spin[]; };
layout(push_constant) uniform constants { uint cycles; };
layout(local_size_x = 1, local_size_y = 1, local_size_z = 1) in;
void main() {
    uint value = spin[0];
    for (uint i = 0; i < cycles; i++)
        value = spin[value];
    spin[0] = value;
}
)";

// One uint is enough: the buffer is filled with zero, so the index read back from element 0 is
// again 0 and the shader never leaves that element.
constexpr u32 kSpinBufferSize = 4;

// First of a slot's two timestamp queries, the second being the next index. Slot 0 uses 6 and 7,
// slot 1 uses 8 and 9, so slots do not overlap, and the pool must hold 6 + 2 * kNumCommandBuffers
// queries.
u32 SpinBeginQuery(u32 slot) { return 6 + 2 * slot; }

} // namespace

// A read-back wait that spins wakes as soon as the GPU is done, without the scheduler's wake-up delay.
void GSDeviceVK::SpinWhileFenceNotReady(VkFence fence) {
    while (vkGetFenceStatus(m_core.device, fence) == VK_NOT_READY) Threading::ShortSpin();
}

// Returns true without creating anything where spinning is unsupported, so that case does not
// count as a failure. A false return leaves the objects made so far in their members;
// DestroySpinResources tests each handle and so can release a partial set.
bool GSDeviceVK::InitSpinResources() {
    if (!m_core.spin_supported) return true;
    VkDevice dev = m_core.device;
    if (m_core.optional_extensions.vk_ext_calibrated_timestamps) {
        // A tick frequency of 10,000,000 gives 100 ns per tick. It has to be set before the
        // calibration, which uses it to convert the host sample.
        m_qpc_ns_per_tick = 1e9 / static_cast<double>(GetTickFrequency());
        CalibrateSpinTimestamp();
    }
    auto fail = [](VkResult res, const char* message) {
        LogVulkanError("InitSpinResources", res, message);
        return false;
    };
    // The builders log their own failures.
    VKSetLayoutBuilder dslb;
    dslb.AddBinding(0, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, VK_SHADER_STAGE_COMPUTE_BIT);
    if (!(m_spin_descriptor_set_layout = dslb.Create(dev))) return false;
    VKPipelineLayoutBuilder plb;
    plb.AddDescriptorSet(m_spin_descriptor_set_layout);
    // The four bytes are the shader's single uint; SubmitSpinCommand pushes exactly this range.
    plb.AddPushConstants(VK_SHADER_STAGE_COMPUTE_BIT, 0, 4);
    if (!(m_spin_pipeline_layout = plb.Create(dev))) return false;

    VKShaderCache* cache = VKShaderCache::Get();
    const VkShaderModule module = cache ? cache->GetComputeShaderModule(kSpinShader) : VK_NULL_HANDLE;
    if (!module) return false;
    VKComputePipelineBuilder cpb;
    cpb.SetShader(module, "main");
    cpb.SetPipelineLayout(m_spin_pipeline_layout);
    m_spin_pipeline = cpb.Create(dev, VK_NULL_HANDLE, false);
    // A pipeline no longer needs its module once created, so the module goes before the result is
    // checked and is released on both outcomes.
    vkDestroyShaderModule(dev, module, nullptr);
    if (!m_spin_pipeline) return false;

    VKAllocationCreateInfo ai;
    ai.usage = VKMemoryUsage::GpuOnly;
    // The transfer usage is for the vkCmdFillBuffer in the first spin, which gives the buffer its
    // zero; until then its contents are undefined.
    VkResult res = m_allocator.CreateBuffer(kSpinBufferSize,
                                            VK_BUFFER_USAGE_TRANSFER_DST_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, ai,
                                            &m_spin_buffer, &m_spin_buffer_allocation);
    if (res != VK_SUCCESS) return fail(res, "vmaCreateBuffer failed: ");

    auto dsa = MakeVkStruct<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
    dsa.descriptorPool = m_global_descriptor_pool;
    dsa.descriptorSetCount = 1;
    dsa.pSetLayouts = &m_spin_descriptor_set_layout;
    res = vkAllocateDescriptorSets(dev, &dsa, &m_spin_descriptor_set);
    if (res != VK_SUCCESS) return fail(res, "vkAllocateDescriptorSets failed: ");
    VKDescriptorUpdateBuilder dub;
    // The slots share one buffer, so a single descriptor set, written once here, serves them all.
    dub.AddBufferDescriptorWrite(m_spin_descriptor_set, 0, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, m_spin_buffer, 0,
                                 kSpinBufferSize);
    dub.Update(dev, true);

    // Each slot has its own pool, so SubmitSpinCommand can reset the whole pool without touching a
    // command buffer that another slot still has pending.
    for (SpinResources& s : m_spin_resources) {
        auto cpi = MakeVkStruct<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
        // Command buffers may only go to a queue of their pool's family, so this has to be the
        // family of spin_queue.
        cpi.queueFamilyIndex = m_core.families.spin;
        res = vkCreateCommandPool(dev, &cpi, nullptr, &s.command_pool);
        if (res != VK_SUCCESS) return fail(res, "vkCreateCommandPool failed: ");
        auto cba = MakeVkStruct<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
        cba.commandPool = s.command_pool;
        cba.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        cba.commandBufferCount = 1;
        res = vkAllocateCommandBuffers(dev, &cba, &s.command_buffer);
        if (res != VK_SUCCESS) return fail(res, "vkAllocateCommandBuffers failed: ");
        auto fi = MakeVkStruct<VkFenceCreateInfo>(VK_STRUCTURE_TYPE_FENCE_CREATE_INFO);
        fi.flags = VK_FENCE_CREATE_SIGNALED_BIT;
        res = vkCreateFence(dev, &fi, nullptr, &s.fence);
        if (res != VK_SUCCESS) return fail(res, "vkCreateFence failed: ");
        // Only work on two different queues needs a semaphore to order it. On a shared queue a
        // barrier does this and the handle stays null.
        if (!m_core.spin_queue_is_graphics) {
            auto si = MakeVkStruct<VkSemaphoreCreateInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO);
            res = vkCreateSemaphore(dev, &si, nullptr, &s.semaphore);
            if (res != VK_SUCCESS) return fail(res, "vkCreateSemaphore failed: ");
        }
    }
    return true;
}

// The GPU must have finished all spins before this runs, since Vulkan forbids destroying objects
// that pending work uses. Handles are tested before use and cleared afterwards, so it also works
// after a failed init or when called twice.
void GSDeviceVK::DestroySpinResources() {
    VkDevice dev = m_core.device;
    if (m_spin_buffer) m_allocator.DestroyBuffer(m_spin_buffer, m_spin_buffer_allocation);
    m_spin_buffer = VK_NULL_HANDLE;
    m_spin_buffer_allocation = nullptr;
    if (m_spin_pipeline) vkDestroyPipeline(dev, m_spin_pipeline, nullptr);
    if (m_spin_pipeline_layout) vkDestroyPipelineLayout(dev, m_spin_pipeline_layout, nullptr);
    if (m_spin_descriptor_set_layout) vkDestroyDescriptorSetLayout(dev, m_spin_descriptor_set_layout, nullptr);
    // The set goes back to the shared descriptor pool, which therefore must still exist at this
    // point.
    if (m_spin_descriptor_set) vkFreeDescriptorSets(dev, m_global_descriptor_pool, 1, &m_spin_descriptor_set);
    m_spin_pipeline = VK_NULL_HANDLE;
    m_spin_pipeline_layout = VK_NULL_HANDLE;
    m_spin_descriptor_set_layout = VK_NULL_HANDLE;
    m_spin_descriptor_set = VK_NULL_HANDLE;
    for (SpinResources& s : m_spin_resources) {
        if (s.semaphore) vkDestroySemaphore(dev, s.semaphore, nullptr);
        if (s.fence) vkDestroyFence(dev, s.fence, nullptr);
        // Freed before its pool, because the call needs the pool to be alive.
        if (s.command_buffer) vkFreeCommandBuffers(dev, s.command_pool, 1, &s.command_buffer);
        if (s.command_pool) vkDestroyCommandPool(dev, s.command_pool, nullptr);
        s = SpinResources{};
    }
    // A later InitSpinResources makes a new buffer with undefined contents, so the next spin has
    // to fill it again.
    m_spin_buffer_initialized = false;
}

// Returns the cycles to spin after the coming submission, 0 for no spin. The predictor's id is
// kept in the frame so that ReportFrameSpinTiming can match the measured times to this submission;
// -1 marks a submission the predictor was not told about.
u32 GSDeviceVK::SpinDecision(FrameResources& f) {
    if (m_spin_frames_left == 0) {
        f.spin_id = -1;
        return 0;
    }
    // Comes before the predictor is asked, so that the decision can take account of work that has
    // already finished.
    PollCompletedCommandBuffers();
    const GPUSpinPredictor::Submission s = m_spin_manager.SubmitCommandBuffer(m_draws_in_command_buffer);
    f.spin_id = static_cast<s32>(s.id);
    return ChooseSpinCycles(s.spin_cycles, m_spin_manager.SpinRate(),
                            m_core.optional_extensions.vk_ext_calibrated_timestamps);
}

void GSDeviceVK::PrepareSpinSubmission(FrameResources& f, u32 spin_cycles) {
    const u32 slot = m_current_frame;
    // The slot's fence, command pool and queries cannot be reset while the GPU uses them, so a
    // spin still running there is waited for. With zero cycles nothing in the slot is reused and
    // no wait is needed.
    if (spin_cycles > 0 && m_spin_resources[slot].in_progress) {
        const VkResult res = vkWaitForFences(m_core.device, 1, &m_spin_resources[slot].fence, VK_TRUE, UINT64_MAX);
        if (res != VK_SUCCESS) {
            LogVulkanError("WaitForSpinCompletion", res, "vkWaitForFences failed: ");
            // The slot stays marked in progress, as its end was not confirmed and its timestamps
            // were not read.
            m_device_lost = true;
        } else {
            // Reads the old timestamps now, because SubmitSpinCommand resets the queries when it
            // reuses the slot.
            SpinCommandCompleted(slot);
        }
    }
    // Uses the same tick conversion as the calibration, so the value can be compared with GPU
    // times shifted by the offset. The step through u64 keeps the low 32 bits, which wrap about
    // every 4.29 seconds; a direct conversion from double to u32 is undefined once the value no
    // longer fits.
    if (m_spin_frames_left > 0 && m_core.optional_extensions.vk_ext_calibrated_timestamps)
        f.submit_time_ns = static_cast<u32>(static_cast<u64>(static_cast<double>(GetCurrentTicks()) * m_qpc_ns_per_tick));
}

// The semaphore the frame's submission has to signal, or null if no spin on another queue follows.
// A binary semaphore signalled with no wait after it could not be signalled again, so the
// condition must agree with the wait in SubmitSpinCommand.
VkSemaphore GSDeviceVK::SpinSignalSemaphore(u32 spin_cycles) const {
    return spin_cycles > 0 && !m_core.spin_queue_is_graphics ? m_spin_resources[m_current_frame].semaphore
                                                              : VK_NULL_HANDLE;
}

// Records and submits one spin. The slot must be free, which PrepareSpinSubmission ensures by
// waiting, because its fence and command pool are reset first.
void GSDeviceVK::SubmitSpinCommand(u32 slot, u32 cycles) {
    SpinResources& s = m_spin_resources[slot];
    VkDevice dev = m_core.device;
    VkResult res = vkResetFences(dev, 1, &s.fence);
    if (res != VK_SUCCESS) LogVulkanError("SubmitSpinCommand", res, "vkResetFences failed: ");
    res = vkResetCommandPool(dev, s.command_pool, 0);
    if (res != VK_SUCCESS) LogVulkanError("SubmitSpinCommand", res, "vkResetCommandPool failed: ");
    auto bi = MakeVkStruct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
    bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    const VkCommandBuffer cmd = s.command_buffer;
    res = vkBeginCommandBuffer(cmd, &bi);
    if (res != VK_SUCCESS) LogVulkanError("SubmitSpinCommand", res, "vkBeginCommandBuffer failed: ");

    // Only the first spin needs the fill. Without it the shader would use an undefined value as
    // its next index.
    if (!m_spin_buffer_initialized) {
        m_spin_buffer_initialized = true;
        vkCmdFillBuffer(cmd, m_spin_buffer, 0, VK_WHOLE_SIZE, 0);
    }
    // The spin loop reads and writes the buffer: after the fill and after the previous spin's writes.
    auto bb = MakeVkStruct<VkBufferMemoryBarrier>(VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER);
    bb.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT | VK_ACCESS_SHADER_WRITE_BIT;
    bb.dstAccessMask = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT;
    bb.srcQueueFamilyIndex = bb.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    bb.buffer = m_spin_buffer;
    bb.size = VK_WHOLE_SIZE;
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT | VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
                         VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, 0, 0, nullptr, 1, &bb, 0, nullptr);
    // On the frame's own queue the spin is ordered after the frame's work by this barrier.
    if (m_core.spin_queue_is_graphics)
        vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, 0, 0,
                             nullptr, 0, nullptr, 0, nullptr);
    const u32 q = SpinBeginQuery(slot);
    // Queries must be reset before they can be written again, which is why the previous results
    // have to be read earlier.
    vkCmdResetQueryPool(cmd, m_timestamp_query_pool, q, 2);
    // This stage mask delays the begin timestamp until earlier commands on the queue are done, so
    // their time is not counted as spin time. The second timestamp follows once the dispatch has
    // finished its compute stage.
    vkCmdWriteTimestamp(cmd, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, m_timestamp_query_pool, q);
    vkCmdPushConstants(cmd, m_spin_pipeline_layout, VK_SHADER_STAGE_COMPUTE_BIT, 0, sizeof(cycles), &cycles);
    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, m_spin_pipeline);
    vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, m_spin_pipeline_layout, 0, 1, &m_spin_descriptor_set,
                            0, nullptr);
    // One group of size 1x1x1 is a single invocation, so the duration depends on the cycle count
    // and not on how wide the GPU is.
    vkCmdDispatch(cmd, 1, 1, 1);
    vkCmdWriteTimestamp(cmd, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, m_timestamp_query_pool, q + 1);
    res = vkEndCommandBuffer(cmd);
    if (res != VK_SUCCESS) LogVulkanError("SubmitSpinCommand", res, "vkEndCommandBuffer failed: ");

    auto si = MakeVkStruct<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
    const VkPipelineStageFlags wait_stage = VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT;
    si.commandBufferCount = 1;
    si.pCommandBuffers = &cmd;
    // Holds the compute stage until the frame's work has signalled. The frame must already have
    // been submitted with the semaphore from SpinSignalSemaphore, otherwise nothing would end this
    // wait.
    if (!m_core.spin_queue_is_graphics) {
        si.waitSemaphoreCount = 1;
        si.pWaitSemaphores = &s.semaphore;
        si.pWaitDstStageMask = &wait_stage;
    }
    // The result is not checked: the slot stays in progress and the next wait on its fence decides.
    {
        // Vulkan requires access to a queue to be synchronised by the application. Recording uses
        // the slot's own objects and stays outside the lock.
        std::lock_guard lock(m_core.queue_lock);
        vkQueueSubmit(m_core.spin_queue, 1, &si, s.fence);
    }
    s.in_progress = true;
    // Kept so that SpinCommandCompleted can pair the measured time with the cycles that caused it.
    s.cycles = cycles;
    ++m_spin_submit_count;
}

// Call only after the slot's fence has signalled. The query read has no wait flag, so a result
// that is not ready comes back as an error code instead of blocking.
void GSDeviceVK::SpinCommandCompleted(u32 slot) {
    SpinResources& s = m_spin_resources[slot];
    // Cleared before the read, so a failed read loses one measurement but still frees the slot.
    s.in_progress = false;
    u64 ts[2] = {};
    const VkResult res = vkGetQueryPoolResults(m_core.device, m_timestamp_query_pool, SpinBeginQuery(slot), 2,
                                               sizeof(ts), ts, sizeof(u64), VK_QUERY_RESULT_64_BIT);
    if (res != VK_SUCCESS) {
        LogVulkanError("SpinCommandCompleted", res, "vkGetQueryPoolResults failed: ");
        return;
    }
    // Without calibration the times stay on the GPU's own clock. Both ends take the same offset,
    // so the spin's length can still be measured, but the times cannot be compared with CPU times.
    const double offset =
        m_core.optional_extensions.vk_ext_calibrated_timestamps ? m_spin_timestamp_offset : 0.0;
    const double period = m_core.timestamp_period;
    m_spin_manager.SpinCompleted(s.cycles, static_cast<s32>(SpinTimeNs(ts[0], period, offset)),
                                 static_cast<s32>(SpinTimeNs(ts[1], period, offset)));
}

// Never blocks. A fence that is not ready, or whose status is an error, leaves its slot in
// progress for a later poll or for the wait in PrepareSpinSubmission.
void GSDeviceVK::PollCompletedSpins() {
    for (u32 slot = 0; slot < kNumCommandBuffers; ++slot) {
        const SpinResources& s = m_spin_resources[slot];
        if (s.in_progress && vkGetFenceStatus(m_core.device, s.fence) == VK_SUCCESS) SpinCommandCompleted(slot);
    }
}

// Takes the frame's raw begin and end ticks, in that order. The frame needs an id from
// SpinDecision: -1 would turn into 0xFFFFFFFF in the cast below.
void GSDeviceVK::ReportFrameSpinTiming(const FrameResources& f, const u64 ts[2]) {
    const VKFrameSpinTimes t =
        FrameSpinTimes(m_core.optional_extensions.vk_ext_calibrated_timestamps, ts[0], ts[1], m_core.timestamp_period,
                       m_spin_timestamp_offset, f.submit_time_ns);
    if (t.known)
        m_spin_manager.CommandBufferCompleted(static_cast<u32>(f.spin_id), static_cast<s32>(t.begin),
                                              static_cast<s32>(t.end));
}

// Samples the GPU and host clocks together and derives the offset that places GPU times on the
// host's nanosecond scale. On failure the previous offset stays in use.
void GSDeviceVK::CalibrateSpinTimestamp() {
    if (!m_core.optional_extensions.vk_ext_calibrated_timestamps || !vkGetCalibratedTimestampsEXT) return;
    // The order here fixes the order of the results: ts[0] is the device, ts[1] the host. The host
    // domain must count the same ticks as GetTickFrequency, since m_qpc_ns_per_tick converts them.
    const VkCalibratedTimestampInfoEXT infos[2] = {
        {VK_STRUCTURE_TYPE_CALIBRATED_TIMESTAMP_INFO_EXT, nullptr, VK_TIME_DOMAIN_DEVICE_EXT},
        {VK_STRUCTURE_TYPE_CALIBRATED_TIMESTAMP_INFO_EXT, nullptr, m_core.host_time_domain},
    };
    const VKCalibrationSample s = TakeCalibrationSample([&](u64* device, u64* host, u64* deviation) {
        u64 ts[2] = {};
        const VkResult res = vkGetCalibratedTimestampsEXT(m_core.device, 2, infos, ts, deviation);
        *device = ts[0];
        *host = ts[1];
        return res;
    });
    if (s.result != VK_SUCCESS) {
        LogVulkanError("CalibrateSpinTimestamp", s.result, "vkGetCalibratedTimestampsEXT failed: ");
        return;
    }
    // The deviation is in nanoseconds, so the warning starts at 100000 ns and then prints 100us.
    // The sample is used all the same.
    if (s.deviation_ns > 99999)
        LogWarning("vkGetCalibratedTimestampsEXT returned high max deviation of %lluus",
                   static_cast<unsigned long long>(s.deviation_ns / 1000));
    m_spin_timestamp_offset = SpinTimestampOffset(s.host, m_qpc_ns_per_tick, s.device, m_core.timestamp_period);
    ++m_spin_calibration_count;
}

void GSDeviceVK::SpinFramePresented() {
    if (!m_core.spin_supported) return;
    m_spin_manager.NextFrame();
    // Counts down the window a read-back opened; at zero SpinDecision stops asking for spins.
    if (m_spin_frames_left > 0) --m_spin_frames_left;
    // The two clocks drift apart, so a fresh offset is requested after each presented frame.
    m_recalibrate_on_wait = m_core.optional_extensions.vk_ext_calibrated_timestamps;
}

void GSDeviceVK::ExecuteCommandBufferForReadback() {
    // A command buffer cannot be ended inside a render pass.
    EndRenderPass();
    // How the CPU waits is a separate setting from GPU spinning and applies even where the GPU
    // cannot spin.
    ExecuteCommandBuffer(GSConfig.HWSpinCPUForReadbacks ? WaitType::Spin : WaitType::Sleep);
    if (!m_core.spin_supported || !GSConfig.HWSpinGPUForReadbacks) return;
    // Each read-back sets the full count again instead of adding to it, so spinning ends a fixed
    // number of frames after the last one.
    m_spin_frames_left = kSpinFramesAfterReadback;
    m_spin_manager.RecordSync();
    if (!m_core.optional_extensions.vk_ext_calibrated_timestamps && !m_warned_uncalibrated_spin) {
        m_warned_uncalibrated_spin = true;
        ImGuiManager::QueueOSDMessageString("GSDeviceVK_NoCalibratedTimestamps",
                                      Host::TranslateStdString("GS", "Spin GPU During Readbacks is enabled, but "
                                                                     "calibrated timestamps are unavailable.  This "
                                                                     "might be really slow."),
                                      10.0f);
    }
}
