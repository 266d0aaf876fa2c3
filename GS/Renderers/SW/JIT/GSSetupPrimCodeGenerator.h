#pragma once
// Generates the per-primitive set-up routine of one selector: skip offsets, group steps and the flat
// and sprite constants that its span routine reads.

#include "GS/Renderers/SW/Data/GSScanlineKey.h"
#include "GS/Renderers/SW/JIT/GSNewCodeGenerator.h"

class GSSetupPrimCodeGenerator : public GSNewCodeGenerator {
public:
    // eight_pixels: the AVX2 form that fills the local data's eight-lane records.
    GSSetupPrimCodeGenerator(u64 selector, void* code, size_t max_size,
                             const GSProcessorFeatures& features = GSDetectProcessorFeatures(),
                             bool eight_pixels = false);
    void Generate();

private:
    void EmitSetupDepthFog();
    void EmitSetupTexture();
    void EmitSetupColor();
    // d = cvtt(v x lane offsets of skip k, or x pixels per group for k < 0), as pairs in both halves of each lane.
    void EmitFogPairs(const Xmm& d, const Xmm& v, int k);
    // Vector register i at the form's width.
    Xmm V(int i) const;
    // d = v x the lane offsets of skip k: a register in the 4-pixel form, the constant table in the 8-pixel one.
    void MulLaneOffsets(const Xmm& d, const Xmm& v, int k);
    // Where a skip record's field, the group step and the per-primitive vectors of the form lie in the local data.
    Address SkipField(int k, size_t field4, size_t field8);
    Address LocalField(size_t field4, size_t field8);
    // The 4-lane value in the low 128 bits of v copied to its high half when eight.
    void Widen(int v);

    const GSScanlineKey m_sel;
    const bool m_eight;
    struct {
        u32 z : 1, f : 1, t : 1, c : 1;
    } m_en;
    const int m_skips;
};
