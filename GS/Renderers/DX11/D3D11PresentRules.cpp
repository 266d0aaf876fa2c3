/*
 * Decides swap chain and present settings from the vsync mode and a few capabilities without
 * calling DXGI, so each result depends on the arguments alone.
 */
#include "GS/Renderers/DX11/D3D11PresentRules.h"

#include "GS/Renderers/DX11/D3D11Defs.h"

namespace D3D11 {

SwapChainChoice ChooseSwapChain(VsyncMode mode, bool use_blit_swap_chain, bool tearing_supported) {
    SwapChainChoice c;
    c.buffer_count = mode == VsyncMode::Mailbox ? 3 : 2;
    c.flip_model = !use_blit_swap_chain;
    c.swap_effect = c.flip_model ? kSwapEffectFlipDiscard : kSwapEffectDiscard;
    // DXGI accepts the tearing flag only on a flip-model swap chain.
    c.tearing = tearing_supported && c.flip_model;
    c.flags = c.tearing ? kSwapChainFlagAllowTearing : 0;
    return c;
}

// Asking for blit turns off flip and tearing, so flags is 0, while Mailbox still gets 3 buffers.
SwapChainChoice DiscardSwapChain(VsyncMode mode) { return ChooseSwapChain(mode, true, false); }

PresentArgs PresentArguments(VsyncMode mode, bool tearing_in_use) {
    PresentArgs a;
    a.sync_interval = mode == VsyncMode::FIFO ? 1 : 0;
    // DXGI allows the tearing flag only with a sync interval of 0, which Off gives.
    a.flags = mode == VsyncMode::Off && tearing_in_use ? kPresentAllowTearing : 0;
    return a;
}

bool PresentLostDevice(s32 result) {
    // Failure codes are negative as s32, so the comparison is made on the unsigned form. Other
    // failures do not count as a lost device.
    return u32(result) == 0x887A0005u /* removed */ || u32(result) == 0x887A0007u /* reset */;
}

std::string FeatureLevelName(u32 level) {
    switch (level) {
    case FeatureLevel::L10_0: return "D3D_FEATURE_LEVEL_10_0";
    case FeatureLevel::L10_1: return "D3D_FEATURE_LEVEL_10_1";
    case FeatureLevel::L11_0: return "D3D_FEATURE_LEVEL_11_0";
    case FeatureLevel::L11_1: return "D3D_FEATURE_LEVEL_11_1";
    case FeatureLevel::L12_0: return "D3D_FEATURE_LEVEL_12_0";
    case FeatureLevel::L12_1: return "D3D_FEATURE_LEVEL_12_1";
    default: return "Unknown Feature Level";
    }
}

} // namespace D3D11
