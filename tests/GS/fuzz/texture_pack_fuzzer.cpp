// Damaged texture-pack files: the first byte picks the PNG reader, the DDS reader or the file-name
// grammar; the rest is the file or the name.
#include "GS/Renderers/HW/GSTextureCache/GSTextureName.h"
#include "GS/Renderers/HW/GSTextureCache/GSTextureReplacementImage.h"
#include "tests/support/temp_dir.h"

#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const qor_test::TempDir folder("qor-pack-fuzz");
    if (size == 0) return 0;
    const int kind = data[0] % 3;
    if (kind == 2) {
        const std::optional<TextureName> name =
            ParseReplacementFileName(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
        if (name) (void)DumpFileName(*name);
        return 0;
    }
    const std::string path = folder.file(kind == 0 ? "t.png" : "t.dds");
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data + 1, 1, size - 1, f);
        std::fclose(f);
    }
    (void)GSTextureReplacementImages::LoadReplacementTexture(path, (data[0] & 4) != 0, ReplacementFormats{true, true});
    std::remove(path.c_str());
    return 0;
}
