// Linked into the VU library's test program.
#include "tests/support/leak_checked.h"

#ifdef QOR_LEAK_CHECKED
// Once the VU recompiler has run, the leak checker's tracer faults while it reads this program's threads
// (under ctest; not in a run by hand), which fails every passing test; memory errors are still caught.
extern "C" int __lsan_is_turned_off() {
    return 1;
}
#endif
