// Frames in flight: command buffers, submission, fence counters and the destruction deferred to them.
#include "GS/Renderers/Vulkan/GSDeviceVK.h"

#include "GS/Renderers/Vulkan/VKResult.h"

#include "common/Assertions.h"
#include "common/Console.h"

#include <algorithm>

// Gives each frame its own pool, its command buffers (index 0 for init work, index 1 for draws)
// and a fence, then opens frame 0 for recording. A failure returns at once and leaves what was
// already created in m_frames, so the caller has to treat false as a device that cannot record.
bool GSDeviceVK::CreateCommandBuffers() {
    VkDevice dev = m_core.device;
    for (FrameResources& f : m_frames) {
        auto pi = MakeVkStruct<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
        pi.queueFamilyIndex = m_core.families.graphics;
        VkResult res = vkCreateCommandPool(dev, &pi, nullptr, &f.command_pool);
        if (res != VK_SUCCESS) {
            LogVulkanError("CreateCommandBuffers", res, "vkCreateCommandPool failed: ");
            return false;
        }
        auto ai = MakeVkStruct<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
        ai.commandPool = f.command_pool;
        ai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        ai.commandBufferCount = static_cast<u32>(f.command_buffers.size());
        res = vkAllocateCommandBuffers(dev, &ai, f.command_buffers.data());
        if (res != VK_SUCCESS) {
            LogVulkanError("CreateCommandBuffers", res, "vkAllocateCommandBuffers failed: ");
            return false;
        }
        auto fi = MakeVkStruct<VkFenceCreateInfo>(VK_STRUCTURE_TYPE_FENCE_CREATE_INFO);
        // Fences start signalled because no work has been submitted yet: a wait on a frame that
        // never ran would return instead of blocking forever.
        fi.flags = VK_FENCE_CREATE_SIGNALED_BIT;
        res = vkCreateFence(dev, &fi, nullptr, &f.fence);
        if (res != VK_SUCCESS) {
            LogVulkanError("CreateCommandBuffers", res, "vkCreateFence failed: ");
            return false;
        }
    }
    ActivateCommandBuffer(0);
    return true;
}

// Turns a frame slot into the current recording. The order matters: the GPU must be done with the
// slot before its fence and pool are reset, and the slot only becomes m_current_frame at the end,
// so that the completion code run by the wait still sees the previous frame as current and handles
// this one.
void GSDeviceVK::ActivateCommandBuffer(u32 index) {
    FrameResources& f = m_frames[index];
    // A counter above the completed one means the slot's last submission may still be running.
    // Resetting the fence or pool of pending work is invalid in Vulkan, so this wait comes first.
    if (m_completed_fence_counter < f.fence_counter) WaitForCommandBufferCompletion(index);

    VkResult res = vkResetFences(m_core.device, 1, &f.fence);
    if (res != VK_SUCCESS) LogVulkanError("ActivateCommandBuffer", res, "vkResetFences failed: ");
    res = vkResetCommandPool(m_core.device, f.command_pool, 0);
    if (res != VK_SUCCESS) LogVulkanError("ActivateCommandBuffer", res, "vkResetCommandPool failed: ");
    auto bi = MakeVkStruct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
    bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    const VkCommandBuffer draw = f.command_buffers[1];
    res = vkBeginCommandBuffer(draw, &bi);
    if (res != VK_SUCCESS) LogVulkanError("ActivateCommandBuffer", res, "vkBeginCommandBuffer failed: ");

    bool wrote_timestamp = false;
    if ((m_gpu_timing_enabled || m_spin_frames_left > 0) && m_timestamp_query_pool) {
        // Each frame owns two neighbouring queries, start at index * 2 and end at index * 2 + 1,
        // so frame 2 uses queries 4 and 5. Both have to be reset before they are written again.
        vkCmdResetQueryPool(draw, m_timestamp_query_pool, index * 2, 2);
        vkCmdWriteTimestamp(draw, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, m_timestamp_query_pool, index * 2);
        wrote_timestamp = true;
    }
    // The query state is 0 for none, 1 for begun in the current recording and 2 for ended by
    // SubmitCommandBuffer. Results of the slot's previous use are fetched here, before the same
    // query is reset and begun again below.
    if (f.stats_query_state == 2) {
        f.stats_query_state = 0;
        u64 values[2] = {};
        res = vkGetQueryPoolResults(m_core.device, m_stats_query_pool, index, 1, sizeof(values), values,
                                    sizeof(values), VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WAIT_BIT);
        if (res != VK_SUCCESS) {
            LogVulkanError("ActivateCommandBuffer", res, "vkGetQueryPoolResults failed: ");
        } else {
            m_accumulated_stats[0] += values[0];
            m_accumulated_stats[1] += values[1];
        }
    }
    if (m_stats_enabled) {
        f.stats_query_state = 1;
        vkCmdResetQueryPool(draw, m_stats_query_pool, index, 1);
        vkCmdBeginQuery(draw, m_stats_query_pool, index, 0);
    }

    // Counters rise by one with each activation, so comparing two of them tells which recording is
    // older. Resources stamped with this value are free once m_completed_fence_counter reaches it.
    f.fence_counter = m_next_fence_counter++;
    f.init_buffer_used = false;
    f.timestamp_written = wrote_timestamp;
    m_current_frame = index;
    m_current_command_buffer = draw;
    m_current_render_pass = VK_NULL_HANDLE;
    m_allocator.SetCurrentFrameIndex(m_next_fence_counter);
}

// Begins the init buffer on first use in a frame, so a frame without uploads submits the draw
// buffer alone. Its commands are submitted ahead of the frame's draws, even when they are recorded
// after some of them.
VkCommandBuffer GSDeviceVK::GetInitCommandBuffer() {
    FrameResources& f = m_frames[m_current_frame];
    if (!f.init_buffer_used) {
        auto bi = MakeVkStruct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
        bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        const VkResult res = vkBeginCommandBuffer(f.command_buffers[0], &bi);
        if (res != VK_SUCCESS) LogVulkanError("GetInitCommandBuffer", res, "vkBeginCommandBuffer failed: ");
        f.init_buffer_used = true;
    }
    return f.command_buffers[0];
}

void GSDeviceVK::CompleteFramesUpTo(u64 counter) {
    // Starting just after the current frame visits the slots from oldest to newest, which lets the
    // loop stop at the first counter that is too high. With three slots and slot 1 current, the
    // order is 2, then 0. The current slot is left out.
    for (u32 i = (m_current_frame + 1) % kNumCommandBuffers; i != m_current_frame; i = (i + 1) % kNumCommandBuffers) {
        if (m_frames[i].fence_counter > counter) break;
        // Frames at or below the completed counter have had their cleanup already; this check
        // keeps it from being run again.
        if (m_frames[i].fence_counter > m_completed_fence_counter) CommandBufferCompleted(i);
    }
    // The maximum keeps the counter from moving backwards when the requested value was already
    // passed.
    m_completed_fence_counter = std::max(m_completed_fence_counter, counter);
}

// Blocks without a timeout, then completes this frame and the older ones too. On failure the
// device is marked lost and no cleanup runs, since the GPU's progress is unknown.
void GSDeviceVK::WaitForCommandBufferCompletion(u32 index) {
    const VkResult res = vkWaitForFences(m_core.device, 1, &m_frames[index].fence, VK_TRUE, UINT64_MAX);
    if (res != VK_SUCCESS) {
        LogVulkanError("WaitForCommandBufferCompletion", res, "vkWaitForFences failed: ");
        m_device_lost = true;
        return;
    }
    CompleteFramesUpTo(m_frames[index].fence_counter);
}

void GSDeviceVK::WaitForFenceCounter(u64 counter) {
    if (m_completed_fence_counter >= counter) return;
    u32 i = (m_current_frame + 1) % kNumCommandBuffers;
    // Picks the oldest submitted frame that covers the counter. If the slots hold 7 and 8 and the
    // caller asks for 7, the wait is on 7 and does not stall for 8.
    for (; i != m_current_frame; i = (i + 1) % kNumCommandBuffers)
        if (m_frames[i].fence_counter >= counter) break;
    if (i == m_current_frame) return; // the recording itself is never waited for
    WaitForCommandBufferCompletion(i);
}

// Runs the destructions deferred to the frame, then reads its timestamps. Call it only once the
// frame's fence has signalled: the cleanups free objects that the commands used, and the query
// read does not wait for results.
void GSDeviceVK::CommandBufferCompleted(u32 index) {
    FrameResources& f = m_frames[index];
    for (auto& cleanup : f.cleanup_resources) cleanup();
    f.cleanup_resources.clear();
    if (!(m_gpu_timing_enabled || f.spin_id >= 0) || !f.timestamp_written) return;
    u64 ts[2] = {};
    const VkResult res = vkGetQueryPoolResults(m_core.device, m_timestamp_query_pool, index * 2, 2, sizeof(ts), ts,
                                               sizeof(u64), VK_QUERY_RESULT_64_BIT);
    if (res != VK_SUCCESS) {
        LogVulkanError("CommandBufferCompleted", res, "vkGetQueryPoolResults failed: ");
        return;
    }
    // The timestamp period is in nanoseconds per tick, and dividing by 1e6 gives milliseconds:
    // 3,000,000 ticks at 1 ns add 3.0.
    if (ts[0] != 0 && m_gpu_timing_enabled)
        m_accumulated_gpu_time +=
            static_cast<float>(static_cast<double>(m_core.timestamp_period) * static_cast<double>(ts[1] - ts[0]) / 1e6);
    if (f.spin_id >= 0) ReportFrameSpinTiming(f, ts);
}

// The non-blocking counterpart of the waits: it retires the frames that have finished and returns
// at once.
void GSDeviceVK::PollCompletedCommandBuffers() {
    for (u32 i = (m_current_frame + 1) % kNumCommandBuffers; i != m_current_frame; i = (i + 1) % kNumCommandBuffers) {
        FrameResources& f = m_frames[i];
        if (f.fence_counter <= m_completed_fence_counter) continue;
        // Stops at the first unfinished frame, because m_completed_fence_counter is a single
        // number that vouches for every counter below it; skipping ahead would release resources
        // still in use.
        if (vkGetFenceStatus(m_core.device, f.fence) != VK_SUCCESS) break;
        CommandBufferCompleted(i);
        m_completed_fence_counter = f.fence_counter;
    }
    PollCompletedSpins();
}

// Closes the current frame's buffers, submits them with the frame's fence and, given a swap chain,
// presents the image. False means the frame was not submitted and m_device_lost is set; a failed
// present still returns true. It does not open the next frame, so the caller must activate one
// afterwards.
bool GSDeviceVK::SubmitCommandBuffer(VKSwapChain* present_swap_chain) {
    FrameResources& f = m_frames[m_current_frame];
    const u32 i = m_current_frame;
    // A command buffer that failed to end is never submitted: the device is treated as lost instead.
    auto end = [this](VkCommandBuffer cmd, bool draw) {
        VkResult res = vkEndCommandBuffer(cmd);
        // A forced result stands in for the real one a single time and only for the draw buffer,
        // as it is put back to VK_SUCCESS here.
        if (draw && m_forced_end_result != VK_SUCCESS) {
            res = m_forced_end_result;
            m_forced_end_result = VK_SUCCESS;
        }
        if (res == VK_SUCCESS) return true;
        LogVulkanError("SubmitCommandBuffer", res, "vkEndCommandBuffer failed: ");
        ReportAssertionFailure("GS/Renderers/Vulkan/GSDeviceVK", __LINE__, "SubmitCommandBuffer",
                               "Failed to end command buffer");
        return false;
    };
    bool ended = !f.init_buffer_used || end(f.command_buffers[0], false);
    // The end stamp needs a start stamp from the same recording. If timing is switched on halfway
    // through a frame, the queries were never reset for it, so nothing is written.
    if ((m_gpu_timing_enabled || m_spin_frames_left > 0) && f.timestamp_written)
        vkCmdWriteTimestamp(f.command_buffers[1], VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, m_timestamp_query_pool, i * 2 + 1);
    if (f.stats_query_state == 1) {
        f.stats_query_state = 2;
        vkCmdEndQuery(f.command_buffers[1], m_stats_query_pool, i);
    }
    // The call stands on the left of && so that the draw buffer is ended even if the init buffer
    // failed.
    ended = end(f.command_buffers[1], true) && ended;
    const u32 spin_cycles = ended ? SpinDecision(f) : 0;
    m_draws_in_command_buffer = 0;
    if (!ended) {
        m_device_lost = true;
        // Recording goes on until the loss is answered, into the same buffers begun again: never submitted.
        vkResetCommandPool(m_core.device, f.command_pool, 0);
        f.init_buffer_used = false;
        f.timestamp_written = false;
        // The query will not reach the GPU. Left at 2, the state would make ActivateCommandBuffer
        // wait for a result that never arrives.
        f.stats_query_state = 0;
        auto bi = MakeVkStruct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
        bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        vkBeginCommandBuffer(f.command_buffers[1], &bi);
        ResetBoundDrawState();
        return false;
    }

    auto si = MakeVkStruct<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
    si.commandBufferCount = f.init_buffer_used ? 2u : 1u;
    // The two buffers lie next to each other in the array, so a count of 2 from index 0 runs init
    // work first, and a count of 1 from index 1 skips an init buffer that was never begun.
    si.pCommandBuffers = f.init_buffer_used ? &f.command_buffers[0] : &f.command_buffers[1];
    PrepareSpinSubmission(f, spin_cycles);
    if (present_swap_chain) SpinFramePresented(); // after the submit time, which reads the frames left before
    // Only colour output is held back until the image is acquired; earlier stages such as vertex
    // work may start before that.
    const VkPipelineStageFlags wait_stage = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    // A submission inside the present pass already draws into the image: it waits for the acquire.
    VKSwapChain* image_owner = present_swap_chain ? present_swap_chain : (m_in_present ? m_swap_chain.get() : nullptr);
    if (const VkSemaphore* available = image_owner ? image_owner->TakeImageAvailableWait() : nullptr) {
        si.waitSemaphoreCount = 1;
        si.pWaitSemaphores = available;
        si.pWaitDstStageMask = &wait_stage;
    }
    // There is room for both possible signals: one for the present and one for the spin
    // submission. The count grows with each one that applies and may stay zero.
    VkSemaphore signals[2];
    if (present_swap_chain) signals[si.signalSemaphoreCount++] = present_swap_chain->GetRenderingFinishedSemaphore();
    if (const VkSemaphore spin_semaphore = SpinSignalSemaphore(spin_cycles)) signals[si.signalSemaphoreCount++] = spin_semaphore;
    si.pSignalSemaphores = signals;
    VkResult res;
    {
        // Vulkan requires access to a queue to be serialised by the application, so every submit,
        // present and idle wait here holds queue_lock.
        std::lock_guard lock(m_core.queue_lock);
        res = vkQueueSubmit(m_core.graphics_queue, 1, &si, f.fence);
    }
    if (res != VK_SUCCESS) {
        LogVulkanError("SubmitCommandBuffer", res, "vkQueueSubmit failed: ");
        m_device_lost = true;
        return false;
    }
    ++m_submit_count;
    if (spin_cycles > 0) SubmitSpinCommand(i, spin_cycles);
    if (!present_swap_chain) return true;

    present_swap_chain->ClearAcquireResult();
    auto pi = MakeVkStruct<VkPresentInfoKHR>(VK_STRUCTURE_TYPE_PRESENT_INFO_KHR);
    pi.waitSemaphoreCount = 1;
    // The present waits on the semaphore that the submission above signals, so the image is not
    // shown before its rendering has finished.
    pi.pWaitSemaphores = present_swap_chain->GetRenderingFinishedSemaphorePtr();
    pi.swapchainCount = 1;
    pi.pSwapchains = present_swap_chain->GetSwapChainPtr();
    pi.pImageIndices = present_swap_chain->GetCurrentImageIndexPtr();
    VkResult pres;
    {
        std::lock_guard lock(m_core.queue_lock);
        pres = vkQueuePresentKHR(m_core.present_queue, &pi);
    }
    // A suboptimal present still showed the image, so it carries on like a success. An out-of-date
    // one is only flagged, and no new image is acquired.
    if (pres == VK_SUCCESS || pres == VK_SUBOPTIMAL_KHR) {
        // The next frame's image is acquired now; BeginPresent reads the result.
        present_swap_chain->AcquireImage();
    } else if (pres == VK_ERROR_OUT_OF_DATE_KHR) {
        m_swap_chain_out_of_date = true;
    } else {
        LogVulkanError("SubmitCommandBuffer", pres, "vkQueuePresentKHR failed: ");
    }
    return true;
}

// Submits the current frame, moves on to the next slot and, if asked, waits for the submitted one.
// It does nothing once the device is lost.
void GSDeviceVK::ExecuteCommandBuffer(WaitType wait) {
    if (m_device_lost) return;
    // Kept because activation changes m_current_frame, while the wait below is for the frame just
    // submitted.
    const u32 prev = m_current_frame;
    if (!SubmitCommandBuffer()) return;
    ActivateCommandBuffer((prev + 1) % kNumCommandBuffers);
    // A newly begun command buffer inherits no bindings from the one before, so the cached state
    // has to be dropped or later draws would skip binds they need.
    ResetBoundDrawState();
    if (wait == WaitType::None) return;
    if (m_recalibrate_on_wait) CalibrateSpinTimestamp();
    // Spinning comes before the normal wait and does not replace it: the fence wait below still
    // decides success.
    if (wait == WaitType::Spin) SpinWhileFenceNotReady(m_frames[prev].fence);
    const VkResult res = vkWaitForFences(m_core.device, 1, &m_frames[prev].fence, VK_TRUE, UINT64_MAX);
    if (res != VK_SUCCESS) {
        LogVulkanError("ExecuteCommandBuffer", res, "vkWaitForFences failed: ");
        m_device_lost = true;
        return;
    }
    CompleteFramesUpTo(m_frames[prev].fence_counter);
}

void GSDeviceVK::WaitForDeviceIdle() {
    if (!m_core.device) return;
    // vkDeviceWaitIdle counts as access to all of the device's queues, hence the lock. Deferred
    // destructions are not run here and the completed counter does not move.
    std::lock_guard lock(m_core.queue_lock);
    vkDeviceWaitIdle(m_core.device);
}

// Hands the buffer to the frame being recorded, whose commands may still use it; it is destroyed
// when that frame completes. Cleanups run in the order they were added, so an object that depends
// on another should be deferred first.
void GSDeviceVK::DeferBufferDestruction(VkBuffer buffer, VKAllocation allocation) {
    m_frames[m_current_frame].cleanup_resources.emplace_back(
        [this, buffer, allocation]() { m_allocator.DestroyBuffer(buffer, allocation); });
}

void GSDeviceVK::DeferImageDestruction(VkImage image, VKAllocation allocation) {
    m_frames[m_current_frame].cleanup_resources.emplace_back(
        [this, image, allocation]() { m_allocator.DestroyImage(image, allocation); });
}

void GSDeviceVK::DeferImageViewDestruction(VkImageView view) {
    m_frames[m_current_frame].cleanup_resources.emplace_back(
        [this, view]() { vkDestroyImageView(m_core.device, view, nullptr); });
}

void GSDeviceVK::DeferFramebufferDestruction(VkFramebuffer framebuffer) {
    m_frames[m_current_frame].cleanup_resources.emplace_back(
        [this, framebuffer]() { vkDestroyFramebuffer(m_core.device, framebuffer, nullptr); });
}

// Creates a GPU-only index buffer and fills it through a mapped staging buffer. The contents
// arrive only when the current frame is submitted, so a frame must be recording when this is
// called.
bool GSDeviceVK::AllocatePreinitializedGPUBuffer(u32 size, VkBuffer* buffer, VKAllocation* allocation,
                                                 const std::function<void(void*)>& fill) {
    VKAllocationCreateInfo staging_info;
    staging_info.usage = VKMemoryUsage::CpuOnly;
    staging_info.mapped = true;
    VkBuffer staging = VK_NULL_HANDLE;
    VKAllocation staging_allocation = nullptr;
    VkResult res = m_allocator.CreateBuffer(size, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, staging_info, &staging, &staging_allocation);
    if (res != VK_SUCCESS) {
        LogVulkanError("AllocatePreinitializedGPUBuffer", res, "vmaCreateBuffer() for CPU expand buffer failed: ");
        return false;
    }
    VKAllocationCreateInfo gpu_info;
    gpu_info.usage = VKMemoryUsage::GpuOnly;
    res = m_allocator.CreateBuffer(size, VK_BUFFER_USAGE_TRANSFER_DST_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT, gpu_info,
                                 buffer, allocation);
    if (res != VK_SUCCESS) {
        LogVulkanError("AllocatePreinitializedGPUBuffer", res, "vmaCreateBuffer() for expand buffer failed: ");
        // No command refers to the staging buffer yet, so it can be destroyed right away.
        m_allocator.DestroyBuffer(staging, staging_allocation);
        return false;
    }
    fill(staging_allocation->mapped);
    // Mapped memory need not be coherent, so the CPU's writes are flushed before the GPU reads
    // them.
    m_allocator.Flush(staging_allocation, 0, size);
    const VkBufferCopy copy{0, 0, size};
    vkCmdCopyBuffer(GetInitCommandBuffer(), staging, *buffer, 1, &copy);
    // The copy is only recorded at this point, so the staging buffer has to live until the frame
    // has run.
    DeferBufferDestruction(staging, staging_allocation);
    return true;
}

// Returns false only when timing is asked for and the device lacks it; switching off always
// succeeds. The start stamp is written at activation, so a change to true takes effect with the
// next frame.
bool GSDeviceVK::SetGPUTimingEnabled(bool enabled) {
    m_gpu_timing_enabled = enabled && m_core.gpu_timing_supported;
    return !enabled || m_gpu_timing_enabled;
}

// Same result rule as for timing. A query already begun is still ended at submission, because that
// step follows the frame's query state and not this flag.
bool GSDeviceVK::SetGPUStatsEnabled(bool enabled) {
    m_stats_enabled = enabled && m_core.stats_supported;
    return !enabled || m_stats_enabled;
}

std::array<u64, 2> GSDeviceVK::GetAndResetGPUStats() {
    const std::array<u64, 2> s{m_accumulated_stats[0], m_accumulated_stats[1]};
    m_accumulated_stats[0] = m_accumulated_stats[1] = 0;
    return s;
}

// Returns the milliseconds gathered from completed frames since the last call; frames still on the
// GPU are counted later.
float GSDeviceVK::GetAndResetAccumulatedGPUTime() {
    const float t = m_accumulated_gpu_time;
    m_accumulated_gpu_time = 0.0f;
    return t;
}
