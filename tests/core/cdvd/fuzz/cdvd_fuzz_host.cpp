/*
 * Gives the library its host hooks and turns fuzzer bytes into a file that InputIsoFile opens and
 * reads. The base settings layer is installed on the first input, before any image is opened.
 * Inputs of the same name overwrite one file, which the previous read has closed by then.
 */
#include "tests/core/cdvd/fuzz/cdvd_fuzz_host.h"

#include "common/Host.h"
#include "core/cdvd/images/InputIsoFile.h"
#include "common/HostSettings.h"
#include "common/MemorySettingsInterface.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace Host {
void ReportErrorAsync(std::string_view, std::string_view) {}
s32 TranslateText(std::string_view, std::string_view message, char* buffer, size_t size) {
    if (size < message.size()) return -1;
    std::memcpy(buffer, message.data(), message.size());
    return static_cast<s32>(message.size());
}
} // namespace Host

namespace cdvd_fuzz {

std::string write_input(const uint8_t* data, size_t size, const std::string& name) {
    static const qor_test::TempDir folder("qor-cdvd-fuzz");
    static MemorySettingsInterface settings;
    if (!Host::GetBaseSettingsLayer()) SetBaseSettingsLayer(&settings);
    const std::string path = folder.file(name);
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    return path;
}

void read_image(const uint8_t* data, size_t size, const std::string& name, uint32_t sectors, uint32_t modes) {
    InputIsoFile file;
    // Refusing the input is a valid result, so it ends the run quietly.
    if (!file.Open(write_input(data, size, name), nullptr)) return;
    u8 sector[InputIsoFile::kRawSectorSize];
    // The limit keeps an image that claims a huge block count from stalling the run.
    for (u32 lsn = 0; lsn < std::min(file.GetBlockCount(), sectors); lsn++) {
        for (u32 mode = 0; mode < modes; mode++) {
            file.StartRead(lsn);
            file.FinishRead(sector, mode);
        }
    }
}

} // namespace cdvd_fuzz
