#pragma once
// The DEV9 device's life cycle as the VM manager drives it: made at VM start (the disk object, the flash
// and EEPROM contents, the IOP's hooks), opened on the configured image and network, closed and unmade at
// the VM's end, and adjusted when its settings change while it runs.

#include "common/Config.h"
#include "common/Types.h"

#include <string>

s32 DEV9init();
s32 DEV9open();
void DEV9close();
void DEV9shutdown();
void DEV9ApplySettingsChange(const ZamrixConfig::DEV9Options& previous);

// The HddFile setting as a path: absolute as it stands, relative under the settings folder. An empty
// setting switches the disk off first.
std::string ResolveHddPath();
