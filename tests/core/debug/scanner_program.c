/* Simple functions for the function scanner: a leaf, a loop, a branch over the return, a call, and an entry
   that ends in an endless loop. */
int add(int a, int b) { return a + b; }

int sum(const int* p, int n) {
    int s = 0;
    for (int i = 0; i < n; i++) s += p[i];
    return s;
}

int pick(int a) {
    if (a > 3) return a * 2;
    return a - 1;
}

static int helper(int x) { return x ^ 0x55; }

int use(int x) { return helper(x) + add(x, 1); }

int table[4] = {1, 2, 3, 4};
volatile int sink;

void _start(void) {
    sink = use(sum(table, 4)) + pick(sink);
    for (;;) {
    }
}
