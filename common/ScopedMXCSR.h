#pragma once
// The SSE control register at its power-on value (0x1F80) for a scope, the caller's restored after: the core
// computes, reads settings and fills defaults with it, while emulation threads run with other words.

#include <xmmintrin.h>

class ScopedMXCSR {
public:
    ScopedMXCSR() : m_saved(_mm_getcsr()) { _mm_setcsr(0x1F80); }
    ~ScopedMXCSR() { _mm_setcsr(m_saved); }
    ScopedMXCSR(const ScopedMXCSR&) = delete;
    ScopedMXCSR& operator=(const ScopedMXCSR&) = delete;

private:
    unsigned m_saved;
};
