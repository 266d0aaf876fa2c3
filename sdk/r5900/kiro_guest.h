// The runtime side of the generated code: guest memory with an inline fast path for plain RDRAM,
// calls and jumps through the dense function table, the host entries, the scheduler's time in loops.
// Included after kiro_program.h, which gives the span of the program's code regions.
#pragma once

#include <game_module/game_module.h>

#include "kiro_ops.h"

#define KIRO_LIKELY(x) __builtin_expect(!!(x), 1)
#define KIRO_UNLIKELY(x) __builtin_expect(!!(x), 0)

// What the module itself defines (its functions, the runtime slot) is declared hidden in a module build, so
// that code addresses it directly whether or not the definition is in its own unit.
#if defined(QOR_GAME_MODULE_BUILD)
#define KIRO_MODULE_OWN_BEGIN _Pragma("GCC visibility push(hidden)")
#define KIRO_MODULE_OWN_END _Pragma("GCC visibility pop")
#else
#define KIRO_MODULE_OWN_BEGIN
#define KIRO_MODULE_OWN_END
#endif

KIRO_MODULE_OWN_BEGIN
extern void* kiro_runtime_slot; // the host writes its RuntimeBinding's address here
KIRO_MODULE_OWN_END

namespace kiro_guest {

using Cpu = R5900Context;

constexpr uint32_t kRamEnd = 0x02000000;
constexpr uint32_t kExcReserved = 10;
constexpr uint32_t kExcTrap = 13;
constexpr uint64_t kCyclesPerLoop = 8;

KIRO_INLINE const HostFunctionTable* host() {
    return static_cast<const RuntimeBinding*>(kiro_runtime_slot)->functions;
}
KIRO_INLINE NativeGuestFunction host_generated(uint32_t slot) {
    return host()->generated[slot - 20];
}

KIRO_INLINE uint32_t& cmsar0(Cpu* c) {
    return *reinterpret_cast<uint32_t*>(c->translated_c + 0);
}
KIRO_INLINE uint32_t& ll_bit(Cpu* c) {
    return *reinterpret_cast<uint32_t*>(c->translated_c + 4);
}

// 128-bit views of the general registers and the HI/LO pairs; r0 stays zero.
KIRO_INLINE Reg128 g(const Cpu* c, int r) {
    Reg128 v;
    if (r) return bit_cast<Reg128>(c->r[r]);
    v.ud[0] = v.ud[1] = 0; // not "{}": that may become a call of memset, which the module does not link
    return v;
}
KIRO_INLINE void set_g(Cpu* c, int r, const Reg128& v) {
    if (r) __builtin_memcpy(&c->r[r], &v, 16);
}
KIRO_INLINE HiLo128 hilo(const Cpu* c) {
    return {bit_cast<Reg128>(c->lo), bit_cast<Reg128>(c->hi)};
}
KIRO_INLINE void set_hilo(Cpu* c, const HiLo128& v) {
    __builtin_memcpy(&c->lo, &v.lo, 16);
    __builtin_memcpy(&c->hi, &v.hi, 16);
}
KIRO_INLINE void pmthl(Cpu* c, const Reg128& s) {
    HiLo128 v = hilo(c);
    v.lo.uw[0] = s.uw[0];
    v.hi.uw[0] = s.uw[1];
    v.lo.uw[2] = s.uw[2];
    v.hi.uw[2] = s.uw[3];
    set_hilo(c, v);
}

// The 64-bit form of a word local where the code hands its registers over (exits, calls, the end of a loop):
// computed there, so that the compiler does not widen the word on every pass of the loop it leaves.
KIRO_INLINE uint64_t widen_word(uint64_t r) {
    __asm__("" : "+r"(r));
    return uint64_t(int64_t(int32_t(uint32_t(r))));
}

// ---- slow paths: the instruction's pc is set so that a fault raises the exception at it ----------

struct Site {
    uint32_t pc;
    uint32_t branch; // the branch whose delay slot holds the instruction, else 0
};
[[gnu::cold]] KIRO_INLINE void enter(Cpu* c, Site s) {
    c->pc = s.pc;
    if (s.branch) {
        c->in_delay_slot = 1;
        c->delay_slot_branch = s.branch;
    }
}
[[gnu::cold]] KIRO_INLINE bool leave(Cpu* c, Site s) {
    if (c->pc != s.pc) return false; // an exception was raised
    c->in_delay_slot = 0;
    return true;
}

template <typename T>
KIRO_INLINE T ram_load(const uint8_t* rdram, uint32_t a) {
    T v;
    __builtin_memcpy(&v, rdram + a, sizeof v);
    return v;
}
template <typename T>
KIRO_INLINE void ram_store(uint8_t* rdram, uint32_t a, T v) {
    __builtin_memcpy(rdram + a, &v, sizeof v);
}

// The slow paths are rare calls that keep the caller's registers (see KIRO_RARE_CALL); with this compiler
// such a call must return nothing, so results come back through memory: the value in *out, success as the
// pc still at the instruction (an exception moves it).
template <typename T>
[[gnu::noinline, gnu::cold]] KIRO_RARE_CALL KIRO_INLINE void read_slow(uint8_t* rdram, Cpu* c, PS2Runtime* rt,
                                                                  uint32_t a, Site s, T* out) {
    enter(c, s);
    const HostFunctionTable* h = host();
    if constexpr (sizeof(T) == 1)
        *out = static_cast<T>(h->read8(rt, rdram, c, a));
    else if constexpr (sizeof(T) == 2)
        *out = static_cast<T>(h->read16(rt, rdram, c, a));
    else if constexpr (sizeof(T) == 4)
        *out = static_cast<T>(h->read32(rt, rdram, c, a));
    else if constexpr (sizeof(T) == 8)
        *out = static_cast<T>(h->read64(rt, rdram, c, a));
    else
        *out = bit_cast<T>(h->read128(rt, rdram, c, a));
    leave(c, s);
}
template <typename T>
[[gnu::noinline, gnu::cold]] KIRO_RARE_CALL KIRO_INLINE void write_slow(uint8_t* rdram, Cpu* c, PS2Runtime* rt,
                                                                   uint32_t a, T v, Site s) {
    enter(c, s);
    const HostFunctionTable* h = host();
    if constexpr (sizeof(T) == 1)
        h->write8(rt, rdram, c, a, v);
    else if constexpr (sizeof(T) == 2)
        h->write16(rt, rdram, c, a, v);
    else if constexpr (sizeof(T) == 4)
        h->write32(rt, rdram, c, a, v);
    else if constexpr (sizeof(T) == 8)
        h->write64(rt, rdram, c, a, v);
    else
        h->write128(rt, rdram, c, a, &v);
    leave(c, s);
}
// A result that a rare call left in memory, read so that the compiler cannot merge the read with the fast
// path's load of guest memory into one load through a chosen pointer.
template <typename T>
KIRO_INLINE T read_back(const T& t) {
    if constexpr (sizeof(T) <= 8) {
        return *static_cast<const volatile T*>(&t);
    } else {
        T v;
        const volatile uint64_t* p = reinterpret_cast<const volatile uint64_t*>(&t);
        v.ud[0] = p[0];
        v.ud[1] = p[1];
        return v;
    }
}

// Plain RDRAM, aligned, is read in place; everything else (mirrors, scratchpad, registers, faults)
// goes to the runtime.
template <typename T>
KIRO_INLINE bool read(uint8_t* rdram, Cpu* c, PS2Runtime* rt, uint32_t a, T& v, Site s) {
    if (KIRO_LIKELY(a < kRamEnd && (a & (sizeof(T) - 1)) == 0)) {
        v = ram_load<T>(rdram, a);
        return true;
    }
    T slow;
    read_slow<T>(rdram, c, rt, a, s, &slow);
    v = read_back(slow);
    return c->pc == s.pc;
}
// Wide writes into the program's code regions (its executable segments, as the runtime registers them) are
// reported by the runtime, so they take the slow path; the runtime reports no byte or halfword write. The
// fast path covers the larger of the RDRAM parts below and above the regions, with one compare: rotating
// the offset moves misaligned low bits to the top, out of range.
constexpr uint64_t kCodeEndAligned = (uint64_t(kiro_program::kCodeEnd) + 15) & ~uint64_t(15);
constexpr uint32_t kBelowCode =
    kiro_program::kCodeBegin < kRamEnd ? kiro_program::kCodeBegin & ~15u : kRamEnd;
constexpr uint32_t kAboveCode = kCodeEndAligned < kRamEnd ? uint32_t(kRamEnd - kCodeEndAligned) : 0;
constexpr uint32_t kWriteBase = kAboveCode > kBelowCode ? uint32_t(kCodeEndAligned) : 0;
constexpr uint32_t kWriteSize = kAboveCode > kBelowCode ? kAboveCode : kBelowCode;
// A rotate that any compiler turns into one instruction.
template <int N>
KIRO_INLINE uint32_t rotate_right(uint32_t v) {
    if constexpr (N == 0) return v;
    else return v >> N | v << (32 - N);
}
template <typename T>
KIRO_INLINE bool write_fast(uint32_t a) {
    if constexpr (sizeof(T) < 4) return a < kRamEnd && (a & (sizeof(T) - 1)) == 0;
    constexpr int kShift = sizeof(T) == 4 ? 2 : sizeof(T) == 8 ? 3 : 4;
    return rotate_right<kShift>(a - kWriteBase) < (kWriteSize >> kShift);
}
// A straight run of accesses off one base register is checked once before it: every access of the run
// then lies in the region (reads: all of RDRAM; writes: the part the write fast path covers) and is aligned.
// Lo and Hi bound the run's bytes relative to the base.
template <uint32_t Align, int32_t Lo, int32_t Hi, bool Write>
KIRO_INLINE bool span_direct(uint32_t base) {
    static_assert(Lo < Hi && (Align & (Align - 1)) == 0);
    // From an aligned point at or below the first byte and the base itself (the host address starts from
    // the base's word, which must not lie below 0): one compare covers range and alignment, since rotating
    // moves misaligned low bits to the top.
    constexpr int64_t kLow = Lo >= 0 ? 0 : -((-int64_t(Lo) + Align - 1) / Align * Align);
    constexpr int64_t kRegion = Write ? int64_t(kWriteSize) : int64_t(kRamEnd);
    constexpr int64_t kLimit = kRegion - (Hi - kLow); // the last start of the span inside the region
    constexpr int kShift = Align == 1 ? 0 : Align == 2 ? 1 : Align == 4 ? 2 : 3;
    if constexpr (kLimit < 0) {
        return false;
    } else {
        const uint32_t from = base + uint32_t(kLow) - (Write ? kWriteBase : 0u);
        return rotate_right<kShift>(from) <= uint32_t(kLimit >> kShift);
    }
}
// A loop whose test compares a counter stepped by Step each pass with a bound that the loop never writes
// starts at most this many passes: it goes on while `counter Test bound` holds at the test (Late: the step
// comes after the test, as in the branch's delay slot; Unsigned: an unsigned compare). 0 when that is not
// known to end within kMaxLoopPasses: both must be sign-extended words, as the 64-bit compare sees them,
// and the counter must meet an equality bound exactly or reach an ordered one without wrapping round.
// Words: the recompiler knows both to be sign-extended words (the host compiler cannot see it through the
// check once it has inlined it), so they need no check.
constexpr uint32_t kMaxLoopPasses = 1u << 24;
enum LoopTest : int { kLoopWhileNe, kLoopWhileEq, kLoopWhileLt, kLoopWhileLe, kLoopWhileGt, kLoopWhileGe };
template <int Test, bool Unsigned, int32_t Step, bool Late, bool Words = false>
KIRO_INLINE uint32_t loop_passes(uint64_t counter, uint64_t bound) {
    static_assert(Step != 0);
    if (!Words && (uint64_t(int64_t(int32_t(uint32_t(counter)))) != counter ||
                   uint64_t(int64_t(int32_t(uint32_t(bound)))) != bound))
        return 0;
    if constexpr (Test == kLoopWhileNe) {
        constexpr uint32_t kStep = Step > 0 ? uint32_t(Step) : uint32_t(-int64_t(Step));
        const uint32_t distance =
            Step > 0 ? uint32_t(bound) - uint32_t(counter) : uint32_t(counter) - uint32_t(bound);
        if (distance % kStep) return 0;
        const uint32_t n = distance / kStep + (Late ? 1 : 0); // 0 early: the counter comes round first
        return n <= kMaxLoopPasses ? n : 0;
    } else if constexpr (Test == kLoopWhileEq) {
        const uint32_t first = uint32_t(counter) + (Late ? 0u : uint32_t(Step));
        return first == uint32_t(bound) ? 2 : 1;
    } else {
        // In the compare's own order: the value tested in the first pass and the limit it must pass.
        constexpr int64_t kMin = Unsigned ? 0 : INT32_MIN, kMax = Unsigned ? int64_t(UINT32_MAX) : INT32_MAX;
        const int64_t c = Unsigned ? int64_t(uint32_t(counter)) : int64_t(int32_t(uint32_t(counter)));
        int64_t limit = Unsigned ? int64_t(uint32_t(bound)) : int64_t(int32_t(uint32_t(bound)));
        const int64_t first = c + (Late ? 0 : Step);
        if (first < kMin || first > kMax) return 0; // the first step wraps round
        constexpr bool kBelow = Test == kLoopWhileLt || Test == kLoopWhileLe;
        if constexpr (Test == kLoopWhileLe) limit += 1;
        if constexpr (Test == kLoopWhileGe) limit -= 1;
        // While first + (i - 1) * Step < limit (or > limit): the first value that fails ends the passes.
        if (kBelow ? first >= limit : first <= limit) return 1;
        if constexpr (kBelow ? Step < 0 : Step > 0) {
            return 0;
        } else {
            constexpr int64_t kStep = Step > 0 ? Step : -int64_t(Step);
            const int64_t gap = kBelow ? limit - first : first - limit;
            const int64_t n = 1 + (gap + kStep - 1) / kStep;
            const int64_t last = first + (n - 1) * Step;
            if (last < kMin || last > kMax || n > kMaxLoopPasses) return 0;
            return uint32_t(n);
        }
    }
}
// Every access off one base in such a loop, over all its passes, lies in the region (reads: all of RDRAM;
// writes: the part the write fast path covers) and is aligned: the base steps by Step (0: never written),
// Lo and Hi bound the bytes of one pass relative to the base at the pass's start.
template <uint32_t Align, int32_t Lo, int32_t Hi, bool Write, int32_t Step>
KIRO_INLINE bool loop_span(uint32_t base, uint32_t passes) {
    static_assert(Lo < Hi && (Align & (Align - 1)) == 0 && Step % int32_t(Align) == 0);
    if (!passes || (base & (Align - 1)) != 0) return false;
    // From the first pass on, the step's sign says which end the later passes move.
    const int64_t reach = int64_t(Step) * (int64_t(passes) - 1);
    const int64_t lo = int64_t(base) + Lo + (Step < 0 ? reach : 0);
    const int64_t hi = int64_t(base) + Hi + (Step > 0 ? reach : 0);
    constexpr int64_t kFrom = Write ? int64_t(kWriteBase) : 0;
    constexpr int64_t kTo = Write ? int64_t(kWriteBase) + kWriteSize : int64_t(kRamEnd);
    return lo >= kFrom && hi <= kTo;
}
// A register that every pass of a loop leaves in [Lo, Hi], a multiple of Align, for the next one to index with:
// whether the first pass starts with such a value too.
template <int32_t Lo, int32_t Hi, uint32_t Align>
KIRO_INLINE bool loop_carried(uint32_t v) {
    static_assert(Lo <= Hi && (Align & (Align - 1)) == 0);
    return v - uint32_t(Lo) <= uint32_t(Hi) - uint32_t(Lo) && (v & (Align - 1)) == 0;
}
template <typename T>
KIRO_INLINE T ram_at(const uint8_t* p) {
    T v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}
template <typename T>
KIRO_INLINE void ram_put(uint8_t* p, T v) {
    __builtin_memcpy(p, &v, sizeof v);
}

template <typename T>
KIRO_INLINE bool write(uint8_t* rdram, Cpu* c, PS2Runtime* rt, uint32_t a, T v, Site s) {
    if (KIRO_LIKELY(write_fast<T>(a))) {
        ram_store<T>(rdram, a, v);
        return true;
    }
    write_slow<T>(rdram, c, rt, a, v, s);
    return c->pc == s.pc;
}

// read and write in a loop that runs in the chains' mode (kiro_fpu_chains.h): the runtime's slow path runs in the
// host's own mode (saved), and the loop's comes back after it.
template <typename T>
KIRO_INLINE bool read_chain(uint8_t* rdram, Cpu* c, PS2Runtime* rt, uint32_t a, T& v, Site s, uint32_t saved) {
    if (KIRO_LIKELY(a < kRamEnd && (a & (sizeof(T) - 1)) == 0)) {
        v = ram_load<T>(rdram, a);
        return true;
    }
    fpu_chain_leave(saved);
    T slow;
    read_slow<T>(rdram, c, rt, a, s, &slow);
    v = read_back(slow);
    fpu_chain_enter();
    return c->pc == s.pc;
}
template <typename T>
KIRO_INLINE bool write_chain(uint8_t* rdram, Cpu* c, PS2Runtime* rt, uint32_t a, T v, Site s, uint32_t saved) {
    if (KIRO_LIKELY(write_fast<T>(a))) {
        ram_store<T>(rdram, a, v);
        return true;
    }
    fpu_chain_leave(saved);
    write_slow<T>(rdram, c, rt, a, v, s);
    fpu_chain_enter();
    return c->pc == s.pc;
}

// Unaligned word and doubleword pieces.
KIRO_INLINE bool lwl(uint8_t* m, Cpu* c, PS2Runtime* rt, uint32_t a, uint8_t r, Site s) {
    uint32_t w;
    if (!read<uint32_t>(m, c, rt, a & ~3u, w, s)) return false;
    const uint32_t sh = a & 3;
    static constexpr uint32_t mask[4] = {0x00FFFFFF, 0x0000FFFF, 0x000000FF, 0};
    if (r) c->r[r].sd[0] = static_cast<int32_t>((c->r[r].uw[0] & mask[sh]) | (w << (24 - 8 * sh)));
    return true;
}
KIRO_INLINE bool lwr(uint8_t* m, Cpu* c, PS2Runtime* rt, uint32_t a, uint8_t r, Site s) {
    uint32_t w;
    if (!read<uint32_t>(m, c, rt, a & ~3u, w, s)) return false;
    const uint32_t sh = a & 3;
    static constexpr uint32_t mask[4] = {0, 0xFF000000, 0xFFFF0000, 0xFFFFFF00};
    if (!r) return true;
    if (sh == 0)
        c->r[r].sd[0] = static_cast<int32_t>(w);
    else
        c->r[r].uw[0] = (c->r[r].uw[0] & mask[sh]) | (w >> (8 * sh));
    return true;
}
KIRO_INLINE bool swl(uint8_t* m, Cpu* c, PS2Runtime* rt, uint32_t a, uint32_t v, Site s) {
    uint32_t w;
    if (!read<uint32_t>(m, c, rt, a & ~3u, w, s)) return false;
    const uint32_t sh = a & 3;
    static constexpr uint32_t mask[4] = {0xFFFFFF00, 0xFFFF0000, 0xFF000000, 0};
    return write<uint32_t>(m, c, rt, a & ~3u, (v >> (24 - 8 * sh)) | (w & mask[sh]), s);
}
KIRO_INLINE bool swr(uint8_t* m, Cpu* c, PS2Runtime* rt, uint32_t a, uint32_t v, Site s) {
    uint32_t w;
    if (!read<uint32_t>(m, c, rt, a & ~3u, w, s)) return false;
    const uint32_t sh = a & 3;
    static constexpr uint32_t mask[4] = {0, 0xFF, 0xFFFF, 0xFFFFFF};
    return write<uint32_t>(m, c, rt, a & ~3u, (v << (8 * sh)) | (w & mask[sh]), s);
}
KIRO_INLINE bool ldl(uint8_t* m, Cpu* c, PS2Runtime* rt, uint32_t a, uint8_t r, Site s) {
    uint64_t w;
    if (!read<uint64_t>(m, c, rt, a & ~7u, w, s)) return false;
    const uint32_t sh = a & 7;
    const uint64_t mask = 0x00FFFFFFFFFFFFFFull >> (8 * sh);
    if (r) c->r[r].ud[0] = (c->r[r].ud[0] & mask) | (w << (56 - 8 * sh));
    return true;
}
KIRO_INLINE bool ldr(uint8_t* m, Cpu* c, PS2Runtime* rt, uint32_t a, uint8_t r, Site s) {
    uint64_t w;
    if (!read<uint64_t>(m, c, rt, a & ~7u, w, s)) return false;
    const uint32_t sh = a & 7;
    const uint64_t mask = sh == 0 ? 0 : ~0ull << (64 - 8 * sh);
    if (r) c->r[r].ud[0] = (c->r[r].ud[0] & mask) | (w >> (8 * sh));
    return true;
}
KIRO_INLINE bool sdl(uint8_t* m, Cpu* c, PS2Runtime* rt, uint32_t a, uint64_t v, Site s) {
    uint64_t w;
    if (!read<uint64_t>(m, c, rt, a & ~7u, w, s)) return false;
    const uint32_t sh = a & 7;
    const uint64_t mask = sh == 7 ? 0 : ~0ull << (8 * (sh + 1));
    return write<uint64_t>(m, c, rt, a & ~7u, (v >> (56 - 8 * sh)) | (w & mask), s);
}
KIRO_INLINE bool sdr(uint8_t* m, Cpu* c, PS2Runtime* rt, uint32_t a, uint64_t v, Site s) {
    uint64_t w;
    if (!read<uint64_t>(m, c, rt, a & ~7u, w, s)) return false;
    const uint32_t sh = a & 7;
    const uint64_t mask = sh == 0 ? 0 : ~0ull >> (64 - 8 * sh);
    return write<uint64_t>(m, c, rt, a & ~7u, (v << (8 * sh)) | (w & mask), s);
}

// ---- exceptions and traps ---------------------------------------------------------------------------

[[gnu::noinline, gnu::cold]] KIRO_RARE_CALL KIRO_INLINE void raise(Cpu* c, uint32_t code, Site s) {
    enter(c, s);
    host()->raise_exception(nullptr, c, code);
}
[[gnu::noinline, gnu::cold]] KIRO_RARE_CALL KIRO_INLINE void reserved_instruction(Cpu* c, Site s) {
    raise(c, kExcReserved, s);
}
[[gnu::noinline, gnu::cold]] KIRO_RARE_CALL KIRO_INLINE void break_trap(uint8_t* rdram, Cpu* c, PS2Runtime* rt,
                                                                   Site s) {
    enter(c, s);
    host()->break_exception(rt, rdram, c);
}
// The trap runs with pc at the next instruction, where the thread resumes after a blocking call.
[[gnu::noinline]] KIRO_INLINE bool syscall(uint8_t* rdram, Cpu* c, PS2Runtime* rt, uint32_t code, Site s) {
    const uint32_t next = s.pc + 4;
    c->pc = next;
    if (s.branch) {
        c->in_delay_slot = 1;
        c->delay_slot_branch = s.branch;
    }
    host()->syscall(rt, rdram, c, code);
    c->in_delay_slot = 0;
    const RuntimeStartBlock* b = runtime_start_block(rt);
    return c->pc == next && !b->switch_pending && !b->stop_requested;
}

// ---- control flow -----------------------------------------------------------------------------------

KIRO_INLINE NativeGuestFunction slot(PS2Runtime* rt, uint32_t target) {
    if (target >= kFunctionTableEnd || (target & 3)) return nullptr;
    return runtime_start_block(rt)->function_table[target >> 2];
}

// Guest time passes in loops as it does per dispatch: 8 cycles per pass, accounted every kLoopBatch passes.
// When a checkpoint is due the scheduler decides; true sends the loop back to the run loop (switch
// pending is then set, so the run loop does not take the loop head for a return).
constexpr uint32_t kLoopBatch = 32;
// Whether checkpoints that move the counts on by n cycles in all would each find nothing due (no timer
// update, no timer bits, no IOP batch, no event, the deadline ahead), and the counts moved on by them.
KIRO_INLINE bool loop_counts_free(const RuntimeStartBlock* b, uint64_t n) {
    return b->timer_countdown > n && !(b->pending_timer_bits | b->reported_timer_bits) && !b->attention &&
           b->cycle_count + n < b->deadline && !(b->iop_batch && b->iop_cycles + n >= b->iop_batch);
}
KIRO_INLINE void loop_counts_move(RuntimeStartBlock* b, uint64_t n) {
    b->cycle_count += n;
    b->iop_cycles += n;
    b->timer_cycles += n;
    b->timer_countdown -= n;
}
[[gnu::noinline, gnu::cold]] KIRO_RARE_CALL KIRO_INLINE void loop_checkpoint_due(PS2Runtime* rt, bool* leave_loop) {
    constexpr uint64_t n = kCyclesPerLoop * kLoopBatch;
    RuntimeStartBlock* b = runtime_start_block(rt);
    const HostFunctionTable* h = host();
    b->cycle_count += n;
    b->iop_cycles += n;
    b->timer_cycles += n;
    if (b->timer_countdown > n) {
        b->timer_countdown -= n;
    } else {
        b->timer_countdown = 0;
        b->reported_timer_bits |= h->advance_timers(rt);
    }
    b->pending_timer_bits |= b->reported_timer_bits;
    b->reported_timer_bits = 0;
    if (b->pending_timer_bits) b->attention = 1;
    if (b->iop_batch && b->iop_cycles >= b->iop_batch) h->flush_iop(rt);
    *leave_loop = !(b->cycle_count < b->deadline && !b->attention) && h->checkpoint(rt);
}
// A checkpoint at which nothing is due (no timer update, no timer bits, no IOP batch, no event, the
// deadline ahead) only moves the counts on, and saves no more registers than it uses.
[[gnu::noinline]] KIRO_RARE_CALL KIRO_INLINE void loop_checkpoint(PS2Runtime* rt, bool* leave_loop) {
    constexpr uint64_t n = kCyclesPerLoop * kLoopBatch;
    RuntimeStartBlock* b = runtime_start_block(rt);
    if (KIRO_LIKELY(loop_counts_free(b, n))) {
        loop_counts_move(b, n);
        *leave_loop = false;
        return;
    }
    loop_checkpoint_due(rt, leave_loop);
}
// passes: the function's own countdown of loop passes.
KIRO_INLINE bool loop_tick(PS2Runtime* rt, uint32_t& passes) {
    if (KIRO_LIKELY(--passes != 0)) return false;
    passes = kLoopBatch;
    bool leave_loop;
    loop_checkpoint(rt, &leave_loop);
    return read_back(leave_loop);
}
// loop_tick in a loop in the chains' mode: a checkpoint that reaches the host runs in the host's mode.
[[gnu::noinline]] KIRO_RARE_CALL KIRO_INLINE void loop_checkpoint_chain(PS2Runtime* rt, bool* leave_loop,
                                                                    uint32_t saved) {
    const bool host = !loop_counts_free(runtime_start_block(rt), kCyclesPerLoop * kLoopBatch);
    if (host) fpu_chain_leave(saved);
    loop_checkpoint(rt, leave_loop);
    if (host) fpu_chain_enter();
}
KIRO_INLINE bool loop_tick_chain(PS2Runtime* rt, uint32_t& passes, uint32_t saved) {
    if (KIRO_LIKELY(--passes != 0)) return false;
    passes = kLoopBatch;
    bool leave_loop;
    loop_checkpoint_chain(rt, &leave_loop, saved);
    return read_back(leave_loop);
}
// A checked copy that counts its passes and never reaches the host between checkpoints skips the
// checkpoints at which nothing would be due: how many batches from here on the fast path above would take
// (the timer countdown, the deadline and the IOP's batch all further on), ending at least one batch before
// the loop's last pass (left: the passes still to start), so the copy always comes back to the checkpoint
// that adds them. At most kLoopBatchesAhead, so that a request another thread makes (attention: a stop, a
// snapshot) is still seen soon.
constexpr uint32_t kLoopBatchesAhead = 31;
KIRO_INLINE uint32_t loop_batches_free(const RuntimeStartBlock* b, uint32_t left) {
    constexpr uint64_t n = kCyclesPerLoop * kLoopBatch;
    if (left <= 2 * kLoopBatch || b->attention || (b->pending_timer_bits | b->reported_timer_bits) ||
        b->deadline <= b->cycle_count || (b->iop_batch && b->iop_cycles >= b->iop_batch) || !b->timer_countdown)
        return 0;
    uint64_t room = b->timer_countdown;
    room = room < b->deadline - b->cycle_count ? room : b->deadline - b->cycle_count;
    if (b->iop_batch) room = room < b->iop_batch - b->iop_cycles ? room : b->iop_batch - b->iop_cycles;
    // Batch i is free while i * n < room; after the last free one at least one whole batch is left.
    const uint64_t free = (room - 1) / n;
    const uint32_t before_end = (left - 1) / kLoopBatch - 1;
    const uint64_t m = free < before_end ? free : before_end;
    return m < kLoopBatchesAhead ? uint32_t(m) : kLoopBatchesAhead;
}
// *ahead: the batches the last checkpoint found free, all passed now; then the batches free from here on,
// or ~0u when the loop must leave. It lives in memory, so the loop's registers carry nothing for it.
[[gnu::noinline]] KIRO_RARE_CALL KIRO_INLINE void loop_checkpoint_ahead(PS2Runtime* rt, uint32_t left, uint32_t* ahead) {
    RuntimeStartBlock* b = runtime_start_block(rt);
    loop_counts_move(b, kCyclesPerLoop * kLoopBatch * *ahead);
    bool leave_loop;
    loop_checkpoint(rt, &leave_loop);
    *ahead = read_back(leave_loop) ? ~0u : loop_batches_free(b, left);
}
KIRO_INLINE bool loop_tick_ahead(PS2Runtime* rt, uint32_t& passes, uint32_t* ahead, uint32_t left) {
    if (KIRO_LIKELY(--passes != 0)) return false;
    if (left <= 2 * kLoopBatch && *ahead == 0) {
        // No batch to skip either way (a short loop, or its last batches): the plain checkpoint.
        passes = kLoopBatch;
        bool leave_loop;
        loop_checkpoint(rt, &leave_loop);
        return read_back(leave_loop);
    }
    loop_checkpoint_ahead(rt, left, ahead);
    const uint32_t next = read_back(*ahead);
    passes = kLoopBatch * (next + 1);
    return next == ~0u;
}
// The checkpoints of a loop copy whose proof rests on what RDRAM holds: only a checkpoint that reaches the
// host (loop_checkpoint_due: timers, the IOP's batch, the scheduler) may change it. 0: go on, 1: go on, but
// the host ran, 2: leave.
enum LoopSeen : uint32_t { kLoopGoOn, kLoopHostRan, kLoopLeave };
[[gnu::noinline]] KIRO_RARE_CALL KIRO_INLINE void loop_checkpoint_seen(PS2Runtime* rt, uint32_t* seen) {
    constexpr uint64_t n = kCyclesPerLoop * kLoopBatch;
    RuntimeStartBlock* b = runtime_start_block(rt);
    if (KIRO_LIKELY(loop_counts_free(b, n))) {
        loop_counts_move(b, n);
        *seen = kLoopGoOn;
        return;
    }
    bool leave_loop;
    loop_checkpoint_due(rt, &leave_loop);
    *seen = leave_loop ? kLoopLeave : kLoopHostRan;
}
KIRO_INLINE uint32_t loop_tick_seen(PS2Runtime* rt, uint32_t& passes) {
    if (KIRO_LIKELY(--passes != 0)) return kLoopGoOn;
    passes = kLoopBatch;
    uint32_t seen;
    loop_checkpoint_seen(rt, &seen);
    return read_back(seen);
}
// loop_tick_seen in a copy that runs with the rounding toward zero (zero_mode.h): the host's mode (saved) back
// before a checkpoint that reaches the host, which the copy then leaves.
[[gnu::noinline]] KIRO_RARE_CALL static void loop_checkpoint_seen_zero(PS2Runtime* rt, uint32_t* seen,
                                                                       uint32_t saved) {
    constexpr uint64_t n = kCyclesPerLoop * kLoopBatch;
    RuntimeStartBlock* b = runtime_start_block(rt);
    if (KIRO_LIKELY(loop_counts_free(b, n))) {
        loop_counts_move(b, n);
        *seen = kLoopGoOn;
        return;
    }
    fpu_round_zero_leave(saved);
    loop_checkpoint_seen(rt, seen);
}
KIRO_INLINE uint32_t loop_tick_seen_zero(PS2Runtime* rt, uint32_t& passes, uint32_t saved) {
    if (KIRO_LIKELY(--passes != 0)) return kLoopGoOn;
    passes = kLoopBatch;
    uint32_t seen;
    loop_checkpoint_seen_zero(rt, &seen, saved);
    return read_back(seen);
}
// A pass whose inner ticks are only counted (on its ways out) while the countdown may meet a checkpoint at
// them: only where that checkpoint finds nothing due, so that it only moves the counts, wherever it falls.
// Nothing the pass runs reaches the host, so the state the test sees is the state at that tick.
KIRO_INLINE bool loop_quiet_pass(PS2Runtime* rt, uint32_t passes, uint32_t ticks) {
    return passes > ticks || loop_counts_free(runtime_start_block(rt), kCyclesPerLoop * kLoopBatch);
}
// Such a pass's inner ticks at once (fewer than a batch): the checkpoint among them moves the counts.
KIRO_INLINE void loop_quiet_ticks(PS2Runtime* rt, uint32_t& passes, uint32_t ticks) {
    if (KIRO_UNLIKELY(passes <= ticks)) {
        loop_counts_move(runtime_start_block(rt), kCyclesPerLoop * kLoopBatch);
        passes += kLoopBatch;
    }
    passes -= ticks;
}
// loop_tick_ahead's form: *ahead as there, the host's run told apart.
[[gnu::noinline]] KIRO_RARE_CALL KIRO_INLINE void loop_checkpoint_ahead_seen(PS2Runtime* rt, uint32_t left,
                                                                        uint32_t* ahead, uint32_t* seen) {
    RuntimeStartBlock* b = runtime_start_block(rt);
    loop_counts_move(b, kCyclesPerLoop * kLoopBatch * *ahead);
    loop_checkpoint_seen(rt, seen);
    *ahead = *seen == kLoopLeave ? ~0u : loop_batches_free(b, left);
}
KIRO_INLINE uint32_t loop_tick_ahead_seen(PS2Runtime* rt, uint32_t& passes, uint32_t* ahead, uint32_t left) {
    if (KIRO_LIKELY(--passes != 0)) return kLoopGoOn;
    uint32_t seen;
    if (left <= 2 * kLoopBatch && *ahead == 0) {
        passes = kLoopBatch;
        loop_checkpoint_seen(rt, &seen);
        return read_back(seen);
    }
    loop_checkpoint_ahead_seen(rt, left, ahead, &seen);
    const uint32_t next = read_back(*ahead);
    passes = kLoopBatch * (next + 1);
    return read_back(seen);
}
// A copy that skips free checkpoints going on in code that ticks plainly (the loop's own copy, once the host
// ran or a pass went otherwise than its batch planned): the batches its countdown still holds past the next
// checkpoint turn back into plain ones, and those it already ran are counted now, as their checkpoints would
// have. (The plain checkpoint counts one batch: without this the held ones went uncounted.)
[[gnu::noinline]] KIRO_RARE_CALL KIRO_INLINE void loop_ahead_settle_batches(PS2Runtime* rt, uint32_t* passes,
                                                                     uint32_t ahead) {
    const uint32_t done = kLoopBatch * (ahead + 1) - *passes; // ticks since the last checkpoint
    const uint32_t ran = done / kLoopBatch < ahead ? done / kLoopBatch : ahead;
    loop_counts_move(runtime_start_block(rt), kCyclesPerLoop * kLoopBatch * ran);
    *passes -= kLoopBatch * (ahead - ran);
}
KIRO_INLINE void loop_ahead_settle(PS2Runtime* rt, uint32_t& passes, uint32_t& ahead) {
    if (KIRO_LIKELY(ahead == 0)) return;
    loop_ahead_settle_batches(rt, &passes, ahead);
    ahead = 0;
}
// Code that runs `ticks` passes of loops at once (a loop nest computed whole) may do so when every
// checkpoint those passes reach, one per kLoopBatch on from the countdown, would find nothing due: then
// loop_ticks_pass moves the counts on as those checkpoints would have, and the countdown to where the passes
// leave it. At most kLoopBatchesAhead checkpoints, for the same reason as above.
KIRO_INLINE uint64_t loop_ticks_checkpoints(uint32_t passes, uint64_t ticks) {
    return ticks < passes ? 0 : 1 + (ticks - passes) / kLoopBatch;
}
KIRO_INLINE bool loop_ticks_free(const RuntimeStartBlock* b, uint32_t passes, uint64_t ticks) {
    const uint64_t m = loop_ticks_checkpoints(passes, ticks);
    return m == 0 || (m <= kLoopBatchesAhead && loop_counts_free(b, kCyclesPerLoop * kLoopBatch * m));
}
KIRO_INLINE void loop_ticks_pass(RuntimeStartBlock* b, uint32_t& passes, uint64_t ticks) {
    const uint64_t m = loop_ticks_checkpoints(passes, ticks);
    if (m == 0) {
        passes -= uint32_t(ticks);
        return;
    }
    loop_counts_move(b, kCyclesPerLoop * kLoopBatch * m);
    passes = kLoopBatch - uint32_t((ticks - passes) % kLoopBatch);
}
// Groups of passes side by side that tick `ticks` times each (passes whose every way ticks once): how many of
// the `left` groups a call may run, at most kLoopGroupsAhead, take ticks whose checkpoints all find nothing due,
// tested once for them all (their ticks then pass at once, loop_ticks_pass, as those groups end); 0 where not
// all of them do, and each group tests its own.
constexpr uint32_t kLoopGroupsAhead = 128;
KIRO_INLINE uint32_t loop_groups_free(const RuntimeStartBlock* b, uint32_t passes, uint32_t left, uint32_t ticks) {
    const uint32_t most = left < kLoopGroupsAhead ? left : kLoopGroupsAhead;
    return loop_ticks_free(b, passes, uint64_t(most) * ticks) ? most : 0u;
}
// The groups known free ran out with `ran` of them run since the last test, and `left` still to run: their ticks
// pass, and the next ones are tested as the first were (*more: how many, as loop_groups_free).
[[gnu::noinline]] KIRO_RARE_CALL KIRO_INLINE void loop_groups_renew(PS2Runtime* rt, uint32_t* passes, uint32_t ran,
                                                              uint32_t left, uint32_t ticks, uint32_t* more) {
    RuntimeStartBlock* b = runtime_start_block(rt);
    loop_ticks_pass(b, *passes, uint64_t(ran) * ticks);
    *more = loop_groups_free(b, *passes, left, ticks);
}
KIRO_INLINE uint32_t loop_groups_more(PS2Runtime* rt, uint32_t& passes, uint32_t ran, uint32_t left, uint32_t ticks) {
    uint32_t more;
    loop_groups_renew(rt, &passes, ran, left, ticks, &more);
    return read_back(more);
}
// A counted copy that reaches the host only at its checkpoints may run the loop's last `left` passes (of `ticks`
// ticks each, but the last back branch's, which leaves the loop) as one batch where every checkpoint they reach
// finds nothing due: the counts move on as those checkpoints would have, and the countdown grows by as many
// batches, so that the passes' own ticks leave it where they would (short loops, whose batches the checkpoints
// would cut, then run each in one). Not while earlier batches' counts wait for the next checkpoint (ahead).
// (*grow: the countdown's growth, 0 where some checkpoint has something due.)
[[gnu::noinline]] KIRO_RARE_CALL KIRO_INLINE void loop_rest_counts(PS2Runtime* rt, uint32_t passes, uint64_t ticks,
                                                             uint32_t* grow) {
    RuntimeStartBlock* b = runtime_start_block(rt);
    const uint64_t m = loop_ticks_checkpoints(passes, ticks);
    if (!loop_ticks_free(b, passes, ticks)) {
        *grow = 0;
        return;
    }
    loop_counts_move(b, kCyclesPerLoop * kLoopBatch * m);
    *grow = uint32_t(m) * kLoopBatch;
}
KIRO_INLINE bool loop_rest_free(PS2Runtime* rt, uint32_t& passes, uint32_t ahead, uint32_t left, uint32_t ticks) {
    const uint64_t t = uint64_t(left) * ticks - 1;
    // More checkpoints on the way than a batch may skip: the batches as they come.
    if (ahead || t >= uint64_t(passes) + kLoopBatch * (kLoopBatchesAhead - 1)) return false;
    if (t < passes) return true;
    uint32_t grow;
    loop_rest_counts(rt, passes, t, &grow);
    grow = read_back(grow);
    passes += grow;
    return grow != 0;
}
// A loop nest of dot products (fpu_dot_lanes: lanes columns of K passes each, the sums stored one word
// apart from out on), run whole when its reads lie in RDRAM, its stores in the write fast path's region
// and apart from the reads (so no lane reads what another stored), and the time it takes meets nothing
// due. Its passes are those of the loops' back branches: K - 1 in each lane, one between lanes.
// (The stores word by word and no library copy: the module links no C library.)
template <int32_t AStep, int32_t BStep, bool AIsFt>
KIRO_NO_LIBRARY_COPY KIRO_INLINE bool fpu_dot_nest(uint8_t* rdram, PS2Runtime* rt, uint32_t& passes,
                                                     uint32_t a, uint32_t b, uint32_t out, uint32_t k,
                                                     uint32_t lanes, DotLast& last) {
    if (k == 0 || k > kDotMaxPasses || lanes == 0 || lanes > kDotMaxLanes || ((a | b | out) & 3)) return false;
    const int64_t reach_a = int64_t(AStep) * (k - 1), reach_b = int64_t(BStep) * (k - 1);
    const int64_t a_lo = int64_t(a) + (reach_a < 0 ? reach_a : 0), a_hi = int64_t(a) + 4 + (reach_a > 0 ? reach_a : 0);
    const int64_t b_lo = int64_t(b) + (reach_b < 0 ? reach_b : 0),
                  b_hi = int64_t(b) + 4 * int64_t(lanes) + (reach_b > 0 ? reach_b : 0);
    const int64_t o_lo = out, o_hi = int64_t(out) + 4 * int64_t(lanes);
    if (a_lo < 0 || a_hi > int64_t(kRamEnd) || b_lo < 0 || b_hi > int64_t(kRamEnd) || o_lo < int64_t(kWriteBase) ||
        o_hi > int64_t(kWriteBase) + int64_t(kWriteSize) || (o_lo < a_hi && a_lo < o_hi) || (o_lo < b_hi && b_lo < o_hi))
        return false;
    RuntimeStartBlock* block = runtime_start_block(rt);
    const uint64_t ticks = uint64_t(lanes) * k - 1;
    uint32_t sums[kDotMaxLanes];
    if (!loop_ticks_free(block, passes, ticks) ||
        !fpu_dot_lanes<AIsFt>(rdram + a, AStep, rdram + b, BStep, k, lanes, sums, last))
        return false;
    for (uint32_t l = 0; l < lanes; ++l) ram_put<uint32_t>(rdram + out + 4 * l, sums[l]);
    loop_ticks_pass(block, passes, ticks);
    return true;
}

[[gnu::noinline, gnu::cold]] KIRO_INLINE bool missing(uint8_t* rdram, Cpu* c, PS2Runtime* rt, uint32_t target,
                                                 uint32_t source, uint32_t ret, uint32_t kind) {
    return host()->guest_branch(rt, rdram, c, target, source, ret, kind, "kiro");
}

// A call: true when it returned to ret and the caller goes on.
KIRO_INLINE bool call(uint8_t* rdram, Cpu* c, PS2Runtime* rt, uint32_t target, uint32_t source,
                        uint32_t ret) {
    const NativeGuestFunction f = slot(rt, target);
    if (KIRO_UNLIKELY(!f)) {
        c->pc = target;
        return missing(rdram, c, rt, target, source, ret, kBranchDirectCall);
    }
    c->pc = target;
    f(rdram, c, rt);
    const RuntimeStartBlock* b = runtime_start_block(rt);
    if (KIRO_UNLIKELY(b->stop_requested || b->switch_pending || c->pc == 0)) return false;
    if (c->pc == target) c->pc = ret; // a host function does not set pc
    return c->pc == ret;
}
KIRO_INLINE bool call_indirect(uint8_t* rdram, Cpu* c, PS2Runtime* rt, uint32_t target, uint32_t source,
                                 uint32_t ret) {
    c->pc = target;
    return host()->guest_branch(rt, rdram, c, target, source, ret, kBranchIndirectCall, "jalr");
}
// A jump into a function that is not the current one, when the table no longer holds the module's own
// function: the callee's return is the current function's return.
[[gnu::noinline]] KIRO_INLINE void jump_foreign(uint8_t* rdram, Cpu* c, PS2Runtime* rt, NativeGuestFunction f,
                                           uint32_t target, uint32_t source) {
    c->pc = target;
    if (!f) {
        missing(rdram, c, rt, target, source, 0, kBranchDirectJump);
        return;
    }
    f(rdram, c, rt);
    if (c->pc == target) c->pc = c->r[31].uw[0];
}
[[gnu::noinline]] KIRO_INLINE void jump_indirect(uint8_t* rdram, Cpu* c, PS2Runtime* rt, uint32_t target,
                                            uint32_t source) {
    c->pc = target;
    host()->guest_branch(rt, rdram, c, target, source, 0, kBranchIndirectJump, "jr");
}

// A guest function bound to the host's handler of the SDK function of the same name.
KIRO_INLINE void host_handler(uint8_t* rdram, Cpu* c, PS2Runtime* rt, uint32_t slot_index, uint32_t start) {
    c->pc = start;
    host_generated(slot_index)(rdram, c, rt);
    if (c->pc == start) c->pc = c->r[31].uw[0];
}

// A guest function named like one of the host's other handlers: the host runs the handler of that name,
// or answers false when it has none yet, and the function's own code runs.
KIRO_INLINE bool named_handler(uint8_t* rdram, Cpu* c, PS2Runtime* rt, const char* name, uint32_t start) {
    if (!host()->guest_branch(rt, rdram, c, start, start, c->r[31].uw[0], kBranchHostHandler, name))
        return false;
    if (c->pc == start) c->pc = c->r[31].uw[0];
    return true;
}

// ---- COP0, COP1 and COP2 --------------------------------------------------------------------------

// ErrorEPC has no place of its own in the context; the translated code keeps it in its own bytes.
KIRO_INLINE uint32_t& error_epc(Cpu* c) {
    return *reinterpret_cast<uint32_t*>(c->translated_b + 0);
}
KIRO_INLINE uint32_t* cop0_reg(Cpu* c, uint32_t r) {
    if (r < 7) return &c->cop0_index + r;
    if (r > 7 && r < 16) return &c->cop0_index + (r - 1);
    if (r == 30) return &error_epc(c);
    return nullptr;
}
// ERET returns through ErrorEPC while Status.ERL is set, else through EPC, and clears that level.
constexpr uint32_t kStatusExl = 2, kStatusErl = 4;
KIRO_INLINE void eret(Cpu* c) {
    if (c->cop0_status & kStatusErl) {
        c->cop0_status &= ~kStatusErl;
        c->pc = error_epc(c);
    } else {
        c->cop0_status &= ~kStatusExl;
        c->pc = c->cop0_epc;
    }
    ll_bit(c) = 0;
}
// The performance counters (register 25): the control register PCCR, the counters PCR0 and PCR1 and the
// cycle (low word) up to which each has counted.
struct PerfCounters {
    uint32_t pccr, pcr[2], last[2];
};
// What a write of PCCR keeps: EXL0, K0, S0, U0 and EVENT0 (bits 1-9), the same of counter 1 (11-19) and CTE
// (31); the other bits read as zero.
constexpr uint32_t kPccrFields = 0x800FFBFEu;
KIRO_INLINE PerfCounters& perf(Cpu* c) {
    return *reinterpret_cast<PerfCounters*>(c->translated_c + 8);
}
// A counter counts while PCCR enables it for the current mode (or for the exception level while Status.EXL
// is set), and only the events that the runtime can tell: processor cycles, and the instructions issued
// one at a time and completed (with or without those in delay slots), which its guest time stands for.
// The runtime has no caches, TLB misses, write buffer, bus or branch prediction, issues nothing in pairs
// and keeps no count of branches, loads, stores or coprocessor instructions: those events never count.
KIRO_INLINE bool perf_counts(uint32_t pccr, uint32_t status, int n) {
    const uint32_t event = (pccr >> (n ? 15 : 5)) & 31;
    constexpr uint32_t kCounted0 = 1u << 1 | 1u << 2 | 1u << 12 | 1u << 13,
                       kCounted1 = 1u << 1 | 1u << 12 | 1u << 13;
    if (!((n ? kCounted1 : kCounted0) >> event & 1)) return false;
    const uint32_t ksu = (status >> 3) & 3;
    const uint32_t mode = n ? 1u << (ksu + 12) : 4u << ksu, exl = n ? 1u << 11 : 1u << 1;
    return (pccr & mode) || ((status & kStatusExl) && (pccr & exl));
}
// Brings both counters up to now; each counts at least one where it counts at all.
KIRO_INLINE void perf_update(Cpu* c, PS2Runtime* rt) {
    PerfCounters& p = perf(c);
    const uint32_t now = static_cast<uint32_t>(runtime_start_block(rt)->cycle_count);
    if (!(c->cop0_status & kStatusErl) && (p.pccr & 0x80000000u))
        for (int n = 0; n < 2; ++n)
            if (perf_counts(p.pccr, c->cop0_status, n)) {
                const uint32_t d = now - p.last[n];
                p.pcr[n] += d ? d : 1;
            }
    p.last[0] = p.last[1] = now;
}
// code: the instruction's low six bits, which tell MFPS (0) from MFPC (bit 0) and PCR0 from PCR1 (bit 1).
KIRO_INLINE uint32_t mfc0(Cpu* c, PS2Runtime* rt, uint32_t r, uint32_t code) {
    if (r == 9) return static_cast<uint32_t>(runtime_start_block(rt)->cycle_count); // Count
    if (r == 25) {
        if (!(code & 1)) return perf(c).pccr;
        perf_update(c, rt);
        return perf(c).pcr[(code >> 1) & 1];
    }
    const uint32_t* p = cop0_reg(c, r);
    return p ? *p : 0;
}
KIRO_INLINE void mtc0(Cpu* c, PS2Runtime* rt, uint32_t r, uint32_t code, uint32_t v) {
    if (r == 25) {
        PerfCounters& p = perf(c);
        if (code & 1) {
            const int n = (code >> 1) & 1;
            p.pcr[n] = v;
            p.last[n] = static_cast<uint32_t>(runtime_start_block(rt)->cycle_count);
        } else if (!(code & 0x3E)) {
            perf_update(c, rt);
            p.pccr = v & kPccrFields;
        }
        return;
    }
    if (r == 12) perf_update(c, rt); // the counters count up to now under the old mode
    if (uint32_t* p = cop0_reg(c, r)) *p = v;
}
// COP0's condition: every DMA channel that D_PCR selects has its bit in D_STAT set.
KIRO_INLINE bool cop0_condition(uint8_t* rdram, Cpu* c, PS2Runtime* rt) {
    const HostFunctionTable* h = host();
    const uint32_t pcr = h->read32(rt, rdram, c, 0x1000E020u), stat = h->read32(rt, rdram, c, 0x1000E010u);
    return (pcr & ~stat & 0x3FFu) == 0;
}

KIRO_INLINE uint32_t fbits(const Cpu* c, uint32_t r) {
    return bit_cast<uint32_t>(c->f[r]);
}
KIRO_INLINE void set_f(Cpu* c, uint32_t r, uint32_t v) {
    c->f[r] = bit_cast<float>(v);
}
KIRO_INLINE uint32_t accbits(const Cpu* c) {
    return bit_cast<uint32_t>(c->fpu_acc);
}
KIRO_INLINE void set_acc(Cpu* c, uint32_t v) {
    c->fpu_acc = bit_cast<float>(v);
}
constexpr uint32_t kFpuCondition = 1u << 23;
// FCR31 as the generated code holds it: the context's, or a function's own local (fcr31_of at its start,
// fcr31_to_context before anything else runs on the context).
KIRO_INLINE uint32_t fcr31_of(const Cpu* c) {
    return c->fcr31;
}
KIRO_INLINE void fcr31_to_context(Cpu* c, uint32_t fcr31) {
    c->fcr31 = fcr31;
}
KIRO_INLINE void set_fpu_condition(uint32_t& fcr31, bool v) {
    fcr31 = v ? (fcr31 | kFpuCondition) : (fcr31 & ~kFpuCondition);
}
KIRO_INLINE bool fpu_condition(uint32_t fcr31) {
    return (fcr31 & kFpuCondition) != 0;
}
// The control registers decode only their top address bit: 0-15 read as FCR0, 16-31 as FCR31, whose
// other bits than the flags, the condition and the two that always read as set are not stored.
constexpr uint32_t kFcr31Stored = 0x0083C078u, kFcr31Set = 0x01000001u;
KIRO_INLINE uint32_t cfc1(uint32_t fcr31, uint32_t r) {
    return r < 16 ? 0x2E30u : (fcr31 & kFcr31Stored) | kFcr31Set;
}
KIRO_INLINE void ctc1(uint32_t& fcr31, uint32_t r, uint32_t v) {
    if (r == 31) fcr31 = (v & kFcr31Stored) | kFcr31Set;
}

KIRO_INLINE uint32_t fpu_div_fcr31(uint32_t a, uint32_t b, uint32_t& fcr31) {
    fcr31 &= ~kFpuInvalidOrDivide;
    if (KIRO_UNLIKELY(fpu_exponent(b) == 0)) fcr31 |= fpu_exponent(a) == 0 ? kFpuInvalid : kFpuDivide;
    return fpu_div(a, b);
}
[[gnu::noinline, gnu::cold]] KIRO_INLINE uint32_t fpu_div_slow_fcr31(uint32_t a, uint32_t b, uint32_t& fcr31) {
    return fpu_div_fcr31(a, b, fcr31);
}
// From the operands' exact doubles, as fpu_slow_fcr31 has them: a zero exponent with mantissa bits divides and
// is divided as the signed zero its double is.
[[gnu::noinline, gnu::cold]] KIRO_INLINE uint32_t fpu_div_slow_value(double ad, double bd, uint32_t& fcr31) {
    return fpu_div_fcr31(fpu_bits_of(ad), fpu_bits_of(bd), fcr31);
}
// DIV.S on the exact values of the operands (fpu_value), in both forms: a zero divisor gives an infinite or
// NaN quotient and a zero dividend a zero one, both out of the fast range, so the fast path tests nothing
// but the result and leaves the result's double as the rounding gives it. I and D are written only when
// they change.
[[gnu::always_inline]] KIRO_INLINE uint32_t fpu_div_d(uint32_t, double ad, uint32_t, double bd,
                                                        double& out, uint32_t& fcr31, bool in_floats = false) {
    uint32_t r;
    const double t = fpu_round24(ad / bd, in_floats);
    if (KIRO_LIKELY(fpu_fast_result<2>(t, r))) {
        fpu_clear_invalid_divide(fcr31);
        out = t;
        return r;
    }
    uint32_t f = fcr31; // see fpu_fcr31_form
    r = fpu_div_slow_value(ad, bd, f);
    fcr31 = f;
    out = fpu_value(r);
    return r;
}

// ---- quotients, roots and conversions of bounded values ----
// Where the recompiler has proven (quotient_bounds.h) that the divisor is never a zero and every nonzero
// quotient lies in [2^-126, 2^128), or that a root's operand has its sign bit clear, the rounded double is the
// result, a float converted exactly, with neither I nor D: a zero dividend gives the zero of the operands'
// signs, and the root of +0 is +0, as on the console.
[[gnu::always_inline]] KIRO_INLINE uint32_t fpu_div_bounded(uint32_t, double ad, uint32_t, double bd, double& out,
                                                              uint32_t& fcr31, bool in_floats = false) {
    fpu_clear_invalid_divide(fcr31);
    out = fpu_round24(ad / bd, in_floats);
    return fpu_float_bits(out);
}
[[gnu::always_inline]] KIRO_INLINE uint32_t fpu_sqrt_bounded(uint32_t, double bd, double& out, uint32_t& fcr31,
                                                               bool in_floats = false) {
    fpu_clear_invalid_divide(fcr31);
    out = fpu_round24(fpu_host_sqrt(bd), in_floats);
    return fpu_float_bits(out);
}
// CVT.W.S of a value proven below 2^31 in magnitude: the host's truncation, no saturation.
KIRO_INLINE uint32_t fpu_cvt_w_s_bounded(double bd) {
    return static_cast<uint32_t>(static_cast<int32_t>(bd));
}

// ACC remembers that the operation that wrote it overflowed (its exact result was past the largest value,
// which it then holds): MADD.S and MSUB.S on such an ACC give the largest value of its sign.
KIRO_INLINE uint32_t& acc_overflowed(Cpu* c) {
    return *reinterpret_cast<uint32_t*>(c->translated_c + 28);
}
// MAX.S and MIN.S clear O and U.
KIRO_INLINE uint32_t fpu_max_s(uint32_t& fcr31, uint32_t a, uint32_t b) {
    fpu_set_flags(fcr31, 0);
    return fpu_max(a, b);
}
KIRO_INLINE uint32_t fpu_min_s(uint32_t& fcr31, uint32_t a, uint32_t b) {
    fpu_set_flags(fcr31, 0);
    return fpu_min(a, b);
}

// VU0 macro mode: the float rules of the FPU on each selected field.
KIRO_INLINE uint32_t vbits(const Cpu* c, uint32_t r, int i) {
    return bit_cast<uint32_t>(c->vf[r][i]);
}
KIRO_INLINE void set_v(Cpu* c, uint32_t r, int i, uint32_t v) {
    if (r) c->vf[r][i] = bit_cast<float>(v);
}
enum class VuOp { Add, Sub, Mul, Max, Min, Madd, Msub };
// dest: xyzw mask (bit 3 = x); src: 0 vector ft, 1 broadcast field, 2 Q, 3 I; to_acc writes ACC.
// MAC flag: zero in bits 0-3, sign in 4-7, overflow in 12-15 (x is the high bit of each group); the
// status flag keeps their summary in bits 0-3 and the sticky copies in bits 6-9. A result clamped to the
// largest magnitude counts as an overflow.
KIRO_INLINE void vu_set_flags(Cpu* c, uint32_t dest, const uint32_t out[4]) {
    uint32_t mac = 0;
    for (int i = 0; i < 4; ++i) {
        if (!(dest & (8 >> i))) continue;
        const uint32_t bit = 3 - i;
        if (fpu_exponent(out[i]) == 0) mac |= 1u << bit;
        if (out[i] >> 31) mac |= 0x10u << bit;
        if ((out[i] & kFpuMax) == kFpuMax) mac |= 0x1000u << bit;
    }
    const uint32_t summary = ((mac & 0xF) ? 1u : 0u) | ((mac & 0xF0) ? 2u : 0u) | ((mac & 0xF000) ? 8u : 0u);
    c->vu0_mac = mac;
    c->vu0_status = static_cast<uint16_t>((c->vu0_status & ~0xFu) | summary | (summary << 6));
}
KIRO_INLINE void vu_fmac(Cpu* c, VuOp op, uint32_t dest, uint32_t fd, uint32_t fs, uint32_t ft, int src,
                           int bc, bool to_acc) {
    uint32_t out[4];
    for (int i = 0; i < 4; ++i) {
        const uint32_t a = vbits(c, fs, i);
        const uint32_t b = src == 0   ? vbits(c, ft, i)
                           : src == 1 ? vbits(c, ft, bc)
                           : src == 2 ? bit_cast<uint32_t>(c->vu0_q)
                                      : bit_cast<uint32_t>(c->vu0_i);
        const uint32_t acc = bit_cast<uint32_t>(c->vu0_acc[i]);
        switch (op) {
        case VuOp::Add:
            out[i] = fpu_add(a, b);
            break;
        case VuOp::Sub:
            out[i] = fpu_sub(a, b);
            break;
        case VuOp::Mul:
            out[i] = fpu_mul(a, b);
            break;
        case VuOp::Max:
            out[i] = fpu_max(a, b);
            break;
        case VuOp::Min:
            out[i] = fpu_min(a, b);
            break;
        case VuOp::Madd:
            out[i] = fpu_madd(acc, a, b);
            break;
        case VuOp::Msub:
            out[i] = fpu_msub(acc, a, b);
            break;
        }
    }
    for (int i = 0; i < 4; ++i) {
        if (!(dest & (8 >> i))) continue;
        if (to_acc)
            c->vu0_acc[i] = bit_cast<float>(out[i]);
        else
            set_v(c, fd, i, out[i]);
    }
    if (op != VuOp::Max && op != VuOp::Min) vu_set_flags(c, dest, out);
}
KIRO_INLINE void vu_opmula(Cpu* c, uint32_t fs, uint32_t ft) {
    const uint32_t x = fpu_mul(vbits(c, fs, 1), vbits(c, ft, 2)),
                   y = fpu_mul(vbits(c, fs, 2), vbits(c, ft, 0)),
                   z = fpu_mul(vbits(c, fs, 0), vbits(c, ft, 1));
    c->vu0_acc[0] = bit_cast<float>(x);
    c->vu0_acc[1] = bit_cast<float>(y);
    c->vu0_acc[2] = bit_cast<float>(z);
    const uint32_t out[4] = {x, y, z, 0};
    vu_set_flags(c, 0xE, out);
}
KIRO_INLINE void vu_opmsub(Cpu* c, uint32_t fd, uint32_t fs, uint32_t ft) {
    const uint32_t p[3] = {fpu_mul(vbits(c, fs, 1), vbits(c, ft, 2)),
                           fpu_mul(vbits(c, fs, 2), vbits(c, ft, 0)),
                           fpu_mul(vbits(c, fs, 0), vbits(c, ft, 1))};
    uint32_t out[4] = {0, 0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        out[i] = fpu_sub(bit_cast<uint32_t>(c->vu0_acc[i]), p[i]);
        set_v(c, fd, i, out[i]);
    }
    vu_set_flags(c, 0xE, out);
}
KIRO_INLINE void vu_abs(Cpu* c, uint32_t dest, uint32_t ft, uint32_t fs) {
    for (int i = 0; i < 4; ++i)
        if (dest & (8 >> i)) set_v(c, ft, i, vbits(c, fs, i) & 0x7FFFFFFF);
}
KIRO_INLINE void vu_move(Cpu* c, uint32_t dest, uint32_t ft, uint32_t fs, bool rotate) {
    uint32_t v[4];
    for (int i = 0; i < 4; ++i)
        v[i] = vbits(c, fs, rotate ? (i + 1) & 3 : i);
    for (int i = 0; i < 4; ++i)
        if (dest & (8 >> i)) set_v(c, ft, i, v[i]);
}
KIRO_INLINE void vu_itof(Cpu* c, uint32_t dest, uint32_t ft, uint32_t fs, int frac) {
    for (int i = 0; i < 4; ++i)
        if (dest & (8 >> i))
            set_v(c, ft, i,
                  fpu_from_double(static_cast<double>(static_cast<int32_t>(vbits(c, fs, i))) /
                                  static_cast<double>(1u << frac)));
}
KIRO_INLINE void vu_ftoi(Cpu* c, uint32_t dest, uint32_t ft, uint32_t fs, int frac) {
    for (int i = 0; i < 4; ++i) {
        if (!(dest & (8 >> i))) continue;
        const double v = fpu_to_double(vbits(c, fs, i)) * static_cast<double>(1u << frac);
        const int32_t r = v >= 2147483647.0    ? INT32_MAX
                          : v <= -2147483648.0 ? INT32_MIN
                                               : static_cast<int32_t>(v);
        set_v(c, ft, i, static_cast<uint32_t>(r));
    }
}
KIRO_INLINE void vu_clip(Cpu* c, uint32_t fs, uint32_t ft) {
    const double w = fpu_to_double(vbits(c, ft, 3) & 0x7FFFFFFF);
    uint32_t flags = 0;
    for (int i = 0; i < 3; ++i) {
        const double v = fpu_to_double(vbits(c, fs, i));
        if (v > w) flags |= 1u << (2 * i);
        if (v < -w) flags |= 2u << (2 * i);
    }
    c->vu0_clip = ((c->vu0_clip << 6) | flags) & 0xFFFFFF;
}
KIRO_INLINE void vu_div(Cpu* c, uint32_t fs, int fsf, uint32_t ft, int ftf,
                          int kind /*0 div, 1 sqrt, 2 rsqrt*/) {
    const uint32_t a = vbits(c, fs, fsf), b = vbits(c, ft, ftf);
    const uint32_t q = kind == 0 ? fpu_div(a, b) : kind == 1 ? fpu_sqrt(b) : fpu_rsqrt(a, b);
    c->vu0_q = bit_cast<float>(q);
}
KIRO_INLINE uint32_t cfc2(Cpu* c, uint32_t r) {
    if (r < 16) return c->vi[r];
    switch (r) {
    case 16:
        return c->vu0_status;
    case 17:
        return c->vu0_mac;
    case 18:
        return c->vu0_clip;
    case 20:
        return c->vu0_r[0] & 0x7FFFFFu; // R's fraction: its exponent is always that of 1.0
    case 21:
        return bit_cast<uint32_t>(c->vu0_i);
    case 22:
        return bit_cast<uint32_t>(c->vu0_q);
    case 26:
        return c->vu0_tpc;
    case 27:
        return cmsar0(c);
    case 28:
        return c->fbrst;
    case 29:
        return c->vpu_stat;
    default:
        return 0;
    }
}
KIRO_INLINE void ctc2(Cpu* c, uint32_t r, uint32_t v) {
    if (r < 16) {
        if (r) c->vi[r] = static_cast<uint16_t>(v);
        return;
    }
    switch (r) {
    case 16:
        // Only the sticky bits take the write; the six flags of the last operation stay.
        c->vu0_status = static_cast<uint16_t>((c->vu0_status & 0x3Fu) | (v & 0xFC0u));
        break;
    case 18:
        c->vu0_clip = v & 0xFFFFFF;
        break;
    case 20:
        for (int i = 0; i < 4; ++i)
            c->vu0_r[i] = (v & 0x7FFFFF) | 0x3F800000u;
        break;
    case 21:
        c->vu0_i = bit_cast<float>(v);
        break;
    case 22:
        c->vu0_q = bit_cast<float>(v);
        break;
    case 27:
        cmsar0(c) = v & 0xFFFF;
        break;
    case 28:
        c->fbrst = v & 0xC0Cu; // the reset and force-break bits act, they are not kept
        break;
    default:
        break; // the MAC flag, TPC and VPU-STAT are read-only
    }
}
// VU1 starts at the written address (in instruction pairs) once its running program has finished.
KIRO_INLINE void ctc2_cmsar1(uint8_t* rdram, Cpu* c, PS2Runtime* rt, uint32_t v) {
    c->vu1_cmsar1 = v & 0xFFFF;
    host_generated(kHostSlot_Vu1Start)(rdram, c, rt);
}
// start: a byte address. The call starts at TPC, in instruction units; a program that runs moves it on.
KIRO_INLINE void vcallms(uint8_t* rdram, Cpu* c, PS2Runtime* rt, uint32_t start) {
    c->vu0_tpc = (start >> 3) & 0x1FFu;
    c->vpu_stat = host()->vu0_call(rt, rdram, c, start);
}
// VU0 random numbers: the R register's 23-bit generator.
KIRO_INLINE void vu_rnext(Cpu* c) {
    uint32_t x = c->vu0_r[0] & 0x7FFFFF;
    const uint32_t bit = ((x >> 4) ^ (x >> 22)) & 1;
    x = ((x << 1) | bit) & 0x7FFFFF;
    for (int i = 0; i < 4; ++i)
        c->vu0_r[i] = x;
}
KIRO_INLINE void vu_store_fields(Cpu* c, uint32_t dest, uint32_t r, const Reg128& v) {
    for (int i = 0; i < 4; ++i)
        if (dest & (8 >> i)) set_v(c, r, i, v.uw[i]);
}
KIRO_INLINE uint32_t vu_rvalue(const Cpu* c) {
    return 0x3F800000u | (c->vu0_r[0] & 0x7FFFFF);
}

// ---- scans kept across ways into a loop ------------------------------------------------------------
// A loop inside another that indexes a wide table scans its words once and keeps what it found for its
// later ways in, until something may have changed them: the function counts every such event in its local
// era (a store outside the proven copy, a call, a system call, a checkpoint that reached the host, an access
// that went to the runtime), and a memo holds only for the era it was made in.
struct ScanMemo {
    uint32_t base = 0;
    uint32_t held = 0; // the scan found every word proven
    uint64_t era = 0;  // the function's eras start at 1: a new memo holds for none
};
template <int K, int32_t Lo, int32_t Hi, int H = K>
[[gnu::noinline, gnu::cold]] KIRO_RARE_CALL KIRO_INLINE void loop_words_scan(const uint8_t* rdram, uint32_t base,
                                                                        ScanMemo* m, uint64_t era) {
    m->held = loop_words_proven<K, Lo, Hi, 0, H>(rdram, base, 1u) ? 1u : 0u;
    m->base = base;
    m->era = era;
}
// Whether the words of [base + Lo, base + Hi) are proven at K (to H): from the memo where it was made for this
// base in this era (a failed scan is kept too, so data out of range costs one scan, not one a way in).
template <int K, int32_t Lo, int32_t Hi, int H = K>
KIRO_INLINE bool loop_words_kept(const uint8_t* rdram, uint32_t base, ScanMemo& m, uint64_t era) {
    if (KIRO_LIKELY(m.base == base && m.era == era)) return m.held != 0;
    loop_words_scan<K, Lo, Hi, H>(rdram, base, &m, era);
    return read_back(m.held) != 0;
}
// A store of W bytes at a (a guest address) where the function keeps memos: a memo of a table it reaches no
// longer holds. An address past plain RDRAM may be a mirror of any of it: a new era.
template <int32_t Lo, int32_t Hi>
KIRO_INLINE void memo_stored(ScanMemo& m, uint32_t a, uint32_t w) {
    if (KIRO_UNLIKELY(int64_t(a) + w > int64_t(m.base) + Lo && int64_t(a) < int64_t(m.base) + Hi)) m.era = 0;
}
KIRO_INLINE void memo_stored_far(uint64_t& era, uint32_t a) {
    if (KIRO_UNLIKELY(a >= kRamEnd)) ++era;
}
// The words a stepping span's scans found proven at K, [lo, hi), in the era it holds for: ways into a loop
// whose passes read far from their own step (the rows around a grid's row) scan only what lies past it.
struct SpanMemo {
    int64_t lo = 0, hi = 0;
    uint64_t era = 0; // the function's eras start at 1: a new memo holds for none
};
// How far past what a way in needs a scan looks ahead, in multiples of that: a scan costs more to start
// than its words do, so the next ways in find their words kept.
constexpr int64_t kSpanMemoAhead = 4;
// How far from `at` towards `end` (up or down) whole blocks of 16 words are proven: where the scans ahead meet
// words out of range (past a grid's end), the range stops short of them, and the next scans ahead start there.
template <int K, int H>
KIRO_INLINE int64_t span_words_proven_to(const uint8_t* rdram, int64_t at, int64_t end) {
    constexpr int64_t kBlock = 64;
    // Most often all of them: one scan.
    if (fpu_words_proven<K, H>(rdram, uint64_t(at < end ? at : end), uint64_t(at < end ? end : at))) return end;
    if (end >= at) {
        for (; at + kBlock <= end; at += kBlock)
            if (!fpu_words_proven<K, H>(rdram, uint64_t(at), uint64_t(at + kBlock))) break;
    } else {
        for (; at - kBlock >= end; at -= kBlock)
            if (!fpu_words_proven<K, H>(rdram, uint64_t(at - kBlock), uint64_t(at))) break;
    }
    return at;
}
// The words [from, to) the way in needs; then, as far as they are proven, those past them on the side the
// range grows (up to fence, the nearest of the loop's own stores' reaches that way, and RDRAM's ends).
template <int K, int H>
[[gnu::noinline]] KIRO_INLINE bool span_words_scan(const uint8_t* rdram, int64_t from, int64_t to, SpanMemo* m,
                                              uint64_t era, int64_t fence_lo, int64_t fence_hi) {
    const int64_t ahead = kSpanMemoAhead * (to - from);
    const bool fresh = m->era != era || to < m->lo || from > m->hi;
    if (fresh) *m = {to, to, era};
    // Each part found proven widens the range, whatever the other part holds.
    if (from < m->lo) {
        if (!fpu_words_proven<K, H>(rdram, uint64_t(from), uint64_t(m->lo))) return false;
        const int64_t most = from - ahead > fence_lo ? from - ahead : fence_lo;
        m->lo = fresh ? from : span_words_proven_to<K, H>(rdram, from, most);
    }
    if (to > m->hi) {
        if (!fpu_words_proven<K, H>(rdram, uint64_t(m->hi), uint64_t(to))) return false;
        m->hi = to;
    }
    if (fresh || m->hi == to) m->hi = span_words_proven_to<K, H>(rdram, to, to + ahead < fence_hi ? to + ahead : fence_hi);
    return true;
}
// loop_words_proven, from the memo where its range holds the words; stores: the reaches of the loop's own
// stores over the passes, which the scans ahead stay short of.
template <int K, int32_t Lo, int32_t Hi, int32_t Step, int H = K, typename... Stores>
[[gnu::always_inline]] KIRO_INLINE bool loop_words_covered(const uint8_t* rdram, uint32_t base, uint32_t passes, SpanMemo& m,
                                      uint64_t era, Stores... stores) {
    const LoopBytes b = loop_bytes<Lo, Hi, Step>(base, passes);
    // The whole words inside the span, as the scan takes them.
    const int64_t from = b.from & ~int64_t(3), to = from + ((b.to - from) & ~int64_t(3));
    if (KIRO_LIKELY(m.era == era && from >= m.lo && to <= m.hi)) return true;
    int64_t fence_lo = 0, fence_hi = int64_t(kRamEnd);
    auto fence = [&](LoopBytes r) {
        if (r.to <= from) {
            const int64_t past = (r.to + 3) & ~int64_t(3);
            fence_lo = fence_lo > past ? fence_lo : past;
        } else if (r.from >= to) {
            const int64_t before = r.from & ~int64_t(3);
            fence_hi = fence_hi < before ? fence_hi : before;
        } else {
            fence_lo = from;
            fence_hi = to;
        }
    };
    (fence(stores), ...);
    return span_words_scan<K, H>(rdram, from, to, &m, era, fence_lo, fence_hi);
}
// loop_words_proven for a loop whose every way in reads the same words (a table set again for each pass of the
// loop around): from the memo where it holds them, else one scan of just those words.
template <int K, int H>
[[gnu::noinline]] KIRO_INLINE bool span_words_made(const uint8_t* rdram, int64_t from, int64_t to, SpanMemo* m,
                                              uint64_t era) {
    if (!fpu_words_proven<K, H>(rdram, uint64_t(from), uint64_t(to))) return false;
    *m = {from, to, era};
    return true;
}
template <int K, int32_t Lo, int32_t Hi, int32_t Step, int H = K>
[[gnu::always_inline]] KIRO_INLINE bool loop_words_again(const uint8_t* rdram, uint32_t base, uint32_t passes,
                                                         SpanMemo& m, uint64_t era) {
    const LoopBytes b = loop_bytes<Lo, Hi, Step>(base, passes);
    const int64_t from = b.from & ~int64_t(3), to = from + ((b.to - from) & ~int64_t(3));
    if (KIRO_LIKELY(m.era == era && from >= m.lo && to <= m.hi)) return true;
    return span_words_made<K, H>(rdram, from, to, &m, era);
}
// The loop's own stores over its passes (r) never go through the memo: where they reach its range it ends at
// the way in (the passes' scan stays good for them, the range not for the ways in after).
KIRO_INLINE bool memo_kept_apart(SpanMemo& m, LoopBytes r) {
    if (KIRO_UNLIKELY(r.to > m.lo && r.from < m.hi)) m.era = 0;
    return true;
}
template <int32_t Lo, int32_t Hi>
KIRO_INLINE void memo_stored(SpanMemo& m, uint32_t a, uint32_t w) {
    if (KIRO_UNLIKELY(int64_t(a) + w > m.lo && int64_t(a) < m.hi)) m.era = 0;
}
// read, where the access that goes to the runtime starts a new era.
template <typename T>
KIRO_INLINE bool read_noting(uint8_t* rdram, Cpu* c, PS2Runtime* rt, uint32_t a, T& v, Site s, uint64_t& era) {
    if (KIRO_LIKELY(a < kRamEnd && (a & (sizeof(T) - 1)) == 0)) {
        v = ram_load<T>(rdram, a);
        return true;
    }
    ++era;
    return read<T>(rdram, c, rt, a, v, s);
}
// read and write where the function keeps the host's mode: an access that goes to the runtime may run host code.
template <typename T>
KIRO_INLINE bool read_hosted(uint8_t* rdram, Cpu* c, PS2Runtime* rt, uint32_t a, T& v, Site s, uint64_t& host_era) {
    if (KIRO_LIKELY(a < kRamEnd && (a & (sizeof(T) - 1)) == 0)) {
        v = ram_load<T>(rdram, a);
        return true;
    }
    ++host_era;
    return read<T>(rdram, c, rt, a, v, s);
}
// Where it keeps both the mode and scan memos.
template <typename T>
KIRO_INLINE bool read_noting(uint8_t* rdram, Cpu* c, PS2Runtime* rt, uint32_t a, T& v, Site s, uint64_t& era,
                               uint64_t& host_era) {
    if (KIRO_UNLIKELY(a >= kRamEnd || (a & (sizeof(T) - 1)) != 0)) ++era;
    return read_hosted<T>(rdram, c, rt, a, v, s, host_era);
}
template <typename T>
KIRO_INLINE bool write_hosted(uint8_t* rdram, Cpu* c, PS2Runtime* rt, uint32_t a, T v, Site s, uint64_t& host_era) {
    if (KIRO_LIKELY(write_fast<T>(a))) {
        ram_store<T>(rdram, a, v);
        return true;
    }
    ++host_era;
    return write<T>(rdram, c, rt, a, v, s);
}
// loop_tick and loop_tick_ahead, where a checkpoint that reached the host starts a new era.
KIRO_INLINE bool loop_tick_noting(PS2Runtime* rt, uint32_t& passes, uint64_t& era) {
    const uint32_t seen = loop_tick_seen(rt, passes);
    if (KIRO_UNLIKELY(seen != kLoopGoOn)) ++era;
    return seen == kLoopLeave;
}
KIRO_INLINE bool loop_tick_ahead_noting(PS2Runtime* rt, uint32_t& passes, uint32_t* ahead, uint32_t left,
                                          uint64_t& era) {
    const uint32_t seen = loop_tick_ahead_seen(rt, passes, ahead, left);
    if (KIRO_UNLIKELY(seen != kLoopGoOn)) ++era;
    return seen == kLoopLeave;
}
// The same where the function keeps both its scan memos and the host's mode: each counts its own era.
KIRO_INLINE bool loop_tick_noting(PS2Runtime* rt, uint32_t& passes, uint64_t& era, uint64_t& host_era) {
    const uint32_t seen = loop_tick_seen(rt, passes);
    if (KIRO_UNLIKELY(seen != kLoopGoOn)) {
        ++era;
        ++host_era;
    }
    return seen == kLoopLeave;
}
KIRO_INLINE bool loop_tick_ahead_noting(PS2Runtime* rt, uint32_t& passes, uint32_t* ahead, uint32_t left,
                                          uint64_t& era, uint64_t& host_era) {
    const uint32_t seen = loop_tick_ahead_seen(rt, passes, ahead, left);
    if (KIRO_UNLIKELY(seen != kLoopGoOn)) {
        ++era;
        ++host_era;
    }
    return seen == kLoopLeave;
}

} // namespace kiro_guest
