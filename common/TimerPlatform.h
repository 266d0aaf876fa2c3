/*
 * Declares the raw tick counter and its frequency in ticks per second.
 */
#pragma once

#include "common/Types.h"

namespace TimerPlatform {
u64 CounterFrequency();
u64 CounterValue();
} // namespace TimerPlatform
