// Thread, semaphore, event-flag and alarm syscalls: guest parameter blocks in, kernel results out.
#include "runtime/kernel/ee_context.h"
#include "runtime/kernel/ee_scheduler.h"
#include "runtime/kernel/guest_pointer.h"
#include "runtime/syscalls/ps2_syscalls.h"

#include <cstring>

using namespace ee_ctx;
using namespace ee_result;

namespace ps2_syscalls {

namespace {

// Ties the calling context to the scheduler's current thread. This comes before the operation
// itself, because many of the calls below act on the current thread.
EeScheduler& enter(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    EeScheduler& k = kernel_host(runtime).scheduler();
    k.ensureCurrentThread(ctx, rdram);
    return k;
}

// Gives null when the address does not resolve for the full size; the callers answer that with
// kError before touching the block.
uint8_t* guest_block(uint8_t* rdram, PS2Runtime* runtime, uint32_t address, uint32_t size) {
    return resolve_guest_block(kernel_host(runtime), rdram, address, size, true);
}

// The codes are 1 running, 2 ready, 4 waiting, 8 suspended, 12 for waiting and suspended (4 + 8),
// and 16 for the remaining states. Waits that belong to the host are hidden from the guest: a
// thread waiting for a vertical blank reports 2, and 8 rather than 12 if it is also suspended.
uint32_t thread_status_code(const GuestThread& t) {
    const bool hostWait = t.wait.kind == EeWaitKind::Vblank || t.wait.kind == EeWaitKind::HostObject ||
                          t.wait.kind == EeWaitKind::HostObjectAlt;
    switch (t.state) {
    case EeThreadState::Run:
        return t.suspendedRunning ? 8 : 1;
    case EeThreadState::Ready:
        return 2;
    case EeThreadState::Wait:
        return hostWait ? 2 : 4;
    case EeThreadState::WaitSuspend:
        return hostWait ? 8 : 12;
    case EeThreadState::Suspend:
        return 8;
    default:
        return 16;
    }
}

uint32_t wait_type(EeWaitKind kind) {
    // Indexed by the numeric value of EeWaitKind, so reordering that enum would change what the
    // guest sees. The last two kinds share code 5, and a kind beyond the table gives 0.
    constexpr uint32_t types[] = {0, 1, 2, 3, 4, 5, 5};
    const auto k = static_cast<unsigned>(kind);
    return k < 7 ? types[k] : 0;
}

void free_owned_stack(PS2Runtime* runtime, uint32_t stack) {
    // A stack of 0 means that the scheduler handed back nothing to free.
    if (stack) kernel_host(runtime).guestFree(stack);
}

// Shared by the normal and the interrupt forms: `fromInterrupt` also decides whether the caller may switch.
template <int32_t (EeScheduler::*Op)(uint32_t, bool)>
void id_op(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime, bool fromInterrupt) {
    EeScheduler& k = enter(rdram, ctx, runtime);
    // The result goes into the caller's registers before the yield, since another thread may run
    // from that point on and the caller has to find its answer when it resumes.
    set_result(*ctx, (k.*Op)(arg_u32(*ctx, 0), fromInterrupt));
    k.yieldIfRescheduled(fromInterrupt);
}

// The EE kernel's thread calls answer -1 for every refusal and the thread's id when they succeed.
int32_t thread_call_result(int32_t r, uint32_t id) {
    return r < 0 ? kError : static_cast<int32_t>(id);
}

// Like id_op, but success answers the thread's id instead of the scheduler's code. An id of 0
// stands for the caller: thread 5 suspending thread 0 gets 5.
template <int32_t (EeScheduler::*Op)(uint32_t, bool)>
void thread_op(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime, bool fromInterrupt) {
    EeScheduler& k = enter(rdram, ctx, runtime);
    const uint32_t id = arg_u32(*ctx, 0);
    const uint32_t who = id != 0 ? id : k.currentThreadId(); // before the call may clear the current id
    set_result(*ctx, thread_call_result((k.*Op)(id, fromInterrupt), who));
    k.yieldIfRescheduled(fromInterrupt);
}

// Checks shared by WaitEventFlag and PollEventFlag, so both refuse the same arguments. Returns 0
// when the call may go on; otherwise the first failing test decides the code.
int32_t check_flag_wait(EeScheduler& k, uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    const uint32_t id = arg_u32(*ctx, 0), bits = arg_u32(*ctx, 1), mode = arg_u32(*ctx, 2),
                   out = arg_u32(*ctx, 3);
    // Only the bits 0x01, 0x10 and 0x20 may be set in the mode; a mode of 0x02, for example, is
    // refused.
    if (mode & ~0x31u) return kIllegalWaitMode;
    if (bits == 0) return kZeroWaitPattern;
    EeEventFlag* f = k.findEventFlag(id);
    if (!f) return kUnknownEventFlag;
    // Unless attribute bit 2 is set, the flag takes a single waiter. A poll is refused as well
    // while another thread waits.
    if (!(f->attributes & 2) && !f->waiters.empty()) return kEventFlagWaited;
    // The result address is tested before any waiting, so that a bad one fails at once and not
    // when the flag is finally set. PollEventFlag relies on this test when it writes.
    if (out != 0 && !guest_block(rdram, runtime, out, 4)) return kError;
    return 0;
}

} // namespace

void CreateThread(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    EeScheduler& k = enter(rdram, ctx, runtime);
    // The 36 bytes are laid out like the first nine words of the ReferThreadStatus record. The
    // words at 0 and 24, which hold status and current priority there, are not read.
    const uint8_t* b = guest_block(rdram, runtime, arg_u32(*ctx, 0), 36);
    if (!b) return set_result(*ctx, kError);
    EeThreadParams p;
    p.entry = block_word(b, 4);
    p.stack = block_word(b, 8);
    p.stackSize = block_word(b, 12);
    p.gp = block_word(b, 16);
    p.initialPriority = static_cast<int32_t>(block_word(b, 20));
    p.attributes = block_word(b, 28);
    p.option = block_word(b, 32);
    // A thread without stack space would write its creator's stack (or memory below its own).
    if (static_cast<int32_t>(p.stackSize) <= 0) return set_result(*ctx, kError);
    // A stack supplied by the guest must lie in guest memory over its whole size. An address of 0
    // is allowed, in which case StartThread allocates the stack.
    if (p.stack != 0 && !resolve_guest_block(kernel_host(runtime), rdram, p.stack, p.stackSize, false))
        return set_result(*ctx, kError);
    set_result(*ctx, k.createThread(p));
}

void DeleteThread(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    EeScheduler& k = enter(rdram, ctx, runtime);
    // Stays 0 unless the scheduler hands back a stack that has to be freed.
    uint32_t stack = 0;
    const uint32_t id = arg_u32(*ctx, 0);
    const int32_t r = k.deleteThread(id, stack);
    // Exit handlers are kept under the thread id, so they have to go with the thread or a later
    // one with the same id would find them. A refused deletion leaves them alone.
    if (r == 0) kernel_host(runtime).clearThreadExitHandlers(static_cast<int32_t>(id));
    free_owned_stack(runtime, stack);
    set_result(*ctx, thread_call_result(r, id));
}

void StartThread(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    EeScheduler& k = enter(rdram, ctx, runtime);
    EeKernelHost& host = kernel_host(runtime);
    const uint32_t id = arg_u32(*ctx, 0);
    // Here 0 does not stand for the caller, and ids with the top bit set are refused too.
    GuestThread* t = id != 0 && id < 0x80000000u ? k.findThread(id) : nullptr;
    // Only a dormant thread can be started, and its entry must be a function that the host knows.
    if (!t || t->state != EeThreadState::Dormant || !host.functionExists(t->entry))
        return set_result(*ctx, kError);
    // The thread was created without a stack address, so one of the requested size is allocated
    // with 16-byte alignment. ownsStack marks it as the kernel's allocation, as opposed to memory
    // supplied by the guest.
    if (t->stack == 0 && t->stackSize != 0) {
        const uint32_t stack = host.guestMalloc(t->stackSize, 16);
        if (stack == 0) return set_result(*ctx, kError);
        t->stack = stack;
        t->ownsStack = true;
    }
    // The caller's context goes along to startThread. The answer is stored before the yield,
    // because the started thread may run first.
    set_result(*ctx, thread_call_result(k.startThread(id, arg_u32(*ctx, 1), *ctx, false), id));
    k.yieldIfRescheduled(false);
}

// Ends the current thread after running its exit handlers. Each handler becomes a continuation,
// and the thread itself ends in the callable of the last one. The function does not return to its
// caller.
void exitThreadWithHandlers(uint32_t threadId, R5900Context* ctx, PS2Runtime* runtime, bool deleteThread,
                            bool endProgram) {
    EeKernelHost& host = kernel_host(runtime);
    EeScheduler& k = host.scheduler();
    std::vector<EeContinuation> calls;
    for (const auto& [function, argument] : host.takeThreadExitHandlers(static_cast<int32_t>(threadId))) {
        // A handler that cannot be called is skipped, so it does not keep the thread from ending.
        // RegisterExitHandler refuses only address 0, so an unknown function is first noticed
        // here.
        if (function == 0 || !host.functionExists(function)) continue;
        EeContinuation c;
        c.kind = ee_continuation_kind::kExitHandler;
        // The handler inherits the registers of the exiting thread, including gp; only pc, the
        // first argument, sp and ra are replaced.
        c.context = *ctx;
        set_pc(c.context, function);
        set_gpr_s32(c.context, kA0, static_cast<int32_t>(argument));
        set_gpr_u64(c.context, kSp, 0); // a fresh invocation stack
        set_gpr_u64(c.context, kRa, 0);
        calls.push_back(std::move(c));
    }
    // With no handler to run the thread ends right here. exitCurrentThread must not return, since
    // calls.back() below needs a non-empty list.
    if (calls.empty()) {
        // The stop is requested first because nothing after exitCurrentThread would run.
        if (endProgram) k.requestStop();
        k.exitCurrentThread(deleteThread);
    }
    // Only the last continuation ends the thread: with three handlers, the first two finish and
    // the third one's callable does the exit. The two flags are captured by value because this
    // call's frame is gone by then.
    calls.back().callable = [&k, deleteThread, endProgram](R5900Context&) {
        if (endProgram) k.requestStop();
        k.exitCurrentThread(deleteThread);
    };
    k.suspendWithContinuations(std::move(calls));
}

void ExitThread(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    EeScheduler& k = enter(rdram, ctx, runtime);
    exitThreadWithHandlers(k.currentThreadId(), ctx, runtime, false);
}

// On the console Exit ends the program (back to the system menu), not only the thread: the run stops once the
// exit handlers have run.
void Exit(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    EeScheduler& k = enter(rdram, ctx, runtime);
    exitThreadWithHandlers(k.currentThreadId(), ctx, runtime, false, true);
}

void ExitDeleteThread(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    // Differs from ExitThread only in having the thread deleted once its handlers have run.
    EeScheduler& k = enter(rdram, ctx, runtime);
    exitThreadWithHandlers(k.currentThreadId(), ctx, runtime, true);
}

// The target's exit handlers are neither run nor cleared here, unlike in ExitThread and
// DeleteThread. An id of 0 is passed on as it is, and a success then answers 0.
void TerminateThread(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    EeScheduler& k = enter(rdram, ctx, runtime);
    uint32_t stack = 0;
    const uint32_t id = arg_u32(*ctx, 0);
    const int32_t r = k.terminateThread(id, stack);
    free_owned_stack(runtime, stack);
    set_result(*ctx, thread_call_result(r, id));
}

void SuspendThread(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    thread_op<&EeScheduler::suspendThread>(rdram, ctx, runtime, false);
}
void ResumeThread(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    thread_op<&EeScheduler::resumeThread>(rdram, ctx, runtime, false);
}
void WakeupThread(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    thread_op<&EeScheduler::wakeupThread>(rdram, ctx, runtime, false);
}
void iWakeupThread(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    thread_op<&EeScheduler::wakeupThread>(rdram, ctx, runtime, true);
}
// Uses id_op and not thread_op, so the guest sees the scheduler's own code instead of the thread
// id or -1.
void ReleaseWaitThread(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    id_op<&EeScheduler::releaseWaitThread>(rdram, ctx, runtime, false);
}
void iReleaseWaitThread(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    id_op<&EeScheduler::releaseWaitThread>(rdram, ctx, runtime, true);
}
void DeleteSema(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    id_op<&EeScheduler::deleteSema>(rdram, ctx, runtime, false);
}
void iDeleteSema(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    id_op<&EeScheduler::deleteSema>(rdram, ctx, runtime, true);
}
void SignalSema(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    id_op<&EeScheduler::signalSema>(rdram, ctx, runtime, false);
}
void iSignalSema(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    id_op<&EeScheduler::signalSema>(rdram, ctx, runtime, true);
}
void DeleteEventFlag(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    id_op<&EeScheduler::deleteEventFlag>(rdram, ctx, runtime, false);
}

void GetThreadId(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    EeScheduler& k = enter(rdram, ctx, runtime);
    set_result(*ctx, static_cast<int32_t>(k.currentThreadId()));
}

void ReferThreadStatus(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    EeScheduler& k = enter(rdram, ctx, runtime);
    uint32_t id = arg_u32(*ctx, 0);
    if (id == 0) id = k.currentThreadId();
    // Ids with the top bit set are refused without a lookup.
    const GuestThread* t = id < 0x80000000u ? k.findThread(id) : nullptr;
    if (!t) return set_result(*ctx, kError);
    // The console answers the status code, and with no record only that.
    const int32_t status = static_cast<int32_t>(thread_status_code(*t));
    const uint32_t record = arg_u32(*ctx, 1);
    if (record == 0) return set_result(*ctx, status);
    // A record address that does not resolve makes the whole call fail, even though the status is
    // already known.
    uint8_t* b = guest_block(rdram, runtime, record, 48);
    if (!b) return set_result(*ctx, kError);
    std::memset(b, 0, 48);
    uint32_t object = 0;
    // The wait data is a variant whose content follows the wait kind, so each type is read only
    // under its own kind; std::get throws on a mismatch. For other waits the object id stays 0.
    if (t->wait.kind == EeWaitKind::Semaphore) object = std::get<uint32_t>(t->wait.data);
    if (t->wait.kind == EeWaitKind::EventFlag) object = std::get<EeWaitEventFlag>(t->wait.data).id;
    // Twelve words fill the 48-byte record exactly. Their order is the layout that the guest
    // reads, so it must not change.
    const uint32_t words[12] = {static_cast<uint32_t>(status),
                                t->entry,
                                t->stack,
                                t->stackSize,
                                t->gp,
                                static_cast<uint32_t>(t->initialPriority),
                                static_cast<uint32_t>(t->currentPriority),
                                t->attributes,
                                t->option,
                                wait_type(t->wait.kind),
                                object,
                                t->wakeupCount};
    std::memcpy(b, words, sizeof words);
    set_result(*ctx, status);
}

void SleepThread(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    EeScheduler& k = enter(rdram, ctx, runtime);
    k.sleepThread(); // answers the thread's id, now or when it is woken
}

void CancelWakeupThread(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    EeScheduler& k = enter(rdram, ctx, runtime);
    set_result(*ctx, k.cancelWakeup(arg_u32(*ctx, 0)));
}

void iCancelWakeupThread(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    EeScheduler& k = enter(rdram, ctx, runtime);
    const uint32_t id = arg_u32(*ctx, 0);
    // The interrupt form refuses id 0, while CancelWakeupThread passes it on to the scheduler.
    set_result(*ctx, id == 0 ? kIllegalThreadId : k.cancelWakeup(id));
}

namespace {
// A success answers the priority that the thread had before: a change from 64 to 32 returns 64. A
// failure answers the scheduler's code.
void change_priority(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime, bool fromInterrupt) {
    EeScheduler& k = enter(rdram, ctx, runtime);
    int32_t old = 0;
    const int32_t r = k.changePriority(arg_u32(*ctx, 0), arg_s32(*ctx, 1), fromInterrupt, old);
    set_result(*ctx, r == 0 ? old : r);
    k.yieldIfRescheduled(fromInterrupt);
}
void rotate(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime, bool fromInterrupt) {
    EeScheduler& k = enter(rdram, ctx, runtime);
    // The argument is the priority whose ready queue is rotated. As in the other calls, the result
    // is stored before the yield.
    set_result(*ctx, k.rotateReadyQueue(arg_s32(*ctx, 0)));
    k.yieldIfRescheduled(fromInterrupt);
}
void set_flag(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime, bool fromInterrupt) {
    EeScheduler& k = enter(rdram, ctx, runtime);
    // New bits can complete another thread's wait, which is why a yield follows.
    set_result(*ctx, k.setEventFlag(arg_u32(*ctx, 0), arg_u32(*ctx, 1), fromInterrupt));
    k.yieldIfRescheduled(fromInterrupt);
}
} // namespace

void ChangeThreadPriority(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    change_priority(rdram, ctx, runtime, false);
}
void iChangeThreadPriority(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    change_priority(rdram, ctx, runtime, true);
}
void RotateThreadReadyQueue(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    rotate(rdram, ctx, runtime, false);
}
void iRotateThreadReadyQueue(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    rotate(rdram, ctx, runtime, true);
}
void SetEventFlag(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    set_flag(rdram, ctx, runtime, false);
}
void iSetEventFlag(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    set_flag(rdram, ctx, runtime, true);
}

void InitThread(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    EeScheduler& k = enter(rdram, ctx, runtime);
    int32_t old = 0;
    // Gives thread 0, meaning the caller, priority 1. The outcome is ignored and the guest gets 1
    // in either case.
    k.changePriority(0, 1, false, old);
    set_gpr_u64(*ctx, kV0, 1);
    k.yieldIfRescheduled(false);
}

// Attaches a function and one argument to the calling thread, for exitThreadWithHandlers to run
// when that thread exits.
void RegisterExitHandler(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    EeScheduler& k = enter(rdram, ctx, runtime);
    const uint32_t function = arg_u32(*ctx, 0);
    if (function == 0) return set_result(*ctx, kError);
    kernel_host(runtime).addThreadExitHandler(static_cast<int32_t>(k.currentThreadId()), function,
                                              arg_u32(*ctx, 1));
    set_result(*ctx, 0);
}

void CreateSema(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    EeScheduler& k = enter(rdram, ctx, runtime);
    const uint8_t* b = guest_block(rdram, runtime, arg_u32(*ctx, 0), 24);
    if (!b) return set_result(*ctx, kError);
    // The block has the layout of the ReferSemaStatus record: the maximum at 4, the initial count
    // at 8, attributes at 16 and the option at 20. createSema takes the initial count before the
    // maximum, the reverse of their order in memory.
    set_result(*ctx,
               k.createSema(static_cast<int32_t>(block_word(b, 8)), static_cast<int32_t>(block_word(b, 4)),
                            block_word(b, 16), block_word(b, 20)));
}

void WaitSema(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    EeScheduler& k = enter(rdram, ctx, runtime);
    // No result is stored here, because the thread may block: the scheduler has to deliver the
    // answer, at once or when the wait ends.
    k.waitSema(arg_u32(*ctx, 0));
}

void PollSema(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    EeScheduler& k = enter(rdram, ctx, runtime);
    set_result(*ctx, k.pollSema(arg_u32(*ctx, 0)));
}

void ReferSemaStatus(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    EeScheduler& k = enter(rdram, ctx, runtime);
    // The id is checked before the address, so an unknown semaphore is reported as such even with
    // a bad record address.
    const EeSemaphore* s = k.findSema(arg_u32(*ctx, 0));
    if (!s) return set_result(*ctx, kUnknownSemaphore);
    uint8_t* b = guest_block(rdram, runtime, arg_u32(*ctx, 1), 24);
    if (!b) return set_result(*ctx, kError);
    // Word 3 is the number of threads now waiting. CreateSema's block has the same layout but
    // ignores words 0 and 3.
    const uint32_t words[6] = {static_cast<uint32_t>(s->count),
                               static_cast<uint32_t>(s->maxCount),
                               static_cast<uint32_t>(s->initialCount),
                               static_cast<uint32_t>(s->waiters.size()),
                               s->attributes,
                               s->option};
    std::memcpy(b, words, sizeof words);
    set_result(*ctx, 0);
}

void CreateEventFlag(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    EeScheduler& k = enter(rdram, ctx, runtime);
    const uint8_t* b = guest_block(rdram, runtime, arg_u32(*ctx, 0), 12);
    if (!b) return set_result(*ctx, kError);
    // In memory the order is attributes, option, initial pattern, as in the first three words of
    // ReferEventFlagStatus; createEventFlag takes the pattern first.
    set_result(*ctx, k.createEventFlag(block_word(b, 8), block_word(b, 0), block_word(b, 4)));
}

void ClearEventFlag(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    EeScheduler& k = enter(rdram, ctx, runtime);
    set_result(*ctx, k.clearEventFlag(arg_u32(*ctx, 0), arg_u32(*ctx, 1)));
}

void WaitEventFlag(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    EeScheduler& k = enter(rdram, ctx, runtime);
    const int32_t check = check_flag_wait(k, rdram, ctx, runtime);
    // A refused wait is answered here. Once the wait is accepted, the scheduler stores the result,
    // as with WaitSema.
    if (check != 0) return set_result(*ctx, check);
    k.waitEventFlag(arg_u32(*ctx, 0), arg_u32(*ctx, 1), arg_u32(*ctx, 2), arg_u32(*ctx, 3));
}

void PollEventFlag(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    EeScheduler& k = enter(rdram, ctx, runtime);
    const int32_t check = check_flag_wait(k, rdram, ctx, runtime);
    if (check != 0) return set_result(*ctx, check);
    uint32_t bits = 0;
    const int32_t r = k.pollEventFlag(arg_u32(*ctx, 0), arg_u32(*ctx, 1), arg_u32(*ctx, 2), bits);
    // The block pointer needs no null test because check_flag_wait has already resolved this
    // address. The bits are written only when the poll succeeds, and an address of 0 means that
    // the guest does not want them.
    if (r == 0 && arg_u32(*ctx, 3) != 0)
        set_block_word(guest_block(rdram, runtime, arg_u32(*ctx, 3), 4), 0, bits);
    set_result(*ctx, r);
}

void ReferEventFlagStatus(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    EeScheduler& k = enter(rdram, ctx, runtime);
    const EeEventFlag* f = k.findEventFlag(arg_u32(*ctx, 0));
    if (!f) return set_result(*ctx, kUnknownEventFlag);
    uint8_t* b = guest_block(rdram, runtime, arg_u32(*ctx, 1), 28);
    if (!b) return set_result(*ctx, kError);
    // `bits` is the current pattern, next to the initial one. The last two of the seven words are
    // always 0.
    const uint32_t words[7] = {
        f->attributes, f->option, f->initialPattern, f->bits, static_cast<uint32_t>(f->waiters.size()), 0, 0};
    std::memcpy(b, words, sizeof words);
    set_result(*ctx, 0);
}

void SetAlarm(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    EeScheduler& k = enter(rdram, ctx, runtime);
    // Only the low 16 bits of the time are used, so 0x10005 acts as 5. The caller's gp and sp go
    // along with the handler and its argument.
    set_result(*ctx, k.setAlarm(static_cast<uint16_t>(arg_u32(*ctx, 0) & 0xFFFF), arg_u32(*ctx, 1),
                                arg_u32(*ctx, 2), gpr_u32(*ctx, kGp), gpr_u32(*ctx, kSp)));
}

void ReleaseAlarm(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    EeScheduler& k = enter(rdram, ctx, runtime);
    set_result(*ctx, k.releaseAlarm(arg_u32(*ctx, 0)));
}

} // namespace ps2_syscalls
