// Small kernel tables of the runtime: per-thread exit handlers, the game's own syscall vectors and the
// kernel words that the runtime mirrors into low RDRAM.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

inline constexpr uint32_t kSyscallVectorTable = 0x11F80; // RDRAM offset of guest address 0x80011F80
inline constexpr uint32_t kKernelWordLimit = 0x80000;

class KernelTables {
public:
    using ExitHandlers = std::vector<std::pair<uint32_t, uint32_t>>;

    void addThreadExitHandler(int32_t thread, uint32_t function, uint32_t argument);
    ExitHandlers takeThreadExitHandlers(int32_t thread);
    void clearThreadExitHandlers(int32_t thread);

    bool findGuestSyscallHandler(uint32_t number, uint32_t& address);
    void setGuestSyscallHandler(uint8_t* rdram, uint32_t number, uint32_t address);
    void installKernelWords(uint8_t* rdram);

private:
    std::mutex mutex_;
    std::map<int32_t, ExitHandlers> exitHandlers_;
    std::map<uint32_t, uint32_t> syscallVectors_;
    std::set<uint32_t> kernelWords_;
};
