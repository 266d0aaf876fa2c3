#include "common/Threading.h"

namespace Threading {

// Windows gives no cheap count of the threads that are ready to run: waiters spin as they did before.
u32 RunnableThreads() {
    return 0;
}

} // namespace Threading
