/*
 * Maps the guest's 32-bit handles to host streams in one process-wide table guarded by a mutex. An
 * opened stream is entered and gets a number, lookups turn the number back into the stream, and
 * closing removes it. A looked-up stream is used after the lock is released, so it is valid just
 * until its handle is closed.
 */
#include "runtime/sdk/stdio/guest_file_table.h"

#include "runtime/base/runtime_log.h"

#include <mutex>
#include <string>
#include <unordered_map>

namespace {

struct GuestFiles {
    std::mutex mutex;
    std::unordered_map<uint32_t, std::FILE*> streams;
    uint32_t next = 1;
};

GuestFiles& guest_files() {
    static GuestFiles f;
    return f;
}

// Wraps from 0xFFFFFFFF to 1, skipping 0, which stands for no file.
uint32_t successor(uint32_t h) {
    return h == 0xFFFFFFFFu ? 1 : h + 1;
}

} // namespace

std::FILE* lookup_guest_file(uint32_t handle) {
    if (handle == 0) return nullptr;
    GuestFiles& f = guest_files();
    std::lock_guard lock(f.mutex);
    const auto it = f.streams.find(handle);
    return it == f.streams.end() ? nullptr : it->second;
}

uint32_t enter_guest_file(std::FILE* stream) {
    GuestFiles& f = guest_files();
    std::lock_guard lock(f.mutex);
    uint32_t handle = f.next;
    // After a wrap the next number may still belong to an open file, so taken ones are passed
    // over.
    while (handle == 0 || f.streams.contains(handle))
        handle = successor(handle);
    f.next = successor(handle);
    f.streams.emplace(handle, stream);
    char line[32];
    std::snprintf(line, sizeof line, "  -> handle=0x%x", handle);
    std::fputs(line, stdout);
    std::fputc('\n', stdout); // ends the line the opening text began
    std::fflush(stdout);
    runtime_log_record(line);
    return handle;
}

int close_guest_file(uint32_t handle) {
    GuestFiles& f = guest_files();
    std::lock_guard lock(f.mutex);
    const auto it = f.streams.find(handle);
    if (it == f.streams.end()) {
        std::fprintf(stderr, "ps2_stub fclose error: Invalid file handle 0x%x\n", handle);
        std::fflush(stderr);
        return -1;
    }
    const int r = std::fclose(it->second);
    // Erased even when fclose failed, because the stream can't be used after that call either way.
    f.streams.erase(it);
    return r;
}
