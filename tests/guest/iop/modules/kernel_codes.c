/* Calls the kernel's thread, semaphore, event-flag, alarm, interrupt and timer services in the ways that fail (and a
   few that succeed), printing one "call: result" line each for the test to compare with the console's codes.
 */
#include "iop_kernel.h"

/* Makes the module's own thread call the kernel with unknown ids, objects in the wrong state and
   bad arguments, and prints each returned code through one reporting function. The entry point
   first stores its own thread id and creates a thread that it leaves dormant, since the later
   groups use both, then runs the groups one after another. Helper threads, alarm handlers and a
   timer handler do not print; they leave their results in volatile variables, which the module's
   thread reports after a short delay. The thread group must run first, because it sets the
   priority that lets later helpers run ahead of the module's thread. */
struct ThreadParam {
    unsigned attr, option;
    void (*entry)(void*);
    int stackSize, priority;
};
struct SemaParam {
    unsigned attr, option;
    int initCount, maxCount;
};
struct EventFlagParam {
    unsigned attr, option, initBits;
};

int CreateThread(struct ThreadParam* param);
int DeleteThread(int thread);
int StartThread(int thread, void* arg);
int TerminateThread(int thread);
int ChangeThreadPriority(int thread, int priority);
int RotateThreadReadyQueue(int priority);
int ReleaseWaitThread(int thread);
int GetThreadId(void);
int ReferThreadStatus(int thread, void* status);
int SleepThread(void);
int WakeupThread(int thread);
int CancelWakeupThread(int thread);
int SuspendThread(int thread);
int ResumeThread(int thread);
int DelayThread(int usec);
int CreateSema(struct SemaParam* param);
int DeleteSema(int sema);
int SignalSema(int sema);
/* The names with a leading i are the forms for interrupt handlers; timer_handler calls both forms
   of some services so that their codes can be compared. */
int iSignalSema(int sema);
int WaitSema(int sema);
int PollSema(int sema);
int ReferSemaStatus(int sema, void* status);
int CreateEventFlag(struct EventFlagParam* param);
int DeleteEventFlag(int flag);
int SetEventFlag(int flag, unsigned bits);
int iSetEventFlag(int flag, unsigned bits);
int ClearEventFlag(int flag, unsigned bits);
int WaitEventFlag(int flag, unsigned pattern, int mode, unsigned* result);
int PollEventFlag(int flag, unsigned pattern, int mode, unsigned* result);
int ReferEventFlagStatus(int flag, void* status);
struct SysClock {
    unsigned low, high;
};
int SetAlarm(struct SysClock* clock, unsigned (*handler)(void*), void* common);
int iSetAlarm(struct SysClock* clock, unsigned (*handler)(void*), void* common);
int CancelAlarm(unsigned (*handler)(void*), void* common);
int iCancelAlarm(unsigned (*handler)(void*), void* common);
int RegisterIntrHandler(int line, int mode, int (*handler)(void*), void* arg);
int ReleaseIntrHandler(int line);
int EnableIntr(int line);
int DisableIntr(int line, int* old);
int AllocHardTimer(int source, int width, int prescale);
int FreeHardTimer(int timer);
int SetTimerHandler(int timer, unsigned compare, int (*handler)(void*), void* arg);
int SetupHardTimer(int timer, int source, int mode, int prescale);
int StartHardTimer(int timer);

#define TH_SELF 0
#define TH_C 0x02000000
/* Used alike as a thread, semaphore and event-flag id, so it must stay an id that the kernel has
   given to none of them. */
#define UNKNOWN 9999

/* The waiter threads read sema and flag when they run, so each must hold a created object before
   its waiter is started. */
static int mainThread, sema, flag, dormant;
/* Starts at 1, so the report still shows 1 if sleeper never got past SleepThread. */
static volatile int slept = 1;

static void report(const char* call, int result) {
    printf("%s: %d\n", call, result);
}

/* Never returns, so a thread started on it does not fall back to dormant by itself. */
static void idle(void* arg) {
    for (;;)
        DelayThread(1000000);
}
static void sleeper(void* arg) {
    slept = SleepThread();
}
/* Runs while the module's thread is ready rather than asleep, so the wake-ups stay pending for
   CancelWakeupThread to find. */
static void waker(void* arg) {
    WakeupThread(mainThread);
    WakeupThread(mainThread);
}
/* The argument points to a local variable of semaphores(), which must not return before this store
   is done. */
static void semaphore_waiter(void* arg) {
    *(volatile int*)arg = WaitSema(sema);
}
static void flag_waiter(void* arg) {
    unsigned bits;
    *(volatile int*)arg = WaitEventFlag(flag, 1, 0, &bits);
}

/* A started helper of a higher priority than the module's thread runs at once, up to its first wait. */
static int helper(void (*entry)(void*), int priority, void* arg) {
    struct ThreadParam p = {TH_C, 0, entry, 0x800, priority};
    const int thread = CreateThread(&p);
    /* A null argument means create only: the thread stays dormant. Callers whose entry ignores its
       argument therefore pass (void*)1 just to have it started. */
    if (arg) StartThread(thread, arg);
    return thread;
}

/* The calls on the ready thread form a chain of states: dormant, started, suspended, resumed,
   terminated, deleted. Each label holds only if the calls before it had their effect, so they
   cannot be reordered freely. */
static void threads(void) {
    /* Priority 100 matters for the "ready" labels: the module's thread must have a smaller number,
       or this thread would run instead of staying ready. */
    int ready = helper(idle, 100, 0);
    report("DeleteThread(TH_SELF)", DeleteThread(TH_SELF));
    report("DeleteThread(self)", DeleteThread(mainThread));
    report("DeleteThread(unknown)", DeleteThread(UNKNOWN));
    report("StartThread(dormant)", StartThread(ready, 0));
    report("StartThread(not dormant)", StartThread(ready, 0));
    report("StartThread(TH_SELF)", StartThread(TH_SELF, 0));
    report("StartThread(unknown)", StartThread(UNKNOWN, 0));
    report("DeleteThread(not dormant)", DeleteThread(ready));
    report("TerminateThread(TH_SELF)", TerminateThread(TH_SELF));
    report("TerminateThread(self)", TerminateThread(mainThread));
    report("TerminateThread(unknown)", TerminateThread(UNKNOWN));
    report("TerminateThread(dormant)", TerminateThread(dormant));
    report("SuspendThread(TH_SELF)", SuspendThread(TH_SELF));
    report("SuspendThread(self)", SuspendThread(mainThread));
    report("SuspendThread(unknown)", SuspendThread(UNKNOWN));
    report("SuspendThread(dormant)", SuspendThread(dormant));
    report("SuspendThread(ready)", SuspendThread(ready));
    report("ResumeThread(suspended)", ResumeThread(ready));
    report("ResumeThread(not suspended)", ResumeThread(ready));
    report("ResumeThread(TH_SELF)", ResumeThread(TH_SELF));
    report("ResumeThread(unknown)", ResumeThread(UNKNOWN));
    /* Termination makes the thread dormant again, the state in which the next line can delete it. */
    report("TerminateThread(ready)", TerminateThread(ready));
    report("DeleteThread(dormant)", DeleteThread(ready));
    report("WakeupThread(TH_SELF)", WakeupThread(TH_SELF));
    report("WakeupThread(self)", WakeupThread(mainThread));
    report("WakeupThread(unknown)", WakeupThread(UNKNOWN));
    report("WakeupThread(dormant)", WakeupThread(dormant));
    report("ReleaseWaitThread(TH_SELF)", ReleaseWaitThread(TH_SELF));
    report("ReleaseWaitThread(unknown)", ReleaseWaitThread(UNKNOWN));
    report("ReleaseWaitThread(not waiting)", ReleaseWaitThread(dormant));
    report("ChangeThreadPriority(priority 0)", ChangeThreadPriority(TH_SELF, 0));
    report("ChangeThreadPriority(priority 127)", ChangeThreadPriority(TH_SELF, 127));
    report("ChangeThreadPriority(unknown)", ChangeThreadPriority(UNKNOWN, 10));
    /* A smaller number is a higher priority on the IOP. With 8 here, the helpers created with 6
       run before helper() returns; a value below 6 would break the waits that the later groups set
       up. */
    report("ChangeThreadPriority(TH_SELF)", ChangeThreadPriority(TH_SELF, 8));
    report("RotateThreadReadyQueue(priority 127)", RotateThreadReadyQueue(127));
    unsigned status[12];
    report("ReferThreadStatus(unknown)", ReferThreadStatus(UNKNOWN, status));

    helper(waker, 6, (void*)1);
    report("CancelWakeupThread(TH_SELF) after two wake-ups", CancelWakeupThread(TH_SELF));
    /* The call before has cleared the pending count, so this one shows what a second cancel finds. */
    report("CancelWakeupThread(TH_SELF) again", CancelWakeupThread(TH_SELF));
    report("CancelWakeupThread(unknown)", CancelWakeupThread(UNKNOWN));

    /* The helper has already reached SleepThread when its id comes back, so the next line releases
       a thread that really sleeps. */
    const int s = helper(sleeper, 6, (void*)1);
    report("ReleaseWaitThread(sleeping)", ReleaseWaitThread(s));
    /* Gives the released thread time to store its result in slept before it is read. */
    DelayThread(100);
    report("SleepThread released", slept);
}

static void semaphores(void) {
    /* From 0 with a maximum of 1, the first signal brings the count to 1 and the second meets the
       limit. The first poll then takes it back to 0, and the second finds nothing. */
    struct SemaParam p = {0, 0, 0, 1};
    unsigned status[6];
    /* Volatile because another thread writes them through a pointer; a report of 1 means that the
       waiter stored nothing. */
    volatile int released = 1, deleted = 1;
    sema = CreateSema(&p);
    report("SignalSema(count 0)", SignalSema(sema));
    report("SignalSema(at its maximum)", SignalSema(sema));
    report("PollSema(count 1)", PollSema(sema));
    report("PollSema(count 0)", PollSema(sema));
    report("WaitSema(unknown)", WaitSema(UNKNOWN));
    report("SignalSema(unknown)", SignalSema(UNKNOWN));
    report("PollSema(unknown)", PollSema(UNKNOWN));
    report("ReferSemaStatus(unknown)", ReferSemaStatus(UNKNOWN, status));
    report("DeleteSema(unknown)", DeleteSema(UNKNOWN));
    /* The polls left the count at 0, so the waiter blocks instead of taking the semaphore. */
    const int a = helper(semaphore_waiter, 6, (void*)&released);
    report("ReleaseWaitThread(waiting on a semaphore)", ReleaseWaitThread(a));
    DelayThread(100);
    report("WaitSema released", released);
    /* A new waiter is needed because the first one ended when it was released. This one is still
       blocked when the semaphore is deleted under it. */
    helper(semaphore_waiter, 6, (void*)&deleted);
    report("DeleteSema(waited on)", DeleteSema(sema));
    DelayThread(100);
    report("WaitSema of a deleted semaphore", deleted);
}

static void event_flags(void) {
    /* Attribute 0 allows one waiting thread at a time, which the second-waiter call below depends
       on. */
    struct EventFlagParam p = {0, 0, 0};
    unsigned bits, status[5];
    volatile int released = 1, deleted = 1;
    flag = CreateEventFlag(&p);
    /* This wait and the next return only because their arguments are refused. The flag has no bits
       set and no other thread sets any, so an accepted wait would hang the module. */
    report("WaitEventFlag(pattern 0)", WaitEventFlag(flag, 0, 0, &bits));
    report("WaitEventFlag(mode 2)", WaitEventFlag(flag, 1, 2, &bits));
    report("PollEventFlag(mode 0x40)", PollEventFlag(flag, 1, 0x40, &bits));
    SetEventFlag(flag, 3);
    /* The flag holds 3, so pattern 2 matches and all bits are cleared, bit 0 included. The next
       poll, for pattern 1, therefore finds nothing. */
    report("PollEventFlag(any bit, clear all)", PollEventFlag(flag, 2, 0x21, &bits));
    report("PollEventFlag(after clear all)", PollEventFlag(flag, 1, 1, &bits));
    report("WaitEventFlag(unknown)", WaitEventFlag(UNKNOWN, 1, 0, &bits));
    report("PollEventFlag(unknown)", PollEventFlag(UNKNOWN, 1, 0, &bits));
    report("SetEventFlag(unknown)", SetEventFlag(UNKNOWN, 1));
    report("ClearEventFlag(unknown)", ClearEventFlag(UNKNOWN, 0));
    report("ReferEventFlagStatus(unknown)", ReferEventFlagStatus(UNKNOWN, status));
    report("DeleteEventFlag(unknown)", DeleteEventFlag(UNKNOWN));
    const int c = helper(flag_waiter, 6, (void*)&released);
    /* The helper c holds the only waiting place. Nothing sets bit 1, the pattern 2 asked for here,
       so the module would stop here if the kernel accepted the wait. */
    report("WaitEventFlag(second waiter of a single-wait flag)", WaitEventFlag(flag, 2, 0, &bits));
    report("ReleaseWaitThread(waiting on an event flag)", ReleaseWaitThread(c));
    DelayThread(100);
    report("WaitEventFlag released", released);
    helper(flag_waiter, 6, (void*)&deleted);
    report("DeleteEventFlag(waited on)", DeleteEventFlag(flag));
    DelayThread(100);
    report("WaitEventFlag of a deleted flag", deleted);
}

static int no_handler(void* arg) {
    return 1;
}

static void interrupts(void) {
    int old;
    report("RegisterIntrHandler(line 64)", RegisterIntrHandler(64, 1, no_handler, 0));
    report("RegisterIntrHandler(line -1)", RegisterIntrHandler(-1, 1, no_handler, 0));
    report("ReleaseIntrHandler(line 64)", ReleaseIntrHandler(64));
    report("EnableIntr(line 64)", EnableIntr(64));
    report("DisableIntr(line 64)", DisableIntr(64, &old));
    report("ReleaseIntrHandler(no handler)", ReleaseIntrHandler(20));
    report("RegisterIntrHandler(line 20)", RegisterIntrHandler(20, 1, no_handler, 0));
    report("RegisterIntrHandler(line 20 again)", RegisterIntrHandler(20, 1, no_handler, 0));
    report("ReleaseIntrHandler(line 20)", ReleaseIntrHandler(20));
    report("ReleaseIntrHandler(line 20 again)", ReleaseIntrHandler(20));
}

/* An alarm that counts its calls and asks to be called again twice; a second one that cancels itself. */
static volatile int alarmCalls, selfCancel = 1, inAlarm = 1;
/* The return value is the delay to the next call, and 0 ends the alarm: calls 1 and 2 return 2000,
   call 3 returns 0. The count is shared by all alarms with this handler, so one set when it is
   already 3 ends after a single call. */
static unsigned counting_alarm(void* common) {
    return ++alarmCalls < 3 ? 2000 : 0;
}
static unsigned cancelling_alarm(void* common) {
    selfCancel = iCancelAlarm(cancelling_alarm, common);
    struct SysClock clock = {1000, 0};
    inAlarm = SetAlarm(&clock, counting_alarm, 0);
    /* Asks for another call although the alarm has just cancelled itself; the last CancelAlarm in
       alarms() shows whether it was still set. */
    return 5000;
}

static void alarms(void) {
    struct SysClock clock = {1000, 0};
    report("SetAlarm", SetAlarm(&clock, counting_alarm, 0));
    /* An alarm is identified by its handler and argument together: the same pair is a repeat,
       while the next line's other argument makes a separate alarm. */
    report("SetAlarm(already set)", SetAlarm(&clock, counting_alarm, 0));
    report("SetAlarm(another argument)", SetAlarm(&clock, counting_alarm, (void*)1));
    /* Comes before the delay so that this second alarm does not add its calls to alarmCalls. */
    report("CancelAlarm(another argument)", CancelAlarm(counting_alarm, (void*)1));
    report("CancelAlarm(not set)", CancelAlarm(counting_alarm, (void*)2));
    /* The three calls are due 1000, 3000 and 5000 ticks after the start. At about 36.9 ticks a
       microsecond that is some 136 microseconds, well within this delay. */
    DelayThread(1000);
    report("alarm calls", alarmCalls);
    report("CancelAlarm(ended)", CancelAlarm(counting_alarm, 0));
    report("iSetAlarm", iSetAlarm(&clock, cancelling_alarm, 0));
    DelayThread(1000);
    report("in an alarm: iCancelAlarm of itself", selfCancel);
    report("in an alarm: SetAlarm", inAlarm);
    report("CancelAlarm(cancelled by itself)", CancelAlarm(cancelling_alarm, 0));
}

/* What a timer handler was told, for the module's thread to print. */
enum { IN_HANDLER_CALLS = 14 };
/* Paired with inHandler by index alone, so the names must keep the order of the calls in
   timer_handler, and IN_HANDLER_CALLS must match both. */
static const char* const inHandlerNames[IN_HANDLER_CALLS] = {
    "in a handler: CreateSema",         "in a handler: SignalSema",
    "in a handler: iSignalSema",        "in a handler: PollSema",
    "in a handler: WaitSema",           "in a handler: SleepThread",
    "in a handler: DelayThread",        "in a handler: GetThreadId",
    "in a handler: StartThread",        "in a handler: RegisterIntrHandler",
    "in a handler: ReleaseIntrHandler", "in a handler: SetEventFlag",
    "in a handler: iSetEventFlag",      "in a handler: AllocHardTimer",
};
static volatile int inHandler[IN_HANDLER_CALLS];
/* Set after the last result is stored, so 1 means that the whole inHandler table is filled. */
static volatile int handlerRan;
/* Separate objects, because the earlier groups have already deleted sema and flag. */
static int sema2, flag2;

/* Runs in interrupt context, where no thread can be put to sleep, so the waiting calls are made
   here for the codes they return. */
static int timer_handler(void* arg) {
    struct SemaParam p = {0, 0, 0, 1};
    int i = 0;
    inHandler[i++] = CreateSema(&p);
    inHandler[i++] = SignalSema(sema2);
    inHandler[i++] = iSignalSema(sema2);
    inHandler[i++] = PollSema(sema2);
    inHandler[i++] = WaitSema(sema2);
    inHandler[i++] = SleepThread();
    inHandler[i++] = DelayThread(10);
    inHandler[i++] = GetThreadId();
    inHandler[i++] = StartThread(dormant, 0);
    inHandler[i++] = RegisterIntrHandler(21, 1, no_handler, 0);
    inHandler[i++] = ReleaseIntrHandler(21);
    inHandler[i++] = SetEventFlag(flag2, 1);
    inHandler[i++] = iSetEventFlag(flag2, 1);
    inHandler[i++] = AllocHardTimer(1, 32, 1);
    handlerRan = 1;
    return 0; /* the counter stops */
}

static void handler_context(void) {
    struct SemaParam sp = {0, 0, 0, 1};
    struct EventFlagParam ep = {0, 0, 0};
    sema2 = CreateSema(&sp);
    flag2 = CreateEventFlag(&ep);
    const int timer = AllocHardTimer(1, 32, 1);
    SetTimerHandler(timer, 1000, timer_handler, 0);
    SetupHardTimer(timer, 1, 0, 1);
    /* Started last, once the objects and the handler that the interrupt uses are in place. */
    StartHardTimer(timer);
    DelayThread(1000);
    /* If this prints 0, the lines after it may show only the table's initial zeros. */
    report("timer handler ran", handlerRan);
    for (int i = 0; i < IN_HANDLER_CALLS; ++i)
        report(inHandlerNames[i], inHandler[i]);
    FreeHardTimer(timer);
}

int _start(int argc, char** argv) {
    struct ThreadParam p = {TH_C, 0, idle, 0x800, 100};
    mainThread = GetThreadId();
    /* Keeps this thread unstarted for the calls that need a dormant target, in threads() and in
       timer_handler. */
    dormant = CreateThread(&p);
    threads();
    semaphores();
    event_flags();
    interrupts();
    alarms();
    handler_context();
    printf("kernel codes done\n");
    return 1;
}
