/*
 * Keeps converted textures by the TEX0, TEXA and row width they were made for, and links each into
 * the list of every page it covers. Lookup searches the list of the texture's base page and builds
 * a texture when none matches. InvalidatePages walks the same lists to clear block bits, so that
 * the next Texture::Update converts those blocks again. The map owns the textures while the lists
 * hold bare pointers, so a texture has to leave its lists before it is erased.
 */
#include "GS/Renderers/SW/GSTextureCacheSW/GSTextureCacheSW.h"

#include <algorithm>

namespace {

// The bits of a 32-bit memory word that a format stores; formats of other layouts touch whole words.
u32 word_bits(u32 psm) {
    const GSLocalMemory::psm_t& e = GSLocalMemory::m_psm[psm & 63];
    return e.unitBits == 32 && e.bitsPerPixel == 32 ? e.storedBitsMask : 0xFFFFFFFFu;
}

} // namespace

GSTextureCacheSW::GSTextureCacheSW(GSLocalMemory& mem) : m_mem(mem) {
    for (auto& l : m_lists) l.reserve(4);
}

GSTextureCacheSW::~GSTextureCacheSW() { RemoveAll(); }

GSTextureCacheSW::Texture* GSTextureCacheSW::Lookup(u64 tex0, u64 texa, u32 tw0) {
    const u32 psm = static_cast<u32>(tex0 >> 20) & 63;
    const u32 bits = GSLocalMemory::m_psm[psm].texelBits;
    const bool tcc = (tex0 >> 34) & 1;
    std::vector<Texture*>& list = m_lists[(tex0 & 0x3FFF) >> 5 & 511];
    for (size_t i = 0; i < list.size(); ++i) {
        Texture* t = list[i];
        if (((t->m_TEX0 ^ tex0) & 0x3FFFFFFFFull) != 0) continue;
        // TEXA matters to 16- and 24-bit texels with TCC set; other textures are shared whatever
        // their TEXA.
        if ((bits == 16 || bits == 24) && tcc && t->m_TEXA != texa) continue;
        if (tw0 != 0 && t->m_tw != tw0) continue;
        std::rotate(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(i), list.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        t->m_age = 0;
        return t;
    }
    auto owned = std::make_unique<Texture>(m_mem, tw0, tex0, texa);
    Texture* t = owned.get();
    m_textures.emplace(t, std::move(owned));
    for (u16 p : t->m_pages.pages) m_lists[p].insert(m_lists[p].begin(), t);
    return t;
}

void GSTextureCacheSW::InvalidatePages(const GSPageRange& range, u32 psm) {
    const u32 written = word_bits(psm);
    for (u16 p : range.pages)
        for (Texture* t : m_lists[p]) {
            if ((t->m_stored_bits & written) == 0) continue;
            if (t->m_repeating) {
                // An entry's low half picks the word of m_valid, its high half is the mask of bits
                // to keep.
                for (u64 entry : (*t->m_p2t)[p]) t->m_valid[static_cast<u32>(entry) & 511] &= static_cast<u32>(entry >> 32);
            } else {
                // Bits follow block numbers here, 32 to a page, so word p is exactly page p.
                t->m_valid[p] = 0;
            }
            t->m_complete = false;
        }
}

void GSTextureCacheSW::Unlink(Texture* t) {
    for (u16 p : t->m_pages.pages) {
        auto& l = m_lists[p];
        l.erase(std::remove(l.begin(), l.end(), t), l.end());
    }
}

void GSTextureCacheSW::RemoveAll() {
    m_textures.clear();
    for (auto& l : m_lists) {
        l.clear();
        l.shrink_to_fit();
        l.reserve(4);
    }
}

void GSTextureCacheSW::IncAge() {
    for (auto it = m_textures.begin(); it != m_textures.end();) {
        Texture* t = it->first;
        // A lookup sets the age back to 0; the eleventh call without one drops the texture.
        if (++t->m_age > 10) {
            Unlink(t);
            it = m_textures.erase(it);
        } else {
            ++it;
        }
    }
}
