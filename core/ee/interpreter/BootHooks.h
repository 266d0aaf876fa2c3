#pragma once
// The BIOS loader's hooks: a fast-booted game gets its ELF name, and its launch arguments, by patching the
// loader's strings and argument registers in guest memory when the loader reaches known places.

#include "common/Types.h"

#include <string>

inline constexpr u32 kEeloadEntry = 0x82000;
inline constexpr int kMaxBootArguments = 16;

struct EeBootHookState {
    u32 eeloadMain; // the loader's main routine, learned when the loader is entered
    u32 eeloadArgsHookAddress; // where the launch arguments go in, chosen by BIOS version
    u32 osdsysStringAddress; // the loader's "rom0:OSDSYS" after it became the game's ELF path
    u64 argumentSlots[kMaxBootArguments];
};
extern EeBootHookState eeBootHooks;

// What the boot asks of the VM manager and the disc; a null entry is a VM that does not boot a game.
struct EeBootVm {
    bool (*elf_started)() = nullptr;
    u32 (*elf_entry)() = nullptr;
    void (*entry_reached)() = nullptr;
    bool (*fast_boot_pending)() = nullptr;
    void (*clear_fast_boot_pending)() = nullptr;
    // The launch arguments (may be empty) and the path of an ELF booted from the host (empty when none).
    std::string (*launch_arguments)() = nullptr;
    std::string (*host_elf_path)() = nullptr;
    // The disc's type (2: a PS2 disc) and its boot ELF.
    int (*disc_boot)(std::string& path) = nullptr;
    void (*elf_loading)(const std::string& name) = nullptr;
};
extern EeBootVm eeBootVm;

void EeBootHooksReset();
// Splits the guest string at an address into its words; the number of arguments.
int ParseArgumentString(u32 address);
void eeloadHook();
void eeloadHook2();
// True while the game's ELF has not started: the loop checks pc after each step (read inline by that loop).
extern bool eeBootWatching;
inline bool EeBootWatching() {
    return eeBootWatching;
}
// The loop's check after a step: the three loader places and the ELF's entry.
void EeBootCheckPc();
// Whether EeBootCheckPc acts at pc while watching: compiled code calls it at the start of a block there.
bool EeBootHookAt(u32 pc);
