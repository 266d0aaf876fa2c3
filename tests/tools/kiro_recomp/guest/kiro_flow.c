/* Control flow the compiler makes: jump tables, recursion, calls through pointers, loops over memory. */
int flow_switch(int k, int x)
{
    switch (k) {
    case 0: return x + 1;
    case 1: return x * 3;
    case 2: return x - 7;
    case 3: return x << 2;
    case 4: return x ^ 0x55;
    case 5: return -x;
    case 6: return x / 3;
    case 7: return x % 5;
    default: return 99;
    }
}

int flow_fib(int n)
{
    return n < 2 ? n : flow_fib(n - 1) + flow_fib(n - 2);
}

typedef int (*binop)(int, int);
static int op_add(int a, int b) { return a + b; }
static int op_sub(int a, int b) { return a - b; }
static int op_mul(int a, int b) { return a * b; }
static binop const ops[3] = {op_add, op_sub, op_mul};

int flow_pointer_call(int which, int a, int b)
{
    return ops[which % 3](a, b);
}

unsigned flow_checksum(const unsigned char *p, int n)
{
    unsigned h = 2166136261u;
    for (int i = 0; i < n; ++i)
        h = (h ^ p[i]) * 16777619u;
    return h;
}

float flow_poly(float x)
{
    return ((x * 0.5f + 1.25f) * x - 3.0f) * x + 0.125f;
}

void flow_fill(unsigned *dst, int n, unsigned seed)
{
    for (int i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        dst[i] = seed;
    }
}

/* A loop over products and quotients: HI and LO in a loop that mostly computes. */
unsigned flow_muldiv(unsigned seed, int n)
{
    unsigned h = seed;
    for (int i = 0; i < n; ++i) {
        const unsigned long long p = (unsigned long long)h * (seed | 1u);
        h = (unsigned)p ^ (unsigned)(p >> 32);
        h += (h / 7u) + (h % 13u);
        seed = seed * 69069u + 1u;
    }
    return h;
}

/* The tests call the probes one by one; the program itself does nothing. */
int main(void)
{
    return 0;
}
