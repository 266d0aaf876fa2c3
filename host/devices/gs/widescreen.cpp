/*
 * Turns a stream of per-blank flags into a steady widescreen choice, and edits GIF packets in
 * place so that square HUD sprites suit the wider picture. The two parts do not call each other.
 * The caller keeps the decider and the offset tracker between calls, since both carry state that
 * later calls build on.
 */
#include "host/devices/gs/widescreen.h"

#include "common/GsFacts.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace qor_host {

WidescreenFlags& widescreen_flags() {
    static WidescreenFlags flags;
    return flags;
}

// The unequal limits keep the choice from flickering: from a fresh start the 12th flagged blank in
// a row switches it on, and a single flagged blank restarts the count towards switching back.
bool WidescreenDecider::step(int taken) {
    history = (history << 1) | (taken != 0 ? 1u : 0u);
    unflagged_run = taken != 0 ? 0 : unflagged_run + 1;
    if (decided) {
        if (unflagged_run >= 30) decided = false;
    } else if (std::popcount(history & 0xFFFF) >= 12) {
        decided = true;
    }
    return decided;
}

namespace {
inline uint64_t load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
} // namespace

int fix_widescreen_hud(uint8_t* pk, uint32_t bytes, XyOffsetTracker& off) {
    int changed = 0;
    uint64_t p = 0;
    while (p + 16 <= bytes) {
        const GifTag tag = GifTag::at(pk + p);
        const uint64_t nloop = tag.nloop();
        const uint64_t nreg = tag.nreg();
        p += 16;
        const uint64_t size = tag.data_bytes();
        if (tag.flg() != GifFlag::Packed) {
            p += size;
            continue;
        }
        // A tag whose data runs past the packet ends the walk before its data is touched.
        if (p + size > bytes) break;
        bool has_ad = false;
        for (uint32_t r = 0; r < nreg; ++r)
            has_ad |= tag.reg(r) == kGifRegAd;
        if (nloop && has_ad)
            for (uint64_t q = 0; q < nloop * nreg; ++q) {
                const uint8_t* d = pk + p + q * 16;
                if (tag.reg(static_cast<uint32_t>(q % nreg)) == kGifRegAd && d[8] == gs_reg(GsRegister::XYOFFSET_1)) {
                    const uint64_t v = load64(d);
                    off.ofx = v & 0xFFFF;
                    off.ofy = (v >> 32) & 0xFFFF;
                }
            }
        // A textured fan of three vertices, each ST, RGBAQ and XYZ2 (or XYZF2).
        const bool fan = tag.pre() && (tag.prim() & 7) == 5 && ((tag.prim() >> 4) & 1) && nloop == 3 && nreg == 3 &&
                         ((tag.hi & 0xFFF) & 0xEFF) == 0x412;
        if (fan) {
            uint8_t* q[3] = {pk + p + 2 * 16, pk + p + 5 * 16, pk + p + 8 * 16};
            uint32_t xs[3], ys[3];
            for (int i = 0; i < 3; ++i) {
                const uint64_t v = load64(q[i]);
                xs[i] = v & 0xFFFF;
                ys[i] = (v >> 32) & 0xFFFF;
            }
            const double minx = std::min({xs[0], xs[1], xs[2]}), maxx = std::max({xs[0], xs[1], xs[2]});
            const double miny = std::min({ys[0], ys[1], ys[2]}), maxy = std::max({ys[0], ys[1], ys[2]});
            const double w = (maxx - minx) / 16.0, h = (maxy - miny) / 16.0;
            // Uses the largest Y, the fan's lower edge, so the whole sprite must lie near the top.
            const double top = (maxy - static_cast<double>(off.ofy)) / 16.0;
            if (std::fabs(w - h) < 1 && w >= 24 && w <= 136 && top <= 100) {
                const double c = (minx + maxx) / 2;
                for (int i = 0; i < 3; ++i) {
                    // 0.75 is 4:3 divided by 16:9. A 64-pixel sprite from 28672 to 29696, in
                    // sixteenths, becomes 28800 to 29568: 48 pixels around the same centre.
                    const uint16_t nx = static_cast<uint16_t>(std::lround(c + 0.75 * (xs[i] - c)));
                    std::memcpy(q[i], &nx, 2);
                }
                ++changed;
            }
        }
        p += size;
    }
    return changed;
}

} // namespace qor_host
