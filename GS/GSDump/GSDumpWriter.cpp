/*
 * Builds a dump as one forward stream of appends: the constructor opens the temporary file, Create
 * has AddHeader write everything up to the first packet, the Add methods append packets, and
 * Finish closes and renames. The derived class decides in AppendRawData whether bytes go out at
 * once or are held back for Flush. Write errors do not interrupt the caller; they gather in
 * m_failed, which Finish turns into its result. The layout has to match what GSDumpFile reads.
 */
#include "GS/GSDump/GSDumpWriter.h"

#include "common/Console.h"

#include <cstring>
#include <fmt/format.h>

// m_part_name is built from m_filename, so that member has to stay declared first; the parameter
// has been moved from.
GSDumpBase::GSDumpBase(std::string filename) : m_filename(std::move(filename)), m_part_name(m_filename + ".part") {
    m_fp = std::fopen(m_part_name.c_str(), "wb");
    if (!m_fp) LogError("%s", fmt::format("GSDump: Error failed to open {}", m_filename).c_str());
}

// By now the derived part is gone and Flush is the base's own, so a class that holds data back has
// to call Finish in its own destructor; this second call then does nothing.
GSDumpBase::~GSDumpBase() { Finish(); }

template <typename T>
std::unique_ptr<GSDumpBase> GSDumpBase::Create(std::unique_ptr<T> dump, const std::string& serial, u32 crc,
                                               const GSDumpScreenshot& shot, const GSDumpState& state, const u8* regs) {
    // Called here, not in the base constructor, where AppendRawData is still pure virtual.
    dump->AddHeader(serial, crc, shot, state, regs);
    return dump;
}

std::unique_ptr<GSDumpBase> GSDumpBase::CreateUncompressedDump(const std::string& base_name, const std::string& serial,
                                                               u32 crc, const GSDumpScreenshot& shot,
                                                               const GSDumpState& state, const u8* regs) {
    return Create(std::make_unique<GSDumpUncompressed>(base_name + ".gs"), serial, crc, shot, state, regs);
}

std::unique_ptr<GSDumpBase> GSDumpBase::CreateXzDump(const std::string& base_name, const std::string& serial, u32 crc,
                                                     const GSDumpScreenshot& shot, const GSDumpState& state,
                                                     const u8* regs) {
    return Create(std::make_unique<GSDumpXz>(base_name + ".gs.xz"), serial, crc, shot, state, regs);
}

std::unique_ptr<GSDumpBase> GSDumpBase::CreateZstDump(const std::string& base_name, const std::string& serial, u32 crc,
                                                      const GSDumpScreenshot& shot, const GSDumpState& state,
                                                      const u8* regs) {
    return Create(std::make_unique<GSDumpZst>(base_name + ".gs.zst"), serial, crc, shot, state, regs);
}

void GSDumpBase::AddHeader(const std::string& serial, u32 crc, const GSDumpScreenshot& shot, const GSDumpState& state,
                           const u8* regs) {
    const bool has_shot = shot.pixels != nullptr;
    GSDumpFileHeader h{};
    h.state_version = kGSDumpStateVersion;
    h.state_size = static_cast<u32>(state.size);
    h.serial_offset = sizeof(h);
    h.serial_size = static_cast<u32>(serial.size());
    h.crc = crc;
    h.screenshot_width = has_shot ? shot.width : 0;
    h.screenshot_height = has_shot ? shot.height : 0;
    h.screenshot_offset = h.serial_offset + h.serial_size;
    h.screenshot_size = h.screenshot_width * h.screenshot_height * 4;
    AppendU32(kGSDumpMagic);
    // Counts header, serial and screenshot but not the state. A serial of 10 characters and a 640
    // by 448 shot put the shot at 46 and give 36 + 10 + 1146880 = 1146926.
    AppendU32(static_cast<u32>(sizeof(h)) + h.serial_size + h.screenshot_size);
    AppendRawData(&h, sizeof(h));
    if (!serial.empty()) AppendRawData(serial.data(), serial.size());
    if (has_shot) AppendRawData(shot.pixels, h.screenshot_size);
    if (state.size > 0) AppendRawData(state.data, static_cast<size_t>(state.size));
    AppendRawData(regs, kGSDumpRegsSize);
}

void GSDumpBase::AddTransfer(u8 path, const u8* data, size_t size) {
    if (size == 0) return;
    AppendRawData(static_cast<u8>(GSDumpPacketType::Transfer));
    AppendRawData(path);
    AppendU32(static_cast<u32>(size));
    AppendRawData(data, size);
}

void GSDumpBase::AddReadFifo(u32 qwc) {
    if (qwc == 0) return;
    AppendRawData(static_cast<u8>(GSDumpPacketType::ReadFifo));
    AppendU32(qwc);
}

bool GSDumpBase::AddVSync(int field, bool last, const u8* regs) {
    // Without a file the caller is told at once that the dump is over.
    if (!m_fp) return true;
    AppendRawData(static_cast<u8>(GSDumpPacketType::Registers));
    AppendRawData(regs, kGSDumpRegsSize);
    AppendRawData(static_cast<u8>(GSDumpPacketType::VSync));
    AppendRawData(static_cast<u8>(field));
    ++m_frames;
    if (!last) return false;
    // Starts at 2, so the third call with last set is the first that can end the dump. If that is
    // frame 4 it ends there; if it is frame 3, frame 4 ends it.
    --m_extra_frames;
    // Whole frames: a dump ends after an even number of fields.
    return (m_frames & 1) == 0 && m_extra_frames < 0;
}

void GSDumpBase::WriteFile(const void* data, size_t size) {
    if (!m_fp || size == 0) return;
    if (std::fwrite(data, 1, size, m_fp) != size) {
        if (!m_failed) LogError("GSDump: Error failed to write data");
        m_failed = true;
    }
}

bool GSDumpBase::Finish() {
    if (m_finished) return m_result;
    m_finished = true;
    if (!m_fp) return m_result = false;
    // Flush still writes through m_fp, so it precedes the close; the result of fclose counts too,
    // as it writes out what stdio has buffered.
    const bool flushed = Flush();
    const bool closed = std::fclose(m_fp) == 0;
    m_fp = nullptr;
    if (!closed && !m_failed) LogError("GSDump: Error failed to write data");
    m_result = flushed && closed && !m_failed && std::rename(m_part_name.c_str(), m_filename.c_str()) == 0;
    if (!m_result) std::remove(m_part_name.c_str());
    return m_result;
}

void GSDumpUncompressed::AppendRawData(u8 c) { WriteFile(&c, 1); }

void GSDumpUncompressed::AppendRawData(const void* data, size_t size) { WriteFile(data, size); }

GsDumpBuffered::GsDumpBuffered(std::string filename) : GSDumpBase(std::move(filename)) {
    m_buffer.reserve(kInitialCapacity);
}

void GsDumpBuffered::AppendRawData(u8 c) { AppendRawData(&c, 1); }

// Nothing reaches the file until the derived class's Flush.
void GsDumpBuffered::AppendRawData(const void* data, size_t size) {
    const u8* p = static_cast<const u8*>(data);
    m_buffer.insert(m_buffer.end(), p, p + size);
}
