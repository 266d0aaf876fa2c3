// Where the two display circuits read their framebuffers and where they land in the output picture.
#include "GS/GSState/GSPCRTCRegs.h"

#include "GS/GSState/GSConfig.h"
#include "GS/GSState/GSRegs.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Default picture size of a mode and the display position that counts as its origin. hstart is in
// DISPLAY's horizontal units, before the mode's divider; vstart is in lines.
struct Resolution {
    int width, height, hstart, vstart;
};
constexpr Resolution kNormal[6] = {{640, 224, 642, 25}, {640, 256, 676, 36}, {640, 480, 276, 34},
                                   {720, 480, 232, 35}, {1280, 720, 302, 24}, {1920, 540, 238, 40}};
// Only the first two rows differ from kNormal.
constexpr Resolution kOverscan[6] = {{711, 240, 498, 17}, {711, 288, 532, 21}, {640, 480, 276, 34},
                                     {720, 480, 232, 35}, {1280, 720, 302, 24}, {1920, 540, 238, 40}};

// The index is the mode code minus one. An unknown mode falls back to row 0.
const Resolution& resolution_of(int videomode) {
    const int i = videomode >= 0 && videomode < 6 ? videomode : 0;
    return GSConfig.pcrtc_overscan ? kOverscan[i] : kNormal[i];
}

void move(GSVector4i& r, int dx, int dy) {
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
}

// Gives the odd line with its sign: 3 gives 1, -3 gives -1 and 4 gives 0.
int odd_part(int t) { return (t & 1) ? (t > 0 ? 1 : -1) : 0; }

} // namespace

bool GSHasSameBlockLayout(u32 a, u32 b) {
    if (a == b) return true;
    auto pair = [&](u32 x, u32 y) { return (a == x && b == y) || (a == y && b == x); };
    return pair(PSMCT32, PSMCT24) || pair(PSMCT16, PSMCT16S) || pair(PSMZ32, PSMZ24) || pair(PSMZ16, PSMZ16S);
}

// Run after SetCircuit has handled both circuits, since that call fills these fields and may
// disable a circuit. CalculateFramebufferOffset relies on the result.
void GSPCRTCRegs::CheckSameSource() {
    const Circuit &a = circuit[0], &b = circuit[1];
    sameFramebuffer = a.enabled && b.enabled && a.FBP == b.FBP && a.FBW == b.FBW && GSHasSameBlockLayout(a.PSM, b.PSM);
}

bool GSPCRTCRegs::FrameWrap() const {
    const GSVector4i& a = circuit[0].framebufferRect;
    const GSVector4i& b = circuit[1].framebufferRect;
    return std::max(a.right, b.right) > 2047 || std::max(a.bottom, b.bottom) > 2047;
}

// Starts from the mode's size, so interlaced NTSC gives 640x448. Unless offsets are on, it is then
// cut to the area the enabled circuits show; a 512x448 display gives 512x448.
void GSPCRTCRegs::GetResolution(int& width, int& height) const {
    const Resolution& r = resolution_of(videomode);
    width = r.width;
    height = r.height;
    if (interlaced || oddFrontPorch || GSConfig.deinterlace_mode == 1) height *= 2;
    if (GSConfig.pcrtc_offsets) return;
    GSVector4i shown;
    if (circuit[0].enabled && circuit[1].enabled) shown = circuit[0].displayRect.runion(circuit[1].displayRect);
    else if (circuit[0].enabled) shown = circuit[0].displayRect;
    else shown = circuit[1].displayRect;
    width = std::min(width, shown.width());
    height = std::min(height, shown.height());
}

// A negative index asks for the union of both circuits.
GSVector4i GSPCRTCRegs::GetFramebufferRect(int i) const {
    if (i < 0) return circuit[0].framebufferRect.runion(circuit[1].framebufferRect);
    return circuit[i & 1].framebufferRect;
}

// Circuit 0 decides when both are enabled; 32 is the answer when neither is.
int GSPCRTCRegs::GetFramebufferBitDepth() const {
    if (circuit[0].enabled) return GSLocalMemory::m_psm[circuit[0].PSM & 63].bitsPerPixel;
    if (circuit[1].enabled) return GSLocalMemory::m_psm[circuit[1].PSM & 63].bitsPerPixel;
    return 32;
}

void GSPCRTCRegs::CalculateFramebufferOffset(bool scanmask, u64 dispfb1, u64 dispfb2) {
    for (Circuit& c : circuit) {
        // The offset is unsigned and may wrap here, but the later cast to int makes it negative:
        // 2000 with a right edge of 640 becomes -48.
        if (static_cast<int>(c.framebufferOffset[0]) + c.displayRect.right > 2048) c.framebufferOffset[0] -= 2048;
        if (static_cast<int>(c.framebufferOffset[1]) + c.displayRect.bottom > 2048) c.framebufferOffset[1] -= 2048;
    }
    const bool antiblur = GSConfig.pcrtc_antiblur && sameFramebuffer && !scanmask;
    Circuit &a = circuit[0], &b = circuit[1];
    // Two reads of one framebuffer that are a single pixel apart would blend into a blur, so both
    // take the smaller offset.
    if (antiblur && std::abs(static_cast<int>(a.framebufferOffset[0]) - static_cast<int>(b.framebufferOffset[0])) == 1 &&
        a.displayRect.left == b.displayRect.left) {
        const u32 x = std::min(a.framebufferOffset[0], b.framebufferOffset[0]);
        a.framebufferOffset[0] = b.framebufferOffset[0] = x;
    }
    // The vertical step below compares rectangle tops, so the offsets must be applied first.
    for (Circuit& c : circuit)
        move(c.framebufferRect, static_cast<int>(c.framebufferOffset[0]), static_cast<int>(c.framebufferOffset[1]));
    if (antiblur && std::abs(static_cast<int>(a.framebufferOffset[1]) - static_cast<int>(b.framebufferOffset[1])) <= 1) {
        // The circuit whose DBY differs from its previous value is taken as the one that moved. If
        // both or neither changed, it is the one lying lower. It is then pulled onto the other
        // when they are at most 4 lines apart.
        const bool a_changed = gs_bits(dispfb1, 43, 11) != gs_bits(a.prevDISPFB, 43, 11);
        const bool b_changed = gs_bits(dispfb2, 43, 11) != gs_bits(b.prevDISPFB, 43, 11);
        Circuit* moved;
        if (a_changed != b_changed) moved = a_changed ? &a : &b;
        else moved = a.framebufferRect.top > b.framebufferRect.top ? &a : &b;
        const Circuit* other = moved == &a ? &b : &a;
        const int d = other->framebufferRect.top - moved->framebufferRect.top;
        if (std::abs(d) <= 4) {
            moved->framebufferRect.top += d;
            moved->framebufferRect.bottom += d;
        }
    }
}

// Moves the rectangles that SetCircuit placed at the origin. The moves add up, so run it once
// after each SetCircuit.
void GSPCRTCRegs::CalculateDisplayOffset(bool scanmask) {
    const Resolution& res = resolution_of(videomode);
    const int hs = res.hstart, k = interlaced ? 2 : 1, vs = res.vstart * k;
    const int div = (videomode >= 0 && videomode < 6 ? kGSVideoModes[videomode].divider_minus_one : 3) + 1;
    Circuit &c0 = circuit[0], &c1 = circuit[1];
    const bool both = c0.enabled && c1.enabled;
    const bool antiblur = GSConfig.pcrtc_antiblur && !scanmask;
    int pos[2][2] = {{static_cast<int>(c0.displayPos[0]), static_cast<int>(c0.displayPos[1])},
                     {static_cast<int>(c1.displayPos[0]), static_cast<int>(c1.displayPos[1])}};
    int hbase = 1, vbase = 1;
    if (both) {
        // The base is the circuit nearer to the mode's start, and a tie picks circuit 1. With a
        // start of 642, positions 636 and 656 are 6 and 14 away, so circuit 0 wins.
        hbase = std::abs(pos[1][0] - hs) <= std::abs(pos[0][0] - hs) ? 1 : 0;
        vbase = std::abs(pos[1][1] - vs) <= std::abs(pos[0][1] - vs) ? 1 : 0;
        if (antiblur && std::abs(pos[0][1] - pos[1][1]) < 4) pos[0][1] = pos[1][1] = std::min(pos[0][1], pos[1][1]);
    } else if (c0.enabled) {
        hbase = vbase = 0;
    }
    if (GSConfig.pcrtc_offsets) {
        // Absolute placement: in NTSC, a position of 682 gives (682 - 642) / 4 = 10 pixels.
        for (int i = 0; i < 2; ++i) move(circuit[i].displayRect, (pos[i][0] - hs) / div, pos[i][1] - vs);
        if (both && GSConfig.pcrtc_antiblur) {
            GSVector4i& hb = circuit[hbase].displayRect;
            GSVector4i& ho = circuit[hbase ^ 1].displayRect;
            const int dx = ho.left - hb.left;
            // A circuit 1 to 3 pixels past the base is snapped onto it.
            if (dx >= 1 && dx <= 3) move(ho, -dx, 0);
            GSVector4i& vb = circuit[vbase].displayRect;
            GSVector4i& vo = circuit[vbase ^ 1].displayRect;
            const int dy = vo.top - vb.top;
            if (dy >= 1 && dy <= 3) move(vo, 0, -dy);
        }
        return;
    }
    const int off = -vs;
    // Remembers the odd line already applied to each circuit, so the later steps can subtract it
    // and not count it twice.
    int adj[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        if (!circuit[i].enabled) continue;
        const int t = pos[i][1] + off;
        if (t < 5) {
            adj[i] = odd_part(t);
            move(circuit[i].displayRect, 0, adj[i]);
        }
    }
    if (both) {
        const int ho = hbase ^ 1, vo = vbase ^ 1;
        // Without absolute offsets, only the distance to the base circuit matters. Antiblur drops
        // differences of 3 or less.
        const int dx = (pos[ho][0] - pos[hbase][0]) / div;
        if (!(dx <= 3 && antiblur)) move(circuit[ho].displayRect, dx, 0);
        const int dy = (pos[vo][1] - pos[vbase][1]) - adj[vo];
        if (!(dy <= 3 && antiblur)) move(circuit[vo].displayRect, 0, dy);
    }
    // Adds the rest of the base's vertical offset. For t = 3 the loop above moved it 1 line and
    // this moves it 2.
    const int t = pos[vbase][1] + off;
    if (t < 5 && t != 0)
        for (int i = 0; i < 2; ++i) move(circuit[i].displayRect, 0, t - adj[i]);
}
