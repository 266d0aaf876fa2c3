/* Thread calls answered as the console's kernel answers them (ids on success, -1 on every refusal, the
 * status code from ReferThreadStatus), and an interrupt handler chain cut by a negative result. */
#include "kernel.h"
#include "guest_text.h"
#include "sdk.h"

static char line[160];
/* Write position inside line. begin puts it at the start, text, num and hex2 move it on, and end
   terminates the string there, so one line must be finished before another is begun. */
static char *out;

static void text(const char *s) { out = put_text(out, s); }

static void num(int v) { out = put_int(out, v); }

/* Two digits for the low byte only; higher bits are dropped, so -1 prints as ff and 0x10 as 10. */
static void hex2(unsigned v)
{
    const char *d = "0123456789abcdef";
    *out++ = d[(v >> 4) & 15];
    *out++ = d[v & 15];
}

static void begin(const char *s)
{
    out = line;
    text(s);
}

static void end(void)
{
    *out = 0;
    puts(line);
}

/* The caller's argument is evaluated before begin runs, so a thread that the tested call lets run
   can print its own line through the same buffer first. */
static void say(const char *s, int v)
{
    begin(s);
    text(": ");
    num(v);
    end();
}

/* Received as plain words in place of ee_thread_t: word 0 is the status, 5 and 6 the initial and
   current priority, 9 the wait type. */
static u32 st[12];

/* One status line in the console test's own form. */
static void stat(const char *what, int id)
{
    int r = ReferThreadStatus(id, (ee_thread_t *)st);
    begin("  ");
    text(what);
    /* st is read only on success; after a refusal it may still hold an earlier thread's answer. */
    if (r < 0) {
        text(": failed -> result: ");
        num(r);
    } else {
        text(": succeeded -> result: ");
        hex2((unsigned)r);
        text(", init prio: ");
        num((int)st[5]);
        text(", current prio: ");
        num((int)st[6]);
        text(", status: ");
        hex2(st[0]);
        text(", wait type: ");
        num((int)st[9]);
    }
    end();
}

static u8 stacks[4][0x1000] __attribute__((aligned(16)));

static int create(void (*entry)(void *), int priority, int slot, int stack_size)
{
    ee_thread_t t;
    t.status = 0;
    t.func = (void *)entry;
    t.stack = stacks[slot];
    t.stack_size = stack_size;
    t.gp_reg = 0;
    t.initial_priority = priority;
    t.current_priority = priority;
    t.attr = 0;
    t.option = 0;
    return CreateThread(&t);
}

static int make_sema(int init)
{
    ee_sema_t s;
    s.count = 0;
    s.max_count = 8;
    s.init_count = init;
    s.wait_threads = 0;
    s.attr = 0;
    s.option = 0;
    return CreateSema(&s);
}

static int blocker_sema, done_sema;

static void idle(void *arg)
{
    (void)arg;
}

/* Sleeps once and tells whether SleepThread answered the thread's id. */
static void sleeper(void *label)
{
    /* Blocks unless a wakeup was counted beforehand; main starts this function once for each of
       the two cases. */
    int r = SleepThread();
    begin((const char *)label);
    text(r == GetThreadId() ? "thread id" : "other");
    end();
    /* Comes after the line is printed, since main, waiting on done_sema, writes to the same buffer
       once released. */
    SignalSema(done_sema);
}

static void waiter(void *arg)
{
    (void)arg;
    WaitSema(blocker_sema);
    SignalSema(done_sema);
}

static char order[16];
static volatile int order_len;
static int rounds, vblank_sema;

static void note(char c)
{
    /* Keeps the last of the 16 bytes for the terminator; marks after the fifteenth are dropped. */
    if (order_len < 15)
        order[order_len++] = c;
    order[order_len] = 0;
}

/* The returned cause, 2 here, is not negative, so the chain goes on to the next handler. */
static int first(int cause) { note('F'); return cause; }
static int second(int cause) { note('S'); return cause; }
static int never(int cause) { note('N'); return cause; }
/* Ends the chain: the handler behind it is not called. */
static int stopper(int cause)
{
    (void)cause;
    note('|');
    /* Two passes through the chain are recorded before main is released; the i form of the call is
       the one for interrupt context. */
    if (++rounds == 2)
        iSignalSema(vblank_sema);
    return -1;
}

int main(void)
{
    puts("-- TEST BEGIN");
    /* Lower numbers run first: threads created at 30 overtake main at 40, those at 50 wait until
       main blocks. */
    ChangeThreadPriority(0, 40);
    done_sema = make_sema(0);
    blocker_sema = make_sema(0);

    puts("self thread:");
    stat("stat (with tid 0)", 0);
    stat("stat (with current tid)", GetThreadId());

    puts("low prio thread:");
    int low = create(idle, 50, 0, 0x1000);
    stat("stat before start", low);
    say("  start answers the id", StartThread(low, 0) == low);
    stat("stat after start", low);
    say("  suspend answers the id", SuspendThread(low) == low);
    stat("stat after suspend", low);
    say("  resume answers the id", ResumeThread(low) == low);
    stat("stat after resume", low);
    say("  terminate answers the id", TerminateThread(low) == low);
    stat("stat after terminate", low);
    say("  delete answers the id", DeleteThread(low) == low);

    puts("sleeping thread:");
    int sleeping = create(sleeper, 30, 1, 0x1000);
    /* At priority 30 the thread runs into SleepThread before main goes on, so the status lines
       below show it asleep. */
    StartThread(sleeping, "sleep result (wakeupCount == 0): ");
    stat("stat after start", sleeping);
    SuspendThread(sleeping);
    stat("stat after suspend", sleeping);
    ResumeThread(sleeping);
    stat("stat after resume", sleeping);
    say("  wakeup answers the id", WakeupThread(sleeping) == sleeping);
    WaitSema(done_sema);

    puts("waiting thread:");
    int waiting = create(waiter, 30, 2, 0x1000);
    StartThread(waiting, 0);
    stat("stat after start", waiting);
    SuspendThread(waiting);
    stat("stat after suspend", waiting);
    ResumeThread(waiting);
    stat("stat after resume", waiting);
    SignalSema(blocker_sema);
    WaitSema(done_sema);

    int riser = create(sleeper, 50, 3, 0x1000);
    StartThread(riser, "sleep result (wakeupCount > 0): ");
    /* At priority 50 riser has not run yet, so this wakeup is counted and its later SleepThread
       returns without blocking. */
    WakeupThread(riser);
    WaitSema(done_sema);

    puts("corner cases:");
    stat("thread stat with invalid tid", 999);
    begin("  self thread stat with null struct: ");
    hex2((unsigned)ReferThreadStatus(0, 0));
    end();
    volatile u32 *spr = (volatile u32 *)0x70000000;
    int r = ReferThreadStatus(0, (ee_thread_t *)spr);
    begin("  self thread stat with struct in spr -> result: ");
    hex2((unsigned)r);
    text(", status: ");
    hex2(spr[0]);
    end();
    say("  suspend self (tid 0)", SuspendThread(0));
    say("  suspend self (current tid)", SuspendThread(GetThreadId()));
    stat("stat after suspending self", 0);
    say("  start of a deleted thread", StartThread(low, 0));
    say("  delete of a running thread", DeleteThread(GetThreadId()));
    say("  wakeup of self", WakeupThread(0));
    say("  thread of stack size 0", create(idle, 50, 0, 0));

    vblank_sema = make_sema(0);
    /* first, stopper and never are appended in that order, while second is placed by the id of
       first. An N in the printed order would mean that the chain ran past stopper. */
    int f = AddIntcHandler(2, first, -1);
    AddIntcHandler(2, stopper, -1);
    AddIntcHandler(2, never, -1);
    AddIntcHandler(2, second, f);
    _EnableIntc(2);
    WaitSema(vblank_sema);
    _DisableIntc(2);
    begin("interrupt chain: ");
    text(order);
    end();
    puts("-- TEST END");
    return 0;
}
