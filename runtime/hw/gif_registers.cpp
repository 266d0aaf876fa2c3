/*
 * Builds GIF_STAT on each read and passes GS packets to the packet port, holding back PATH3 while
 * it is masked. PATH3 data goes through holdPath3(), which either copies it to the end of the held
 * list or first sends what is held, so PATH3 order is kept. Unmasking releases one packet, while
 * the reset path releases everything.
 */
#include "runtime/hw/gif_registers.h"

#include <algorithm>
#include <cstring>

#include "common/GsFacts.h"
#include "runtime/hw/unit_memory.h"

namespace {

constexpr uint32_t kGifCtrl = 0x10003000;
constexpr uint32_t kGifMode = 0x10003010;
constexpr uint32_t kGifStat = 0x10003020;

} // namespace

uint32_t GifRegisters::read(uint32_t a) {
    if (a != kGifStat) return store_.get(a);
    // The low four bits are rebuilt here and the stored ones ignored: MODE 5 with PATH3 masked and
    // CTRL 0 reads as 7.
    uint32_t v = store_.get(kGifStat) & ~0xFu;
    v |= store_.get(kGifMode) & 5;
    v |= store_.get(kGifCtrl) & 8;
    v |= path3Masked_ ? 2 : 0;
    return v;
}

void GifRegisters::reset() {
    path3Masked_ = false;
    heldPath3_.clear();
}

void GifRegisters::setFifoCount(uint32_t quadwords) {
    // The count occupies bits 24 to 28, so it must not exceed 31; a larger value would spill into
    // the bits above.
    store_.set(kGifStat, (store_.get(kGifStat) & 0xE0FFFFFF) | (quadwords << 24));
}

void GifRegisters::drainFifo() {
    // The GIF FIFO has drained by the time any guest time passed.
    if (uint32_t* stat = store_.find(kGifStat)) *stat &= ~(0x1Fu << 24);
}

bool GifRegisters::holdPath3(const uint8_t* data, uint32_t size) {
    if (path3Masked_) {
        heldPath3_.emplace_back(data, data + size);
        return true;
    }
    releaseHeldPath3Packets(false);
    return false;
}

void GifRegisters::deliverPath3Chunk(const uint8_t* data, uint32_t size) {
    if (holdPath3(data, size)) return;
    if (GsPacketPort* port = memory_.gsPacketPort()) port->enqueue(3, data, size, 0);
}

void GifRegisters::releaseHeldPath3Packets(bool final) {
    if (path3Masked_) return;
    GsPacketPort* port = memory_.gsPacketPort();
    std::vector<std::vector<uint8_t>> held;
    // The list is emptied before sending, so held packets are dropped when there is no port.
    held.swap(heldPath3_);
    for (const std::vector<uint8_t>& p : held) {
        if (p.size() < 16) continue;
        const uint32_t n = static_cast<uint32_t>(p.size());
        if (port) {
            if (final)
                port->submit(3, p.data(), n, 0);
            else
                port->enqueue(3, p.data(), n, 0);
        }
    }
    if (final && port) port->flush();
}

void GifRegisters::submitPacket(uint8_t path, const uint8_t* data, uint32_t size, bool immediate,
                                bool path2Flag) {
    if (!data || size < 16) return;
    if (path == 3 && holdPath3(data, size)) return;
    if (GsPacketPort* port = memory_.gsPacketPort()) {
        if (immediate)
            port->submit(path, data, size, path2Flag ? 1 : 0);
        else
            port->enqueue(path, data, size, path2Flag ? 1 : 0);
    }
}

void GifRegisters::maskPath3(bool masked) {
    const bool was = path3Masked_;
    path3Masked_ = masked;
    // Only a change from masked to unmasked releases a packet; what remains goes out with the next
    // PATH3 data or a full release.
    if (was && !path3Masked_) releaseOnePath3Packet();
}

void GifRegisters::unmaskPath3AtReset() {
    const bool was = path3Masked_;
    path3Masked_ = false;
    if (was) releaseHeldPath3Packets(true);
}

void GifRegisters::releaseOnePath3Packet() {
    auto& held = heldPath3_;
    while (!held.empty() && held.front().empty())
        held.erase(held.begin());
    if (held.empty()) return;
    std::vector<uint8_t>& buf = held.front();
    // Up to the end of the first GIF packet whose tag has EOP set.
    size_t end = buf.size();
    // A first tag without EOP and with 32 data bytes moves q to 48; an EOP tag there with 16 bytes
    // ends the packet at 80. Without any EOP the whole buffer is sent, and the clamps keep a
    // truncated packet inside it.
    for (size_t q = 0; q + 16 <= buf.size();) {
        const GifTag tag = GifTag::at(buf.data() + q);
        const uint64_t next = q + 16 + tag.data_bytes();
        if (tag.eop()) {
            end = static_cast<size_t>(std::min<uint64_t>(next, buf.size()));
            break;
        }
        q = static_cast<size_t>(std::min<uint64_t>(next, buf.size()));
    }
    if (GsPacketPort* port = memory_.gsPacketPort()) port->submit(3, buf.data(), static_cast<uint32_t>(end), 0);
    // Bytes after the packet stay at the front of the list for the next unmask.
    buf.erase(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(end));
    if (buf.empty()) held.erase(held.begin());
}
