#pragma once
// One form of report for every failed Vulkan call, and the pNext chaining that device creation needs.

#include "GS/Renderers/Vulkan/VKLoader.h"

const char* GetVkResultName(VkResult result);

// Logs "(function) message (number: name)".
void LogVulkanError(const char* function, VkResult result, const char* format, ...);

// A zeroed Vulkan structure of the given type.
template <typename T>
T MakeVkStruct(VkStructureType type) {
    T v{};
    v.sType = type;
    return v;
}

// Links ext at the end of head's pNext chain unless it is already in it.
template <typename Head, typename Ext>
void AddToPNextChain(Head* head, Ext* ext) {
    VkBaseOutStructure* cur = reinterpret_cast<VkBaseOutStructure*>(head);
    VkBaseOutStructure* add = reinterpret_cast<VkBaseOutStructure*>(ext);
    for (;;) {
        if (cur == add) return;
        if (!cur->pNext) break;
        cur = cur->pNext;
    }
    cur->pNext = add;
}
