// DEV9's life cycle in the machine.
#include "core/VMBoot/VMDev9.h"

#include "core/DEV9/DEV9.h"
#include "core/VMManager/VMNeighbours.h"

namespace {
// Passes only the DEV9 part of the configuration from before the change; the new values are not
// handed over.
void apply(const ZamrixConfig& old) {
    DEV9ApplySettingsChange(old.DEV9);
}
} // namespace

void VMMachineDev9Open() {
    VMNeighbours::Record("DEV9init");
    DEV9init();
    Dev9::SetApplyHook(apply);
    VMNeighbours::Record("DEV9open");
    DEV9open();
}

void VMMachineDev9Close() {
    VMNeighbours::Record("DEV9close");
    DEV9close();
}

void VMMachineDev9Shutdown() {
    VMNeighbours::Record("DEV9shutdown");
    // The hook leaves before the unit is shut down, so no settings change reaches DEV9 after that.
    Dev9::SetApplyHook(nullptr);
    DEV9shutdown();
}
