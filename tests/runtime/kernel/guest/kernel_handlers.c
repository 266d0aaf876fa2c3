/* Interrupt handler order, the game's own syscall handler, exit handlers and wakeups from an alarm. */
#include "kernel.h"
#include "sdk.h"

/* Bound by name to the host's handler; the body is a placeholder. */
__attribute__((noipa)) int RegisterExitHandler(void (*handler)(void *), void *arg)
{
    (void)handler;
    (void)arg;
    return -1;
}

static char order[16];
static volatile int order_len;
static int order_sema;
static int vblank_rounds;

static void note(char c)
{
    if (order_len < 15)
        order[order_len++] = c;
    order[order_len] = 0;
}

static int handler_a(int cause) { note('A'); return cause; }
static int handler_b(int cause) { note('B'); return cause; }
static int handler_c(int cause) { note('C'); return cause; }
static int handler_d(int cause)
{
    note('D');
    return cause;
}
/* Added last at the tail: it closes each round. */
static int handler_end(int cause)
{
    note('|');
    if (++vblank_rounds == 2)
        iSignalSema(order_sema);
    return cause;
}

static int make_sema(int init, int max)
{
    ee_sema_t s;
    s.count = 0;
    s.max_count = max;
    s.init_count = init;
    s.wait_threads = 0;
    s.attr = 0;
    s.option = 0;
    return CreateSema(&s);
}

static char line[64];
static void say2(const char *a, const char *b)
{
    char *p = line;
    while (*a)
        *p++ = *a++;
    while (*b)
        *p++ = *b++;
    *p = 0;
    puts(line);
}

static void say_num(const char *a, int v)
{
    char digits[12];
    int n = 0;
    unsigned u = v < 0 ? (unsigned)-v : (unsigned)v;
    do {
        digits[n++] = (char)('0' + u % 10);
        u /= 10;
    } while (u);
    char *p = line;
    while (*a)
        *p++ = *a++;
    *p++ = ' ';
    if (v < 0)
        *p++ = '-';
    while (n)
        *p++ = digits[--n];
    *p = 0;
    puts(line);
}

/* The game's replacement for CreateSema: calls the kernel's own and adds 1000 to its id. */
static int my_create_sema(ee_sema_t *s)
{
    return 1000 + CreateSema(s);
}

static u8 stack[0x1000] __attribute__((aligned(16)));
static int done_sema;

static void exit_handler(void *arg)
{
    say2("exit handler ", (const char *)arg);
}

static void exiting_thread(void *arg)
{
    (void)arg;
    RegisterExitHandler(exit_handler, "one");
    RegisterExitHandler(exit_handler, "two");
    SignalSema(done_sema);
    ExitThread();
}

static int sleeper_id;
static void alarm_wakes(int id, u16 ticks, void *arg)
{
    (void)id;
    (void)ticks;
    (void)arg;
    iWakeupThread(sleeper_id);
}

int main(void)
{
    puts("kernel handlers");
    order_sema = make_sema(0, 1);
    done_sema = make_sema(0, 4);

    AddIntcHandler(2, handler_a, -1);
    AddIntcHandler(2, handler_b, -1);
    int c = AddIntcHandler(2, handler_c, 0);
    AddIntcHandler(2, handler_d, 0);
    AddIntcHandler(2, handler_end, -1);
    WaitSema(order_sema);
    say2("vblank order ", order);

    order_len = 0;
    vblank_rounds = 0;
    DisableIntcHandler(2, c);
    WaitSema(order_sema);
    say2("without C ", order);
    _DisableIntc(2);

    /* SetSyscall: the game's handler runs in place of the kernel's and gives the result. */
    SetSyscall(64, (void *)my_create_sema);
    int id = make_sema(0, 1);
    say_num("own CreateSema above 1000", id > 1000);
    SetSyscall(64, 0);
    int plain = make_sema(0, 1);
    say_num("kernel CreateSema again", plain > 0 && plain < 1000);

    /* Exit handlers run in the order registered when the thread exits. */
    ee_thread_t t;
    t.status = 0;
    t.func = (void *)exiting_thread;
    t.stack = stack;
    t.stack_size = sizeof stack;
    t.gp_reg = 0;
    t.initial_priority = 10;
    t.current_priority = 10;
    t.attr = 0;
    t.option = 0;
    ChangeThreadPriority(0, 60);
    int e = CreateThread(&t);
    StartThread(e, 0);
    WaitSema(done_sema);
    puts("exiting thread done");

    /* An alarm handler wakes the main thread from its sleep. */
    sleeper_id = GetThreadId();
    SetAlarm(10, alarm_wakes, 0);
    say_num("slept, answering its id", SleepThread() == sleeper_id);

    puts("done");
    return 0;
}
