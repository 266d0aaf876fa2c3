#pragma once
// The choices of a device type's text-list setting: (stored value, text the settings page shows), in order.

#include <string>
#include <utility>
#include <vector>

using UsbOptionList = std::vector<std::pair<std::string, std::string>>;
