/*
 * Carries out UNPACK, from the code word to the writes in VU data memory. Setup works out the
 * target address and the number of data words to expect; each transfer then takes words from the
 * packet, gathers them in the unit's buffer when they span packets, and runs the unpack once the
 * last has arrived. The run goes to the VU1 thread while that is active, else to a generated
 * routine or to the interpreter loop, which calls one kernel per vector. The VIF's state and its
 * NUM register carry the progress between calls, so setup must come before any transfer.
 */
#include "core/vif/VifUnpack.h"

#include "common/Console.h"
#include "core/ee/memory/EeMemory.h"
#include "core/vif/VifDma.h"
#include "core/vif/VifVu1Thread.h"
#include "core/vif/unpack_recompiler/VifUnpackCache.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace qor::vif {

// Gathered data outlives the packet that brought it: bufferBytes above zero means an unpack still
// waits for the rest.
VifUnpackUnit vifUnpackUnits[2];

// Elements times element size, so V3-16 takes 3 * 2 = 6. Zero marks a format that does not exist;
// test for it before dividing.
const u8 VifUnpackVectorBytes[16] = {4, 2, 1, 0, 8, 4, 2, 0, 12, 6, 3, 0, 16, 8, 4, 2};

namespace {

bool g_recompiler = true;

// Packed elements can start at any byte, so they are copied out instead of read through a typed
// pointer.
template <typename T> T load(const u8* p) {
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

// Format 15 shares the low bits of 3, 7 and 11 but is the packed colour format.
template <u32 Fmt> constexpr bool kInvalid = (Fmt & 3) == 3 && Fmt != 15;

// The four lane values of one vector before mask and mode.
template <u32 Fmt, bool Usn> inline void lanes(const u8* s, u32 e[4]) {
    // Three 5-bit colours and one bit of alpha each move to the top of a byte: 0x8001 gives 8, 0,
    // 0, 128.
    if constexpr (Fmt == 15) {
        const u32 d = load<u16>(s);
        e[0] = (d & 0x1F) << 3;
        e[1] = ((d >> 5) & 0x1F) << 3;
        e[2] = ((d >> 10) & 0x1F) << 3;
        e[3] = (d >> 15) << 7;
        return;
    }
    constexpr u32 vn = Fmt >> 2, vl = Fmt & 3;
    constexpr u32 count = vn == 0 ? 1 : vn == 1 ? 2 : 4; // V3 reads the next vector's first element
    u32 v[4];
    for (u32 i = 0; i < count; i++) {
        if constexpr (vl == 0) v[i] = load<u32>(s + 4 * i);
        else if constexpr (vl == 1) v[i] = Usn ? u32(load<u16>(s + 2 * i)) : u32(s32(load<s16>(s + 2 * i)));
        else v[i] = Usn ? u32(s[i]) : u32(s32(s8(s[i])));
    }
    if constexpr (vn == 0) e[0] = e[1] = e[2] = e[3] = v[0];
    else if constexpr (vn == 1) e[0] = v[0], e[1] = v[1], e[2] = v[0], e[3] = v[1];
    else e[0] = v[0], e[1] = v[1], e[2] = v[2], e[3] = v[3];
}

// The write cycle picks the mask byte and the column, and cycles past the fourth share the
// fourth's. Two mask bits rule each lane: byte 0xE4 gives x data, y its row, z the column and
// leaves w alone. MODE 2 and 3 also put the result in the row, so vectors must run in order.
template <u32 Fmt, bool Usn, u32 Mode, bool Masked> void kernel(VifState& vif, u32 mask, u32* dst, const u8* src) {
    if constexpr (kInvalid<Fmt>) {
        LogWarning("Vpu/Vif: Invalid Unpack");
    } else {
        constexpr u32 mode = Fmt == 15 ? 0 : Mode; // the colour format ignores MODE
        u32 e[4];
        lanes<Fmt, Usn>(src, e);
        const u32 c = std::min<u32>(vif.unpackCl, 3);
        for (u32 i = 0; i < 4; i++) {
            const u32 code = Masked ? (mask >> (8 * c + 2 * i)) & 3 : 0;
            switch (code) {
            case 0:
                if constexpr (mode == 0) dst[i] = e[i];
                else if constexpr (mode == 1) dst[i] = e[i] + vif.maskRow[i];
                else if constexpr (mode == 2) dst[i] = vif.maskRow[i] = e[i] + vif.maskRow[i];
                else dst[i] = vif.maskRow[i] = e[i];
                break;
            case 1: dst[i] = vif.maskRow[i]; break;
            case 2: dst[i] = vif.maskCol[c]; break;
            default: break; // write-protected
            }
        }
    }
}

// N is the table index taken apart: 0x6C is MODE 1, usn 1, no mask, format 12.
template <size_t N> constexpr VifUnpackKernel make() {
    constexpr u32 mode = (N >> 6) & 3, fmt = N & 15;
    constexpr bool usn = (N >> 5) & 1, m = (N >> 4) & 1;
    // The 32-bit formats do not extend, so both usn values share one kernel.
    constexpr bool u = (fmt & 3) == 0 ? false : usn;
    return &kernel<fmt, u, mode, m>;
}
template <size_t... N> constexpr std::array<VifUnpackKernel, sizeof...(N)> table(std::index_sequence<N...>) {
    return {make<N>()...};
}
constexpr std::array<VifUnpackKernel, 256> kOneVif = table(std::make_index_sequence<256>{});

u8* vu_data(u32 idx) {
    return VuMemory() + (idx ? kVu1DataOffset : kVu0DataOffset);
}

// Zero stands for 256, which the 8-bit field cannot hold; WL below follows the same rule.
u32 num_of_code(u32 code) {
    const u32 n = (code >> 16) & 0xFF;
    return n ? n : 256;
}
u32 wl_of(u32 cycle) {
    const u32 wl = (cycle >> 8) & 0xFF;
    return wl ? wl : 256;
}
} // namespace

// Both VIFs run the same kernels: each takes its VIF's rows, columns and write cycle from the state it is
// handed.
const VifUnpackKernel VifUnpackKernels[512] = {
#define Q(i) kOneVif[i], kOneVif[i + 1], kOneVif[i + 2], kOneVif[i + 3]
#define R(i) Q(i), Q(i + 4), Q(i + 8), Q(i + 12)
#define S(i) R(i), R(i + 16), R(i + 32), R(i + 48)
#define T(i) S(i), S(i + 64), S(i + 128), S(i + 192)
    T(0), T(0)
#undef T
#undef S
#undef R
#undef Q
};

// WL 0 counts as 256 and CL is at most 255, so that case fills too.
bool VifUnpackFillingCycle(u32 cycle) {
    const u32 cl = cycle & 0xFF, wl = (cycle >> 8) & 0xFF;
    return wl == 0 || cl < wl;
}

bool VifUnpackFilling(u32 idx) {
    return VifUnpackFillingCycle(VifReg(idx, kCycle));
}

// NUM goes in as a pointer because the run counts it down; the other registers are read once,
// here.
VifUnpackContext VifUnpackContextOf(u32 idx, u32 code) {
    return {idx, &Vif(idx), code, VifReg(idx, kCycle), VifReg(idx, kMode) & 3, VifReg(idx, kMask),
            &VifReg(idx, kNum), vu_data(idx)};
}

void VifUnpackRun(const VifUnpackContext& ctx, const u8* src, u32 avail, bool filling) {
    if (g_recompiler) VifDynarecUnpack(ctx, src, avail, filling);
    else VifUnpackInterpret(ctx, src, avail, filling);
}

namespace {

template <u32 Idx> [[gnu::always_inline]] inline void setup(VifCode c) {
    constexpr u32 idx = Idx;
    VifState& v = Vif(idx);
    // Until the counter reaches 3 a queued program is left waiting; after that each unpack first
    // tries to start it.
    if (v.unpackCalls++ >= 3) VifExecQueue(idx);
    const u32 code = c.word;
    v.unpackUsn = (code >> 14) & 1;
    const u32 num = num_of_code(code);
    VifReg(idx, kNum) = num;
    const u32 cycle = VifReg(idx, kCycle), cl = cycle & 0xFF, wl = wl_of(cycle);
    // In a fill only the first CL of every WL writes take data: NUM 10, CL 1, WL 4 need 1 * 2 +
    // min(2, 1) = 3 vectors.
    const u32 n = wl <= cl ? num : cl * (num / wl) + std::min(num % wl, cl);
    // Rounded up to whole words: three V3-16 vectors are 18 bytes, so 5 words.
    v.tagSize = (n * VifUnpackVectorBytes[(code >> 24) & 0xF] + 3) / 4;
    // Addresses count quadwords. VIF1 adds TOPS when bit 15 is set and wraps within its 16 KB:
    // 0x3FF with a TOPS of 1 lands at 0.
    if (idx == 0) v.tagAddr = (code & 0xFF) * 16;
    else v.tagAddr = ((code + ((code & 0x8000) ? VifReg(1, kTops) : 0)) * 16) & 0x3FF0;
    v.tagCmd = code >> 24;
    v.unpackCl = 0;
    v.unpackAlign = static_cast<u8>(4 - ((c.size - 1) & 3));
}

// A fill with CL 0 expects no data, so it ends here without taking a word but still makes its
// writes.
template <u32 Idx> [[gnu::always_inline]] inline VifStep transfer(const u32* data, VifCode c) {
    constexpr u32 idx = Idx;
    VifState& v = Vif(idx);
    VifUnpackUnit& unit = vifUnpackUnits[idx];
    const u32 ret = std::min(c.size, v.tagSize), bytes = 4 * ret;
    const u32 code = c.word, fmt = (code >> 24) & 0xF, vb = VifUnpackVectorBytes[fmt];
    const bool filling = VifUnpackFilling(idx);
    if (v.tagSize > c.size) {
        // The unpack spans packets: collect its data and count down NUM by the vectors that arrived.
        const u32 room = sizeof(unit.buffer) - 16 - unit.bufferBytes, take = std::min(bytes, room);
        // The buffer's last 16 bytes stay free for zero padding; 256 vectors of 16 bytes fill the
        // other 4096 exactly.
        std::memcpy(unit.buffer + unit.bufferBytes, data, take);
        unit.bufferBytes += take;
        v.tagSize -= ret;
        if (vb) {
            const u32 got = bytes / vb, cycle = VifReg(idx, kCycle), cl = cycle & 0xFF, wl = wl_of(cycle);
            u32& num = VifReg(idx, kNum);
            // Fill writes count as well: with CL 1 and WL 4, two vectors stand for 2 + 2 * 3 = 8
            // writes.
            const u32 done = filling ? got + (cl ? (got / cl) * (wl - cl) : 0) : got;
            num = num > done ? num - done : 0;
        }
        return {ret, 1};
    }
    const u8* src;
    u32 avail;
    if (unit.bufferBytes) {
        const u32 room = sizeof(unit.buffer) - 16 - unit.bufferBytes, take = std::min(bytes, room);
        std::memcpy(unit.buffer + unit.bufferBytes, data, take);
        unit.bufferBytes += take;
        std::memset(unit.buffer + unit.bufferBytes, 0, 16);
        v.unpackCl = 0;
        // The countdown only showed progress and nothing is written yet, so the run needs the full
        // count again.
        VifReg(idx, kNum) = num_of_code(code);
        src = unit.buffer;
        avail = unit.bufferBytes;
    } else {
        // Only the unpack's own data is read: past it, a fill or a V3 vector reads zeros, so an unpack
        // gives the same memory however its packet was cut.
        src = reinterpret_cast<const u8*>(data);
        avail = bytes;
    }
    // The thread is handed the state and registers as the unpack starts, so this must precede the
    // clearing of tagSize and NUM below.
    const VifVu1ThreadLink* thread = idx == 1 ? VifVu1Thread() : nullptr;
    if (thread) thread->unpack(v, &VifReg(1, 0), code >> 24, src, avail);
    else VifUnpackRun(VifUnpackContextOf(idx, code), src, avail, filling);
    v.tagSize = 0;
    VifReg(idx, kNum) = 0;
    unit.bufferBytes = 0;
    return {ret, kVifCodeEnded};
}

} // namespace

template <u32 Idx> VifStep VifUnpackCode(u32 pass, const u32* words, VifCode code) {
    if (pass == 0) {
        // Setup can start a queued program, so the stall is tested after it; a stalled VIF leaves
        // its data for pass 1.
        setup<Idx>(code);
        // The data that follows in this packet is taken in the same call, as the walk's next step would.
        if (code.size < 2 || Vif(Idx).stalled) return {1, 1};
        const VifStep data = transfer<Idx>(words + 1, VifCode{code.word, code.size - 1});
        // The transfer did not count the code word.
        return {data.used + 1, data.pass};
    }
    if (pass == 1) return transfer<Idx>(words, code);
    return {0, pass};
}
// The template's body is not in the header, so both handlers are instantiated here.
template VifStep VifUnpackCode<0>(u32, const u32*, VifCode);
template VifStep VifUnpackCode<1>(u32, const u32*, VifCode);

void VifUnpackInterpret(const VifUnpackContext& ctx, const u8* src, u32 avail, bool filling) {
    VifState& v = *ctx.vif;
    u8* mem = ctx.mem;
    const u32 amask = ctx.idx ? 0x3FF0 : 0xFF0;
    const u32 fmt = (ctx.code >> 24) & 0xF, vb = VifUnpackVectorBytes[fmt];
    const u32 cl = ctx.cycle & 0xFF, wl = wl_of(ctx.cycle), mask = ctx.mask;
    const VifUnpackKernel k =
        VifUnpackKernels[ctx.idx * 256 + (ctx.mode & 3) * 64 + (v.unpackUsn ? 32 : 0) + ((ctx.code >> 24) & 0x1F)];
    const u8* const end = src + avail;
    u32& num = *ctx.num;
    alignas(16) u8 tail[16];
    // At least one write, at most the 256 a command word can ask for.
    for (u32 left = num == 0 ? 1 : std::min(num, 256u); left; left--) {
        // A vector reads at most 16 bytes; near the end of what may be read, from a zero-padded copy.
        const u8* s = src;
        if (end - src < 16) {
            std::memset(tail, 0, sizeof(tail));
            if (src < end) std::memcpy(tail, src, static_cast<size_t>(end - src));
            s = tail;
        }
        // Masking the address for each vector makes a write past the end of VU memory go on at its
        // start.
        k(v, mask, reinterpret_cast<u32*>(mem + (v.tagAddr & amask)), s);
        v.tagAddr += 16;
        num = left - 1;
        const u32 before = v.unpackCl++;
        if (!filling) {
            src += vb;
            if (v.unpackCl == wl) {
                // With CL 4 and WL 1 a gap of 3 quadwords follows each write, so writes land 64
                // bytes apart.
                v.tagAddr += (cl - wl) * 16;
                v.unpackCl = 0;
            }
        } else if (before < cl) {
            // Only the first CL writes of a cycle consume data; the fill writes after them read at
            // src without moving it.
            src += vb;
        } else if (v.unpackCl == wl) {
            v.unpackCl = 0;
        }
    }
}

// Drops a half-gathered unpack along with the VIF's generated routines, which are built again on
// demand.
void VifUnpackReset(u32 idx) {
    VifUnpackUnit& unit = vifUnpackUnits[idx];
    std::memset(unit.buffer, 0, sizeof(unit.buffer));
    unit.bufferBytes = 0;
    unit.index = idx;
    VifDynarecReset(idx);
}

void VifUnpackSetRecompiler(bool on) {
    g_recompiler = on;
}

} // namespace qor::vif
