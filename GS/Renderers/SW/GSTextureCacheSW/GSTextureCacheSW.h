#pragma once
// Linear copies of GS textures for the software renderer: RGBA8 texels, or palette indices for the indexed
// formats, converted block by block as draws need them and invalidated page by page when memory is written.

#include "GS/GSLocalMemory/GSAlignedBuffer.h"
#include "GS/GSLocalMemory/GSLocalMemory.h"
#include "GS/GSLocalMemory/GSPageRange.h"

#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class GSTextureCacheSW {
public:
    class Texture {
    public:
        Texture(GSLocalMemory& mem, u32 tw0, u64 tex0, u64 texa);
        virtual ~Texture() = default;
        void Reset(u32 tw0, u64 tex0, u64 texa);
        // Converts what the texel rectangle needs, adding the bytes converted to unswizzled when given;
        // false when the storage cannot be had.
        bool Update(const GSVector4i& rect, double* unswizzled = nullptr);
        bool Save(const std::string& path) const;

        u64 m_TEX0 = 0;
        u64 m_TEXA = 0;
        GSAlignedBytes m_buff;
        u32 m_tw = 0;
        u32 m_age = 0;
        bool m_complete = false;
        bool m_repeating = false;
        const GSTexturePages* m_p2t = nullptr;
        std::array<u32, 512> m_valid{};
        u32 m_stored_bits = 0;
        GSPageRange m_pages;

        u8* buffer() const { return m_buff.get(); }
        u32 psm() const { return static_cast<u32>(m_TEX0 >> 20) & 63; }

    private:
        GSLocalMemory& m_mem;
    };

    explicit GSTextureCacheSW(GSLocalMemory& mem);
    virtual ~GSTextureCacheSW();
    GSTextureCacheSW(const GSTextureCacheSW&) = delete;
    GSTextureCacheSW& operator=(const GSTextureCacheSW&) = delete;

    // The cache keeps the texture; tw0 is the wanted row width (log2), 0 for the texture's own.
    Texture* Lookup(u64 tex0, u64 texa, u32 tw0 = 0);
    void InvalidatePages(const GSPageRange& pages, u32 psm);
    void RemoveAll();
    // Drops textures no lookup found for more than ten frames.
    void IncAge();
    size_t size() const { return m_textures.size(); }

private:
    void Unlink(Texture* t);

    GSLocalMemory& m_mem;
    std::unordered_map<Texture*, std::unique_ptr<Texture>> m_textures;
    // Per page, the textures on it, most recently found first.
    std::array<std::vector<Texture*>, 512> m_lists;
};
