#include "core/VMBoot/VMBootNeighbours.h"

#include "core/ImGui/SaveStateSelector.h"
#include "core/SPU2/Spu2.h"
#include "core/VMManager/VMNeighbours.h"

namespace {
struct BootStandIns {
    bool usb_fails = false;
};
BootStandIns& b() {
    static BootStandIns v;
    return v;
}
void record(const char* call) {
    VMNeighbours::Record(call);
}
} // namespace

void VMNeighbours::SetUsbOpenFails(bool fails) {
    b().usb_fails = fails;
}

// The core's SPU2, with the call recorded in its place among the neighbours.
bool Spu2Core::Open() {
    record("Spu2Core::Open");
    return SPU2Open();
}
void Spu2Core::Close() {
    record("Spu2Core::Close");
    SPU2Close();
}

bool VMNeighbours::UsbOpenFails() {
    return b().usb_fails;
}

// The selector's rows, with the call recorded in its place among the neighbours.
void SaveStateSelector::Clear() {
    record("SaveStateSelector::Clear");
    SaveStateSelectorUI::Clear();
}
bool Debugger::BreakOnEntry() {
    return false;
}
