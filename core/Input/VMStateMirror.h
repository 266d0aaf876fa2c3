#pragma once
// The VM's state as the input units see it. The VM manager ranks above them and writes each change here;
// motors refresh only while the VM runs, USB hears of devices while it is valid, and pads created while a
// VM exists start in their eject period.

#include "common/Types.h"

namespace VMStateMirror {

// The VM manager's state code: 0 none, 1 starting, 2 running, 3 paused, 4 reset pending, 5 stopping.
void Set(u32 state);
u32 Get();
inline bool IsRunning() {
    return Get() == 2;
}
inline bool IsValid() {
    return Get() - 2u < 3u;
}
inline bool Exists() {
    return Get() != 0;
}

} // namespace VMStateMirror
