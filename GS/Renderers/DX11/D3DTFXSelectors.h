#pragma once
// The hardware draw's selectors as both Direct3D devices read them: the TFX shader variant's macros, the
// sampler, depth-stencil and blend descriptions the other selectors stand for, and the caches that keep
// what was made for a selector. Direct3D 11 and 12 number filters, address modes, comparisons, stencil
// operations, blend factors and operations alike, so one description serves both.

#include "GS/Renderers/Common/GSHWDrawConfig.h"

#include <array>
#include <cstring>
#include <unordered_map>

namespace D3D {

// Direct3D's numbering of the fixed-function values.
namespace Blend {
inline constexpr u8 Zero = 1, One = 2, SrcColor = 3, InvSrcColor = 4, SrcAlpha = 5, InvSrcAlpha = 6,
                    DestAlpha = 7, InvDestAlpha = 8, DestColor = 9, InvDestColor = 10, BlendFactor = 14,
                    InvBlendFactor = 15, Src1Color = 16, InvSrc1Color = 17, Src1Alpha = 18, InvSrc1Alpha = 19;
}
namespace BlendOp {
inline constexpr u8 Add = 1, Subtract = 2, RevSubtract = 3, Min = 4, Max = 5;
}
namespace Compare {
inline constexpr u8 Never = 1, Less = 2, Equal = 3, LessEqual = 4, Greater = 5, NotEqual = 6, GreaterEqual = 7,
                    Always = 8;
}
namespace StencilOp {
inline constexpr u8 Keep = 1, Zero = 2, Replace = 3;
}
namespace Address {
inline constexpr u8 Wrap = 1, Mirror = 2, Clamp = 3;
}
// A filter is three choices of point (0) or linear: minification, magnification and mip.
namespace Filter {
inline constexpr u32 MinLinear = 0x10, MagLinear = 0x4, MipLinear = 0x1;
inline constexpr u32 MinMagMipPoint = 0, MinMagMipLinear = MinLinear | MagLinear | MipLinear;
}
inline constexpr float kFloat32Max = 3.402823466e+38f;

struct BlendDesc {
    bool enable = false;
    u8 src = Blend::One, dst = Blend::Zero, op = BlendOp::Add;
    u8 src_alpha = Blend::One, dst_alpha = Blend::Zero, op_alpha = BlendOp::Add;
    u8 write_mask = 0xF; // red 1, green 2, blue 4, alpha 8
    bool operator==(const BlendDesc&) const = default;
};

// Both faces take the same stencil operations.
struct DepthStencilDesc {
    bool depth_enable = false, depth_write = false;
    u8 depth_func = Compare::Never;
    bool stencil_enable = false;
    u8 stencil_read_mask = 0, stencil_write_mask = 0;
    u8 stencil_fail = StencilOp::Keep, depth_fail = StencilOp::Keep, pass = StencilOp::Keep,
       stencil_func = Compare::Always;
    bool operator==(const DepthStencilDesc&) const = default;
};

struct SamplerDesc {
    u32 filter = Filter::MinMagMipPoint;
    u8 address_u = Address::Clamp, address_v = Address::Clamp, address_w = Address::Clamp;
    float mip_lod_bias = 0.0f;
    u32 max_anisotropy = 1;
    u8 comparison = Compare::Never;
    std::array<float, 4> border{};
    float min_lod = 0.0f, max_lod = kFloat32Max;
    bool operator==(const SamplerDesc&) const = default;
};

namespace TFX {

struct Macro {
    const char* name;
    int value;
};
inline constexpr size_t kVertexMacroCount = 5, kPixelMacroCount = 66;
using VertexMacros = std::array<Macro, kVertexMacroCount>;
using PixelMacros = std::array<Macro, kPixelMacroCount>;

// What the device tells the pixel variants besides the selector.
struct PixelFeatures {
    bool conservative_depth = false; // depth output bounded by the rasterized depth
    bool depth_feedback = false;     // the device's depth-feedback-loop feature
};

// The vertex selector's macros in their fixed order, and the entry its expansion asks for.
VertexMacros MakeVertexMacros(GSHWDrawConfig::VSSelector vs);
const char* VertexEntry(GSHWDrawConfig::VSSelector vs);
inline constexpr const char* kPixelEntry = "ps_main";

// The pixel selector's macros in their fixed order.
PixelMacros MakePixelMacros(const GSHWDrawConfig::PSSelector& ps, PixelFeatures features);

// The sampler, depth-stencil and blend state a selector stands for. Blending is off when it cannot change
// what the colour mask lets through.
SamplerDesc MakeSamplerDesc(GSHWDrawConfig::SamplerSelector s);
DepthStencilDesc MakeDepthStencilDesc(GSHWDrawConfig::DepthStencilSelector d);
BlendDesc MakeBlendDesc(GSHWDrawConfig::BlendState b, u8 colormask);
// The blend factor and operation a selector field names.
u8 BlendFactor(u8 selector_factor);
u8 BlendOperation(u8 selector_op);

// The blend cache's key: the colour mask in the low word, the blend selector in the high one. The constant
// is left out: it is the blend factor given when the state is bound, not part of the state.
inline u64 BlendKey(u8 colormask, GSHWDrawConfig::BlendState b) {
    return static_cast<u64>(colormask & 0xF) | (static_cast<u64>(b.key & 0x00FFFFFFu) << 32);
}

// What the draw reads of its own targets: colour by the frame-buffer mask, a destination-alpha test past
// the stencil, an alpha test keeping the target or blending with it; depth by the depth test in the
// shader, an alpha test keeping depth, or antialiased edges against it.
bool ReadsColour(const GSHWDrawConfig::PSSelector& ps);
bool ReadsDepth(const GSHWDrawConfig::PSSelector& ps);

struct PixelSelectorHash {
    size_t operator()(const GSHWDrawConfig::PSSelector& s) const {
        u64 a, b;
        std::memcpy(&a, &s.key[0], 8);
        std::memcpy(&b, &s.key[2], 8);
        const u64 h = (a * 0x9E3779B97F4A7C15ull) ^ (b + 0x7F4A7C159E3779B9ull + (a >> 29));
        return static_cast<size_t>(h ^ (h >> 31));
    }
};
struct KeyHash64 {
    size_t operator()(u64 k) const {
        k ^= k >> 33;
        k *= 0xFF51AFD7ED558CCDull;
        return static_cast<size_t>(k ^ (k >> 33));
    }
};

// What was made for each selector seen, kept until cleared; a failed make is kept too (as the empty
// value), so a selector is tried once. Keys of one byte index a table, wider keys hash.
template <typename Key, typename Value, typename Hash = std::hash<Key>> class SelectorCache {
public:
    template <typename Make> Value& Get(const Key& key, Make&& make) {
        auto [it, inserted] = m_map.try_emplace(key);
        if (inserted) it->second = make();
        return it->second;
    }
    const Value* Find(const Key& key) const {
        const auto it = m_map.find(key);
        return it == m_map.end() ? nullptr : &it->second;
    }
    // Gives every value to release, then forgets them.
    template <typename Release> void Clear(Release&& release) {
        for (auto& [key, value] : m_map) release(value);
        m_map.clear();
    }
    size_t Size() const { return m_map.size(); }

private:
    std::unordered_map<Key, Value, Hash> m_map;
};

template <typename Value, typename Hash> class SelectorCache<u8, Value, Hash> {
public:
    template <typename Make> Value& Get(u8 key, Make&& make) {
        if (!m_made[key]) {
            m_values[key] = make();
            m_made[key] = true;
            ++m_size;
        }
        return m_values[key];
    }
    const Value* Find(u8 key) const { return m_made[key] ? &m_values[key] : nullptr; }
    template <typename Release> void Clear(Release&& release) {
        for (size_t i = 0; i < 256; ++i)
            if (m_made[i]) {
                release(m_values[i]);
                m_values[i] = Value{};
                m_made[i] = false;
            }
        m_size = 0;
    }
    size_t Size() const { return m_size; }

private:
    std::array<Value, 256> m_values{};
    std::array<bool, 256> m_made{};
    size_t m_size = 0;
};

} // namespace TFX
} // namespace D3D
