#include "iop/cpu/iop_spu2_device.h"

namespace kiro::iop {
namespace {

struct InstalledDevice {
    IopSpu2Device table{};
    bool installed = false;
};

// The SPU2 binding installs and removes the device only while the IOP is not running.
InstalledDevice& installed_device() {
    static InstalledDevice device;
    return device;
}

} // namespace

void set_iop_spu2_device(const IopSpu2Device* table) {
    InstalledDevice& device = installed_device();
    if (table && table->write16 && table->read16 && table->dmaWrite && table->dmaRead && table->advance &&
        table->pollEvent) {
        device.table = *table;
        device.installed = true;
    } else {
        device.table = IopSpu2Device{};
        device.installed = false;
    }
}

const IopSpu2Device* get_iop_spu2_device() {
    InstalledDevice& device = installed_device();
    return device.installed ? &device.table : nullptr;
}

} // namespace kiro::iop
