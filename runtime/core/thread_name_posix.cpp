/*
 * Passes the name to pthreads; Linux accepts at most 15 bytes.
 */
#include "runtime/core/thread_name.h"

#include <pthread.h>

void set_thread_description(const char* name) {
    pthread_setname_np(pthread_self(), name);
}
