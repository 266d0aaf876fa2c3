// DNS messages. Counts, offsets and pointers are checked against the received bytes: entries past the end
// are not made, and names stop at 16 pointer hops or 255 characters.
#include "core/DEV9/packets/DNS_Packet.h"

#include <algorithm>

namespace PacketReader::IP::UDP::DNS {
namespace {
constexpr int kMaxPointerHops = 16;
constexpr size_t kMaxNameLength = 255;

void read_name(const Reader& m, int* offset, std::string* name, int hops) {
    while (m.Has(*offset, 1)) {
        const u8 l = m.U8(*offset);
        if (l == 0) {
            *offset += 1;
            return;
        }
        if (l >= 192) {
            const int target = ((l & 0x3F) << 8) + m.U8(*offset + 1);
            *offset += 2;
            if (hops >= kMaxPointerHops) return;
            std::string rest;
            int at = target;
            read_name(m, &at, &rest, hops + 1);
            name->append(rest);
            if (name->size() > kMaxNameLength) name->resize(kMaxNameLength);
            return;
        }
        *offset += 1;
        const int n = std::min<int>(l, std::max(0, m.length - *offset));
        name->append(reinterpret_cast<const char*>(m.data + *offset), static_cast<size_t>(n));
        *offset += l;
        if (name->size() > kMaxNameLength) {
            name->resize(kMaxNameLength);
            return;
        }
        if (m.U8(*offset) != 0 && m.Has(*offset, 1)) name->push_back('.');
    }
}

template <typename F>
void for_each_label(const std::string& name, F f) {
    size_t start = 0;
    while (start <= name.size()) {
        const size_t dot = name.find('.', start);
        const size_t end = dot == std::string::npos ? name.size() : dot;
        if (end > start) f(name.data() + start, static_cast<int>(std::min<size_t>(end - start, 63)));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
}
} // namespace

void ReadDNSString(const Reader& message, int* offset, std::string* name) {
    name->clear();
    read_name(message, offset, name, 0);
}

void WriteDNSString(u8* buffer, int* offset, const std::string& name) {
    for_each_label(name, [&](const char* label, int length) {
        NetLib::WriteU8(buffer, offset, static_cast<u8>(length));
        NetLib::WriteBytes(buffer, offset, label, length);
    });
    NetLib::WriteU8(buffer, offset, 0);
}

int DNSStringLength(const std::string& name) {
    int length = 1;
    for_each_label(name, [&](const char*, int n) { length += n + 1; });
    return length;
}

DNS_QuestionEntry::DNS_QuestionEntry(const Reader& m, int* offset) {
    ReadDNSString(m, offset, &name);
    type = m.U16(*offset);
    dnsClass = m.U16(*offset + 2);
    *offset += 4;
}

void DNS_QuestionEntry::WriteBytes(u8* buffer, int* offset) const {
    WriteDNSString(buffer, offset, name);
    NetLib::WriteU16(buffer, offset, type);
    NetLib::WriteU16(buffer, offset, dnsClass);
}

DNS_ResponseEntry::DNS_ResponseEntry(const Reader& m, int* offset) : DNS_QuestionEntry(m, offset) {
    timeToLive = m.U32(*offset);
    const int length = m.U16(*offset + 4);
    *offset += 6;
    data.resize(static_cast<size_t>(std::clamp(m.length - *offset, 0, length)));
    m.Bytes(*offset, data.data(), static_cast<int>(data.size()));
    *offset += length;
}

void DNS_ResponseEntry::WriteBytes(u8* buffer, int* offset) const {
    DNS_QuestionEntry::WriteBytes(buffer, offset);
    NetLib::WriteU32(buffer, offset, timeToLive);
    NetLib::WriteU16(buffer, offset, static_cast<u16>(data.size()));
    NetLib::WriteBytes(buffer, offset, data.data(), static_cast<int>(data.size()));
}

DNS_Packet::DNS_Packet(const u8* buffer, int length) {
    const Reader m{buffer, std::max(length, 0)};
    id = m.U16(0);
    flags1 = m.U8(2);
    flags2 = m.U8(3);
    const int counts[4] = {m.U16(4), m.U16(6), m.U16(8), m.U16(10)};
    int offset = 12;
    // Every entry takes at least 5 bytes, so a count beyond what is left ends the list.
    for (int i = 0; i < counts[0] && m.Has(offset, 5); ++i) questions.emplace_back(m, &offset);
    for (auto [list, count] : {std::pair{&answers, counts[1]}, std::pair{&authorities, counts[2]},
                               std::pair{&additional, counts[3]}})
        for (int i = 0; i < count && m.Has(offset, 11); ++i) list->emplace_back(m, &offset);
}

int DNS_Packet::GetLength() {
    int length = 12;
    for (const auto& q : questions) length += q.GetLength();
    for (const auto* list : {&answers, &authorities, &additional})
        for (const auto& r : *list) length += r.GetLength();
    return length;
}

void DNS_Packet::WriteBytes(u8* buffer, int* offset) {
    NetLib::WriteU16(buffer, offset, id);
    NetLib::WriteU8(buffer, offset, flags1);
    NetLib::WriteU8(buffer, offset, flags2);
    NetLib::WriteU16(buffer, offset, static_cast<u16>(questions.size()));
    for (const auto* list : {&answers, &authorities, &additional})
        NetLib::WriteU16(buffer, offset, static_cast<u16>(list->size()));
    for (const auto& q : questions) q.WriteBytes(buffer, offset);
    for (const auto* list : {&answers, &authorities, &additional})
        for (const auto& r : *list) r.WriteBytes(buffer, offset);
}

} // namespace PacketReader::IP::UDP::DNS
