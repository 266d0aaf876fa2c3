#pragma once
// GS dump readers: the serial, CRC, state blob, privileged registers and the packet list of a dump in
// the current or the older form, uncompressed, xz or zstd. Read whole, the packet stream stays in memory;
// read a packet at a time, only the packet last read is kept.

#include "GS/GSDump/GSDumpFormat.h"
#include "common/Error.h"
#include "common/FileSystem.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct GSDumpPacket {
    GSDumpPacketType id = GSDumpPacketType::Transfer;
    const u8* data = nullptr; // inside the reader's packet data; null for an empty transfer
    u32 length = 0;
    GSDumpTransferPath path = GSDumpTransferPath::PathNone;
};

// Decoded bytes waiting to be read, and how far they have been read.
struct GSDumpDecodeBuffer {
    std::vector<u8> data;
    size_t avail = 0, pos = 0;
    bool Empty() const { return pos == avail; }
    // Copies up to n waiting bytes out; the count copied.
    size_t Take(u8* dst, size_t n);
};

class GSDumpFile {
public:
    // Chooses the reader by the name's end: ".xz", ".zst" (any case), else uncompressed.
    static std::unique_ptr<GSDumpFile> OpenGSDump(const char* filename, Error* error = nullptr);

    virtual ~GSDumpFile();
    GSDumpFile(const GSDumpFile&) = delete;
    GSDumpFile& operator=(const GSDumpFile&) = delete;

    // The header, state and registers, then the packets; ReadFile is both.
    bool ReadFile(Error* error);
    bool ReadHeader(Error* error);
    bool ReadPackets(Error* error);
    // After ReadHeader instead of ReadPackets: the next packet, its data valid until the next call; at_end
    // (and true) where the packets end cleanly. Nothing else is kept, so the memory is that of the largest
    // packet whatever the dump's size.
    bool NextPacket(GSDumpPacket& packet, bool& at_end, Error* error);
    // Each packet in turn through NextPacket, its data valid during the call only.
    bool ScanPackets(const std::function<void(const GSDumpPacket&)>& each, Error* error);

    const std::string& GetSerial() const { return m_serial; }
    u32 GetCRC() const { return m_crc; }
    const std::vector<u8>& GetRegsData() const { return m_regs_data; }
    const std::vector<u8>& GetStateData() const { return m_state_data; }
    const std::vector<GSDumpPacket>& GetPackets() const { return m_dump_packets; }

protected:
    GSDumpFile() = default;
    virtual bool Open(FileSystem::ManagedCFilePtr fp, Error* error) = 0;
    virtual bool IsEof() = 0;
    // Fewer bytes than asked only at the end of the data or on an error.
    virtual size_t Read(void* dst, size_t size) = 0;

    FileSystem::ManagedCFilePtr m_fp;

private:
    // Reads size bytes into out, growing it only as the bytes arrive.
    bool ReadSized(std::vector<u8>& out, size_t size);
    // One packet into body; at_end (and true) where the data ends cleanly before it.
    bool ReadPacket(GSDumpPacket& packet, std::vector<u8>& body, bool& at_end, Error* error);

    std::string m_serial;
    u32 m_crc = 0;
    std::vector<u8> m_regs_data;
    std::vector<u8> m_state_data;
    std::vector<u8> m_packet_data;
    std::vector<GSDumpPacket> m_dump_packets;
    std::vector<u8> m_next_body;
};

std::unique_ptr<GSDumpFile> GSDumpCreateRawReader();
std::unique_ptr<GSDumpFile> GSDumpCreateLzmaReader();
std::unique_ptr<GSDumpFile> GSDumpCreateZstReader();
