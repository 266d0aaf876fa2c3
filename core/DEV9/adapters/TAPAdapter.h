#pragma once
// The TAP back end: every frame the guest sends goes to a TAP device of the host, every frame the device
// yields goes to the guest. A blocking adapter: its receive waits for the device, and the internal servers'
// replies reach the guest through the base's own thread.

#include "core/DEV9/adapters/AdapterEntry.h"
#include "core/DEV9/adapters/TapHostAdapter.h"
#include "core/DEV9/smap/NetAdapter.h"

#include <memory>
#include <optional>
#include <vector>

class TAPAdapter : public NetAdapter {
public:
    TAPAdapter();
    ~TAPAdapter() override;

    bool blocks() override { return true; }
    bool isInitialised() override;
    bool recv(NetPacket* packet) override;
    bool send(NetPacket* packet) override;
    void reloadSettings() override;
    void wakeReceive() override;

    static std::vector<AdapterEntry> GetAdapters();

    struct Device;
    struct DeviceClose {
        void operator()(Device* device) const;
    };
    using DevicePtr = std::unique_ptr<Device, DeviceClose>;

private:
    DevicePtr device;
};

