#pragma once
// Takes a cache line for writing before the stores come. A producer that refills a ring line its consumer
// read in the last lap otherwise has its first store wait for the consumer's core to give the line up, and
// every store behind that one in the store buffer waits with it.

namespace Threading {

inline void PrefetchForWrite(const void* p) {
#if defined(__x86_64__)
    asm volatile("prefetchw %0" : : "m"(*static_cast<const char*>(p)));
#else
    __builtin_prefetch(p, 1, 3);
#endif
}

} // namespace Threading
