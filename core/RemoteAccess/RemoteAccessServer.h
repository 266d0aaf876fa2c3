#pragma once
// The remote-access server: one client at a time on a TCP socket of 127.0.0.1, its port the
// "RemoteAccessSlot" setting; each message is a batch of commands (EE memory reads and writes, state saves
// and loads, the game's identity and the VM's status) answered by one reply.

#include "common/Types.h"

#include <string>

namespace RemoteAccessServer {

inline constexpr u32 kReceiveBufferSize = 650'000;
inline constexpr u32 kReplyBufferSize = 450'000;

// What the server asks of the VM; the VM manager and the machine's owner install it. Missing entries answer
// as a VM that is not there.
struct Hooks {
    bool (*is_vm_valid)() = nullptr;
    // 0 running, 1 paused, 2 anything else.
    u32 (*status)() = nullptr;
    std::string (*title)() = nullptr;
    std::string (*serial)() = nullptr;
    u32 (*crc)() = nullptr;
    std::string (*version)() = nullptr;
    // Posted to the CPU thread; the parse goes on at once.
    void (*save_state)(u8 slot) = nullptr;
    void (*load_state)(u8 slot) = nullptr;
};
void SetHooks(const Hooks& hooks);
Hooks& GetHooks();

bool Initialize(s32 slot);
void Deinitialize();
bool IsInitialized();
s32 GetSlot();

} // namespace RemoteAccessServer
