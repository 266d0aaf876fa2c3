#pragma once
// The rules of GSDevice11's presentation apart from DXGI: the windowed swap chain's description, which
// vsync changes rebuild it, the arguments of each present, what a present's result means, and the names
// of the feature levels the driver information gives.

#include "common/Types.h"

#include <string>

namespace D3D11 {

enum class VsyncMode : u8 { Off = 0, FIFO = 1, Mailbox = 2 };

inline constexpr u32 kSwapEffectDiscard = 0, kSwapEffectFlipDiscard = 4;
inline constexpr u32 kSwapChainFlagAllowTearing = 2048;
inline constexpr u32 kPresentAllowTearing = 0x200;
inline constexpr u32 kUsageRenderTargetOutput = 0x20;
inline constexpr u32 kScalingStretch = 0;

struct SwapChainChoice {
    u32 buffer_count = 2;
    u32 swap_effect = kSwapEffectFlipDiscard;
    u32 flags = 0;
    bool flip_model = true;
    bool tearing = false;
    const char* EffectName() const { return flip_model ? "flip-discard" : "discard"; }
};
// The first try; the fallback after a failed flip-model creation is Discard().
SwapChainChoice ChooseSwapChain(VsyncMode mode, bool use_blit_swap_chain, bool tearing_supported);
SwapChainChoice DiscardSwapChain(VsyncMode mode);

// Only a change into or out of Mailbox changes the buffer count, so only it rebuilds the swap chain.
inline bool VsyncChangeRebuilds(VsyncMode from, VsyncMode to) {
    return from != to && (from == VsyncMode::Mailbox || to == VsyncMode::Mailbox);
}

struct PresentArgs {
    u32 sync_interval = 0;
    u32 flags = 0;
};
PresentArgs PresentArguments(VsyncMode mode, bool tearing_in_use);

// A present whose result says the device was removed or reset: the device is lost.
bool PresentLostDevice(s32 result);

// "D3D_FEATURE_LEVEL_11_1" and the others the device can reach; "Unknown Feature Level" else.
std::string FeatureLevelName(u32 level);

} // namespace D3D11
