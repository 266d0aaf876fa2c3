#pragma once
// How a target's pending state opens a render pass: its load operation and its clear value.

#include "GS/Renderers/Common/GSTexture.h"
#include "GS/Renderers/Vulkan/VKLoader.h"

#include <cstring>

// Clear pending: CLEAR; invalidated: DONT_CARE; otherwise LOAD. No target: DONT_CARE.
inline VkAttachmentLoadOp VKPendingLoadOp(const GSTexture* t) {
    if (!t) return VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    switch (t->GetState()) {
        case GSTexture::State::Cleared: return VK_ATTACHMENT_LOAD_OP_CLEAR;
        case GSTexture::State::Invalidated: return VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        default: return VK_ATTACHMENT_LOAD_OP_LOAD;
    }
}

// Index of a load operation in the render-pass tables: LOAD, CLEAR, DONT_CARE.
inline u32 VKLoadOpIndex(VkAttachmentLoadOp op) {
    return op == VK_ATTACHMENT_LOAD_OP_LOAD ? 0 : (op == VK_ATTACHMENT_LOAD_OP_CLEAR ? 1 : 2);
}

// The pending colour: a float in red for depth-as-colour targets, else RGBA8 over 255; a colour-clip target
// holds 255 as 255/65535.
inline VkClearValue VKColourClearValue(const GSTexture* t, bool colclip_hw = false) {
    VkClearValue v{};
    const u32 c = t->GetClearColor();
    if (t->GetFormat() == GSTexture::Format::DepthColor) {
        std::memcpy(&v.color.float32[0], &c, sizeof(float));
        return v;
    }
    for (int i = 0; i < 4; ++i) v.color.float32[i] = static_cast<float>((c >> (8 * i)) & 0xFF) / 255.0f;
    if (colclip_hw)
        for (int i = 0; i < 3; ++i) v.color.float32[i] *= 0.0038910506f;
    return v;
}

inline VkClearValue VKDepthClearValue(const GSTexture* t) {
    VkClearValue v{};
    const u32 c = t->GetClearColor();
    std::memcpy(&v.depthStencil.depth, &c, sizeof(float));
    return v;
}
