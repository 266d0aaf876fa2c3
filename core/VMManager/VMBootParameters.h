#pragma once
// What a boot is asked for and how it answers; the boot itself is the machine's (VMBoot), the callers sit
// on both sides of it.

#include "common/Types.h"

#include <functional>
#include <optional>
#include <string>

class Error;

struct VMBootParameters {
    std::string filename;
    std::string elf_override;
    std::string save_state;
    std::optional<s32> state_index;
    std::optional<u8> source_type; // 0 image file, 1 disc drive, 2 no disc
    std::optional<bool> fast_boot;
    std::optional<bool> fullscreen; // the caller's; the boot does not read it
    std::optional<bool> fast_forward;
    std::optional<bool> unlimited_speed;
    bool disable_hardcore_mode = false;
};

enum class VMBootResult : u8 {
    Booted = 0,
    Failed = 1,
    NeedsHardcoreConfirmation = 2,
};

namespace VMManager {
// A boot that hardcore mode refuses asks first (a title and the boot to run when the user agrees, which
// leaves hardcore mode); every other result goes to the completion at once.
using BootConfirmation = std::function<void(std::string title, std::function<void()> proceed)>;
using BootCompletion = std::function<void(VMBootResult result, const Error& error)>;
using AsyncBoot = void (*)(const VMBootParameters& params, BootConfirmation confirm, BootCompletion done);
} // namespace VMManager
