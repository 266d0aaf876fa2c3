/*
 * Keeps the name of the current activity in an atomic pointer and uses it to finish the fatal line
 * written when the process terminates. install_process_handlers passes that pointer's address to
 * the early crash log and then registers on_terminate.
 */
#include "host/diag/crash_phase.h"

#include "host/diag/crash_handler.h"
#include "host/diag/log_format.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <unistd.h>

namespace qor_host {
namespace {

std::atomic<const char*> g_phase{"start-up"};

// Appends src to buf[len..] without passing limit characters.
std::size_t append_cut(char* buf, std::size_t len, std::size_t limit, const char* src) {
    while (src && *src && len < limit)
        buf[len++] = *src++;
    return len;
}

} // namespace

const std::atomic<const char*>& crash_phase() {
    return g_phase;
}

void set_crash_phase(const char* phase) {
    // Only the pointer is stored, so the text must stay alive for as long as it is the phase, as a
    // string literal does.
    g_phase.store(phase);
}

void diag_crash_point(const char* name) {
    const char* want = std::getenv("QOR_DIAG_CRASH");
    if (!want || std::strcmp(want, name) != 0) return;
    log_printf(stderr, "[qor] QOR_DIAG_CRASH=%s: raising SIGSEGV\n", name);
    std::fflush(stderr);
    std::raise(SIGSEGV);
}

void write_fatal_line(const char* message) {
    static char line[512];
    // Text stops at 510 characters, so the newline lands at index 510 at the latest, inside the
    // 512 bytes.
    constexpr std::size_t kLimit = 510;
    std::size_t n = append_cut(line, 0, kLimit, "[qor] fatal: ");
    n = append_cut(line, n, kLimit, message);
    n = append_cut(line, n, kLimit, " during ");
    n = append_cut(line, n, kLimit, g_phase.load());
    line[n++] = '\n';
    // Past the tee: the process aborts right after, before a tee thread could copy the line.
    write_crash_line(line, n);
}

void on_terminate() {
    const char* message = "uncaught exception";
    static thread_local char what[400];
    if (std::current_exception()) {
        try {
            // Rethrowing the exception in flight gives the handlers below access to its type and
            // text.
            throw;
        } catch (const std::exception& e) {
            std::snprintf(what, sizeof what, "%s", e.what());
            message = what;
        } catch (...) {
            message = "unknown exception";
        }
    }
    write_fatal_line(message);
    std::abort();
}

void install_process_handlers() {
    try {
        // An exception here is dropped so that the terminate handler still gets installed.
        install_early_crash_log(&g_phase);
    } catch (...) {
    }
    std::set_terminate(on_terminate);
}

} // namespace qor_host
