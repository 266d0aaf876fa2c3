// The software renderer's jobs take their selector and constants from the shared set-up, their textures
// from the renderer's texture cache.
#include "GS/Renderers/SW/GSRendererSW/GSRendererSW.h"

bool GSRendererSW::GetScanlineGlobalData(SharedData* data) {
    GSScanlineSetupRules rules;
    rules.texture = [this](int, u64 tex0, u64 texa, u32 tw0) { return m_tc->Lookup(tex0, texa, tw0); };
    return GSBuildScanlineParams(*this, *data, *data, m_dither, rules);
}
