// TCP segments. Options are read inside the header and the received bytes only; an option whose length
// cannot be stepped over ends them.
#include "core/DEV9/packets/TCP_Packet.h"

#include "common/Console.h"

#include <algorithm>

namespace PacketReader::IP::TCP {

void TCPopMSS::WriteBytes(u8* buffer, int* offset) {
    NetLib::WriteU8(buffer, offset, 2);
    NetLib::WriteU8(buffer, offset, 4);
    NetLib::WriteU16(buffer, offset, maxSegmentSize);
}

void TCPopWS::WriteBytes(u8* buffer, int* offset) {
    NetLib::WriteU8(buffer, offset, 3);
    NetLib::WriteU8(buffer, offset, 3);
    NetLib::WriteU8(buffer, offset, windowScale);
}

void TCPopTS::WriteBytes(u8* buffer, int* offset) {
    NetLib::WriteU8(buffer, offset, 8);
    NetLib::WriteU8(buffer, offset, 10);
    NetLib::WriteU32(buffer, offset, senderTimeStamp);
    NetLib::WriteU32(buffer, offset, echoTimeStamp);
}

TCP_Packet::TCP_Packet(const u8* buffer, int length) {
    const Reader r{buffer, std::max(length, 0)};
    sourcePort = r.U16(0);
    destinationPort = r.U16(2);
    sequenceNumber = r.U32(4);
    acknowledgementNumber = r.U32(8);
    dataOffsetAndNS = r.U8(12);
    // The high four bits count 32-bit words, so 0x80 gives 8 words and a 32-byte header; the field
    // can say at most 60.
    headerLength = (dataOffsetAndNS >> 4) * 4;
    flags = r.U8(13);
    windowSize = r.U16(14);
    checksum = r.U16(16);
    urgentPointer = r.U16(18);
    const int header_end = std::min(headerLength, r.length);
    int offset = 20;
    while (offset < header_end) {
        const u8 kind = r.U8(offset);
        // The end marker is not stored as an option; WriteBytes makes it again as zero padding.
        if (kind == 0) break;
        if (kind == 1) {
            options.push_back(new TCPopNOP());
            offset += 1;
            continue;
        }
        const u8 len = r.U8(offset + 1);
        // The length counts the kind and length bytes themselves, so less than 2 is malformed, and
        // 0 would never move the offset on. A kind in the last header byte also ends the loop
        // here, whatever its length byte reads as.
        if (len < 2 || offset + len > header_end) break;
        switch (kind) {
        case 2: options.push_back(new TCPopMSS(r, offset)); break;
        case 3: options.push_back(new TCPopWS(r, offset)); break;
        case 8: options.push_back(new TCPopTS(r, offset)); break;
        default:
            LogError("Got Unknown TCP Option %d with len %d", kind, len);
            options.push_back(new IPopUnk(r, offset));
            break;
        }
        offset += len;
    }
    // With 40 bytes received and a header length of 60, the payload starts at 40 and is empty.
    const int start = std::min(std::max(headerLength, 0), r.length);
    payload = new PayloadPtr(buffer + start, r.length - start);
}

TCP_Packet::TCP_Packet(const TCP_Packet& other)
    : IP_Payload(), sourcePort(other.sourcePort), destinationPort(other.destinationPort),
      sequenceNumber(other.sequenceNumber), acknowledgementNumber(other.acknowledgementNumber),
      dataOffsetAndNS(other.dataOffsetAndNS), flags(other.flags), windowSize(other.windowSize),
      checksum(other.checksum), urgentPointer(other.urgentPointer), headerLength(other.headerLength),
      payload(other.payload->Clone()) {
    // Each packet deletes its own options and payload, so a copy needs clones, not the same
    // pointers.
    for (BaseOption* o : other.options) options.push_back(o->Clone());
}

TCP_Packet::~TCP_Packet() {
    delete payload;
    for (BaseOption* o : options) delete o;
}

void TCP_Packet::ReComputeHeaderLength() {
    headerLength = OptionsHeaderLength(options);
    // A 28-byte header is 7 words, stored as 0x70. Bit 0, the NS flag, is kept and the three bits
    // between are cleared.
    dataOffsetAndNS = static_cast<u8>(((headerLength / 4) << 4) | (dataOffsetAndNS & 1));
}

// Not a plain getter: it renews headerLength and the data offset byte that WriteBytes goes by, so
// it has to run after a change to the options and before writing.
int TCP_Packet::GetLength() {
    ReComputeHeaderLength();
    return headerLength + payload->GetLength();
}

void TCP_Packet::WriteBytes(u8* buffer, int* offset) {
    const int start = *offset;
    NetLib::WriteU16(buffer, offset, sourcePort);
    NetLib::WriteU16(buffer, offset, destinationPort);
    NetLib::WriteU32(buffer, offset, sequenceNumber);
    NetLib::WriteU32(buffer, offset, acknowledgementNumber);
    NetLib::WriteU8(buffer, offset, dataOffsetAndNS);
    NetLib::WriteU8(buffer, offset, flags);
    NetLib::WriteU16(buffer, offset, windowSize);
    NetLib::WriteU16(buffer, offset, checksum);
    NetLib::WriteU16(buffer, offset, urgentPointer);
    for (BaseOption* o : options) o->WriteBytes(buffer, offset);
    // Fills the header up to its length: in a 28-byte header with options of 4 and 3 bytes the
    // offset stands 27 past the start, so one zero follows.
    NetLib::WriteZeros(buffer, offset, start + headerLength - *offset);
    *offset = start + headerLength;
    payload->WriteBytes(buffer, offset);
}

void TCP_Packet::CalculateChecksum(IP_Address source, IP_Address destination) {
    // The sum takes in the checksum field, so the field must be 0 while the new value is worked
    // out.
    checksum = 0;
    checksum = PseudoHeaderChecksum(*this, source, destination);
}

bool TCP_Packet::VerifyChecksum(IP_Address source, IP_Address destination) {
    // The stored checksum is part of the sum, so an undamaged segment comes to 0.
    return PseudoHeaderChecksum(*this, source, destination) == 0;
}

void TCP_Packet::ChecksumWritten(u8* bytes, int length, IP_Address source, IP_Address destination) {
    // The checksum field sits at byte 16, after the ports, both sequence numbers, offset, flags
    // and window; 6 is the protocol number that GetProtocol returns.
    checksum = ChecksumInPlace(bytes, length, 16, PseudoHeaderSum(source, destination, 6, length));
}

} // namespace PacketReader::IP::TCP
