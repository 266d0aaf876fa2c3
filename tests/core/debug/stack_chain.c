/* A call chain built by Debian's MIPS cross compiler for the stack walker's test: functions with frames of
   different sizes and a leaf without one. */
volatile int sink;
__attribute__((noinline)) int first(void) { return sink; }
__attribute__((noinline)) int leaf(int x) { return x * 3 + sink; }
__attribute__((noinline)) int level3(int x) { volatile int a[6]; a[x & 3] = x; return leaf(a[1] + x) + 1; }
__attribute__((noinline)) int level2(int x) { volatile int b[10]; b[x & 7] = x; return level3(b[2] + x) * 2; }
__attribute__((noinline)) int level1(int x) { return level2(x + 1) + level2(x); }
void _start(void) { sink = level1(sink) + first(); for (;;) {} }
