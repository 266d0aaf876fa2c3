// The GS library's display and drawing set-up: records filled with register values, display registers into
// the privileged-register copy, drawing registers one A+D write at a time.
#include "runtime/sdk/gs/gs_display_formula.h"
#include "runtime/sdk/gs/gs_handlers.h"
#include "runtime/sdk/gs/gs_path.h"

#include "runtime/core/ps2_runtime.h"
#include "runtime/base/runtime_log.h"
#include "runtime/kernel/ee_context.h"
#include "runtime/kernel/ee_kernel_host.h"
#include "runtime/sdk/frame/guest_frame.h"
#include "common/GsFacts.h"
#include "runtime/syscalls/ps2_syscalls.h"

#include <atomic>
#include <cstring>
#include <iostream>
#include <sstream>

using namespace ee_ctx;

namespace ps2_stubs {

namespace {

// Offset and address name the same scratchpad bytes, one for host access and one to hand to the
// guest, so they must change together.
constexpr uint32_t kParamsOffset = 0x100;
constexpr uint32_t kParamsAddress = 0x70000100;

struct AdPair {
    uint64_t value, reg;
};

// Only the register values that differ between drawing environments; put_draw_env adds the two
// constant ones.
struct DrawValues {
    uint64_t frame, zbuf, xyoffset, scissor, test;
    bool dither;
};

// Register numbers by drawing context. The order must match the value list in put_draw_env, which
// pairs them by index. PRMODECONT, COLCLAMP and DTHE stand in both rows because the GS has one of
// each for both contexts.
constexpr uint8_t kDrawRegs[2][8] = {
    {gs_reg(GsRegister::FRAME_1), gs_reg(GsRegister::ZBUF_1), gs_reg(GsRegister::XYOFFSET_1),
     gs_reg(GsRegister::SCISSOR_1), gs_reg(GsRegister::PRMODECONT), gs_reg(GsRegister::COLCLAMP),
     gs_reg(GsRegister::DTHE), gs_reg(GsRegister::TEST_1)},
    {gs_reg(GsRegister::FRAME_2), gs_reg(GsRegister::ZBUF_2), gs_reg(GsRegister::XYOFFSET_2),
     gs_reg(GsRegister::SCISSOR_2), gs_reg(GsRegister::PRMODECONT), gs_reg(GsRegister::COLCLAMP),
     gs_reg(GsRegister::DTHE), gs_reg(GsRegister::TEST_2)}};

// Copying bytes keeps the access valid for a guest address that is not 8-byte aligned.
void put64(uint8_t* p, uint64_t v) {
    std::memcpy(p, &v, 8);
}
uint64_t get64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// Fills 40 bytes; apply_display_env reads the registers back at the same offsets.
void put_display_env(uint8_t* p, const GsDisplayEnv& e) {
    put64(p, e.pmode);
    put64(p + 8, e.smode2);
    put64(p + 16, e.dispfb);
    put64(p + 24, e.display);
    put64(p + 32, e.bgcolor);
}

// Fills 128 bytes with eight A+D pairs, the value in the low half of each quadword and the
// register number in the high half. No GIF tag is written, so a caller that needs one puts it 16
// bytes ahead.
void put_draw_env(uint8_t* p, int context, const DrawValues& v) {
    const uint64_t values[8] = {v.frame, v.zbuf, v.xyoffset, v.scissor, 1, 1, v.dither ? 1u : 0u, v.test};
    for (int i = 0; i < 8; ++i) {
        put64(p + 16 * i, values[i]);
        put64(p + 16 * i + 8, kDrawRegs[context][i]);
    }
}

// The constant sets one register per loop (bit 60) and end of packet (bit 15), which leaves the
// low 15 bits for the loop count. With A+D as that register, nloop is the number of pairs that
// follow.
void put_gif_tag(uint8_t* p, uint32_t nloop) {
    put64(p, 0x1000000000008000ull | nloop);
    put64(p + 8, kGifRegAd);
}

// Fills 96 bytes with six pairs that draw one black sprite over the whole frame. The first pair
// makes the depth test pass everywhere and the last sets the environment's own test again, so the
// order matters. Corners are in sixteenths of a pixel around 2048: 640 by 448 runs from x 1728 to
// 2368 and y 1824 to 2272. Adding the full w to the left edge keeps an odd width whole.
void put_clear(uint8_t* p, int context, int32_t w, int32_t h, uint64_t test) {
    const uint64_t testReg = gs_reg(context ? GsRegister::TEST_2 : GsRegister::TEST_1);
    const uint64_t x0 = static_cast<uint16_t>((2048 - (w >> 1)) * 16), y0 = static_cast<uint16_t>((2048 - (h >> 1)) * 16);
    const uint64_t x1 = static_cast<uint16_t>((2048 - (w >> 1) + w) * 16), y1 = static_cast<uint16_t>((2048 - (h >> 1) + h) * 16);
    constexpr uint64_t kPrim = gs_reg(GsRegister::PRIM), kRgbaq = gs_reg(GsRegister::RGBAQ),
                       kXyz2 = gs_reg(GsRegister::XYZ2);
    // Primitive 6 is a sprite, and bit 9 (0x200) makes it use the second context.
    const AdPair pairs[6] = {{0x30000, testReg},  {context ? 0x206u : 6u, kPrim}, {0, kRgbaq},
                             {x0 | y0 << 16, kXyz2}, {x1 | y1 << 16, kXyz2},      {test, testReg}};
    for (int i = 0; i < 6; ++i) {
        put64(p + 16 * i, pairs[i].value);
        put64(p + 16 * i + 8, pairs[i].reg);
    }
}

// Puts the method at bits 17-18 and the enable at bit 16, so 2 gives 0x50000. Zero gives 0x30000,
// enabled but always passing, rather than a disabled test.
uint64_t test_of(uint32_t ztest) {
    return (ztest & 3) ? (uint64_t{ztest & 3} << 17 | 0x10000) : 0x30000;
}

DrawValues draw_values(uint32_t format, int32_t w, int32_t h, uint32_t ztest, uint32_t zfmt, uint32_t zbp,
                       uint64_t frame) {
    DrawValues v;
    v.frame = frame;
    // Without a depth test, bit 32 masks depth writes too, so drawing leaves the depth buffer as
    // it is.
    v.zbuf = (zbp & 0x1FF) | uint64_t{zfmt & 0xF} << 24 | ((ztest & 3) == 0 ? 1ull << 32 : 0);
    // Centres the frame on 2048 in sixteenths of a pixel: 640 gives 0x8000 - 0x1400 = 0x6C00,
    // which is 1728 * 16. The mask drops the half pixel of an odd width, so the offset agrees with
    // the left edge in put_clear. The shift by 36 is the field at bit 32 plus 4 bits of fraction.
    v.xyoffset = ((0x8000 - ((8ull * static_cast<uint32_t>(w)) & 0xFFFF0)) & 0xFFFF0) |
                 (uint64_t{static_cast<uint32_t>(2048 - (h >> 1))} & 0xFFFF) << 36;
    // Scissor bounds are inclusive, so 640 by 448 stores 639 and 447; the lower bounds stay 0.
    v.scissor = (uint64_t{static_cast<uint32_t>(w - 1)} & 0x7FF) << 16 | (uint64_t{static_cast<uint32_t>(h - 1)} & 0x7FF) << 48;
    v.test = test_of(ztest);
    v.dither = (format & 2) != 0;
    return v;
}

// Arguments 5 and 6 come in t0 and t1, or on the stack from callers that pass them there.
void extra_args(uint8_t* rdram, R5900Context* ctx, uint32_t& first, uint32_t& second) {
    first = gpr_u32(*ctx, 8);
    second = gpr_u32(*ctx, 9);
    // The stack is looked at only when both registers are zero, and replaces them only if it holds
    // something, so the two values come from the same place.
    if (first == 0 && second == 0) {
        const uint32_t s16 = stack_word(rdram, ctx, 16), s20 = stack_word(rdram, ctx, 20);
        if (s16 || s20) first = s16, second = s20;
    }
}

// Reports each mode below 32 once, by a bit in a mask shared by all callers: a mode already
// reported under one handler's name stays silent for the others. Higher modes have no bit and are
// reported on every call.
void legacy_notice(const char* name, uint32_t mode) {
    static std::atomic<uint32_t> reported{0};
    if (mode < 32) {
        const uint32_t bit = 1u << mode;
        // fetch_or returns the mask as it was before, so of several threads arriving together only
        // one goes on to print.
        if (reported.fetch_or(bit) & bit) return;
    }
    std::ostringstream line;
    line << "[kiro] " << name << ": output mode 0x" << std::hex << mode
         << " has no SDK display formula in host-GS mode; keeping the legacy values";
    std::cerr << line.str() << std::endl;
    runtime_log_record(line.str());
}

// The result is a page number, not a guest address: the pages of the frame buffers ahead of the
// depth buffer. A 32-bit 640 by 448 frame gives 140 with one buffer and 280 with two. The bound
// library sizes pages by fmt1 and takes the shared parameters; otherwise fmt0 and the scratchpad
// copy decide.
uint32_t zbuf_address(uint8_t* rdram, PS2Runtime* runtime, uint32_t fmt0, uint32_t fmt1, int32_t w, int32_t h) {
    const GsGraphParams& g = gs_graph_params();
    if (gs_library_bound(runtime)) return gs_frame_pages(fmt1, w, h) * (g.interlacedField() ? 1 : 2);
    uint64_t word = 0;
    (void)rdram;
    if (scratchpad_base) std::memcpy(&word, scratchpad_base + kParamsOffset, 8);
    const bool field = scratchpad_base && (word & 0x0000FFFF0000FFFFull) == 1;
    return gs_frame_pages(fmt0, w, h) * (field ? 1 : 2);
}

// Copies one way, from host state to scratchpad, so a guest change to these four bytes is lost at
// the next call.
void mirror_params() {
    const GsGraphParams& g = gs_graph_params();
    if (!scratchpad_base) return;
    const uint8_t bytes[4] = {g.interlace, g.outputMode, g.fieldFrame, g.revision};
    std::memcpy(scratchpad_base + kParamsOffset, bytes, 4);
}

// Fixed window start, 0x27C = 636 clocks and 0x20 = 32 lines, and no magnification: 640 is stored
// as 639, where the formula stores 640 * 4 - 1 = 2559.
GsDisplayEnv legacy_display(uint32_t format, int32_t w, int32_t h) {
    const GsGraphParams& g = gs_graph_params();
    GsDisplayEnv e;
    e.pmode = 0x8007;
    e.smode2 = g.interlace | g.fieldFrame << 1;
    e.dispfb = uint64_t{format & 0x1F} << 15 | (((static_cast<uint32_t>(w) + 63) / 64) & 0x3F) << 9;
    e.display = 0x2027C | (uint64_t{static_cast<uint32_t>(w - 1)} & 0xFFF) << 32 |
                (uint64_t{static_cast<uint32_t>(h - 1)} & 0x7FF) << 44;
    return e;
}

// Width and height arrive here with their defaults already filled in by the handlers.
struct DBuffArgs {
    uint32_t format;
    int32_t w, h;
    uint32_t ztest, zfmt, clear;
};

// Both buffers of a double-buffer record: `contexts` drawing environments each (1 or 2).
int32_t set_def_dbuff(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime, const DBuffArgs& a, int contexts,
                      const char* name) {
    // Two display environments take 80 bytes. Each buffer then has a 16-byte tag, 128 bytes per
    // context and 96 for the clear: 80 + 2 * 240 = 560, or 80 + 2 * 368 = 816.
    const uint32_t size = contexts == 1 ? 560 : 816;
    uint8_t* rec = rdram ? guest_span(rdram, arg_u32(*ctx, 0), size) : nullptr;
    const uint64_t frame0 = uint64_t{a.format & (contexts == 1 ? 0x3Fu : 0x3Fu)} << 24 |
                            (((static_cast<uint32_t>(a.w) + 63) / 64) & 0x3F) << 16;
    std::optional<GsDisplayFormula> f;
    if (gs_library_bound(runtime)) {
        f = gs_display_formula(gs_graph_params(), a.format, a.w, a.h);
        if (!f) legacy_notice(name, gs_graph_params().outputMode);
    }
    if (!rec) return -1;
    // Parts not filled below must read as zero: sceGsSwapDBuffDc tells by the register numbers in
    // the clear block whether there is a clear to run.
    std::memset(rec, 0, size);
    const int32_t rawW = arg_s32(*ctx, 2), rawH = arg_s32(*ctx, 3);
    const uint32_t legacyZ = zbuf_address(rdram, runtime, arg_u32(*ctx, 1), arg_u32(*ctx, 1), rawW, rawH);
    GsDisplayEnv env[2];
    uint64_t frames[2];
    uint32_t zbp;
    bool dither = false;
    if (f) {
        // Display and drawing are crossed: environment 0 shows page 0 while frame 0 draws at the
        // second base, and the other way round for index 1. With field output that base is 0, so
        // both use the same page.
        env[0] = f->env[0];
        env[1] = f->env[1];
        frames[0] = frame0 | f->secondFrameBase;
        frames[1] = frame0;
        zbp = f->zbufBase;
        dither = f->dither;
    } else if (contexts == 1) {
        env[0] = env[1] = legacy_display(a.format, a.w, a.h);
        frames[0] = frames[1] = frame0;
        zbp = legacyZ;
    } else {
        const uint32_t v = legacyZ & 0x1FF;
        env[0] = env[1] = legacy_display(a.format, a.w, a.h);
        env[0].dispfb |= v;
        frames[0] = frame0;
        frames[1] = frame0 + v;
        zbp = v;
    }
    put_display_env(rec, env[0]);
    put_display_env(rec + 40, env[1]);
    const bool clears = a.clear && (f || contexts == 2);
    for (int b = 0; b < 2; ++b) {
        DrawValues v = draw_values(a.format, a.w, a.h, a.ztest, a.zfmt, zbp, frames[b]);
        // Replaces what draw_values took from the format: without a formula dithering stays off,
        // even for 16-bit formats.
        v.dither = dither;
        if (contexts == 1) {
            uint8_t* base = rec + 80 + 240 * b;
            put_gif_tag(base, f ? (a.clear ? 14 : 8) : 14);
            if (!f) put64(base + 8, 0x0E0E0E0E0E0E0E0Eull);
            put_draw_env(base + 16, 0, v);
            if (clears) put_clear(base + 144, b, a.w, a.h, v.test);
        } else {
            uint8_t* base = rec + 80 + 368 * b;
            // The count must match the pairs in the record: 8 + 8 for the two contexts and 6 for
            // the clear. With 16 the zeroed tail stays outside the packet.
            put_gif_tag(base, a.clear ? 22 : 16);
            put_draw_env(base + 16, 0, v);
            put_draw_env(base + 144, 1, v);
            if (clears) put_clear(base + 272, b, a.w, a.h, v.test);
        }
    }
    return 0;
}

// Takes a 40-byte display environment and chooses the read circuits to program. Without the bound
// library both circuits get the same values; with it, revision 1 uses circuit 1 and any other
// revision circuit 2. PMODE and BGCOLOR are set in every case.
void apply_display_env(PS2Runtime* runtime, const uint8_t* rec) {
    PS2Memory& m = runtime->memory();
    const bool bound = gs_library_bound(runtime);
    m.setGsPrivileged(kGsPmode, get64(rec));
    if (!bound) {
        m.setGsPrivileged(kGsSmode2, get64(rec + 8));
        m.setGsPrivileged(kGsDispfb1, get64(rec + 16));
        m.setGsPrivileged(kGsDispfb2, get64(rec + 16));
        m.setGsPrivileged(kGsDisplay1, get64(rec + 24));
        m.setGsPrivileged(kGsDisplay2, get64(rec + 24));
    } else if (gs_graph_params().revision == 1) {
        m.setGsPrivileged(kGsDispfb1, get64(rec + 16));
        m.setGsPrivileged(kGsDisplay1, get64(rec + 24));
    } else {
        m.setGsPrivileged(kGsSmode2, get64(rec + 8));
        m.setGsPrivileged(kGsDispfb2, get64(rec + 16));
        m.setGsPrivileged(kGsDisplay2, get64(rec + 24));
    }
    m.setGsPrivileged(kGsBgcolor, get64(rec + 32));
}

// Writes the pairs straight to the registers in record order, without reading a GIF tag, so
// callers pass the address just past it. If the GS cannot be synced, nothing is written.
void send_draw_env(PS2Runtime* runtime, const uint8_t* pairs, int count) {
    if (!gs_sync(runtime)) return;
    for (int i = 0; i < count; ++i)
        kernel_host(runtime).gsWriteRegisterAd(static_cast<uint8_t>(get64(pairs + 16 * i + 8) & 0xFF),
                                               get64(pairs + 16 * i));
}

} // namespace

void sceGsResetGraph(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    // Only mode 0 resets; any other returns 0 and leaves the parameters alone.
    if (arg_u32(*ctx, 0) != 0) return set_result(*ctx, 0);
    GsGraphParams& g = gs_graph_params();
    const uint8_t interlace = arg_u32(*ctx, 1) & 1, mode = arg_u32(*ctx, 2) & 0xFF, ff = arg_u32(*ctx, 3) & 1;
    // Without a runtime the parameters are still kept, since later set-up calls compute from them.
    if (!runtime) {
        g.interlace = interlace, g.outputMode = mode, g.fieldFrame = ff;
        return set_result(*ctx, 0);
    }
    // The sync comes before the parameters change, so a failed reset keeps the old ones.
    if (!gs_sync(runtime)) return set_result(*ctx, -1);
    g.interlace = interlace, g.outputMode = mode, g.fieldFrame = ff;
    PS2Memory& m = runtime->memory();
    if (gs_library_bound(runtime)) {
        // Bit 9 of CSR resets the GS. The revision is then read from bits 16-23 of the same
        // register, and has to be known before the parameters are mirrored.
        m.write64(0x12001000, 0x200);
        g.revision = static_cast<uint8_t>(m.gsPrivileged(kGsCsr) >> 16);
        mirror_params();
        m.setGsPrivileged(kGsImr, 0xFF00);
        // The call runs on a copy of the registers, so loading its arguments does not disturb the
        // guest's own.
        R5900Context crt = *ctx;
        // The kernel's video-mode call takes them as its first three arguments.
        set_gpr_u64(crt, kA0, interlace);
        set_gpr_u64(crt, kA1, mode);
        set_gpr_u64(crt, kA2, ff);
        ps2_syscalls::GsSetCrt(rdram, &crt, runtime);
        return set_result(*ctx, 0);
    }
    mirror_params();
    // PMODE and SMODE2 are privileged registers: no A+D register number reaches them.
    m.setGsPrivileged(kGsPmode, 0x8005);
    m.setGsPrivileged(kGsSmode2, interlace | ff << 1);
    // 0x1400 is a buffer width of 10 units of 64 pixels. The upper word 0x1BF27F holds 0x1BF = 447
    // and 0x27F = 639, a window of 640 by 448.
    const AdPair pairs[] = {{0x1400, 0x59}, {0x001BF27F00000000ull, 0x5A}, {0x1400, 0x5B},
                            {0x001BF27F00000000ull, 0x5C}, {0, 0x5F}};
    // One quadword for the tag and one for each pair.
    std::vector<uint8_t> packet(16 * (1 + std::size(pairs)));
    put64(packet.data(), 0x1000000000008000ull | std::size(pairs));
    put64(packet.data() + 8, 0xE);
    for (size_t i = 0; i < std::size(pairs); ++i) {
        put64(packet.data() + 16 * (i + 1), pairs[i].value);
        put64(packet.data() + 16 * (i + 1) + 8, pairs[i].reg);
    }
    gs_send_packet(rdram, runtime, packet);
    set_result(*ctx, 0);
}

// Refreshes the scratchpad copy first, so the guest reads current values at the address returned.
// The result is 0 when there is no scratchpad to point into.
void sceGsGetGParam(uint8_t*, R5900Context* ctx, PS2Runtime* runtime) {
    if (!runtime || !scratchpad_base) return set_result(*ctx, 0);
    mirror_params();
    set_result(*ctx, static_cast<int32_t>(kParamsAddress));
}

void sceGszbufaddr(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    // Only the low 16 bits count, read as signed.
    const int32_t w = static_cast<int16_t>(arg_u32(*ctx, 2)), h = static_cast<int16_t>(arg_u32(*ctx, 3));
    set_result(*ctx, static_cast<int32_t>(zbuf_address(rdram, runtime, arg_u32(*ctx, 0), arg_u32(*ctx, 1), w, h)));
}

void sceGsSetDefDispEnv(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    uint32_t dx, dy;
    extra_args(rdram, ctx, dx, dy);
    const uint32_t format = arg_u32(*ctx, 1);
    const int32_t a2 = arg_s32(*ctx, 2), a3 = arg_s32(*ctx, 3);
    // Only zero takes the default; a negative width passes through and is kept from the formula
    // below.
    const int32_t w = a2 ? a2 : 640, h = a3 ? a3 : 448;
    uint8_t* rec = rdram ? guest_span(rdram, arg_u32(*ctx, 0), 40) : nullptr;
    const GsGraphParams& g = gs_graph_params();
    uint32_t dx0, dy0;
    if (gs_library_bound(runtime)) {
        // A negative width would count as a huge unsigned one, so it takes the legacy path, as
        // does a mode without an origin.
        if (gs_display_origin(g, dx0, dy0) && a2 >= 0) {
            if (!rec) return set_result(*ctx, -1);
            const uint64_t mag = (static_cast<uint32_t>(w) + 2559) / static_cast<uint32_t>(w);
            const uint32_t s = g.interlacedFrame() ? 1 : 0;
            GsDisplayEnv e;
            e.pmode = 0x66;
            e.smode2 = g.interlacedFrame() ? 3 : g.interlacedField() ? 1 : 2;
            e.dispfb = (((static_cast<uint32_t>(w) + 63) / 64) & 0x3F) << 9 | uint64_t{format & 0xF} << 15;
            // DISPLAY counts in video clocks, so dx is scaled: 10 pixels at width 640 move the
            // start from 636 to 676. Interlaced frame output doubles the height, 448 being stored
            // as 895.
            e.display = ((dx0 + mag * dx) & 0xFFF) | uint64_t{(dy0 + dy) & 0x7FF} << 12 | (mag - 1) << 23 |
                        (static_cast<uint32_t>(w) * mag - 1) << 32 | ((uint64_t{static_cast<uint32_t>(h)} << s) - 1) << 44;
            put_display_env(rec, e);
            return set_result(*ctx, 0);
        }
        legacy_notice("sceGsSetDefDispEnv", g.outputMode);
    }
    // This path writes DISPFB and DISPLAY only; the other three registers in the record keep what
    // the guest had there. A record that does not map is skipped and the result is still 0.
    if (rec) {
        put64(rec + 16, uint64_t{format & 0x1F} << 15 | (((static_cast<uint32_t>(w) + 63) / 64) & 0x3F) << 9);
        put64(rec + 24, (dx & 0xFFF) | uint64_t{dy & 0x7FF} << 12 | (uint64_t{static_cast<uint32_t>(w - 1)} & 0xFFF) << 32 |
                            (uint64_t{a3 ? static_cast<uint32_t>(a3 - 1) : 447u} & 0x7FF) << 44);
    }
    set_result(*ctx, 0);
}

// Fills one context's drawing environment. The result is 8, the number of pairs in it, whether or
// not the record maps.
static void set_def_draw_env(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime, int context) {
    uint32_t ztest, zfmt;
    extra_args(rdram, ctx, ztest, zfmt);
    const uint32_t format = arg_u32(*ctx, 1);
    const int32_t w16 = static_cast<int16_t>(arg_u32(*ctx, 2)), h16 = static_cast<int16_t>(arg_u32(*ctx, 3));
    const uint32_t zbp = zbuf_address(rdram, runtime, arg_u32(*ctx, 0), format, w16, h16);
    // Negative sizes take the defaults as well as zero.
    const int32_t w = w16 > 0 ? w16 : 640, h = h16 > 0 ? h16 : 448;
    const uint64_t frame = uint64_t{format & 0xF} << 24 | (((static_cast<uint32_t>(w) + 63) >> 6) & 0x3F) << 16;
    if (uint8_t* rec = rdram ? guest_span(rdram, arg_u32(*ctx, 0), 128) : nullptr)
        put_draw_env(rec, context, draw_values(format, w, h, ztest, zfmt, zbp, frame));
    set_result(*ctx, 8);
}

void sceGsSetDefDrawEnv(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    set_def_draw_env(rdram, ctx, runtime, 0);
}

void sceGsSetDefDrawEnv2(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    set_def_draw_env(rdram, ctx, runtime, 1);
}

void sceGsSetDefDBuff(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    const int32_t a2 = arg_s32(*ctx, 2), a3 = arg_s32(*ctx, 3);
    // Depth test, depth format and clear flag arrive in t0-t2, as the EE's EABI passes them.
    const DBuffArgs a{arg_u32(*ctx, 1), a2 ? a2 : 640, a3 ? a3 : 448, arg_u32(*ctx, 4), arg_u32(*ctx, 5),
                      arg_u32(*ctx, 6)};
    set_result(*ctx, set_def_dbuff(rdram, ctx, runtime, a, 1, "sceGsSetDefDBuff"));
}

void sceGsSetDefDBuffDc(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    const int32_t a2 = arg_s32(*ctx, 2), a3 = arg_s32(*ctx, 3);
    uint32_t t[3] = {gpr_u32(*ctx, 8), gpr_u32(*ctx, 9), gpr_u32(*ctx, 10)};
    // As in extra_args, the stack replaces the registers only as a whole, when all three are zero
    // and a stack word is not.
    if (!t[0] && !t[1] && !t[2]) {
        const uint32_t s[3] = {stack_word(rdram, ctx, 16), stack_word(rdram, ctx, 20), stack_word(rdram, ctx, 24)};
        if (s[0] || s[1] || s[2]) std::memcpy(t, s, sizeof t);
    }
    const DBuffArgs a{arg_u32(*ctx, 1), a2 ? a2 : 640, a3 ? a3 : 448, t[0], t[1], t[2]};
    set_result(*ctx, set_def_dbuff(rdram, ctx, runtime, a, 2, "sceGsSetDefDBuffDc"));
}

void sceGsPutDispEnv(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    const uint8_t* rec = rdram ? guest_span(rdram, arg_u32(*ctx, 0), 40) : nullptr;
    if (!rec) return set_result(*ctx, -1);
    // Copied before the sync, so the values applied are those the record held at the call.
    uint8_t copy[40];
    std::memcpy(copy, rec, 40);
    if (runtime && gs_sync(runtime)) apply_display_env(runtime, copy);
    set_result(*ctx, 0);
}

void sceGsPutDrawEnv(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    const uint8_t* rec = rdram ? guest_span(rdram, arg_u32(*ctx, 0), 128) : nullptr;
    if (!rec) return set_result(*ctx, -1);
    uint8_t copy[128];
    std::memcpy(copy, rec, 128);
    send_draw_env(runtime, copy, 8);
    set_result(*ctx, 0);
}

// Shows and draws buffer i, the low bit of the second argument, and returns the other index for
// the next swap. The display goes first, then that buffer's drawing registers.
void sceGsSwapDBuff(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    const uint8_t* rec = rdram ? guest_span(rdram, arg_u32(*ctx, 0), 560) : nullptr;
    if (!runtime || !rec) return set_result(*ctx, -1);
    std::vector<uint8_t> copy(rec, rec + 560);
    const uint32_t i = arg_u32(*ctx, 1) & 1;
    if (gs_sync(runtime)) apply_display_env(runtime, copy.data() + 40 * i);
    // 96 skips the 80 bytes of display environments and the 16-byte tag; 240 is the size of one
    // buffer's packet.
    send_draw_env(runtime, copy.data() + 96 + 240 * i, 8);
    set_result(*ctx, static_cast<int32_t>(1 - i));
}

void sceGsSwapDBuffDc(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    const uint8_t* rec = rdram ? guest_span(rdram, arg_u32(*ctx, 0), 816) : nullptr;
    if (!runtime || !rec) return set_result(*ctx, -1);
    std::vector<uint8_t> copy(rec, rec + 816);
    const uint32_t i = arg_u32(*ctx, 1) & 1;
    if (gs_sync(runtime)) apply_display_env(runtime, copy.data() + 40 * i);
    const uint8_t* buffer = copy.data() + 96 + 368 * i;
    send_draw_env(runtime, buffer, 8);
    // The second context's eight pairs directly follow the first's 128 bytes.
    send_draw_env(runtime, buffer + 128, 8);
    const uint8_t* clear = buffer + 256;
    // Recognises the block put_clear writes by its colour pair (register 1) and two corner pairs
    // (register 5). In a record made without a clear these bytes are zero, and the clear is
    // skipped.
    if ((get64(clear + 40) & 0xFF) == 1 && (get64(clear + 56) & 0xFF) == 5 && (get64(clear + 72) & 0xFF) == 5) {
        // Bit 9 of the primitive value gives the context, and the low 32 bits of the colour value
        // give the RGBA to clear to. The six pairs are sent afterwards all the same, and the last
        // one sets the depth test again.
        kernel_host(runtime).gsFastClear((get64(clear + 16) >> 9) & 1, static_cast<uint32_t>(get64(clear + 32)));
        send_draw_env(runtime, clear, 6);
    }
    set_result(*ctx, static_cast<int32_t>(1 - i));
}

} // namespace ps2_stubs
