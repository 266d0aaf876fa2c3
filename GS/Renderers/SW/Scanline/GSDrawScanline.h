#pragma once
// Turns a draw's key into its set-up, span and edge functions, and holds the portable routines.

#include "GS/GSLocalMemory/GSLocalMemory.h"
#include "GS/Renderers/SW/Data/GSRasterizerData.h"
#include "GS/Renderers/SW/Data/GSScanlineDrawParams.h"
#include "GS/Renderers/SW/Scanline/GSFunctionMap.h"

#include <cstdio>
#include <functional>

class alignas(32) GSDrawScanline {
public:
    // Where the functions of a key come from; a generator without room answers null.
    struct Generators {
        std::function<GSSetupPrimFn(u64)> setup;
        std::function<GSDrawScanlineFn(u64)> scanline;
        // Rewinds the code the generators emitted into (after the maps forgot it), and its size.
        std::function<void()> reset;
        std::function<size_t()> code_used;
        // The 8-pixel forms, over the local data's eight-lane records (none without the build). They
        // answer the portable routine (which has only the 4-pixel layout) for a selector they do not
        // cover or whose emission failed, and the draw then takes the 4-pixel pair.
        std::function<GSSetupPrimFn(u64)> setup8;
        std::function<GSDrawScanlineFn(u64)> scanline8;
    };
    static Generators PortableGenerators();

    explicit GSDrawScanline(Generators generators = PortableGenerators());
    ~GSDrawScanline();
    GSDrawScanline(const GSDrawScanline&) = delete;
    GSDrawScanline& operator=(const GSDrawScanline&) = delete;

    // Fills the job's three function slots; false when one is missing.
    bool PrepareDrawFunctions(GSRasterizerData& data);
    // Points the local data at the job's parameter block and sets the constant level's wrap bounds.
    static void BindLocalData(GSRasterizerData& data, GSScanlineLocalData& local);
    // Forgets every generated function; the next lookups make them again.
    void DiscardGeneratedCode();
    void PrintStats(std::FILE* out = stdout) const;

    // The portable per-primitive set-up: gradients into skip offsets, quad steps and constants.
    static void PortableSetupPrim(const GSVertexSW* vertices, const u16* indices, const GSVertexSW& gradient,
                                  GSScanlineLocalData& local);
    // The portable span routine: every stage of the key, quad by quad.
    static void PortableScanline(int pixels, int left, int top, const GSVertexSW& scan, GSScanlineLocalData& local);
    // The portable edge routine: the one group of an antialiased edge span, under the draw's edge key.
    static void PortableEdge(int pixels, int left, int top, const GSVertexSW& scan, GSScanlineLocalData& local);
    // The portable routine that draws spans of a key (its edge bit picks the edge routine).
    static GSDrawScanlineFn PortableScanlineFor(u64 key);
    // Stores the sprite's constant depth and colour over a rectangle, each under its write mask.
    static void FillRect(const GSVector4i& r, const GSVertexSW& v, GSScanlineLocalData& local);

    const GSCodeGeneratorFunctionMap<u64, GSSetupPrimFn>& setup_map() const { return m_sp_map; }
    const GSCodeGeneratorFunctionMap<u64, GSDrawScanlineFn>& scanline_map() const { return m_ds_map; }
    const GSCodeGeneratorFunctionMap<u64, GSDrawScanlineFn>& scanline8_map() const { return m_ds8_map; }

private:
    GSCodeGeneratorFunctionMap<u64, GSSetupPrimFn> m_sp_map;
    GSCodeGeneratorFunctionMap<u64, GSDrawScanlineFn> m_ds_map;
    GSCodeGeneratorFunctionMap<u64, GSSetupPrimFn> m_sp8_map;
    GSCodeGeneratorFunctionMap<u64, GSDrawScanlineFn> m_ds8_map;
    const bool m_eight;
    std::function<void()> m_reset;
    std::function<size_t()> m_code_used;
};
