// The executable code reserve: allocation once, rewinds, the room check, release; and the emission
// layer's choice of SSE or VEX encodings.
#include "GS/Renderers/SW/JIT/GSCodeReserve.h"
#include "GS/Renderers/SW/JIT/GSNewCodeGenerator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace GSCodeReserve;
using namespace Xbyak::util;

// The reserve is shared by the whole process. The constructor frees it so that a test starts with
// no block; the destructor lifts any limit and rewinds, so neither a small limit nor committed
// bytes reach the next test.
struct ReserveScope {
    ReserveScope() { FreeCodeMemory(); }
    ~ReserveScope() {
        LimitCodeMemory(0);
        ResetMemory();
    }
};

TEST(GSCodeReserve, AllocatesOnceAndRewindsOnEveryReset) {
    ReserveScope scope;
    EXPECT_FALSE(HasCodeMemory());
    // Acquiring does not allocate: until ResetMemory has run, even a single byte is refused.
    EXPECT_EQ(AcquireCodeMemory(1), nullptr);
    FreeCodeMemory(); // nothing to release
    EXPECT_EQ(GetCodeMemoryUsed(), 0u);
    ResetMemory();
    u8* first = AcquireCodeMemory(kMaxRoutineSize);
    ASSERT_NE(first, nullptr);
    first[0] = 0xC3; // writable
    // Acquire only hands out the current position, and Commit moves it by the bytes actually
    // emitted: 100 + 28 = 128. The next routine therefore starts at first + 128, not a whole
    // kMaxRoutineSize later.
    CommitCodeMemory(100);
    CommitCodeMemory(28);
    EXPECT_EQ(GetCodeMemoryUsed(), 128u);
    EXPECT_EQ(AcquireCodeMemory(kMaxRoutineSize), first + 128); // packed back to back
    ResetMemory();
    ResetMemory();
    EXPECT_EQ(GetCodeMemoryUsed(), 0u);
    EXPECT_EQ(AcquireCodeMemory(kMaxRoutineSize), first); // the same block
    FreeCodeMemory();
    EXPECT_FALSE(HasCodeMemory());
    // After a release, a reset allocates again instead of merely rewinding.
    ResetMemory();
    EXPECT_TRUE(HasCodeMemory());
}

TEST(GSCodeReserve, AGenerationStartsOnlyWithAWholeRoutineLeft) {
    ReserveScope scope;
    // The scope has freed the block, so the limit is in place before the reset allocates a new
    // one.
    LimitCodeMemory(kMaxRoutineSize + 10);
    ResetMemory();
    CommitCodeMemory(10);
    EXPECT_NE(AcquireCodeMemory(kMaxRoutineSize), nullptr); // exactly 8192 left
    CommitCodeMemory(1);
    EXPECT_EQ(AcquireCodeMemory(kMaxRoutineSize), nullptr); // 8191 left
    // The check is against the requested size, so a smaller request still fits in the 8191 bytes
    // left.
    EXPECT_NE(AcquireCodeMemory(100), nullptr);
    EXPECT_EQ(GetCodeMemoryUsed(), 11u); // a refusal changes nothing
}

// Returns just the bytes that body emits for the given instruction set. They are compared and
// never run, so the processor running the test needn't support them. A body has to fit in 256
// bytes.
std::vector<u8> emit(GSVectorISA isa, void (*body)(GSNewCodeGenerator&)) {
    std::vector<u8> buf(256);
    GSNewCodeGenerator g(buf.size(), buf.data(), {isa, false, false, false});
    body(g);
    buf.resize(g.getSize());
    return buf;
}

// The same call on the generator has to yield either encoding, so that a routine is written once
// for both instruction sets.
TEST(GSNewCodeGenerator, PicksTheLegacyOrTheVexEncodingByTheProcessor) {
    struct Case {
        const char* what;
        void (*body)(GSNewCodeGenerator&);
        std::vector<u8> sse, avx;
    } cases[] = {
        {"movaps load", [](GSNewCodeGenerator& g) { g.movaps(xmm3, ptr[rax]); }, {0x0F, 0x28, 0x18}, {0xC5, 0xF8, 0x28, 0x18}},
        {"paddw", [](GSNewCodeGenerator& g) { g.paddw(xmm1, xmm2); }, {0x66, 0x0F, 0xFD, 0xCA}, {0xC5, 0xF1, 0xFD, 0xCA}},
        {"broadcastss", [](GSNewCodeGenerator& g) { g.broadcastss(xmm1, ptr[rax]); },
         {0xF3, 0x0F, 0x10, 0x08, 0x0F, 0xC6, 0xC9, 0x00}, {0xC4, 0xE2, 0x79, 0x18, 0x08}},
        // Three operands: a copy first in SSE code.
        {"psubw 3", [](GSNewCodeGenerator& g) { g.psubw(xmm0, xmm1, xmm2); },
         {0x66, 0x0F, 0x6F, 0xC1, 0x66, 0x0F, 0xF9, 0xC2}, {0xC5, 0xF1, 0xF9, 0xC2}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(emit(GSVectorISA::SSE4, c.body), c.sse) << c.what;
        EXPECT_EQ(emit(GSVectorISA::AVX, c.body), c.avx) << c.what;
    }
}

TEST(GSNewCodeGenerator, ARoutineLongerThanItsBufferStopsWithCodeTooBig) {
    // The generator is told 4 bytes while the buffer has 8, so the 0xEE filler behind the limit
    // reveals an overrun. One SSE paddw takes exactly 4 bytes: the first fits and the second
    // exceeds the maximum.
    std::vector<u8> buf(8, 0xEE);
    // Xbyak keeps the error until it is cleared. It is cleared here so that an earlier error can't
    // satisfy the check, and again below so that this one doesn't leak into other tests.
    Xbyak::ClearError();
    GSNewCodeGenerator g(4, buf.data(), {GSVectorISA::SSE4, false, false, false});
    for (int i = 0; i < 3; ++i) g.paddw(xmm1, xmm2);
    EXPECT_EQ(Xbyak::GetError(), Xbyak::ERR_CODE_IS_TOO_BIG);
    Xbyak::ClearError();
    EXPECT_EQ(buf[4], 0xEE); // nothing written past the maximum
}

// The byte split run on this processor: every arrangement of the operands gives the same halves.
TEST(GSNewCodeGenerator, ByteSplitGivesTheSameHalvesForEveryOperandArrangement) {
    // movdqa faults on an unaligned address, hence the alignment here and on lo and hi. Bytes of
    // 0x80 and above tell zero extension from sign extension: 0x82 must become 0x0082, not 0xFF82.
    alignas(16) const u8 src[16] = {0x01, 0x82, 0x03, 0xF4, 0x55, 0x66, 0x77, 0x88,
                                    0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x10};
    for (GSVectorISA isa : {GSVectorISA::SSE4, GSVectorISA::AVX}) {
        for (int arrangement = 0; arrangement < 3; ++arrangement) {
            ReserveScope scope;
            ResetMemory();
            u8* code = AcquireCodeMemory(kMaxRoutineSize);
            GSNewCodeGenerator g(kMaxRoutineSize, code, {isa, false, false, false});
            // System V: source rdi, low rsi, high rdx.
            const Xbyak::Xmm& s = arrangement == 0 ? xmm0 : (arrangement == 1 ? xmm1 : xmm2);
            g.movdqa(s, g.ptr[rdi]);
            g.split16_2x8(xmm1, xmm2, s);
            g.movdqa(g.ptr[rsi], xmm1);
            g.movdqa(g.ptr[rdx], xmm2);
            g.ret();
            CommitCodeMemory(g.getSize());
            alignas(16) u8 lo[16], hi[16];
            reinterpret_cast<void (*)(const u8*, u8*, u8*)>(code)(src, lo, hi);
            // Even source bytes go to lo and odd ones to hi, each widened to 16 bits: the leading
            // 0x01, 0x82 gives 0x01, 0 in lo and 0x82, 0 in hi.
            for (int i = 0; i < 8; ++i) {
                EXPECT_EQ(lo[2 * i], src[2 * i]);
                EXPECT_EQ(lo[2 * i + 1], 0);
                EXPECT_EQ(hi[2 * i], src[2 * i + 1]);
                EXPECT_EQ(hi[2 * i + 1], 0);
            }
        }
    }
}

} // namespace
