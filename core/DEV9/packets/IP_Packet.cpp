// IPv4 datagrams. Parsing is bounded by the received bytes: a length byte that cannot be stepped over or an
// option past the header ends the options, and the payload never reaches past the buffer.
#include "core/DEV9/packets/IP_Packet.h"

#include "common/Console.h"

#include <algorithm>

namespace PacketReader::IP {

void IPopNOP::WriteBytes(u8* buffer, int* offset) {
    NetLib::WriteU8(buffer, offset, 1);
}

void IPopRouterAlert::WriteBytes(u8* buffer, int* offset) {
    NetLib::WriteU8(buffer, offset, 148);
    NetLib::WriteU8(buffer, offset, 4);
    NetLib::WriteU16(buffer, offset, value);
}

IPopUnk::IPopUnk(const Reader& r, int offset) : code(r.U8(offset)), length(r.U8(offset + 1)) {
    const int n = std::max(0, length - 2);
    value.resize(static_cast<size_t>(n));
    r.Bytes(offset + 2, value.data(), n);
}

void IPopUnk::WriteBytes(u8* buffer, int* offset) {
    NetLib::WriteU8(buffer, offset, code);
    NetLib::WriteU8(buffer, offset, length);
    NetLib::WriteBytes(buffer, offset, value.data(), static_cast<int>(value.size()));
}

int OptionsHeaderLength(const std::vector<BaseOption*>& options) {
    if (options.empty()) return 20;
    int sum = 20;
    for (BaseOption* o : options) sum += o->GetLength();
    return (sum + 3) & ~3;
}

IP_Packet::IP_Packet(IP_Payload* payload) : protocol(payload->GetProtocol()), payload(payload) {}

IP_Packet::IP_Packet(const u8* buffer, int length, bool quiet) {
    const Reader r{buffer, std::max(length, 0)};
    headerLength = (r.U8(0) & 0x0F) * 4;
    typeOfService = r.U8(1);
    int total = r.U16(2);
    if (total > r.length) {
        if (!quiet) LogError("DEV9: IP_Packet: Unexpected Length");
        total = r.length;
    }
    identification = r.U16(4);
    fragment[0] = r.U8(6);
    fragment[1] = r.U8(7);
    timeToLive = r.U8(8);
    protocol = r.U8(9);
    checksum = r.U16(10);
    r.Bytes(12, sourceIP.bytes, 4);
    r.Bytes(16, destinationIP.bytes, 4);
    // The header cannot extend past what was received.
    const int header_end = std::min(headerLength, r.length);
    int offset = 20;
    while (offset < header_end) {
        const u8 code = r.U8(offset);
        if (code == 0) break;
        if (code == 1) {
            options.push_back(new IPopNOP());
            offset += 1;
            continue;
        }
        const u8 len = r.U8(offset + 1);
        if (len < 2 || offset + len > header_end) break; // cannot be stepped over inside the header
        if (code == 148) {
            options.push_back(new IPopRouterAlert(r, offset));
        } else {
            LogError("DEV9: IP_Packet: Got Unknown IP Option %d with len %d", code, len);
            options.push_back(new IPopUnk(r, offset));
        }
        offset += len;
    }
    const int start = std::min(std::max(headerLength, 0), r.length);
    payload = new IP_PayloadPtr(buffer + start, std::max(0, total - start), protocol);
}

IP_Packet::IP_Packet(const IP_Packet& other)
    : Payload(), version(other.version), headerLength(other.headerLength), typeOfService(other.typeOfService),
      identification(other.identification), timeToLive(other.timeToLive), protocol(other.protocol),
      checksum(other.checksum), sourceIP(other.sourceIP), destinationIP(other.destinationIP),
      payload(other.payload->Clone()) {
    fragment[0] = other.fragment[0];
    fragment[1] = other.fragment[1];
    for (IPOption* o : other.options) options.push_back(static_cast<IPOption*>(o->Clone()));
}

IP_Packet::~IP_Packet() {
    for (IPOption* o : options) delete o;
    delete payload;
}

void IP_Packet::ReComputeHeaderLength() {
    headerLength = OptionsHeaderLength(std::vector<BaseOption*>(options.begin(), options.end()));
}

int IP_Packet::GetLength() {
    ReComputeHeaderLength();
    return headerLength + payload->GetLength();
}

void IP_Packet::WriteHeader(u8* buffer, int* offset, u16 checksum_field) {
    const int start = *offset;
    const int total = GetLength();
    NetLib::WriteU8(buffer, offset, static_cast<u8>(version + headerLength / 4));
    NetLib::WriteU8(buffer, offset, typeOfService);
    NetLib::WriteU16(buffer, offset, static_cast<u16>(total));
    NetLib::WriteU16(buffer, offset, identification);
    NetLib::WriteBytes(buffer, offset, fragment, 2);
    NetLib::WriteU8(buffer, offset, timeToLive);
    NetLib::WriteU8(buffer, offset, protocol);
    NetLib::WriteU16(buffer, offset, checksum_field);
    NetLib::WriteBytes(buffer, offset, sourceIP.bytes, 4);
    NetLib::WriteBytes(buffer, offset, destinationIP.bytes, 4);
    for (IPOption* o : options) o->WriteBytes(buffer, offset);
    NetLib::WriteZeros(buffer, offset, start + headerLength - *offset);
    *offset = start + headerLength;
}

u16 IP_Packet::HeaderSum(bool with_checksum) {
    ReComputeHeaderLength();
    // Room for a header of the largest length its field can give, and for options written past it.
    u8 fixed[128];
    std::vector<u8> large;
    u8* header = fixed;
    if (headerLength + 64 > static_cast<int>(sizeof fixed)) {
        large.resize(static_cast<size_t>(headerLength) + 64);
        header = large.data();
    }
    int offset = 0;
    WriteHeader(header, &offset, with_checksum ? checksum : 0);
    return InternetChecksum(header, headerLength);
}

void IP_Packet::CalculateChecksum() {
    checksum = HeaderSum(false);
}

bool IP_Packet::VerifyChecksum() {
    return HeaderSum(true) == 0;
}

void IP_Packet::WriteBytes(u8* buffer, int* offset) {
    CalculateChecksum();
    WriteHeader(buffer, offset, checksum);
    // The segment's checksum is summed over the bytes as written, with no copy of its own.
    const int start = *offset;
    payload->WriteBytes(buffer, offset);
    payload->ChecksumWritten(buffer + start, *offset - start, sourceIP, destinationIP);
}

} // namespace PacketReader::IP
