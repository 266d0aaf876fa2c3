#pragma once
// The abstract DEV9 network back end: the PS2's MAC (also in the EEPROM), the internal host 192.0.2.1
// with its DHCP and DNS servers, DHCP/DNS traffic logging, and for back ends whose receive blocks, a
// thread of its own that delivers the internal servers' replies.

#include "core/DEV9/packets/Payload.h"
#include "core/DEV9/servers/DHCP_Server.h"
#include "core/DEV9/servers/DNS_Server.h"
#include "core/DEV9/servers/HostAdapter.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

class NetAdapter {
public:
    static constexpr std::array<u8, 6> internalMAC{0x76, 0x6D, 0xF4, 0x63, 0x30, 0x31};
    static constexpr std::array<u8, 6> broadcastMAC{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    static constexpr std::array<u8, 6> defaultMAC{0x00, 0x04, 0x1F, 0x82, 0x30, 0x31};
    static IP_Address internalIP() { return InternalServers::InternalIP(); }

    NetAdapter();
    virtual ~NetAdapter();
    NetAdapter(const NetAdapter&) = delete;
    NetAdapter& operator=(const NetAdapter&) = delete;

    virtual bool blocks() = 0;
    virtual bool isInitialised() = 0;
    // A frame for the guest was written.
    virtual bool recv(NetPacket* packet);
    // The guest's frame was taken.
    virtual bool send(NetPacket* packet);
    virtual void resetConnections() {}
    virtual void reloadSettings() = 0;
    virtual void wakeReceive() {}
    // Called on the receive thread while the receive side is full: the adapter may make its next frame for
    // the guest now and keep it for `recv`, so that the refill once the guest has taken frames is only
    // copies. True when it made one.
    virtual bool readAhead() { return false; }

    void SetMACAddress(const std::optional<std::array<u8, 6>>& mac);
    // A raw frame read from the host is for the guest: addressed to it or broadcast, and not its own.
    bool VerifyReceived(NetPacket* packet, int size);
    void InspectSend(NetPacket* packet);
    void InspectRecv(NetPacket* packet);

    std::array<u8, 6> ps2MAC = defaultMAC;
    // The guest's address as its datagrams to 192.0.2.1 show it: written on the IOP thread, read where the
    // DNS replies are wrapped.
    std::atomic<u32> ps2IPFromPackets{0};
    InternalServers::DHCP_Server dhcpServer;

protected:
    void InitInternalServer(const HostAdapter* adapter, bool dhcpForceEnable = false, IP_Address ps2IP = {},
                            IP_Address mask = {}, IP_Address gateway = {});
    void ReloadInternalServer(const HostAdapter* adapter, bool dhcpForceEnable = false, IP_Address ps2IP = {},
                              IP_Address mask = {}, IP_Address gateway = {});
    bool InternalServerRecv(NetPacket* packet);
    // An IPv4 packet around `payload` (owned) in a frame from the internal host to the guest.
    void WriteToGuest(PacketReader::IP::IP_Payload* payload, IP_Address source, IP_Address destination,
                      NetPacket* out);
    bool InternalServerSend(NetPacket* packet);
    // Stops the internal-server thread; a back end whose receive blocks calls it first in its destructor.
    void StopInternalServerThread();

private:
    void InternalServerThread();
    void WakeInternal();

    std::thread internalRxThread;
    std::atomic<bool> internalRxRunning{false};
    std::mutex internalRxMutex;
    std::condition_variable internalRxCV;
    bool internalRxWake = false;
    bool interceptDHCP = false;
    InternalServers::DHCP_Logger dhcpLogger;
    InternalServers::DNS_Logger dnsLogger;
    InternalServers::DNS_Server dnsServer;
};
