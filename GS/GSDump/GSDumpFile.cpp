/*
 * Turns the byte stream of a dump into header fields, state, registers and packets, whatever the
 * compression: the parsing sees the data only through the virtual Read and IsEof of the reader
 * that OpenGSDump picks. The stream runs forward only, so ReadHeader has to come first, and then
 * either ReadPackets or NextPacket and ScanPackets carry on from where it stopped. Both ways go
 * through ReadPacket. After a short Read, IsEof separates a file that ends early from one that
 * could not be read or decoded.
 */
#include "GS/GSDump/GSDumpFile.h"

#include "common/Console.h"
#include "common/Host.h"
#include "common/StringUtil.h"

#include <algorithm>
#include <cstring>
#include <fmt/format.h>

namespace {

// The most ReadSized asks for at once, so a false size near 4 GiB extends the vector by at most 1
// MiB past the data that arrives.
constexpr size_t kReadStep = 1 << 20;

// The length test comes first: for a shorter name the subtraction would wrap and substr would
// throw.
bool ends_with_nocase(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && StringUtil::EqualNoCase(s.substr(s.size() - suffix.size()), suffix);
}

bool fail(Error* error, std::string_view message) {
    Error::SetString(error, Host::TranslateStdString("GSDumpFile", message));
    return false;
}

// Copied, not cast, since p may be unaligned: ReadPacket loads a length from the second byte of
// its buffer.
u32 load_u32(const u8* p) {
    u32 v;
    std::memcpy(&v, p, 4);
    return v;
}

} // namespace

// avail can be less than data.size(), as a reused buffer keeps old bytes behind it. With avail 10,
// pos 8 and n 5, two bytes are copied and the buffer is then Empty.
size_t GSDumpDecodeBuffer::Take(u8* dst, size_t n) {
    n = std::min(n, avail - pos);
    std::memcpy(dst, data.data() + pos, n);
    pos += n;
    return n;
}

GSDumpFile::~GSDumpFile() = default;

std::unique_ptr<GSDumpFile> GSDumpFile::OpenGSDump(const char* filename, Error* error) {
    FileSystem::ManagedCFilePtr fp = FileSystem::OpenManagedCFile(filename, "rb", error);
    if (!fp) return nullptr;
    const std::string_view name(filename);
    std::unique_ptr<GSDumpFile> file = ends_with_nocase(name, ".xz")    ? GSDumpCreateLzmaReader()
                                       : ends_with_nocase(name, ".zst") ? GSDumpCreateZstReader()
                                                                        : GSDumpCreateRawReader();
    if (!file->Open(std::move(fp), error)) return nullptr;
    return file;
}

bool GSDumpFile::ReadSized(std::vector<u8>& out, size_t size) {
    // A damaged size field must not allocate more than the file holds.
    out.clear();
    while (out.size() < size) {
        const size_t have = out.size();
        const size_t step = std::min(kReadStep, size - have);
        out.resize(have + step);
        const size_t got = Read(out.data() + have, step);
        if (got != step) {
            out.resize(have + got);
            return false;
        }
    }
    return true;
}

bool GSDumpFile::ReadFile(Error* error) { return ReadHeader(error) && ReadPackets(error); }

bool GSDumpFile::ReadHeader(Error* error) {
    u8 word[8];
    if (Read(word, 8) != 8) {
        // A compressed file that does not decode gives nothing at all, not a short header.
        if (!IsEof()) return fail(error, "The dump could not be read: the dump was cut short or is damaged.");
        return fail(error, "The file ends before a dump's header: it is not a GS dump, or it was cut short.");
    }
    m_crc = load_u32(word);
    // In the older form the first word is the CRC and this one the size of the state. After the
    // magic it is the size of the header block, which m_state_data holds only until the state
    // replaces it.
    const u32 size = load_u32(word + 4);
    if (!ReadSized(m_state_data, size)) return fail(error, "The file ends inside the GS state: the dump was cut short or is damaged.");
    m_serial.clear();
    if (m_crc == kGSDumpMagic) {
        if (m_state_data.size() < sizeof(GSDumpFileHeader)) return fail(error, "The dump's header is damaged: it is too short.");
        GSDumpFileHeader h;
        std::memcpy(&h, m_state_data.data(), sizeof h);
        m_crc = h.crc;
        if (h.serial_size != 0) {
            // Summed in 64 bits: offset 0xFFFFFFF0 with size 0x20 gives 0x100000010, where 32 bits
            // would wrap to 0x10.
            const u64 end = static_cast<u64>(h.serial_offset) + h.serial_size;
            if (h.serial_offset > m_state_data.size() || end > m_state_data.size())
                return fail(error, "The dump's header is damaged: its serial lies outside it.");
            m_serial.assign(reinterpret_cast<const char*>(m_state_data.data() + h.serial_offset), h.serial_size);
        }
        // This overwrites the header block, so the serial must be copied out before it.
        if (!ReadSized(m_state_data, h.state_size)) return fail(error, "The file ends inside the GS state: the dump was cut short or is damaged.");
    }
    if (!ReadSized(m_regs_data, kGSDumpRegsSize)) return fail(error, "The file ends inside the GS registers: the dump was cut short or is damaged.");
    return true;
}

bool GSDumpFile::ReadPacket(GSDumpPacket& packet, std::vector<u8>& body, bool& at_end, Error* error) {
    // Where the data stops short the file ended early, or a compressed file did not decode.
    auto cut = [&] {
        return fail(error, IsEof() ? "The file ends inside a packet: the dump was cut short or is damaged."
                                   : "The dump could not be read to its end: the dump was cut short or is damaged.");
    };
    at_end = false;
    packet = GSDumpPacket();
    u8 id;
    // Only here, between packets, may the data end without an error.
    if (Read(&id, 1) != 1) {
        at_end = IsEof();
        return at_end || cut();
    }
    packet.id = static_cast<GSDumpPacketType>(id);
    switch (packet.id) {
        case GSDumpPacketType::Transfer: {
            u8 head[5];
            if (Read(head, 5) != 5) return cut();
            packet.path = static_cast<GSDumpTransferPath>(head[0]);
            packet.length = load_u32(head + 1);
            break;
        }
        case GSDumpPacketType::VSync: packet.length = 1; break;
        case GSDumpPacketType::ReadFifo: packet.length = 4; break;
        case GSDumpPacketType::Registers: packet.length = kGSDumpRegsSize; break;
        // Without a known type there is no length, so the packet cannot be skipped.
        default:
            Error::SetString(error, fmt::format(fmt::runtime(Host::TranslateStdString("GSDumpFile", "The dump holds a packet of unknown type {}: the file is damaged or is not a GS dump.")),
                                                static_cast<unsigned>(id)));
            return false;
    }
    if (!ReadSized(body, packet.length)) return cut();
    if (packet.length != 0) packet.data = body.data();
    return true;
}

bool GSDumpFile::ReadPackets(Error* error) {
    m_packet_data.clear();
    m_dump_packets.clear();
    std::vector<size_t> offsets;
    std::vector<u8> body;
    for (;;) {
        GSDumpPacket packet;
        bool at_end = false;
        if (!ReadPacket(packet, body, at_end, error)) return false;
        if (at_end) break;
        // Offsets, not pointers, are kept while the buffer grows, as insert and shrink_to_fit may
        // move it; the final pointers are set after both. Lengths 16, 0 and 1 give offsets 0, 16
        // and 16, and the empty packet gets null.
        offsets.push_back(m_packet_data.size());
        m_packet_data.insert(m_packet_data.end(), body.begin(), body.begin() + packet.length);
        m_dump_packets.push_back(packet);
    }
    m_packet_data.shrink_to_fit();
    for (size_t i = 0; i < m_dump_packets.size(); ++i)
        m_dump_packets[i].data = m_dump_packets[i].length ? m_packet_data.data() + offsets[i] : nullptr;
    return true;
}

bool GSDumpFile::NextPacket(GSDumpPacket& packet, bool& at_end, Error* error) {
    return ReadPacket(packet, m_next_body, at_end, error);
}

bool GSDumpFile::ScanPackets(const std::function<void(const GSDumpPacket&)>& each, Error* error) {
    for (;;) {
        GSDumpPacket packet;
        bool at_end = false;
        if (!NextPacket(packet, at_end, error)) return false;
        if (at_end) return true;
        each(packet);
    }
}
