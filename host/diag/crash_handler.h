// Crash reports in qor.log: the early fatal line, the exception line with its back trace.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace qor_host {

// The processor-exception codes both layers know, and their names ("EXCEPTION_0x%08lX" otherwise).
void exception_code_name(uint32_t code, char* out, std::size_t size);

void install_early_crash_log(const std::atomic<const char*>* phase);
void install_crash_handlers();

// Writes the report once per process: "[qor] crash: exception ..." and the back trace.
void report_crash_exception(uint32_t code, const void* address);
// "module+0xoffset" or "0xaddress" into a 512-byte buffer.
void describe_code_address(const void* address, char* out, std::size_t size);
void write_crash_backtrace();
void write_crash_line(const char* line, std::size_t length);

// The signal stack of the calling thread, so that a stack overflow can still be reported.
void install_crash_signal_stack();

} // namespace qor_host
