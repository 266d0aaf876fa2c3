// The reader table and the alpha range of a loaded replacement image.
#include "GS/Renderers/HW/GSTextureCache/GSTextureReplacementImage.h"

#include "GS/GSUtil/GSUtil.h"
#include "common/Console.h"
#include "common/Path.h"
#include "common/TextureDecompress.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <new>

namespace GSTextureReplacementImages {

namespace {

// Chooses a reader by file extension, runs it, and measures the alpha range of what it returns.
// The readers fill in pixels, format and pitch but not the range, so that step comes after a
// successful read and depends on the format they set. Plain colour images are scanned directly,
// while compressed ones are decoded block by block for the scan only and keep their compressed
// data.
struct LoaderRow {
    const char* extension;
    Loader loader;
};
// Extensions must be lower case here, because only the file's side is lowered before comparing.
constexpr LoaderRow kLoaders[] = {{"png", LoadPNGReplacement}, {"dds", LoadDDSReplacement}};

// Accepts a prefix: "PN" matches "png" but "pngx" does not. An empty extension would match the
// first row, so GetReplacementLoader turns it away beforehand.
bool extension_matches(std::string_view ext, std::string_view row) {
    if (ext.size() > row.size()) return false;
    for (size_t i = 0; i < ext.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(ext[i])) != row[i]) return false;
    return true;
}

void compressed_alpha_range(ReplacementImage& image) {
    const bool bc1 = image.format == GSTexture::Format::BC1;
    const u32 block_bytes = bc1 ? 8 : 16;
    const u32 block_rows = (image.height + 3) / 4;
    const u32 blocks = std::max<u32>((image.width + 3) / 4, 1);
    u32 lo = 0xFFFFFFFFu, hi = 0;
    bool any = false;
    for (u32 row = 0; row < block_rows; ++row) {
        for (u32 b = 0; b < blocks; ++b) {
            const u64 at = u64{row} * image.pitch + u64{b} * block_bytes;
            // A block not wholly inside the pixel data is skipped, so a short buffer is never read
            // past its end.
            if (at + block_bytes > image.pixels.size()) continue;
            const u8* block = image.pixels.data() + at;
            u32 texels[16];
            switch (image.format) {
            case GSTexture::Format::BC1: DecodeBC1Block(0, 0, 16, block, reinterpret_cast<u8*>(texels)); break;
            case GSTexture::Format::BC2: DecodeBC2Block(0, 0, 16, block, reinterpret_cast<u8*>(texels)); break;
            case GSTexture::Format::BC3: DecodeBC3Block(0, 0, 16, block, reinterpret_cast<u8*>(texels)); break;
            // BC7 is what remains, since the caller handles Color itself.
            default: DecodeBC7Block(block, texels); break;
            }
            for (u32 t : texels) {
                // Whole words can be compared because alpha is the top byte and outweighs the
                // colours: of 0x80FFFFFF and 0x81000000 the smaller has alpha 0x80, which is the
                // true minimum.
                lo = std::min(lo, t);
                hi = std::max(hi, t);
            }
            any = true;
        }
    }
    // With no block decoded the range stays inverted, 255 to 0, as in a fresh ReplacementImage.
    image.alpha_min = any ? static_cast<u8>(lo >> 24) : 255;
    image.alpha_max = any ? static_cast<u8>(hi >> 24) : 0;
}

} // namespace

Loader GetReplacementLoader(const std::string& file) {
    const std::string_view ext = Path::GetPathExtension(file);
    if (ext.empty()) return nullptr;
    for (const LoaderRow& row : kLoaders)
        if (extension_matches(ext, row.extension)) return row.loader;
    return nullptr;
}

// Halving the longer side down to 1 takes as many levels as it has bits: 256x64 gives 9. Zero
// sizes count as 1.
u32 FullMipChainLength(u32 width, u32 height) {
    const u32 m = std::max<u32>(std::max(width, height), 1);
    return static_cast<u32>(std::bit_width(m));
}

std::optional<ReplacementImage> LoadReplacementTexture(const std::string& file, bool only_base_image,
                                                       const ReplacementFormats& formats) {
    const Loader loader = GetReplacementLoader(file);
    if (!loader) return std::nullopt;
    std::optional<ReplacementImage> image;
    bool ok = false;
    try {
        image.emplace();
        ok = loader(file, &*image, only_base_image, formats);
    } catch (const std::bad_alloc&) {
        // A pack's image the machine cannot hold is a failed load like any other.
        ok = false;
    }
    if (!ok) {
        LogWarning("Failed to load replacement texture %s", file.c_str());
        return std::nullopt;
    }
    if (image->format == GSTexture::Format::Color) {
        // The packed result holds the minimum alpha in its low byte and the maximum in the next.
        const u32 mm = GSFindRGBAMinMax(image->pixels.data(), image->width, image->height, image->pitch);
        image->alpha_min = static_cast<u8>(mm);
        image->alpha_max = static_cast<u8>(mm >> 8);
    } else {
        compressed_alpha_range(*image);
    }
    return image;
}

} // namespace GSTextureReplacementImages
