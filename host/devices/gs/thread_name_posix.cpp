/*
 * Passes the name to pthreads for the calling thread, ignoring the result.
 */
#include "host/devices/gs/thread_name.h"

#include <pthread.h>

namespace qor_host {
void set_current_thread_name(const char* name) {
    pthread_setname_np(pthread_self(), name);
}
} // namespace qor_host
