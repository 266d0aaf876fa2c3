// The uncompressed reader: plain reads of the file.
#include "GS/GSDump/GSDumpFile.h"
#include "common/Console.h"

#include <cstdio>

namespace {

class GSDumpRaw final : public GSDumpFile {
protected:
    bool Open(FileSystem::ManagedCFilePtr fp, Error*) override {
        m_fp = std::move(fp);
        return true;
    }
    // feof turns true only once a read has tried to pass the end, so this is meaningful after a
    // short Read; a read error leaves it false, which the parser then reports as unreadable data.
    bool IsEof() override { return std::feof(m_fp.get()) != 0; }
    size_t Read(void* dst, size_t size) override {
        const size_t got = std::fread(dst, 1, size, m_fp.get());
        if (got != size && std::ferror(m_fp.get())) LogError("GSDumpRaw:: Read error (%zu/%zu)", got, size);
        return got;
    }
};

} // namespace

std::unique_ptr<GSDumpFile> GSDumpCreateRawReader() { return std::make_unique<GSDumpRaw>(); }
