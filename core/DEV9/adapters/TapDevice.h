#pragma once
// The host's TAP device as the TAP back end uses it.

#include "core/DEV9/adapters/TAPAdapter.h"

#include <array>
#include <memory>
#include <optional>
#include <string>

namespace TapDevice {
// Attaches to the TAP device of that name; null when it cannot be opened or prepared.
TAPAdapter::DevicePtr Open(const std::string& name);
std::optional<std::array<u8, 6>> Mac(TAPAdapter::Device& device);
// Waits for one frame; 0 when cancelled, -1 on a failure.
int Read(TAPAdapter::Device& device, u8* buffer, int size);
int Write(TAPAdapter::Device& device, const u8* buffer, int size);
// Makes a waiting Read return at once, and every later one.
void Cancel(TAPAdapter::Device& device);
} // namespace TapDevice
