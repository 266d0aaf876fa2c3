#pragma once
// GS dump writers: the same byte stream uncompressed (".gs"), with xz (".gs.xz") or zstd (".gs.zst").
// A file is written under a ".part" name and takes its final name only once it is complete.

#include "GS/GSDump/GSDumpFormat.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

struct GSDumpScreenshot {
    u32 width = 0;
    u32 height = 0;
    const u32* pixels = nullptr; // RGBA8, row after row; null when there is none
};

struct GSDumpState {
    s32 size = 0;
    const u8* data = nullptr;
};

class GSDumpBase {
public:
    static std::unique_ptr<GSDumpBase> CreateUncompressedDump(const std::string& base_name, const std::string& serial,
                                                              u32 crc, const GSDumpScreenshot& shot,
                                                              const GSDumpState& state, const u8* regs);
    static std::unique_ptr<GSDumpBase> CreateXzDump(const std::string& base_name, const std::string& serial, u32 crc,
                                                    const GSDumpScreenshot& shot, const GSDumpState& state,
                                                    const u8* regs);
    static std::unique_ptr<GSDumpBase> CreateZstDump(const std::string& base_name, const std::string& serial, u32 crc,
                                                     const GSDumpScreenshot& shot, const GSDumpState& state,
                                                     const u8* regs);

    virtual ~GSDumpBase();
    GSDumpBase(const GSDumpBase&) = delete;
    GSDumpBase& operator=(const GSDumpBase&) = delete;

    void AddTransfer(u8 path, const u8* data, size_t size);
    void AddReadFifo(u32 qwc);
    // True when the dump is done and the writer should be destroyed.
    bool AddVSync(int field, bool last, const u8* regs);
    // Completes the file under its final name. False when any open, write or compression failed; then
    // nothing is left under the final name. Later calls repeat the first answer.
    bool Finish();

    const std::string& FileName() const { return m_filename; }
    int Frames() const { return m_frames; }

protected:
    explicit GSDumpBase(std::string filename);

    virtual void AppendRawData(u8 c) = 0;
    virtual void AppendRawData(const void* data, size_t size) = 0;
    // Writes what the class still holds back; false on a failure it has already logged.
    virtual bool Flush() { return true; }

    // One write to the file; a short one is logged and remembered.
    void WriteFile(const void* data, size_t size);
    bool HasFile() const { return m_fp != nullptr; }
    void MarkFailed() { m_failed = true; }

private:
    void AddHeader(const std::string& serial, u32 crc, const GSDumpScreenshot& shot, const GSDumpState& state,
                   const u8* regs);
    void AppendU32(u32 v) { AppendRawData(&v, 4); }
    template <typename T>
    static std::unique_ptr<GSDumpBase> Create(std::unique_ptr<T> dump, const std::string& serial, u32 crc,
                                              const GSDumpScreenshot& shot, const GSDumpState& state, const u8* regs);

    std::FILE* m_fp = nullptr;
    std::string m_filename;
    std::string m_part_name;
    int m_frames = 0;
    int m_extra_frames = 2;
    bool m_failed = false;
    bool m_finished = false;
    bool m_result = false;
};

// Appends straight to the file.
class GSDumpUncompressed final : public GSDumpBase {
public:
    explicit GSDumpUncompressed(std::string filename) : GSDumpBase(std::move(filename)) {}

protected:
    void AppendRawData(u8 c) override;
    void AppendRawData(const void* data, size_t size) override;
};

// Appends to one growing memory buffer.
class GsDumpBuffered : public GSDumpBase {
public:
    static constexpr size_t kInitialCapacity = 1048576;

protected:
    explicit GsDumpBuffered(std::string filename);
    void AppendRawData(u8 c) override;
    void AppendRawData(const void* data, size_t size) override;
    const std::vector<u8>& Buffer() const { return m_buffer; }
    void ReleaseBuffer() { std::vector<u8>().swap(m_buffer); }

private:
    std::vector<u8> m_buffer;
};

// Keeps the whole dump in memory and compresses it once at the end.
class GSDumpXz final : public GsDumpBuffered {
public:
    explicit GSDumpXz(std::string filename) : GsDumpBuffered(std::move(filename)) {}
    ~GSDumpXz() override;

protected:
    bool Flush() override;
};

// Compresses in passes of just over 1 MiB of input so that memory stays bounded.
class GSDumpZst final : public GSDumpBase {
public:
    static constexpr size_t kBufferSize = 1048576;
    explicit GSDumpZst(std::string filename);
    ~GSDumpZst() override;

protected:
    void AppendRawData(u8 c) override;
    void AppendRawData(const void* data, size_t size) override;
    bool Flush() override;

private:
    bool Compress(bool end);
    struct Stream;
    std::unique_ptr<Stream> m_stream;
    std::vector<u8> m_in;
    std::vector<u8> m_out;
    bool m_error = false;
};
