// Palettes shared between sources by the contents of the CLUT.
#include "GS/Renderers/HW/GSTextureCache/GSTextureCache.h"

#include "GS/GSUtil/GSHash.h"
#include "GS/GSUtil/GSUtil.h"
#include "common/Console.h"

#include <cstring>

namespace {

constexpr size_t kMaxPalettes = 4096;

} // namespace

// Keeps its own copy of the table, so later changes to the caller's do not reach it. The buffer is
// rounded up to 64 bytes, which 16 entries (64 bytes) and 256 entries (1024) fill exactly.
GSTextureCache::Palette::Palette(GSTextureCache& cache, const u32* clut, u16 entries, bool need_gs_texture)
    : m_cache(cache), m_entries(entries) {
    const size_t bytes = size_t{entries} * sizeof(u32);
    m_clut_bytes.reset(new (std::align_val_t(32)) u8[(bytes + 63) & ~size_t{63}]);
    std::memcpy(m_clut_bytes.get(), clut, bytes);
    if (need_gs_texture) InitializeTexture();
    // The result packs the lowest alpha in its low byte and the highest in the next: 0x8000 means
    // 0 to 128.
    const u32 minmax = GSFindRGBAMinMax(m_clut_bytes.get(), entries, 1, static_cast<u32>(bytes));
    m_alpha_min = static_cast<u8>(minmax);
    m_alpha_max = static_cast<u8>(minmax >> 8);
}

GSTextureCache::Palette::~Palette() {
    if (!m_tex_palette) return;
    m_cache.m_source_memory_usage -= TextureBytes(m_tex_palette);
    m_cache.Device().Recycle(m_tex_palette);
}

void GSTextureCache::Palette::InitializeTexture() {
    if (m_tex_palette) return;
    m_tex_palette = m_cache.Device().CreateTexture(m_entries, 1, 1, GSTexture::Format::Color, false);
    // A failure leaves m_tex_palette null and uncounted, so a later call tries again.
    if (!m_tex_palette) {
        LogError("Failed to allocate %ux1 texture for palette", static_cast<unsigned>(m_entries));
        return;
    }
    m_tex_palette->Update({0, 0, m_entries, 1}, Clut(), m_entries * 4, 0);
    m_cache.m_source_memory_usage += TextureBytes(m_tex_palette);
}

size_t GSTextureCache::PaletteKeyHash::operator()(const PaletteKey& k) const {
    return static_cast<size_t>(GSHash().hash(k.clut, k.entries == 16 ? 64 : 1024));
}

// Compares the entries themselves, so two tables whose hashes collide do not end up sharing a
// palette.
bool GSTextureCache::PaletteKeyEqual::operator()(const PaletteKey& a, const PaletteKey& b) const {
    return a.entries == b.entries && std::memcmp(a.clut, b.clut, size_t{a.entries} * sizeof(u32)) == 0;
}

std::shared_ptr<GSTextureCache::Palette> GSTextureCache::LookupPaletteObject(const u32* clut, u16 entries,
                                                                             bool need_gs_texture) {
    PaletteMap& map = m_palettes[entries == 16 ? 0 : 1];
    const auto found = map.find({clut, entries});
    if (found != map.end()) {
        if (need_gs_texture) found->second->InitializeTexture();
        return found->second;
    }
    if (map.size() > kMaxPalettes) {
        const size_t before = map.size();
        for (auto it = map.begin(); it != map.end();) {
            // A count of one means the map is the last holder, so palettes still used by sources
            // survive the sweep.
            if (it->second.use_count() <= 1) it = map.erase(it);
            else ++it;
        }
        if (map.size() != before) map.reserve(kMaxPalettes);
    }
    auto palette = std::make_shared<Palette>(*this, clut, entries, need_gs_texture);
    // The key points into the palette's own copy. The caller's table may change later, which would
    // leave the entry under the wrong hash.
    map.emplace(PaletteKey{palette->Clut(), entries}, palette);
    return palette;
}

void GSTextureCache::AttachPaletteToSource(Source* s, u16 entries, bool need_gs_texture, bool update_alpha) {
    s->m_palette_obj = LookupPaletteObject(m_renderer.Memory().clut().Table32(), entries, need_gs_texture);
    // A plain pointer; m_palette_obj held beside it keeps the texture alive.
    s->m_palette = need_gs_texture ? s->m_palette_obj->m_tex_palette : nullptr;
    if (!update_alpha) return;
    s->m_alpha_min = s->m_palette_obj->m_alpha_min;
    s->m_alpha_max = s->m_palette_obj->m_alpha_max;
    s->m_valid_alpha_minmax = true;
    const Target* t = s->m_from_target;
    // A PSMT8H source reads its index from the target's alpha, so entries outside that range are
    // not used. With alpha 0 to 128 and 256 entries, 129 entries are scanned; the clamps keep the
    // range inside the table and at least one entry long.
    if (s->Format() == PSMT8H && t && (t->m_valid_alpha_low || t->m_valid_alpha_high)) {
        const int last = s->m_palette_obj->m_entries - 1;
        const int lo = std::clamp(t->m_alpha_min, 0, last), hi = std::clamp(t->m_alpha_max, lo, last);
        const u32 minmax = GSFindRGBAMinMax(reinterpret_cast<const u8*>(s->m_palette_obj->Clut() + lo),
                                            static_cast<u32>(hi - lo + 1), 1, static_cast<u32>(hi - lo + 1) * 4);
        s->m_alpha_min = static_cast<u8>(minmax);
        s->m_alpha_max = static_cast<u8>(minmax >> 8);
    }
}
