/*
 * Holds the constant record of an empty port, with no bindings, settings or vibration, and returns
 * it.
 */
#include "core/SIO/Pad/PadNotConnected.h"

namespace {
constexpr PadControllerTypeInfo kInfo = {
    Pad::ControllerType::NotConnected,      "None", "Not Connected", nullptr, {}, {},
    Pad::VibrationCapabilities::NoVibration};
} // namespace

const PadControllerTypeInfo& PadNotConnected::GetControllerInfo() {
    return kInfo;
}
