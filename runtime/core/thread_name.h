// Names the calling thread for debuggers and profilers.
#pragma once

void set_thread_description(const char* name);
