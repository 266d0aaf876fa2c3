// ioman: the table of file-system device drivers that modules add and delete.
#include "iop/services/iop_kernel_modules.h"

namespace kiro::iop {
namespace {

constexpr size_t kMaxDevices = 16;
constexpr uint32_t kDeviceNameLimit = 64;

} // namespace

// Export 20 adds a device and 21 deletes one by name, with 0 or -1 in v0; other numbers return
// false and leave the context alone. A device is known by its guest descriptor, which holds the
// name address at offset 0 and the operations table at offset 16.
bool iop_ioman_export(IopDeviceTable& table, uint32_t number, IopContext& ctx,
                      detail::IopGuestExecutor& executor) {
    IopMemory& memory = table.memory;
    const uint32_t a0 = ctx.gpr[reg::a0];
    if (number == 20) {
        // Failure is set beforehand, so the early returns below report -1.
        ctx.gpr[reg::v0] = uint32_t(-1);
        if (a0 == 0 || table.devices.size() >= kMaxDevices) return true;
        const uint32_t nameAddress = memory.read32(a0);
        const uint32_t operations = memory.read32(a0 + 16);
        const std::string name =
            nameAddress ? memory.readCString(nameAddress, kDeviceNameLimit) : std::string();
        if (nameAddress == 0 || operations == 0 || name.empty()) return true;
        // The caller's gp is kept with the device so that its deinit routine can run with the same
        // value later.
        const uint32_t gp = ctx.gpr[reg::gp];
        // The device is already listed while its init routine runs.
        table.devices.push_back({a0, gp, name});
        if (const uint32_t init = memory.read32(operations)) {
            if (int32_t(executor.callGuest(init, a0, 0, 0, 0, gp)) < 0) {
                // If init fails the entry is taken out again. Searching by descriptor from the
                // newest end still works if the guest routine changed the table.
                for (auto it = table.devices.end(); it != table.devices.begin();) {
                    if ((--it)->descriptor == a0) {
                        table.devices.erase(it);
                        break;
                    }
                }
                return true;
            }
        }
        ctx.gpr[reg::v0] = 0;
        return true;
    }
    if (number == 21) {
        const std::string name = memory.readCString(a0, kDeviceNameLimit);
        for (auto it = table.devices.begin(); it != table.devices.end(); ++it) {
            if (it->name != name) continue;
            // Copied before the erase because the descriptor and gp are needed for deinit, which
            // runs with the device already off the list.
            const IopDevice device = *it;
            table.devices.erase(it);
            const uint32_t operations = memory.read32(device.descriptor + 16);
            if (operations) {
                // A zero deinit entry is skipped and the deletion still succeeds.
                if (const uint32_t deinit = memory.read32(operations + 4))
                    executor.callGuest(deinit, device.descriptor, 0, 0, 0, device.gp);
            }
            ctx.gpr[reg::v0] = 0;
            return true;
        }
        ctx.gpr[reg::v0] = uint32_t(-1);
        return true;
    }
    return false;
}

} // namespace kiro::iop
