// Ethernet frames; a frame shorter than its header reads as an empty body.
#include "core/DEV9/packets/EthernetFrame.h"

#include <algorithm>

namespace PacketReader {
namespace {
int frame_size(const NetPacket* packet) {
    return std::clamp(packet->size, 0, kNetPacketBufferSize);
}
} // namespace

EthernetFrame::EthernetFrame(Payload* payload) : payload(payload) {}

EthernetFrame::EthernetFrame(const NetPacket* packet) {
    const Reader r{packet->buffer, frame_size(packet)};
    r.Bytes(0, destinationMAC, 6);
    r.Bytes(6, sourceMAC, 6);
    protocol = r.U16(12);
    payload = new PayloadPtr(packet->buffer + 14, frame_size(packet) - 14);
}

EthernetFrame::~EthernetFrame() {
    delete payload;
}

void EthernetFrame::WritePacket(NetPacket* out) {
    out->size = 14 + payload->GetLength();
    int offset = 0;
    NetLib::WriteBytes(out->buffer, &offset, destinationMAC, 6);
    NetLib::WriteBytes(out->buffer, &offset, sourceMAC, 6);
    NetLib::WriteU16(out->buffer, &offset, protocol);
    payload->WriteBytes(out->buffer, &offset);
}

EthernetFrameEditor::EthernetFrameEditor(NetPacket* packet)
    : packet(packet), payload(packet->buffer + 14, frame_size(packet) - 14) {}

void EthernetFrameEditor::SetDestinationMAC(const u8* mac) {
    std::memcpy(packet->buffer, mac, 6);
}

void EthernetFrameEditor::SetSourceMAC(const u8* mac) {
    std::memcpy(packet->buffer + 6, mac, 6);
}

u16 EthernetFrameEditor::GetProtocol() const {
    return Reader{packet->buffer, frame_size(packet)}.U16(12);
}

} // namespace PacketReader
