#pragma once
// Generates the per-primitive set-up routine of one selector: skip offsets, group steps and the flat
// and sprite constants that its span routine reads.

#include "GS/Renderers/SW/Data/GSScanlineKey.h"
#include "GS/Renderers/SW/JIT/GSNewCodeGenerator.h"

class GSSetupPrimCodeGenerator : public GSNewCodeGenerator {
public:
    GSSetupPrimCodeGenerator(u64 selector, void* code, size_t max_size,
                             const GSProcessorFeatures& features = GSDetectProcessorFeatures());
    void Generate();

private:
    void EmitSetupDepthFog();
    void EmitSetupTexture();
    void EmitSetupColor();
    // d = cvtt(v x lane offsets of skip k), as pairs in both halves of each lane.
    void EmitFogPairs(const Xmm& d, const Xmm& v, const Operand& factor);

    const GSScanlineKey m_sel;
    struct {
        u32 z : 1, f : 1, t : 1, c : 1;
    } m_en;
    const int m_skips;
};
