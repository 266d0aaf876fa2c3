// Damaged dump files: the first byte picks the reader (uncompressed, xz, zstd), the rest is the file.
#include "GS/GSDump/GSDumpFile.h"
#include "common/Host.h"
#include "tests/support/temp_dir.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace Host {
// Writes each input to a file whose extension selects the reader, then opens and reads it as a
// dump; the Host functions are stubs that the reader links against.
void ReportErrorAsync(std::string_view, std::string_view) {}
s32 TranslateText(std::string_view, std::string_view message, char* buffer, size_t size) {
    // A message of exactly the buffer's size fits, as no terminator is written.
    if (size < message.size()) return -1;
    std::memcpy(buffer, message.data(), message.size());
    return static_cast<s32>(message.size());
}
} // namespace Host

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const qor_test::TempDir folder("qor-dump-fuzz");
    if (size == 0) return 0;
    static const char* kNames[] = {"d.gs", "d.gs.xz", "d.gs.zst"};
    // A first byte of 4 gives 4 % 3 = 1, the xz name.
    const std::string name = folder.file(kNames[data[0] % 3]);
    if (std::FILE* f = std::fopen(name.c_str(), "wb")) {
        std::fwrite(data + 1, 1, size - 1, f);
        std::fclose(f);
    }
    Error error;
    if (auto dump = GSDumpFile::OpenGSDump(name.c_str(), &error)) {
        if (dump->ReadFile(&error)) {
            size_t bytes = 0;
            // Touches both ends of the packet data, so a bad pointer or length shows under a
            // sanitizer.
            for (const GSDumpPacket& p : dump->GetPackets())
                if (p.data) bytes += p.data[0] + p.data[p.length - 1];
            (void)bytes;
        }
    }
    std::remove(name.c_str());
    return 0;
}
