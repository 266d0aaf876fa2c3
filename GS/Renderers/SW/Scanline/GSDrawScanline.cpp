/*
 * Finds or generates the set-up, span and edge functions for a job's selector key and stores them
 * in the job, which the rasterizer then draws with. Functions are cached by key in two families of
 * maps, one of them eight lanes wide and used only if both of its generators exist. A failed
 * lookup is reported to the caller, which may discard all the code and try again.
 */
#include "GS/Renderers/SW/Scanline/GSDrawScanline.h"

#include "common/Console.h"
#include "common/Timer.h"

GSDrawScanline::Generators GSDrawScanline::PortableGenerators() {
    Generators g;
    g.setup = [](u64) -> GSSetupPrimFn { return &GSDrawScanline::PortableSetupPrim; };
    g.scanline = &GSDrawScanline::PortableScanlineFor;
    return g;
}

// The eight-lane generators are not moved from, because m_eight still has to test them.
GSDrawScanline::GSDrawScanline(Generators generators)
    : m_sp_map("GSSetupPrim", std::move(generators.setup)), m_ds_map("GSDrawScanline", std::move(generators.scanline)),
      m_sp8_map("GSSetupPrim8", generators.setup8), m_ds8_map("GSDrawScanline8", generators.scanline8),
      m_eight(generators.setup8 && generators.scanline8), m_reset(std::move(generators.reset)),
      m_code_used(std::move(generators.code_used)) {}

GSDrawScanline::~GSDrawScanline() {
    if (m_code_used)
        if (const size_t used = m_code_used()) LogInfo("SW JIT generated %zu bytes of code", used);
}

bool GSDrawScanline::PrepareDrawFunctions(GSRasterizerData& data) {
    const GSScanlineKey key = data.params.selector;
    if (m_eight) {
        // All routines of a draw have one width: a set-up writes the records its spans and edges read.
        const GSDrawScanlineFn span = m_ds8_map.FindOrCreate(key.key());
        if (!span) return false;
        GSDrawScanlineFn edge = nullptr;
        if (key.aa1 && span != &GSDrawScanline::PortableScanline) {
            edge = m_ds8_map.FindOrCreate(key.EdgeKey().key());
            if (!edge) return false;
        }
        // One portable routine among the three sends the whole draw to the other maps. When the
        // span is already portable, the edge was not looked up and stays null, which this test
        // allows for.
        const bool wide = span != &GSDrawScanline::PortableScanline && (!key.aa1 || edge != &GSDrawScanline::PortableEdge);
        const GSSetupPrimFn setup = wide ? m_sp8_map.FindOrCreate(key.SetupKey().key()) : nullptr;
        if (wide && !setup) return false;
        if (setup && setup != &GSDrawScanline::PortableSetupPrim) {
            data.scanline_fn = span;
            data.setup_fn = setup;
            data.edge_fn = edge;
            return true;
        }
    }
    data.scanline_fn = m_ds_map.FindOrCreate(key.key());
    if (!data.scanline_fn) return false;
    if (key.aa1) {
        data.edge_fn = m_ds_map.FindOrCreate(key.EdgeKey().key());
        if (!data.edge_fn) return false;
    } else {
        // Cleared explicitly, so a job without aa1 carries no edge function from before.
        data.edge_fn = nullptr;
    }
    data.setup_fn = m_sp_map.FindOrCreate(key.SetupKey().key());
    return data.setup_fn != nullptr;
}

// The local data keeps a pointer into the job, so the job must outlive its use. The level bounds
// are written only for a fixed mipmap level; otherwise they keep their old contents.
void GSDrawScanline::BindLocalData(GSRasterizerData& data, GSScanlineLocalData& local) {
    const GSScanlineDrawParams& p = data.params;
    local.global_data = &p;
    if (p.selector.mmin && p.selector.lcm) {
        const u32 level = static_cast<u32>(p.fixed_level[0]);
        // A bound of 255 at level 2 becomes 63. From level 16 on no bit of a 16-bit value is left,
        // and the test also avoids shifts too wide for the type; a negative level turns into a
        // huge unsigned one and gives 0 too.
        auto shifted = [level](u16 v) -> u16 { return level >= 16 ? 0 : static_cast<u16>(v >> level); };
        for (int i = 0; i < 4; ++i) {
            local.level_wrap_min[i] = shifted(p.wrap_quad[0]);
            local.level_wrap_min[4 + i] = shifted(p.wrap_quad[1]);
            local.level_wrap_max[i] = shifted(p.wrap_quad[2]);
            local.level_wrap_max[4 + i] = shifted(p.wrap_quad[3]);
        }
    }
}

// Function pointers stored in earlier jobs are stale after this, so none of those jobs may still
// be queued or drawing.
void GSDrawScanline::DiscardGeneratedCode() {
    LogWarning("GS Software JIT cache overflow, resetting.");
    m_sp_map.DiscardCode();
    m_ds_map.DiscardCode();
    m_sp_map.ForgetFunctions();
    m_ds_map.ForgetFunctions();
    m_sp8_map.DiscardCode();
    m_ds8_map.DiscardCode();
    m_sp8_map.ForgetFunctions();
    m_ds8_map.ForgetFunctions();
    if (m_reset) m_reset();
}

void GSDrawScanline::PrintStats(std::FILE* out) const {
    m_ds_map.DumpStats(out, static_cast<double>(GetTickFrequency()));
}
