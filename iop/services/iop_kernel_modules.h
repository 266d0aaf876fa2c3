// The small kernel modules answered at high level: console output, C library, memory, heap, loadcore, ioman
// and vblank. Each handler takes the export number and the calling context and returns whether it handled it.
#pragma once

#include "iop/cpu/iop_context.h"
#include "iop/cpu/iop_guest_executor.h"
#include "iop/cpu/iop_memory.h"
#include "iop/bridge/iop_host.h"
#include "iop/kernel/iop_export_registry.h"
#include "iop/kernel/iop_thread_manager.h"

#include <string>
#include <vector>

namespace kiro::iop {

struct IopStdioState {
    IopHost& host;
    IopMemory& memory;
};

struct IopSysmemState {
    IopHost& host;
    IopMemory& memory;
};

struct IopSysclibState {
    IopMemory& memory;
    uint32_t strtokNext = 0; // where strtok goes on when called with a null text; 0 before the first call
};

struct IopHeaplibState {
    IopMemory& memory;
};

struct IopLoadcoreState {
    IopMemory& memory;
    IopExportRegistry& registry;
};

struct IopDevice {
    uint32_t descriptor;
    uint32_t gp;
    std::string name;
};

struct IopDeviceTable {
    explicit IopDeviceTable(IopMemory& m) : memory(m) {}
    void reset() { devices.clear(); }

    IopMemory& memory;
    std::vector<IopDevice> devices;
};

constexpr uint32_t kStdioTextLimit = 2048;
constexpr uint32_t kKprintfTextLimit = 512;
constexpr uint64_t kVblankPeriod = 615014;
constexpr uint64_t kVblankEnd = 38438;

// The guest text at an address up to its NUL or the limit, read byte by byte.
std::string iop_log_guest_text(const IopMemory& memory, uint32_t address, uint32_t limit);

bool iop_stdio_export(IopStdioState& state, uint32_t number, IopContext& ctx);
bool iop_sysclib_export(IopSysclibState& state, uint32_t number, IopContext& ctx);
bool iop_sysmem_export(IopSysmemState& state, uint32_t number, IopContext& ctx);
bool iop_heaplib_export(IopHeaplibState& state, uint32_t number, IopContext& ctx);
bool iop_loadcore_export(IopLoadcoreState& state, uint32_t number, IopContext& ctx);
bool iop_ioman_export(IopDeviceTable& table, uint32_t number, IopContext& ctx,
                      detail::IopGuestExecutor& executor);
bool iop_vblank_export(IopThreadManager& threads, uint32_t number, IopContext& ctx, uint64_t now);

} // namespace kiro::iop
