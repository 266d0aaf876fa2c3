// The routine's frame: prologue, span set-up, the loop over groups of four pixels, the group step.
// Registers: ecx steps, edx skip then the write-skip bits, ebx the frame address, r8 the depth address,
// r9 local memory, r10 local data, r11 palette, r12 global data, r13 texels, r14 constants,
// rsi the row record, rdi the column record, r15 top; xmm15 test mask, xmm7/xmm8 depth, xmm9 fog,
// xmm10-12 s, t, q (u, v), xmm13/xmm14 vertex colour, xmm5/xmm6 working colour, xmm3/xmm4 write masks,
// xmm2 destination pixels.
#include "GS/Renderers/SW/JIT/GSDrawScanlineCodeGenerator.h"

#include "GS/Renderers/SW/JIT/GSDrawScanlineOffsets.h"
#include "GS/Renderers/SW/Scanline/GSDrawScanline.h"
#include "GS/Renderers/SW/Scanline/GSScanlineUsage.h"

using namespace Xbyak;
using namespace Xbyak::util;
using namespace gs_jit;

namespace {
constexpr int kStackSize = 24 + 144;
} // namespace

GSDrawScanlineCodeGenerator::GSDrawScanlineCodeGenerator(u64 selector, void* code, size_t max_size,
                                                         const GSProcessorFeatures& features)
    : GSNewCodeGenerator(max_size, code, features), m_sel(GSScanlineKey::From(selector)), m_sprite(m_sel.prim == 3),
      m_frame(m_sel.fwrite || m_sel.ftest), m_textured(m_frame && m_sel.tfx != 4), m_depth(m_sel.zw || m_sel.ztest),
      m_fog(m_sel.fwrite && m_sel.fge), m_colour(m_frame && !(m_sel.tfx == 1 && m_sel.tcc)) {}

void GSDrawScanlineCodeGenerator::Generate() {
    if (m_sel.trap) db(0xCC);
    if (UsePortableScanline(m_sel.key())) {
        const auto target = reinterpret_cast<const u8*>(&GSDrawScanline::PortableScanline);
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
    sub(rsp, kStackSize);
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
    add(rsp, kStackSize);
    for (const Reg64& r : {r15, r14, r13, r12, rbp, rbx}) pop(r);
    ret();
}

void GSDrawScanlineCodeGenerator::EmitSpanInit() {
    if (m_sel.notest) {
        mov(ebx, edx);
        xor_(edx, edx);
        lea(ecx, ptr[rcx - 4]);
        // Nothing is masked; the tests still gather their rejections here.
        pxor(xmm15, xmm15);
    } else {
        mov(ebx, edx);
        and_(edx, 3);
        sub(ebx, edx);
        lea(ecx, ptr[rcx + rdx - 4]);
        EmitRightEdgeMask();
        mov(eax, edx);
        shl(eax, 4);
        por(xmm15, ptr[r14 + rax + offsetof(GSScanlineConstants, test_mask)]);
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
            movd(xmm9, eax);
            pshuflw(xmm9, xmm9, 0);
            pshufd(xmm9, xmm9, 0);
            paddw(xmm9, ptr[rdx + offsetof(Skip, f)]);
        }
        if (m_depth) {
            if (m_sel.zequal) {
                cvttsd2si(rax, ptr[r9 + offsetof(GSVertexSW, z)]);
                movd(xmm8, eax);
                pshufd(xmm8, xmm8, 0);
            } else {
                movddup(xmm1, ptr[r9 + offsetof(GSVertexSW, z)]);
                cvtps2pd(xmm7, ptr[rdx + offsetof(Skip, z)]);
                addpd(xmm7, xmm1);
                movaps(QOR_LOCAL(z_pair01), xmm7);
                cvtps2pd(xmm8, ptr[rdx + offsetof(Skip, z) + 8]);
                addpd(xmm8, xmm1);
            }
        }
    } else if (m_fog) {
        movdqa(xmm9, QOR_LOCAL(sprite_f));
    }

    if (m_frame) {
        if (m_sel.edge) {
            movzx(eax, word[r9]);
            shr(eax, 9);
            movd(xmm0, eax);
            pshuflw(xmm0, xmm0, 0);
            pshufd(xmm0, xmm0, 0);
            movdqa(QOR_LOCAL(coverage), xmm0);
        }
        if (m_textured) {
            const size_t t = offsetof(GSVertexSW, t);
            if (m_sel.fst) {
                cvttps2dq(xmm0, ptr[r9 + t]);
                pshufd(xmm10, xmm0, 0x00);
                paddd(xmm10, ptr[rdx + offsetof(Skip, s)]);
                pshufd(xmm11, xmm0, 0x55);
                if (!(m_sprite && m_sel.mmin == 0)) paddd(xmm11, ptr[rdx + offsetof(Skip, t)]);
            } else {
                broadcastss(xmm10, ptr[r9 + t]);
                addps(xmm10, ptr[rdx + offsetof(Skip, s)]);
                broadcastss(xmm11, ptr[r9 + t + 4]);
                addps(xmm11, ptr[rdx + offsetof(Skip, t)]);
                broadcastss(xmm12, ptr[r9 + t + 8]);
                addps(xmm12, ptr[rdx + offsetof(Skip, q)]);
            }
        }
        if (m_colour) {
            if (m_sel.iip) {
                cvttps2dq(xmm0, ptr[r9 + offsetof(GSVertexSW, c)]);
                pshufd(xmm0, xmm0, 0xD8);
                pand(xmm0, QOR_CONST(low16));
                packusdw(xmm0, xmm0);
                pshufd(xmm13, xmm0, 0x00);
                paddw(xmm13, ptr[rdx + offsetof(Skip, rb)]);
                pshufd(xmm14, xmm0, 0x55);
                paddw(xmm14, ptr[rdx + offsetof(Skip, ga)]);
            } else {
                movdqa(xmm13, QOR_LOCAL(flat_rb));
                movdqa(xmm14, QOR_LOCAL(flat_ga));
            }
        }
    }
    mov(r15d, r8d);
    mov(r9, QOR_GLOBAL(local_memory));
    if (m_textured) {
        if (m_sel.mmin)
            lea(r13, QOR_GLOBAL(level_base));
        else
            mov(r13, QOR_GLOBAL(level_base));
    }
}

void GSDrawScanlineCodeGenerator::EmitGroupStep() {
    sub(ecx, 4);
    add(rdi, 8);
    if (!m_sprite) {
        if (m_depth && !m_sel.zequal) {
            movaps(xmm7, QOR_LOCAL(group_step.z));
            addpd(xmm8, xmm7);
            addpd(xmm7, QOR_LOCAL(z_pair01));
            movaps(QOR_LOCAL(z_pair01), xmm7);
        }
        if (m_fog) paddw(xmm9, QOR_LOCAL(group_step.f));
    }
    if (m_textured) {
        movdqa(xmm1, QOR_LOCAL(group_step.stq));
        if (m_sel.fst) {
            pshufd(xmm0, xmm1, 0x00);
            paddd(xmm10, xmm0);
            if (!(m_sprite && m_sel.mmin == 0)) {
                pshufd(xmm0, xmm1, 0x55);
                paddd(xmm11, xmm0);
            }
        } else {
            pshufd(xmm0, xmm1, 0x00);
            addps(xmm10, xmm0);
            pshufd(xmm0, xmm1, 0x55);
            addps(xmm11, xmm0);
            pshufd(xmm0, xmm1, 0xAA);
            addps(xmm12, xmm0);
        }
    }
    if (m_colour && m_sel.iip) {
        movdqa(xmm1, QOR_LOCAL(group_step.c));
        pxor(xmm2, xmm2);
        pshufd(xmm0, xmm1, 0x00);
        paddw(xmm13, xmm0);
        pmaxsw(xmm13, xmm2);
        pshufd(xmm0, xmm1, 0x55);
        paddw(xmm14, xmm0);
        pmaxsw(xmm14, xmm2);
    }
    if (!m_sel.notest) EmitRightEdgeMask();
}

void GSDrawScanlineCodeGenerator::EmitRightEdgeMask() {
    // Row 7 + min(steps, 0), without a branch.
    mov(eax, ecx);
    sar(eax, 31);
    and_(eax, ecx);
    shl(eax, 4);
    movsxd(rax, eax);
    movdqa(xmm15, ptr[r14 + rax + offsetof(GSScanlineConstants, test_mask) + 7 * 16]);
}

void GSDrawScanlineCodeGenerator::EmitSkipRule() {
    movmskps(eax, xmm15);
    cmp(eax, 0xF);
    je(m_step, T_NEAR);
}

void GSDrawScanlineCodeGenerator::clamp8(const Xmm& x) {
    packuswb(x, x);
    pmovzxbw(x, x);
}

void GSDrawScanlineCodeGenerator::StorePairs(const Xmm& v, const Reg64& unit, int skip_bit) {
    for (int pair = 0; pair < 2; ++pair) {
        Label skip;
        if (!m_sel.notest) {
            const u32 both = 3u << (skip_bit + 2 * pair);
            mov(eax, edx);
            and_(eax, both);
            cmp(eax, both);
            je(skip, T_NEAR);
        }
        if (pair == 0)
            movq(ptr[r9 + unit * 2], v);
        else
            movhps(ptr[r9 + unit * 2 + 16], v);
        L(skip);
    }
}

void GSDrawScanlineCodeGenerator::StorePixels(const Xmm& v, const Reg64& unit, int skip_bit, u32 psm,
                                              bool keep_top_byte) {
    for (int i = 0; i < 4; ++i) {
        Label skip;
        if (!m_sel.notest) {
            test(dl, 1 << (skip_bit + i));
            jnz(skip, T_NEAR);
        }
        StorePixel(v, i, unit, psm, keep_top_byte);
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
