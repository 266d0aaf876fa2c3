/*
 * Implements semaphores, threads, thread handles and scheduling controls on POSIX threads and
 * Linux interfaces. A Thread passes its callable to the new pthread in a heap block, which
 * ThreadEntry owns once creation succeeds; m_impl is set only then and marks the thread as
 * joinable until Join clears it. A ThreadHandle owns nothing and merely names a pthread for CPU
 * time and affinity calls. The two policy functions act on the calling thread and return false
 * when the system refuses.
 */
#include "common/Threading.h"

#include "common/Assertions.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <unistd.h>

namespace Threading {

// Lives behind a pointer so that the sem_t keeps one address: POSIX leaves the use of a copied
// semaphore undefined.
struct SemaphoreImpl {
    sem_t sem;
};

Semaphore::Semaphore() : m_impl(std::make_unique<SemaphoreImpl>()) {
    sem_init(&m_impl->sem, 0, 0);
}

Semaphore::~Semaphore() {
    sem_destroy(&m_impl->sem);
}

void Semaphore::Post() {
    sem_post(&m_impl->sem);
}

bool Semaphore::TryWait() {
    return sem_trywait(&m_impl->sem) == 0;
}

void Semaphore::Wait() {
    // A signal handler can interrupt sem_wait before it takes a count; without the retry on EINTR,
    // Wait would return with no matching Post.
    while (sem_wait(&m_impl->sem) != 0 && errno == EINTR) {
    }
}

struct ThreadImpl {
    pthread_t thread;
};

namespace {

struct ThreadStart {
    std::function<void()> func;
};

void* ThreadEntry(void* param) {
    // Takes ownership of the block that Start gives up, so it is freed when the callable returns.
    std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(param));
    start->func();
    return nullptr;
}

} // namespace

Thread::Thread() = default;

Thread::~Thread() {
    if (m_impl) {
        ReportAssertionFailure("common/Threading", __LINE__, "~Thread",
                               "Thread should be detached or joined at destruction");
        // Nobody can join the thread once its pthread_t is gone, so detaching lets the system
        // reclaim its resources when it ends.
        pthread_detach(m_impl->thread);
    }
}

bool Thread::Start(std::function<void()> func) {
    if (m_impl) {
        ReportAssertionFailure("common/Threading", __LINE__, "Start",
                               "Can't start an already-started thread");
        return false;
    }
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (m_stack_size != 0) pthread_attr_setstacksize(&attr, m_stack_size);
    auto start = std::make_unique<ThreadStart>(ThreadStart{std::move(func)});
    auto impl = std::make_unique<ThreadImpl>();
    const int result = pthread_create(&impl->thread, &attr, ThreadEntry, start.get());
    pthread_attr_destroy(&attr);
    if (result != 0) return false;
    // The new thread owns the block by now and may already have freed it, so this only forgets the
    // pointer. On the failure path above, `start` still owns the block and frees it.
    start.release();
    m_impl = std::move(impl);
    return true;
}

void Thread::Join() {
    if (!m_impl) {
        ReportAssertionFailure("common/Threading", __LINE__, "Join", "Can't join without a thread");
        return;
    }
    if (pthread_join(m_impl->thread, nullptr) != 0)
        ReportAssertionFailure("common/Threading", __LINE__, "Join", "pthread_join() for thread join failed");
    // Makes Joinable() false, which keeps the destructor from reporting and lets Start accept a
    // new callable.
    m_impl.reset();
}

ThreadHandle::ThreadHandle() = default;
ThreadHandle::ThreadHandle(const ThreadHandle& other) = default;
ThreadHandle::ThreadHandle(ThreadHandle&& other) noexcept : m_native(other.m_native), m_valid(other.m_valid) {
    // The source becomes invalid, so its GetCPUTime gives 0 and its SetAffinity false.
    other.m_valid = false;
    other.m_native = 0;
}
ThreadHandle& ThreadHandle::operator=(const ThreadHandle& other) = default;
ThreadHandle& ThreadHandle::operator=(ThreadHandle&& other) noexcept {
    m_native = other.m_native;
    m_valid = other.m_valid;
    other.m_valid = false;
    other.m_native = 0;
    return *this;
}
ThreadHandle::~ThreadHandle() = default;

ThreadHandle ThreadHandle::GetForCallingThread() {
    ThreadHandle handle;
    handle.m_native = static_cast<unsigned long>(pthread_self());
    handle.m_valid = true;
    return handle;
}

u64 ThreadHandle::GetCPUTime() const {
    if (!m_valid) return 0;
    clockid_t clock;
    if (pthread_getcpuclockid(static_cast<pthread_t>(m_native), &clock) != 0) return 0;
    timespec ts;
    if (clock_gettime(clock, &ts) != 0) return 0;
    return static_cast<u64>(ts.tv_sec) * 1'000'000'000ull + static_cast<u64>(ts.tv_nsec);
}

bool ThreadHandle::SetAffinity(u64 processor_mask) const {
    if (!m_valid) return false;
    cpu_set_t set;
    CPU_ZERO(&set);
    // A zero mask lifts the restriction by selecting every configured processor that fits in the
    // set.
    if (processor_mask == 0) {
        const long count = sysconf(_SC_NPROCESSORS_CONF);
        for (long i = 0; i < count && i < CPU_SETSIZE; i++)
            CPU_SET(static_cast<int>(i), &set);
    } else {
        for (int i = 0; i < 64; i++) {
            // Bit i selects processor i, so mask 5 allows processors 0 and 2. The constant is 64
            // bits wide because i goes up to 63.
            if (processor_mask & (1ull << i)) CPU_SET(i, &set);
        }
    }
    return pthread_setaffinity_np(static_cast<pthread_t>(m_native), sizeof(set), &set) == 0;
}

void SetCurrentThreadName(const char* name) {
    // The kernel keeps at most 15 bytes of a thread's name.
    char truncated[16];
    std::strncpy(truncated, name, sizeof(truncated) - 1);
    // strncpy writes no terminator when the name fills its 15 bytes.
    truncated[sizeof(truncated) - 1] = '\0';
    pthread_setname_np(pthread_self(), truncated);
}

namespace {

bool set_current_policy(int policy) {
    // Both policies used here demand a static priority of 0, which the empty braces supply; pid 0
    // below means the calling thread.
    sched_param param{};
    return sched_setscheduler(0, policy, &param) == 0;
}

} // namespace

bool SetCurrentThreadBackground() {
#ifdef SCHED_IDLE
    // Any ordinary thread that wakes preempts an idle-policy one at once.
    return set_current_policy(SCHED_IDLE);
#else
    return false;
#endif
}

bool SetCurrentThreadNoWakePreemption() {
#ifdef SCHED_BATCH
    // The batch policy keeps the ordinary weight; only its wake-ups wait for the tick to run.
    return set_current_policy(SCHED_BATCH);
#else
    return false;
#endif
}

u32 RunnableThreads() {
    // The fourth field of /proc/loadavg: runnable scheduling entities now, over all of them.
    const int fd = open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[128];
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return 0;
    text[n] = 0;
    unsigned runnable = 0, total = 0;
    float a, b, c;
    // A line starting "0.20 0.18 0.12 3/80" yields 3. All five fields must parse, otherwise the
    // answer is 0, meaning unknown.
    if (std::sscanf(text, "%f %f %f %u/%u", &a, &b, &c, &runnable, &total) != 5) return 0;
    return runnable;
}

} // namespace Threading
