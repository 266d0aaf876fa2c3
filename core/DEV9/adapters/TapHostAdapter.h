#pragma once
// The host adapter whose IP configuration serves the TAP device: the device itself when configured, else
// the bridge it is part of.

#include "core/DEV9/servers/HostAdapter.h"

#include <optional>
#include <string>

std::optional<HostAdapter> FindTapHostAdapter(const std::string& name);
