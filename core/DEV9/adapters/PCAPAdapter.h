#pragma once
// The packet-capture back end: the SMAP put on a host Ethernet adapter through the capture library, loaded
// at run time. "PCAP Switched" captures promiscuously for the PS2's own MAC, so the PS2 is a station of its
// own; "PCAP Bridged" rewrites MAC addresses so its traffic goes out under the host adapter's MAC.

#include "core/DEV9/adapters/AdapterEntry.h"
#include "core/DEV9/smap/NetAdapter.h"

#include <array>
#include <atomic>
#include <vector>

class PCAPAdapter : public NetAdapter {
public:
    PCAPAdapter();
    ~PCAPAdapter() override;

    bool blocks() override { return blocking; }
    bool isInitialised() override { return pcapHandle != nullptr; }
    bool recv(NetPacket* packet) override;
    bool send(NetPacket* packet) override;
    void reloadSettings() override;

    static std::vector<AdapterEntry> GetAdapters();

    // The frame rewrites of bridged mode and the trailer cut, on a frame in place.
    void BridgeIncoming(NetPacket* packet);
    void BridgeOutgoing(NetPacket* packet);
    void StripTrailer(NetPacket* packet);

    std::array<u8, 6> hostMAC{};

private:
    bool OpenCapture(const std::string& device, bool promiscuous);
    bool SetCaptureFilter();
    void* pcapHandle = nullptr;
    bool switched = false;
    bool blocking = false;
    // Written by send on the IOP thread, read by recv on the receive thread.
    std::atomic<u32> learnedPs2IP{0};
};

// Binds the capture library's functions the adapter calls; false when it or one of them is missing.
bool LoadCaptureLibrary();
