#pragma once
// Names the calling thread for debuggers and profilers (best effort).
namespace qor_host {
void set_current_thread_name(const char* name);
}
