// Records of the EE kernel: threads, their waits and continuations, semaphores, event flags, alarms,
// interrupt handlers and scheduler events.
#pragma once

#include "sdk/host/game_module/r5900_context.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <variant>
#include <vector>

// The SDK's kernel result numbers.
namespace ee_result {
inline constexpr int32_t kError = -1;
inline constexpr int32_t kIllegalPriority = -403;
inline constexpr int32_t kIllegalWaitMode = -405;
inline constexpr int32_t kIllegalThreadId = -406;
inline constexpr int32_t kUnknownThread = -407;
inline constexpr int32_t kUnknownSemaphore = -408;
inline constexpr int32_t kUnknownEventFlag = -409;
inline constexpr int32_t kDormant = -413;
inline constexpr int32_t kNotDormant = -414;
inline constexpr int32_t kNotSuspended = -415;
inline constexpr int32_t kNotWaiting = -416;
inline constexpr int32_t kWaitReleased = -418;
inline constexpr int32_t kSemaphoreZero = -419;
inline constexpr int32_t kSemaphoreOverflow = -420;
inline constexpr int32_t kEventFlagCondition = -421;
inline constexpr int32_t kEventFlagWaited = -422;
inline constexpr int32_t kZeroWaitPattern = -423;
inline constexpr int32_t kObjectDeleted = -425;
} // namespace ee_result

// Thrown to leave the native frames of a kernel call; the run loop decides what runs next.
struct EeDispatcherTransfer {};

enum class EeThreadState : uint8_t {
    Run = 0,
    Ready = 1,
    Wait = 2,
    WaitSuspend = 3,
    Suspend = 4,
    Dormant = 5
};

enum class EeWaitKind : uint8_t {
    None = 0,
    Sleep = 1,
    Semaphore = 2,
    EventFlag = 3,
    Vblank = 4,
    HostObject = 5,
    HostObjectAlt = 6
};

struct EeWaitEventFlag {
    uint32_t id = 0, pattern = 0, mode = 0, resultAddress = 0;
};
struct EeWaitVblank {
    uint64_t target = 0;
    int32_t result = 0;
};
struct EeWaitHostObject {
    uint32_t key = 0;
    uint64_t object = 0;
};

struct EeWaitRecord {
    EeWaitKind kind = EeWaitKind::None;
    std::variant<std::monostate, uint32_t, EeWaitEventFlag, EeWaitVblank, EeWaitHostObject> data;
};

using EeResumeCallable = std::function<void(R5900Context&)>;

// Kinds fixed by the kernel; the SDK libraries choose others.
namespace ee_continuation_kind {
inline constexpr uint8_t kInterruptHandler = 0;
inline constexpr uint8_t kAlarm = 1;
inline constexpr uint8_t kVblankCallback = 2;
inline constexpr uint8_t kSyscallOverride = 4;
inline constexpr uint8_t kExitHandler = 5;
inline constexpr uint8_t kSifCommand = 7;
} // namespace ee_continuation_kind

// A nested guest call: run `context` until its code returns to ra 0, then call `callable`.
struct EeContinuation {
    uint8_t kind = 0;
    uint64_t sequence = 0;
    uint64_t tag = 0;
    uint64_t reserved = 0;
    R5900Context context{};
    EeResumeCallable callable;
};
using EeGuestCallback = EeContinuation;

struct GuestThread {
    uint32_t id = 0;
    R5900Context context{};
    uint32_t entry = 0, stack = 0, stackSize = 0, gp = 0;
    uint32_t attributes = 0, option = 0;
    uint32_t argument = 0;
    int32_t initialPriority = 0, currentPriority = 0;
    EeThreadState state = EeThreadState::Dormant;
    uint32_t suspendCount = 0, wakeupCount = 0;
    // The running thread suspended itself: the console reports it SUSPEND and lets it run on until it next
    // waits or gives way, which ends the suspension.
    bool suspendedRunning = false;
    bool ownsStack = false;
    EeWaitRecord wait;
    EeResumeCallable waitCallable;
    EeResumeCallable resumeCallable;
    std::vector<EeContinuation> continuations;
    uint32_t tlsAddress = 0;

    R5900Context& activeContext() { return continuations.empty() ? context : continuations.back().context; }
};

struct EeThreadParams {
    uint32_t attributes = 0, entry = 0, stack = 0, stackSize = 0, gp = 0;
    int32_t initialPriority = 0;
    uint32_t option = 0;
};

struct EeSemaphore {
    uint32_t id = 0;
    int32_t count = 0, maxCount = 0, initialCount = 0;
    uint32_t attributes = 0, option = 0;
    std::deque<uint32_t> waiters;
};

struct EeEventFlag {
    uint32_t id = 0;
    uint32_t attributes = 0, option = 0;
    uint32_t initialPattern = 0, bits = 0;
    std::deque<uint32_t> waiters;
};

namespace ee_wait_mode {
inline constexpr uint32_t kOr = 0x01;
inline constexpr uint32_t kClearPattern = 0x10;
inline constexpr uint32_t kClearAll = 0x20;
} // namespace ee_wait_mode

struct EeAlarm {
    uint32_t id = 0;
    uint16_t ticks = 0;
    uint32_t handler = 0, argument = 0, gp = 0, extra = 0;
};

struct EeInterruptHandler {
    uint32_t id = 0, cause = 0, handler = 0, argument = 0, gp = 0, extra = 0;
    bool enabled = true;
    int32_t order = 0;
};

enum class EeHandlerRow : uint8_t { Intc = 0, Dmac = 1 };

namespace ee_event_kind {
inline constexpr uint8_t kStop = 0;
inline constexpr uint8_t kVblankStart = 1;
inline constexpr uint8_t kVblankEnd = 2;
inline constexpr uint8_t kWakeHostWaiters = 4;
inline constexpr uint8_t kAlarm = 5;
} // namespace ee_event_kind

struct EeEvent {
    uint8_t kind = 0;
    uint32_t id = 0;
    uint64_t value = 0;
};
static_assert(sizeof(EeEvent) == 16);

struct EeTimedEvent {
    uint64_t dueCycle = 0;
    uint64_t hostDeadlineNs = 0;
    EeEvent event;
    uint64_t sequence = 0;
};
