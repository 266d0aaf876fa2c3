#include "GS/Renderers/HW/GSTextureCache/GSHalfPixelMoves.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <tuple>

namespace {

struct BlockOrigin {
    bool ok = false;
    int x = 0, y = 0;
};

// Where the 32-bit target (tbp, tbw) holds the block of 16-bit pixel (x, y) of the buffer (bp, bw).
BlockOrigin origin_in_target(u32 bp, u32 bw, int x, int y, u32 tbp, u32 tbw) {
    const GSLocalMemory::psm_t& e16 = GSLocalMemory::m_psm[PSMCT16];
    const u32 block = GSLocalMemory::PixelAddress(PSMCT16, x, y, bp, bw) / e16.unitsPerBlock;
    const u32 rel = (block - tbp) & 0x3FFF, page = rel >> 5, inner = rel & 31;
    const auto& order = GSLocalMemory::m_psm[PSMCT32].blockOrder;
    for (int by = 0; by < 4; ++by)
        for (int bx = 0; bx < 8; ++bx)
            if (order[by][bx] == inner)
                return {true, static_cast<int>(page % tbw) * 64 + bx * 8, static_cast<int>(page / tbw) * 32 + by * 8};
    return {};
}

bool inside(const GSVector4i& outer, const GSVector4i& r) {
    return r.left >= outer.left && r.top >= outer.top && r.right <= outer.right && r.bottom <= outer.bottom;
}

// Pieces with the same channels and the same distance to what they read, one edge in common, become one.
void merge(std::vector<GSChannelMove>& pieces, bool across) {
    using Key = std::tuple<bool, int, int, int, int, int>;
    std::map<Key, size_t> open; // the piece whose far edge lies at the key's place
    std::vector<GSChannelMove> out;
    auto key_of = [across](const GSChannelMove& m, bool far) {
        const int dxr = m.from_x - m.rect.left, dyr = m.from_y - m.rect.top;
        return across ? Key{m.to_red_green, dxr, dyr, m.rect.top, m.rect.bottom, far ? m.rect.right : m.rect.left}
                      : Key{m.to_red_green, dxr, dyr, m.rect.left, m.rect.right, far ? m.rect.bottom : m.rect.top};
    };
    for (const GSChannelMove& m : pieces) {
        const auto it = open.find(key_of(m, false));
        if (it == open.end()) {
            open[key_of(m, true)] = out.size();
            out.push_back(m);
            continue;
        }
        const size_t i = it->second;
        open.erase(it);
        (across ? out[i].rect.right : out[i].rect.bottom) = across ? m.rect.right : m.rect.bottom;
        open[key_of(out[i], true)] = i;
    }
    pieces.swap(out);
}

} // namespace

std::optional<std::vector<GSChannelMove>> HalfPixelMoves(u32 bp, u32 bw, int sx, int dx, int y, int w, int h, u32 tbp,
                                                        u32 tbw, const GSVector4i& within) {
    const int delta = dx - sx;
    if (std::abs(delta) != 8 || w <= 0 || h <= 0 || tbw == 0 || sx < 0 || dx < 0 || y < 0 ||
        std::max(sx, dx) + w > 2048 || y + h > 2048)
        return std::nullopt;
    std::vector<GSChannelMove> pieces;
    // Block columns of the 16-bit view, each block's rows, then its two halves: within a column, the next
    // block row is the next 32-bit block to the right.
    for (int bx = dx & ~15; bx < dx + w; bx += 16)
        for (int by = y & ~7; by < y + h; by += 8) {
            const int y0 = std::max(by, y), y1 = std::min(by + 8, y + h);
            for (int half = 0; half < 2; ++half) {
                const int hx = bx + 8 * half, x0 = std::max(hx, dx), x1 = std::min(hx + 8, dx + w);
                if (x0 >= x1) continue;
                // The half written and the half read sit at the same place of their blocks.
                const BlockOrigin d = origin_in_target(bp, bw, x0, y0, tbp, tbw);
                const BlockOrigin s = origin_in_target(bp, bw, x0 - delta, y0, tbp, tbw);
                if (!d.ok || !s.ok) return std::nullopt;
                const int ox = x0 - hx, oy = y0 - by, pw = x1 - x0, ph = y1 - y0;
                GSChannelMove m;
                m.rect = {d.x + ox, d.y + oy, d.x + ox + pw, d.y + oy + ph};
                m.from_x = s.x + ox;
                m.from_y = s.y + oy;
                m.to_red_green = half == 0;
                if (!inside(within, m.rect) || !inside(within, {m.from_x, m.from_y, m.from_x + pw, m.from_y + ph}))
                    return std::nullopt;
                pieces.push_back(m);
            }
        }
    merge(pieces, true);
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const GSChannelMove& a, const GSChannelMove& b) { return a.rect.top < b.rect.top; });
    merge(pieces, false);
    return pieces;
}
