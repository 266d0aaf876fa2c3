#pragma once
// Generates the span routine of one selector: the frame (prologue, span set-up, group loop, epilogue)
// and the per-group stages, every selector decision taken at generation.

#include "GS/Renderers/SW/Data/GSScanlineKey.h"
#include "GS/Renderers/SW/JIT/GSNewCodeGenerator.h"

class GSDrawScanlineCodeGenerator : public GSNewCodeGenerator {
public:
    // eight_pixels: the 8-pixel AVX2 form, over the local data's eight-lane records.
    GSDrawScanlineCodeGenerator(u64 selector, void* code, size_t max_size,
                                const GSProcessorFeatures& features = GSDetectProcessorFeatures(),
                                bool eight_pixels = false);
    void Generate();
    // Whether the 8-pixel form covers this selector (all but spans without tests of draws that test).
    static bool HasEightPixelForm(const GSScanlineKey& key);

private:
    void EmitSpanInit();
    void EmitSpanInitEight();
    void EmitGroupStep();
    // s, t, q at the span's start (rdx the skip record, these its fields' offsets).
    void EmitStqStart(size_t s, size_t t, size_t q);
    // r13: the texels, or the mip levels' table.
    void EmitTextureBase();
    // Eight lanes: s, t (when it steps) and q of the high quad one quad step past the low one.
    void EmitTextureQuadStep(bool t_steps);
    void EmitDepthTest();
    void EmitTextureStage();
    void EmitMipTextureStage();
    void EmitTexelCoordinates();
    // u, v (xmm2, xmm3, 16.16) to the (filtered) texel colour in xmm5, xmm6, with these wrap bounds.
    // draw_bounds: lo and hi are the draw's four-lane vectors, not per-pixel bounds of the form's width.
    void EmitSample(bool half_texel, const Address& lo, const Address& hi, bool draw_bounds);
    void EmitShiftByLevel(const Xmm& x);
    void EmitSampleAtLevel();
    void EmitWrap(const Xmm& uv, const Xmm& t0, const Xmm& t1, const Operand& lo, const Operand& hi);
    void EmitTexelFetch(const Xmm& index);
    // The four 32-bit indices of h into rdx, rax, rbp, rbx.
    void EmitQuadIndices(const Xmm& h);
    // The four texels of a quad's indices, from one base.
    void EmitQuadFetch(const Xmm& h, const Reg64& texels);
    // Eight lanes, no palette or levels: the texels at each pixel's index (into index) and the next ones
    // (into a), read as pairs; b is a temporary, and so is vector 7.
    void EmitPairRow(const Xbyak::Ymm& index, const Xbyak::Ymm& a, const Xbyak::Ymm& b);
    // Texel of 32-bit lane j of h (pixel `pixel` of the group) into that lane.
    void EmitFetchLane(const Xmm& h, int j, int pixel);
    // Each pixel's wrap bounds: the draw's (x2 minima, x3 maxima) shifted right by its level (x0), into x4, x5.
    void EmitLevelBounds();
    // Offset from rsp of the mipmapped stage's scratch slot i, one vector of the form's width each.
    int Scratch(int i) const;
    // op on a four-lane draw vector: the memory itself, or eight lanes of it in temp first.
    template <class Op>
    void WithDrawVector(const Address& m, const Xmm& temp, Op op) {
        if (m_eight) {
            vbroadcasti128(Xbyak::Ymm(temp.getIdx()), m);
            op(temp);
        } else {
            op(m);
        }
    }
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
    // Eight lanes store pixels 4-7 at unit2. always: every pair, whatever its skip bits.
    void StorePairs(const Xmm& v, const Reg64& unit, const Reg64& unit2, int skip_bit, bool always = false);
    // Each pixel alone unless its skip bit is set.
    void StorePixels(const Xmm& v, const Reg64& unit, const Reg64& unit2, int skip_bit, u32 psm, bool keep_top_byte);
    // A 32-bit lane of v stored at local memory + 2 x (unit register) + offset, in the format class.
    void StorePixel(const Xmm& v, int lane, const Reg64& unit, u32 psm, bool keep_top_byte);

    // Eight lanes: the upper half of a 256-bit value into xmm0 (the working temporary).
    void UpperHalf(const Xmm& v);
    // A group's four 32-bit pixels from two 8-byte reads (pixels 0-1, 2-3) into v; eight lanes read the
    // second quad at unit2 through the 128-bit temp.
    void LoadPixels(const Xmm& v, const Reg64& unit, const Reg64& unit2, const Xmm& temp);

    const GSScanlineKey m_sel;
    const bool m_eight;
    // Spans without tests start and end on four pixels: the 8-pixel form masks their quads as tested spans do.
    const bool m_notest;
    const int m_lanes, m_zbit;
    // The vector registers, 128 or 256 bits wide by the form.
    const Xmm x0, x1, x2, x3, x4, x5, x6, x7, x8, x9, x10, x11, x12, x13, x14, x15;
    // The second quad's frame and depth addresses (8 pixels).
    const Reg64 m_frame2, m_depth2;
    const bool m_sprite, m_frame, m_textured, m_depth, m_fog, m_colour;
    Xbyak::Label m_step, m_exit;
};
