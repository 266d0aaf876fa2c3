#pragma once
// The eight linear card and pad slots and their (port, slot) pairs: 0 and 1 the ports themselves, 2-4
// multitap slots 2-4 of port 1, 5-7 those of port 2. The conversions are the pads' (PadTypes.h).

#include "core/SIO/Pad/PadTypes.h"

#include "common/Types.h"

#include <array>

namespace Mcd {

inline constexpr u32 kPorts = 2, kSlotsPerPort = 4, kLinearSlots = 8;

} // namespace Mcd

namespace Sio {
inline constexpr std::array<u32, 8> SlotToPort = {0, 1, 0, 0, 0, 1, 1, 1};
inline constexpr std::array<u32, 8> SlotToMultitapSlot = {0, 0, 1, 2, 3, 1, 2, 3};
} // namespace Sio
