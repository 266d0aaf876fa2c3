// What every support header of the generated code rests on: the call conventions of its rare paths,
// the 128-bit register and bit_cast (the game module is built without the C++ library).
#pragma once

#include <stdint.h>

namespace kiro_guest {

// Calls that the hot code makes rarely keep the caller's general registers, so that the values of a loop
// need not live in the few registers a normal call preserves, nor be saved around every such call. (This
// compiler's version of the convention restores the return register too: such calls return nothing.) Each
// starts a cache line: where they fall otherwise moves with the code before them, and the hot loops that call
// them ran measurably slower at some of those places.
#if defined(__clang__) && defined(__x86_64__)
#define KIRO_RARE_CALL __attribute__((preserve_most, aligned(64)))
#else
#define KIRO_RARE_CALL
#endif
// The host compiler turns a loop that copies memory into a call of the C library's memcpy, which a game
// module does not link.
#if defined(__clang__)
#define KIRO_NO_LIBRARY_COPY __attribute__((no_builtin("memcpy")))
#else
#define KIRO_NO_LIBRARY_COPY
#endif
// Every support function. A game module's units all hold the same helpers, and the compiler tailors a
// helper it sees called only directly to the calls its unit makes (their argument ranges, its dropped
// arguments, a last remaining call inlined at any cost), so a generated function's code would change with the
// functions beside it in its unit. A helper whose address is kept is tailored to nothing but its own body; each
// unit compiles a copy of it, which the module's link drops where nothing calls it. Host code needs no such
// guarantee, nor unoptimised code (whose copies would call the C library's memset, which a module does not link).
#if defined(QOR_GAME_MODULE_BUILD) && defined(__OPTIMIZE__)
#define KIRO_INLINE __attribute__((used)) static inline
#else
#define KIRO_INLINE static inline
#endif

union Reg128 {
    uint64_t ud[2];
    int64_t sd[2];
    uint32_t uw[4];
    int32_t sw[4];
    uint16_t uh[8];
    int16_t sh[8];
    uint8_t ub[16];
    int8_t sb[16];
};
static_assert(sizeof(Reg128) == 16);

template <typename To, typename From>
KIRO_INLINE To bit_cast(const From& v) {
    static_assert(sizeof(To) == sizeof(From));
    To t;
    __builtin_memcpy(&t, &v, sizeof t);
    return t;
}

} // namespace kiro_guest
