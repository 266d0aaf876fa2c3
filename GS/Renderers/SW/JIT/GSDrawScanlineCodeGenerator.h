#pragma once
// Generates the span routine of one selector: the frame (prologue, span set-up, group loop, epilogue)
// and the per-group stages, every selector decision taken at generation.

#include "GS/Renderers/SW/Data/GSScanlineKey.h"
#include "GS/Renderers/SW/JIT/GSNewCodeGenerator.h"

class GSDrawScanlineCodeGenerator : public GSNewCodeGenerator {
public:
    GSDrawScanlineCodeGenerator(u64 selector, void* code, size_t max_size,
                                const GSProcessorFeatures& features = GSDetectProcessorFeatures());
    void Generate();

private:
    void EmitSpanInit();
    void EmitGroupStep();
    void EmitDepthTest();
    void EmitTextureStage();
    void EmitMipTextureStage();
    void EmitTexelCoordinates();
    // u, v (xmm2, xmm3, 16.16) to the (filtered) texel colour in xmm5, xmm6, with these wrap bounds.
    void EmitSample(bool half_texel, const Address& lo, const Address& hi);
    void EmitShiftByLevel(const Xmm& x);
    void EmitSampleAtLevel();
    void EmitWrap(const Xmm& uv, const Xmm& t0, const Xmm& t1, const Address& lo, const Address& hi);
    void EmitTexelFetch(const Xmm& index);
    void EmitAlphaTextureFunction();
    void EmitMaskLoad();
    void EmitAlphaTest();
    void EmitColorTextureFunction();
    void EmitFog();
    void EmitFrameRead();
    void EmitDestAlphaTest();
    void EmitWriteMasks();
    void EmitDepthWrite();
    void EmitBlend();
    void EmitFrameWrite();
    // Jumps to the group step when every pixel of the group is rejected.
    void EmitSkipRule();
    void clamp8(const Xmm& x);
    void EmitRightEdgeMask();
    // Pixels 0-1 and 2-3 as two 8-byte stores, each unless both its pixels' skip bits (from skip_bit) are set.
    void StorePairs(const Xmm& v, const Reg64& unit, int skip_bit);
    // Each pixel alone unless its skip bit is set.
    void StorePixels(const Xmm& v, const Reg64& unit, int skip_bit, u32 psm, bool keep_top_byte);
    // A 32-bit lane of v stored at local memory + 2 x (unit register) + offset, in the format class.
    void StorePixel(const Xmm& v, int lane, const Reg64& unit, u32 psm, bool keep_top_byte);

    const GSScanlineKey m_sel;
    const bool m_sprite, m_frame, m_textured, m_depth, m_fog, m_colour;
    Xbyak::Label m_step, m_exit;
};
