// The TAP back end's frame paths over its platform device.
#include "core/DEV9/adapters/TAPAdapter.h"
#include "core/DEV9/adapters/TapDevice.h"

#include "common/Config.h"
#include "common/Console.h"

TAPAdapter::TAPAdapter() {
    if (!EmuConfig.DEV9.EthEnable) return;
    device = TapDevice::Open(EmuConfig.DEV9.EthDevice);
    if (!device) return;
    if (const auto mac = TapDevice::Mac(*device)) {
        std::array<u8, 6> guest = ps2MAC;
        guest[4] = (*mac)[5];
        guest[5] = (*mac)[4];
        SetMACAddress(guest);
    }
    const auto host = FindTapHostAdapter(EmuConfig.DEV9.EthDevice);
    if (!host) LogError("DEV9: Failed to get adapter information");
    InitInternalServer(host ? &*host : nullptr);
}

TAPAdapter::~TAPAdapter() {
    // The base's thread delivers through this adapter's state: it ends before the device goes.
    StopInternalServerThread();
    device.reset();
}

bool TAPAdapter::isInitialised() {
    return device != nullptr;
}

bool TAPAdapter::recv(NetPacket* packet) {
    if (!device) return false;
    const int n = TapDevice::Read(*device, packet->buffer, kNetPacketBufferSize);
    // The receive side takes Ethernet frames of at most 1514 bytes, as the capture path does.
    if (n <= 0 || n > 1514) return false;
    if (!VerifyReceived(packet, n)) return false;
    InspectRecv(packet);
    return true;
}

bool TAPAdapter::send(NetPacket* packet) {
    InspectSend(packet);
    if (NetAdapter::send(packet)) return true;
    if (!device) return false;
    return TapDevice::Write(*device, packet->buffer, packet->size) == packet->size;
}

void TAPAdapter::reloadSettings() {
    const auto host = FindTapHostAdapter(EmuConfig.DEV9.EthDevice);
    ReloadInternalServer(host ? &*host : nullptr);
}

void TAPAdapter::wakeReceive() {
    if (device) TapDevice::Cancel(*device);
}
