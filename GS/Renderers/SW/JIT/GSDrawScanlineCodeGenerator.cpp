// The routine's frame: prologue, span set-up, the loop over groups of four (or eight) pixels, the group step.
// Registers: ecx steps, edx skip then the write-skip bits, ebx the frame address, r8 the depth address,
// r9 local memory, r10 local data, r11 palette, r12 global data, r13 texels, r14 constants,
// rsi the row record, rdi the column record, r15 top; vector 15 test mask, 7/8 depth, 9 fog,
// 10-12 s, t, q (u, v), 13/14 vertex colour, 5/6 working colour, 3/4 write masks, 2 destination pixels.
// The 8-pixel form keeps pixels 0-3 in the low 128 bits and 4-7 in the high ones, so the in-lane
// unpacks and shuffles act on each quad as the 4-pixel form does; the second quad's frame and depth
// addresses are in rbp and r15 (r11 and r13 stay the texture's), the top on the 32-byte aligned stack.
#include "GS/Renderers/SW/JIT/GSDrawScanlineCodeGenerator.h"

#include "GS/Renderers/SW/JIT/GSDrawScanlineOffsets.h"
#include "GS/Renderers/SW/Scanline/GSDrawScanline.h"
#include "GS/Renderers/SW/Scanline/GSScanlineUsage.h"

using namespace Xbyak;
using namespace Xbyak::util;
using namespace gs_jit;


namespace {
Xbyak::Xmm vector_register(int i, bool eight) { return eight ? Xbyak::Ymm(i) : Xbyak::Xmm(i); }
} // namespace

bool GSDrawScanlineCodeGenerator::HasEightPixelForm(const GSScanlineKey& key) {
    const bool frame = key.fwrite || key.ftest;
    // The renderer leaves spans without tests only to draws without tests: such a span's 4-pixel routine
    // keeps its test mask from quad to quad, which eight lanes do not copy.
    const bool tests = key.ztest || key.date || (frame && key.atst != 1);
    return !(key.notest && tests);
}

GSDrawScanlineCodeGenerator::GSDrawScanlineCodeGenerator(u64 selector, void* code, size_t max_size,
                                                         const GSProcessorFeatures& features, bool eight_pixels)
    : GSNewCodeGenerator(max_size, code, features), m_sel(GSScanlineKey::From(selector)),
      m_eight(eight_pixels), m_notest(m_sel.notest && !eight_pixels), m_lanes(eight_pixels ? 8 : 4), m_zbit(eight_pixels ? 8 : 4),
      x0(vector_register(0, m_eight)), x1(vector_register(1, m_eight)), x2(vector_register(2, m_eight)),
      x3(vector_register(3, m_eight)), x4(vector_register(4, m_eight)), x5(vector_register(5, m_eight)),
      x6(vector_register(6, m_eight)), x7(vector_register(7, m_eight)), x8(vector_register(8, m_eight)),
      x9(vector_register(9, m_eight)), x10(vector_register(10, m_eight)), x11(vector_register(11, m_eight)),
      x12(vector_register(12, m_eight)), x13(vector_register(13, m_eight)), x14(vector_register(14, m_eight)),
      x15(vector_register(15, m_eight)), m_frame2(m_eight ? rbp : r11), m_depth2(m_eight ? r15 : r13),
      m_sprite(m_sel.prim == 3),
      m_frame(m_sel.fwrite || m_sel.ftest), m_textured(m_frame && m_sel.tfx != 4), m_depth(m_sel.zw || m_sel.ztest),
      m_fog(m_sel.fwrite && m_sel.fge), m_colour(m_frame && !(m_sel.tfx == 1 && m_sel.tcc)) {}

void GSDrawScanlineCodeGenerator::Generate() {
    if (m_sel.trap) db(0xCC);
    if (m_eight && (!hasAVX2 || !HasEightPixelForm(m_sel) || UsePortableScanline(m_sel.key()))) {
        Xbyak::local::SetError(Xbyak::ERR_BAD_COMBINATION);
        return;
    }
    if (UsePortableScanline(m_sel.key())) {
        const auto target = reinterpret_cast<const u8*>(GSDrawScanline::PortableScanlineFor(m_sel.key()));
        const s64 distance = target - (getCurr() + 5);
        if (distance == static_cast<s32>(distance)) {
            db(0xE9);
            dd(static_cast<u32>(static_cast<s32>(distance)));
        } else {
            mov(rax, reinterpret_cast<size_t>(target));
            jmp(rax);
        }
        return;
    }
    // System V: pixels edi, left esi, top edx, scan rcx, local r8.
    for (const Reg64& r : {rbx, rbp, r12, r13, r14, r15}) push(r);
    // 16-byte slots from rsp (aligned after six pushes and the return address): the test mask's, then
    // the mipmapped stage's.
    if (m_eight) {
        mov(rax, rsp);
        sub(rsp, kStackSize8);
        and_(rsp, -32);
        mov(ptr[rsp + kSavedRsp8], rax);
    } else {
        sub(rsp, kStackSize);
    }
    mov(r10, r8);
    mov(r9, rcx);
    mov(r8d, edx);
    mov(ecx, edi);
    mov(edx, esi);
    mov(r14, reinterpret_cast<size_t>(&g_scanline_constants));
    mov(r12, QOR_LOCAL(global_data));
    if (m_frame && m_sel.tfx != 4 && m_sel.tlu) mov(r11, QOR_GLOBAL(clut));

    EmitSpanInit();
    if (!m_sel.edge) align(16);
    Label loop;
    L(loop);

    EmitDepthTest();
    EmitTextureStage();
    EmitAlphaTextureFunction();
    EmitMaskLoad();
    EmitAlphaTest();
    EmitColorTextureFunction();
    EmitFog();
    EmitFrameRead();
    EmitDestAlphaTest();
    EmitWriteMasks();
    EmitDepthWrite();
    EmitBlend();
    EmitFrameWrite();

    L(m_step);
    if (!m_sel.edge) {
        test(ecx, ecx);
        jle(m_exit, T_NEAR);
        EmitGroupStep();
        jmp(loop, T_NEAR);
    }
    L(m_exit);
    if (m_eight) {
        vzeroupper();
        mov(rsp, ptr[rsp + kSavedRsp8]);
    } else {
        add(rsp, kStackSize);
    }
    for (const Reg64& r : {r15, r14, r13, r12, rbp, rbx}) pop(r);
    ret();
}

void GSDrawScanlineCodeGenerator::EmitSpanInit() {
    if (m_eight) {
        EmitSpanInitEight();
        return;
    }
    if (m_notest) {
        mov(ebx, edx);
        xor_(edx, edx);
        lea(ecx, ptr[rcx - 4]);
        // Nothing is masked; the tests still gather their rejections here.
        pxor(x15, x15);
    } else {
        mov(ebx, edx);
        and_(edx, 3);
        sub(ebx, edx);
        lea(ecx, ptr[rcx + rdx - 4]);
        EmitRightEdgeMask();
        mov(eax, edx);
        shl(eax, 4);
        por(x15, ptr[r14 + rax + offsetof(GSScanlineConstants, test_mask)]);
    }
    mov(rsi, QOR_GLOBAL(row_offsets));
    lea(rsi, ptr[rsi + r8 * 8]);
    mov(rdi, QOR_GLOBAL(column_offsets));
    lea(rdi, ptr[rdi + rbx * 2]);
    // rdx: the skip record.
    shl(edx, 7);
    lea(rdx, ptr[r10 + rdx + kSkip]);

    if (!m_sprite) {
        if (m_fog) {
            cvttss2si(eax, ptr[r9 + offsetof(GSVertexSW, t) + 12]);
            movd(x9, eax);
            pshuflw(x9, x9, 0);
            pshufd(x9, x9, 0);
            paddw(x9, ptr[rdx + offsetof(Skip, f)]);
        }
        if (m_depth) {
            if (m_sel.zequal) {
                cvttsd2si(rax, ptr[r9 + offsetof(GSVertexSW, z)]);
                movd(x8, eax);
                pshufd(x8, x8, 0);
            } else {
                movddup(x1, ptr[r9 + offsetof(GSVertexSW, z)]);
                cvtps2pd(x7, ptr[rdx + offsetof(Skip, z)]);
                addpd(x7, x1);
                movaps(QOR_LOCAL(z_pair01), x7);
                cvtps2pd(x8, ptr[rdx + offsetof(Skip, z) + 8]);
                addpd(x8, x1);
            }
        }
    } else if (m_fog) {
        movdqa(x9, QOR_LOCAL(sprite_f));
    }

    if (m_frame) {
        if (m_sel.edge) {
            movzx(eax, word[r9]);
            shr(eax, 9);
            movd(x0, eax);
            pshuflw(x0, x0, 0);
            pshufd(x0, x0, 0);
            movdqa(QOR_LOCAL(coverage), x0);
        }
        if (m_textured) {
            const size_t t = offsetof(GSVertexSW, t);
            if (m_sel.fst) {
                cvttps2dq(x0, ptr[r9 + t]);
                pshufd(x10, x0, 0x00);
                paddd(x10, ptr[rdx + offsetof(Skip, s)]);
                pshufd(x11, x0, 0x55);
                if (!(m_sprite && m_sel.mmin == 0)) paddd(x11, ptr[rdx + offsetof(Skip, t)]);
            } else {
                EmitStqStart(offsetof(Skip, s), offsetof(Skip, t), offsetof(Skip, q));
            }
        }
        if (m_colour) {
            if (m_sel.iip) {
                cvttps2dq(x0, ptr[r9 + offsetof(GSVertexSW, c)]);
                pshufd(x0, x0, 0xD8);
                pand(x0, QOR_CONST(low16));
                packusdw(x0, x0);
                pshufd(x13, x0, 0x00);
                paddw(x13, ptr[rdx + offsetof(Skip, rb)]);
                pshufd(x14, x0, 0x55);
                paddw(x14, ptr[rdx + offsetof(Skip, ga)]);
            } else {
                movdqa(x13, QOR_LOCAL(flat_rb));
                movdqa(x14, QOR_LOCAL(flat_ga));
            }
        }
    }
    mov(r15d, r8d);
    mov(r9, QOR_GLOBAL(local_memory));
    EmitTextureBase();
}

void GSDrawScanlineCodeGenerator::EmitSpanInitEight() {
    using Skip8 = GSScanlineLocalData::Wide::SkipOffsets;
    mov(ebx, edx);
    and_(edx, 7);
    sub(ebx, edx);
    lea(ecx, ptr[rcx + rdx - 8]);
    EmitRightEdgeMask();
    mov(eax, edx);
    shl(eax, 5);
    por(x15, ptr[r14 + rax + offsetof(GSScanlineConstants, test_mask8)]);
    // r13d: the skip, until the first quad is known (the depth test's second address takes r13 later).
    mov(r13d, edx);
    mov(rsi, QOR_GLOBAL(row_offsets));
    lea(rsi, ptr[rsi + r8 * 8]);
    mov(rdi, QOR_GLOBAL(column_offsets));
    lea(rdi, ptr[rdi + rbx * 2]);
    shl(edx, 8);
    lea(rdx, ptr[r10 + rdx + offsetof(GSScanlineLocalData, wide.skip_offsets)]);
    const bool z_steps = !m_sprite && m_depth && !m_sel.zequal, fog_steps = !m_sprite && m_fog,
               colour_steps = m_colour && m_sel.iip, t_steps = !(m_sprite && m_sel.mmin == 0 && m_sel.fst);
    if (!m_sprite) {
        if (m_fog) {
            cvttss2si(eax, ptr[r9 + offsetof(GSVertexSW, t) + 12]);
            vmovd(xmm9, eax);
            vpbroadcastw(ymm9, xmm9);
            paddw(x9, ptr[rdx + offsetof(Skip8, f)]);
        }
        if (m_depth) {
            if (m_sel.zequal) {
                cvttsd2si(rax, ptr[r9 + offsetof(GSVertexSW, z)]);
                vmovd(xmm8, eax);
                vpbroadcastd(ymm8, xmm8);
            } else {
                // Pixels 0-3 in ymm7, 4-7 in ymm8, as doubles.
                vbroadcastsd(ymm1, ptr[r9 + offsetof(GSVertexSW, z)]);
                vcvtps2pd(ymm7, ptr[rdx + offsetof(Skip8, z)]);
                vaddpd(ymm7, ymm7, ymm1);
                vcvtps2pd(ymm8, ptr[rdx + offsetof(Skip8, z) + 16]);
                vaddpd(ymm8, ymm8, ymm1);
            }
        }
    } else if (m_fog) {
        movdqa(x9, QOR_LOCAL(wide.sprite_f));
    }
    if (m_textured) {
        const size_t t = offsetof(GSVertexSW, t);
        if (m_sel.fst) {
            vcvttps2dq(xmm0, ptr[r9 + t]);
            vpbroadcastd(ymm10, xmm0);
            paddd(x10, ptr[rdx + offsetof(Skip8, s)]);
            vpshufd(xmm0, xmm0, 0x55);
            vpbroadcastd(ymm11, xmm0);
            if (t_steps) paddd(x11, ptr[rdx + offsetof(Skip8, t)]);
        } else {
            EmitStqStart(offsetof(Skip8, s), offsetof(Skip8, t), offsetof(Skip8, q));
        }
    }
    if (m_frame && m_sel.edge) {
        movzx(eax, word[r9]);
        shr(eax, 9);
        vmovd(xmm0, eax);
        vpbroadcastw(ymm0, xmm0);
        movdqa(QOR_LOCAL(wide.coverage), x0);
    }
    if (m_colour) {
        if (m_sel.iip) {
            vcvttps2dq(xmm0, ptr[r9 + offsetof(GSVertexSW, c)]);
            vpshufd(xmm0, xmm0, 0xD8);
            vpand(xmm0, xmm0, QOR_CONST(low16));
            vpackusdw(xmm0, xmm0, xmm0);
            vpbroadcastd(ymm13, xmm0);
            paddw(x13, ptr[rdx + offsetof(Skip8, rb)]);
            vpshufd(xmm0, xmm0, 0x55);
            vpbroadcastd(ymm14, xmm0);
            paddw(x14, ptr[rdx + offsetof(Skip8, ga)]);
        } else {
            movdqa(x13, QOR_LOCAL(wide.flat_rb));
            movdqa(x14, QOR_LOCAL(wide.flat_ga));
        }
    }
    // A span starting in the low quad has its first quad there: the high one is the next quad, one step on.
    // Starting in the high quad, the low one is masked out.
    if (z_steps || fog_steps || colour_steps || m_textured) {
        Label first_quad_high;
        cmp(r13d, 4);
        jae(first_quad_high, T_NEAR);
        if (z_steps) vaddpd(ymm8, ymm8, QOR_LOCAL(wide.group_step.z));
        if (m_textured) EmitTextureQuadStep(t_steps);
        vpxor(xmm2, xmm2, xmm2);
        if (fog_steps) {
            vpblendd(ymm1, ymm2, QOR_LOCAL(wide.group_step.f), 0xF0);
            paddw(x9, x1);
        }
        if (colour_steps) {
            // The step's clamp is for the high quad alone: the first quad keeps what the set-up gave it.
            for (int i = 0; i < 2; ++i) {
                const Xbyak::Ymm c(i == 0 ? 13 : 14);
                vpshufd(ymm0, QOR_LOCAL(wide.group_step.c), i == 0 ? 0x00 : 0x55);
                vpaddw(ymm1, c, ymm0);
                vpmaxsw(ymm1, ymm1, ymm2);
                vpblendd(c, c, ymm1, 0xF0);
            }
        }
        L(first_quad_high);
    }
    mov(ptr[rsp + kTop8], r8d);
    mov(r9, QOR_GLOBAL(local_memory));
    EmitTextureBase();
}

void GSDrawScanlineCodeGenerator::EmitStqStart(size_t s, size_t t, size_t q) {
    const size_t at = offsetof(GSVertexSW, t);
    broadcastss(x10, ptr[r9 + at]);
    addps(x10, ptr[rdx + s]);
    broadcastss(x11, ptr[r9 + at + 4]);
    addps(x11, ptr[rdx + t]);
    broadcastss(x12, ptr[r9 + at + 8]);
    addps(x12, ptr[rdx + q]);
}

void GSDrawScanlineCodeGenerator::EmitTextureBase() {
    if (!m_textured) return;
    if (m_sel.mmin)
        lea(r13, QOR_GLOBAL(level_base));
    else
        mov(r13, QOR_GLOBAL(level_base));
}

void GSDrawScanlineCodeGenerator::EmitTextureQuadStep(bool t_steps) {
    // The high quad of s, t (and q) one quad step past the low one; the low quad keeps its value exactly.
    vmovdqa(ymm1, QOR_LOCAL(wide.group_step.stq));
    const int count = m_sel.fst ? 2 : 3;
    for (int i = 0; i < count; ++i) {
        if (i == 1 && !t_steps) continue;
        const Xbyak::Ymm v(10 + i);
        vpshufd(ymm0, ymm1, static_cast<u8>(0x55 * i));
        if (m_sel.fst) {
            vpaddd(ymm2, v, ymm0);
            vpblendd(v, v, ymm2, 0xF0);
        } else {
            vaddps(ymm2, v, ymm0);
            vblendps(v, v, ymm2, 0xF0);
        }
    }
}

int GSDrawScanlineCodeGenerator::Scratch(int i) const { return m_eight ? kScratch8 + 32 * i : 16 + 16 * i; }

void GSDrawScanlineCodeGenerator::EmitGroupStep() {
    if (m_eight) {
        // Each quad steps past the other: the new low quad is the old high one plus a quad step, the new
        // high one that plus another, as the 4-pixel routine's quads follow one another.
        sub(ecx, 8);
        add(rdi, 16);
        if (!m_sprite) {
            if (m_depth && !m_sel.zequal) {
                vaddpd(ymm7, ymm8, QOR_LOCAL(wide.group_step.z));
                vaddpd(ymm8, ymm7, QOR_LOCAL(wide.group_step.z));
            }
        }
        if (m_textured) {
            const bool t_steps = !(m_sprite && m_sel.mmin == 0 && m_sel.fst);
            for (int i = 0; i < (m_sel.fst ? 2 : 3); ++i) {
                if (i == 1 && !t_steps) continue;
                const Xbyak::Ymm v(10 + i);
                vpermq(v, v, 0xEE);
                vpshufd(ymm0, QOR_LOCAL(wide.group_step.stq), static_cast<u8>(0x55 * i));
                m_sel.fst ? vpaddd(v, v, ymm0) : vaddps(v, v, ymm0);
            }
            EmitTextureQuadStep(t_steps);
        }
        const bool fog_steps = !m_sprite && m_fog, colour_steps = m_colour && m_sel.iip;
        if (fog_steps || colour_steps) pxor(x2, x2);
        auto step = [&](const Xmm& v, const Xmm& s, bool clamp) {
            vpermq(Xbyak::Ymm(v.getIdx()), Xbyak::Ymm(v.getIdx()), 0xEE);
            paddw(v, s);
            if (clamp) pmaxsw(v, x2);
            vpblendd(ymm1, ymm2, Xbyak::Ymm(s.getIdx()), 0xF0);
            paddw(v, x1);
            if (clamp) pmaxsw(v, x2);
        };
        if (fog_steps) {
            movdqa(x0, QOR_LOCAL(wide.group_step.f));
            step(x9, x0, false);
        }
        if (colour_steps) {
            pshufd(x0, QOR_LOCAL(wide.group_step.c), 0x00);
            step(x13, x0, true);
            pshufd(x0, QOR_LOCAL(wide.group_step.c), 0x55);
            step(x14, x0, true);
        }
        EmitRightEdgeMask();
        return;
    }
    sub(ecx, 4);
    add(rdi, 8);
    if (!m_sprite) {
        if (m_depth && !m_sel.zequal) {
            movaps(x7, QOR_LOCAL(group_step.z));
            addpd(x8, x7);
            addpd(x7, QOR_LOCAL(z_pair01));
            movaps(QOR_LOCAL(z_pair01), x7);
        }
        if (m_fog) paddw(x9, QOR_LOCAL(group_step.f));
    }
    if (m_textured) {
        movdqa(x1, QOR_LOCAL(group_step.stq));
        if (m_sel.fst) {
            pshufd(x0, x1, 0x00);
            paddd(x10, x0);
            if (!(m_sprite && m_sel.mmin == 0)) {
                pshufd(x0, x1, 0x55);
                paddd(x11, x0);
            }
        } else {
            pshufd(x0, x1, 0x00);
            addps(x10, x0);
            pshufd(x0, x1, 0x55);
            addps(x11, x0);
            pshufd(x0, x1, 0xAA);
            addps(x12, x0);
        }
    }
    if (m_colour && m_sel.iip) {
        movdqa(x1, QOR_LOCAL(group_step.c));
        pxor(x2, x2);
        pshufd(x0, x1, 0x00);
        paddw(x13, x0);
        pmaxsw(x13, x2);
        pshufd(x0, x1, 0x55);
        paddw(x14, x0);
        pmaxsw(x14, x2);
    }
    if (!m_notest) EmitRightEdgeMask();
}

void GSDrawScanlineCodeGenerator::EmitRightEdgeMask() {
    // Row 7 + min(steps, 0), without a branch.
    mov(eax, ecx);
    sar(eax, 31);
    and_(eax, ecx);
    shl(eax, m_eight ? 5 : 4);
    movsxd(rax, eax);
    if (m_eight)
        movdqa(x15, ptr[r14 + rax + offsetof(GSScanlineConstants, test_mask8) + 15 * 32]);
    else
        movdqa(x15, ptr[r14 + rax + offsetof(GSScanlineConstants, test_mask) + 7 * 16]);
}

void GSDrawScanlineCodeGenerator::EmitSkipRule() {
    movmskps(eax, x15);
    cmp(eax, (1 << m_lanes) - 1);
    je(m_step, T_NEAR);
}

void GSDrawScanlineCodeGenerator::clamp8(const Xmm& x) {
    packuswb(x, x);
    // Each quad's bytes sit in the low half of its 128 bits: bring them together before widening.
    if (m_eight) vpermq(Xbyak::Ymm(x.getIdx()), Xbyak::Ymm(x.getIdx()), 0xD8);
    pmovzxbw(x, Xmm(x.getIdx()));
}

void GSDrawScanlineCodeGenerator::UpperHalf(const Xmm& v) { vextracti128(xmm0, Xbyak::Ymm(v.getIdx()), 1); }

void GSDrawScanlineCodeGenerator::LoadPixels(const Xmm& v, const Reg64& unit, const Reg64& unit2, const Xmm& temp) {
    const Xmm low(v.getIdx());
    movq(low, ptr[r9 + unit * 2]);
    movhps(low, ptr[r9 + unit * 2 + 16]);
    if (!m_eight) return;
    movq(temp, ptr[r9 + unit2 * 2]);
    movhps(temp, ptr[r9 + unit2 * 2 + 16]);
    vinserti128(Xbyak::Ymm(v.getIdx()), Xbyak::Ymm(v.getIdx()), temp, 1);
}

void GSDrawScanlineCodeGenerator::StorePairs(const Xmm& v, const Reg64& unit, const Reg64& unit2, int skip_bit,
                                             bool always) {
    for (int pair = 0; pair < m_lanes / 2; ++pair) {
        if (pair == 2) UpperHalf(v);
        const Xmm from = pair < 2 ? Xmm(v.getIdx()) : xmm0;
        const Reg64& at = pair < 2 ? unit : unit2;
        Label skip;
        if (!m_notest && !always) {
            const u32 both = 3u << (skip_bit + 2 * pair);
            mov(eax, edx);
            and_(eax, both);
            cmp(eax, both);
            je(skip, T_NEAR);
        }
        if (pair % 2 == 0)
            movq(ptr[r9 + at * 2], from);
        else
            movhps(ptr[r9 + at * 2 + 16], from);
        L(skip);
    }
}

void GSDrawScanlineCodeGenerator::StorePixels(const Xmm& v, const Reg64& unit, const Reg64& unit2, int skip_bit,
                                              u32 psm, bool keep_top_byte) {
    for (int i = 0; i < m_lanes; ++i) {
        if (i == 4) UpperHalf(v);
        Label skip;
        if (!m_notest) {
            test(edx, 1u << (skip_bit + i));
            jnz(skip, T_NEAR);
        }
        StorePixel(i < 4 ? Xmm(v.getIdx()) : xmm0, i % 4, i < 4 ? unit : unit2, psm, keep_top_byte);
        L(skip);
    }
}

void GSDrawScanlineCodeGenerator::StorePixel(const Xmm& v, int lane, const Reg64& unit, u32 psm, bool keep_top_byte) {
    static constexpr int kOffset[4] = {0, 4, 16, 20};
    const auto at = [&](int extra) { return ptr[r9 + unit * 2 + kOffset[lane] + extra]; };
    pextrd(eax, v, static_cast<u8>(lane));
    if (psm == 2) {
        mov(at(0), ax);
    } else if (keep_top_byte) {
        mov(at(0), ax);
        shr(eax, 16);
        mov(at(2), al);
    } else {
        mov(at(0), eax);
    }
}
