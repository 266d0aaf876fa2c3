#pragma once
// A guest kernel's thread as the debugger lists it: a snapshot of the kernel's thread-control block, the
// same view for EE and IOP threads.

#include "common/Types.h"

#include <string>

// What a thread waits on, in one code for both kernels.
enum class ThreadWaitType : u32 { None = 0, Wakeup = 1, Semaphore = 2, EventFlag = 3, MessageBox = 4, Vpool = 5, Fpool = 6, Delay = 7 };

class BiosThread {
public:
    virtual ~BiosThread() = default;
    virtual u32 TID() const = 0;
    virtual u32 PC() const = 0;
    // The kernel's raw status code; 1 is running.
    virtual u32 Status() const = 0;
    virtual u32 Wait() const = 0;
    virtual u32 WaitId() const = 0;
    virtual u32 EntryPoint() const = 0;
    virtual u32 Priority() const = 0;
    virtual u32 ContextAddress() const = 0;
};

struct IopModuleInfo {
    std::string name;
    u16 version = 0;
    // The module record's words at 24, 16, 20, 28, 32 and 36.
    u32 entry = 0, gp = 0, text_section_start = 0, text_size = 0, data_size = 0, bss_size = 0;
};
