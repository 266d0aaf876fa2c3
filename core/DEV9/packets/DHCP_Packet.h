#pragma once
// BOOTP/DHCP messages carried in UDP, with the closed set of options the internal server reads and writes.

#include "core/DEV9/packets/Payload.h"

#include <algorithm>
#include <string>
#include <vector>

namespace PacketReader::IP::UDP::DHCP {

class DHCPopNOP : public BaseOption {
public:
    int GetLength() override { return 1; }
    u8 GetCode() override { return 0; }
    void WriteBytes(u8* buffer, int* offset) override { NetLib::WriteU8(buffer, offset, 0); }
    BaseOption* Clone() const override { return new DHCPopNOP(*this); }
};

class DHCPopEND : public BaseOption {
public:
    int GetLength() override { return 1; }
    u8 GetCode() override { return 255; }
    void WriteBytes(u8* buffer, int* offset) override { NetLib::WriteU8(buffer, offset, 255); }
    BaseOption* Clone() const override { return new DHCPopEND(*this); }
};

// An option whose value is one address.
template <u8 Code>
class DHCPopAddress : public BaseOption {
public:
    explicit DHCPopAddress(IP_Address a) : address(a) {}
    DHCPopAddress(const Reader& r, int offset) { r.Bytes(offset + 2, address.bytes, 4); }
    int GetLength() override { return 6; }
    u8 GetCode() override { return Code; }
    void WriteBytes(u8* buffer, int* offset) override {
        NetLib::WriteU8(buffer, offset, Code);
        NetLib::WriteU8(buffer, offset, 4);
        NetLib::WriteBytes(buffer, offset, address.bytes, 4);
    }
    BaseOption* Clone() const override { return new DHCPopAddress(*this); }
    IP_Address address;
};
using DHCPopSubnet = DHCPopAddress<1>;
using DHCPopBCIP = DHCPopAddress<28>;
using DHCPopREQIP = DHCPopAddress<50>;
using DHCPopSERVIP = DHCPopAddress<54>;

// An option whose value is a list of addresses.
template <u8 Code>
class DHCPopAddressList : public BaseOption {
public:
    explicit DHCPopAddressList(std::vector<IP_Address> list) : addresses(std::move(list)) {}
    DHCPopAddressList(const Reader& r, int offset);
    int GetLength() override { return 2 + 4 * static_cast<int>(addresses.size()); }
    u8 GetCode() override { return Code; }
    void WriteBytes(u8* buffer, int* offset) override;
    BaseOption* Clone() const override { return new DHCPopAddressList(*this); }
    std::vector<IP_Address> addresses;
};
using DHCPopRouter = DHCPopAddressList<3>;
using DHCPopDNS = DHCPopAddressList<6>;

// An option whose value is text (or raw bytes) of its length byte.
template <u8 Code>
class DHCPopText : public BaseOption {
public:
    explicit DHCPopText(std::string value);
    DHCPopText(const Reader& r, int offset);
    int GetLength() override { return 2 + static_cast<int>(text.size()); }
    u8 GetCode() override { return Code; }
    void WriteBytes(u8* buffer, int* offset) override;
    BaseOption* Clone() const override { return new DHCPopText(*this); }
    std::string text;
};
using DHCPopHostName = DHCPopText<12>;
using DHCPopDnsName = DHCPopText<15>;
using DHCPopMSGStr = DHCPopText<56>;
using DHCPopClassID = DHCPopText<60>;
using DHCPopClientID = DHCPopText<61>;
using DHCPopREQLIST = DHCPopText<55>; // the requested option codes, one byte each

// An option whose value is a big-endian number of N bytes.
template <u8 Code, int N>
class DHCPopNumber : public BaseOption {
public:
    explicit DHCPopNumber(u32 v) : value(v) {}
    DHCPopNumber(const Reader& r, int offset) {
        value = 0;
        for (int i = 0; i < N; ++i) value = value << 8 | r.U8(offset + 2 + i);
    }
    int GetLength() override { return 2 + N; }
    u8 GetCode() override { return Code; }
    void WriteBytes(u8* buffer, int* offset) override {
        NetLib::WriteU8(buffer, offset, Code);
        NetLib::WriteU8(buffer, offset, N);
        for (int i = N - 1; i >= 0; --i) NetLib::WriteU8(buffer, offset, static_cast<u8>(value >> (8 * i)));
    }
    BaseOption* Clone() const override { return new DHCPopNumber(*this); }
    u32 value;
};
using DHCPopNBIOSType = DHCPopNumber<46, 1>; // bit 0 B-node, 1 P-node, 2 M-node, 3 H-node
using DHCPopIPLT = DHCPopNumber<51, 4>;
using DHCPopMSG = DHCPopNumber<53, 1>;
using DHCPopMMSGS = DHCPopNumber<57, 2>;
using DHCPopT1 = DHCPopNumber<58, 4>;
using DHCPopT2 = DHCPopNumber<59, 4>;

inline constexpr u8 DHCP_DISCOVER = 1, DHCP_OFFER = 2, DHCP_REQUEST = 3, DHCP_DECLINE = 4, DHCP_ACK = 5,
                    DHCP_NAK = 6, DHCP_RELEASE = 7, DHCP_INFORM = 8;

class DHCP_Packet : public Payload {
public:
    DHCP_Packet() = default;
    DHCP_Packet(const u8* buffer, int length);
    ~DHCP_Packet() override;
    DHCP_Packet(const DHCP_Packet& other);
    DHCP_Packet& operator=(const DHCP_Packet&) = delete;

    // The message fills the datagram that maxLength allows after the IPv4 and UDP headers; every host must
    // take 576-byte datagrams, so a smaller maximum never shrinks the message below its fixed part.
    int GetLength() override { return std::max(maxLength, 576) - 28; }
    void WriteBytes(u8* buffer, int* offset) override;
    Payload* Clone() const override { return new DHCP_Packet(*this); }

    u8 op = 0;
    u8 hardwareType = 0;
    u8 hardwareAddressLength = 0;
    u8 hops = 0;
    u32 transactionID = 0;
    u16 seconds = 0;
    u16 flags = 0;
    IP_Address clientIP, yourIP, serverIP, gatewayIP;
    u8 clientHardwareAddress[16] = {};
    u32 magicCookie = 0;
    std::vector<BaseOption*> options;
    int maxLength = 576;
};

} // namespace PacketReader::IP::UDP::DHCP
