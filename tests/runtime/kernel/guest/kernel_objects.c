/* Guest threads, semaphores, event flags, alarms and interrupt handlers, each step printed with puts. */
#include "kernel.h"
#include "guest_text.h"
#include "sdk.h"

/* Drives the kernel's objects from a guest program and prints each result, so that the order of
   the lines shows the scheduling. Main normally sits at priority 60, behind the workers, so a
   worker runs as soon as it is started or released. Workers report their end through done_sema,
   and main waits once for each before it uses their stack slots again. */
static char line[128];

static void say(const char *text, int value)
{
    char *p = put_text(line, text);
    *p++ = ' ';
    p = put_int(p, value);
    *p = 0;
    puts(line);
}

static u8 stacks[8][0x1000] __attribute__((aligned(16)));

/* The slot must not belong to a live thread, since the stack is handed over whole. If the new
   thread has a better priority than main, it has already run by the time the id is returned. */
static int start(void (*entry)(void *), int priority, int slot, void *arg)
{
    ee_thread_t t;
    t.status = 0;
    t.func = (void *)entry;
    t.stack = stacks[slot];
    t.stack_size = sizeof stacks[slot];
    t.gp_reg = 0;
    t.initial_priority = priority;
    t.current_priority = priority;
    t.attr = 0;
    t.option = 0;
    int id = CreateThread(&t);
    StartThread(id, arg);
    return id;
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

static int done_sema;

/* 1: priorities. */
static void named(void *arg)
{
    say((const char *)arg, GetThreadId());
    SignalSema(done_sema);
}

/* 2: semaphore waiters in order, then deletion. */
static int shared_sema;
/* A successful wait returns the semaphore's id, and the waiter then prints its own number. Another
   result, as after the deletion, is printed as it came. */
static void sema_waiter(void *arg)
{
    int r = WaitSema(shared_sema);
    say(r == shared_sema ? "sema got" : "sema waiter result", r == shared_sema ? (int)arg : r);
    SignalSema(done_sema);
}

/* 3: event flags. */
static int flag;
/* Waits for bits 1 and 2 as the pattern 3, either both or one of them depending on the mode passed
   in. */
static void flag_waiter(void *arg)
{
    u32 bits = 0;
    int mode = (int)arg;
    int r = WaitEventFlag(flag, 3, mode, &bits);
    say((mode & WEF_OR) ? "flag or released" : "flag and released", r);
    say("flag bits seen", (int)bits);
    SignalSema(done_sema);
}

/* 4: alarms. */
static int alarm_sema;
/* The semaphore id comes in as the argument. The handler runs in interrupt context, hence
   iSignalSema. */
static void alarm_handler(int id, u16 ticks, void *arg)
{
    (void)id;
    (void)ticks;
    iSignalSema((int)arg);
}

/* 5: vblank interrupt handler. */
static volatile int vblanks;
static int vblank_sema;
static int vblank_handler(int cause)
{
    /* The test for exactly 3 signals once, even if more vblanks arrive before the handler is
       removed. */
    if (++vblanks == 3)
        iSignalSema(vblank_sema);
    return cause;
}

/* 6: rotation at one priority. */
static void rotator(void *arg)
{
    /* Each rotation puts the caller behind its equal at 40, so the two threads alternate: left 0,
       right 0, left 1, right 1. */
    for (int i = 0; i < 2; ++i) {
        say((const char *)arg, i);
        RotateThreadReadyQueue(40);
    }
    SignalSema(done_sema);
}

/* 7: sleep and wakeup, suspend and resume. */
static void sleeper(void *arg)
{
    (void)arg;
    int r = SleepThread();
    say("sleeper woke with its id", r == GetThreadId());
    SignalSema(done_sema);
}

/* Never returns, so main has to end it with TerminateThread. */
static void spinner(void *arg)
{
    (void)arg;
    for (;;)
        RotateThreadReadyQueue(0);
}

int main(void)
{
    puts("kernel objects");
    done_sema = make_sema(0, 16);

    /* 1: created while main runs at 0, run in priority order once it steps back */
    start(named, 30, 0, "third");
    start(named, 10, 1, "first");
    start(named, 20, 2, "second");
    ChangeThreadPriority(0, 60);
    for (int i = 0; i < 3; ++i)
        WaitSema(done_sema);

    /* 2 */
    shared_sema = make_sema(0, 1);
    say("poll empty", PollSema(shared_sema));
    start(sema_waiter, 10, 0, (void *)1);
    start(sema_waiter, 10, 1, (void *)2);
    start(sema_waiter, 10, 2, (void *)3);
    /* Both signals fit a maximum count of 1 because each one goes straight to a waiter. The third
       waiter is still blocked when the semaphore is deleted, which releases it with an error. */
    SignalSema(shared_sema);
    SignalSema(shared_sema);
    say("delete sema", DeleteSema(shared_sema) == shared_sema);
    for (int i = 0; i < 3; ++i)
        WaitSema(done_sema);
    say("signal deleted", SignalSema(shared_sema));

    /* 3 */
    ee_event_flag_t f;
    f.attr = 2; /* several waiters */
    f.option = 0;
    f.init_bits = 0;
    flag = CreateEventFlag(&f);
    start(flag_waiter, 10, 0, (void *)(WEF_AND | WEF_CLEAR));
    start(flag_waiter, 10, 1, (void *)WEF_OR);
    /* Bit 4 is outside the pattern 3 and releases nobody. Setting 1 makes 5, enough for the OR
       waiter; setting 2 makes 7, which completes the pattern for the AND waiter. */
    SetEventFlag(flag, 4);
    puts("set 4");
    SetEventFlag(flag, 1);
    puts("set 1");
    SetEventFlag(flag, 2);
    puts("set 2");
    for (int i = 0; i < 2; ++i)
        WaitSema(done_sema);
    u32 bits = 0;
    say("poll or", PollEventFlag(flag, 4, WEF_OR | WEF_CLEAR_ALL, &bits));
    say("poll bits", (int)bits);
    say("poll again", PollEventFlag(flag, 4, WEF_OR, &bits));
    /* Both calls have to be refused at once. No thread is left to set the flag, so a call that
       blocked would hang main. */
    say("wait bad mode", WaitEventFlag(flag, 1, 2, 0));
    say("wait zero bits", WaitEventFlag(flag, 0, 0, 0));

    /* 4 */
    alarm_sema = make_sema(0, 1);
    int cancelled = SetAlarm(5, alarm_handler, (void *)alarm_sema);
    say("cancel alarm", ReleaseAlarm(cancelled));
    say("cancel again", ReleaseAlarm(cancelled));
    SetAlarm(20, alarm_handler, (void *)alarm_sema);
    WaitSema(alarm_sema);
    puts("alarm fired");

    /* 5 */
    vblank_sema = make_sema(0, 1);
    int handler = AddIntcHandler(2, vblank_handler, 0);
    _EnableIntc(2);
    WaitSema(vblank_sema);
    say("vblanks seen", vblanks);
    RemoveIntcHandler(2, handler);

    /* 6 */
    ChangeThreadPriority(0, 30);
    /* Main went to 30 first so that both rotators are queued before either runs. Started from 60,
       the left one would finish alone. */
    start(rotator, 40, 0, "left");
    start(rotator, 40, 1, "right");
    ChangeThreadPriority(0, 60);
    for (int i = 0; i < 2; ++i)
        WaitSema(done_sema);

    /* 7 */
    int s = start(sleeper, 10, 0, 0);
    say("wakeup", WakeupThread(s) == s);
    WaitSema(done_sema);
    /* At 70 the spinner is worse than main, so it stays ready and main can step it through
       suspend, resume, terminate and delete. */
    int spin = start(spinner, 70, 1, 0);
    say("suspend", SuspendThread(spin) == spin);
    /* Twelve words, as the status record goes on past the nine fields filled in for a create. */
    u32 status[12];
    ReferThreadStatus(spin, (ee_thread_t *)status);
    say("status suspended", (int)status[0]);
    say("resume", ResumeThread(spin) == spin);
    say("terminate", TerminateThread(spin) == spin);
    ReferThreadStatus(spin, (ee_thread_t *)status);
    say("status dormant", (int)status[0]);
    say("delete", DeleteThread(spin) == spin);
    say("delete again", DeleteThread(spin));
    say("delete self", DeleteThread(1));

    puts("done");
    return 0;
}
