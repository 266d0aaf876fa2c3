#pragma once
// Replacement images read from PNG and DDS files into the layout a device texture takes unchanged, and
// RGBA8 images written as PNG for dumps.

#include "GS/Renderers/Common/GSTexture.h"
#include "common/Types.h"

#include <optional>
#include <string>
#include <vector>

struct ReplacementImage {
    struct MipLevel {
        u32 width = 0, height = 0, pitch = 0;
        std::vector<u8> pixels;
    };
    u32 width = 0, height = 0;
    GSTexture::Format format = GSTexture::Format::Color;
    u8 alpha_min = 255, alpha_max = 0;
    // Bytes per row, or per row of 4x4 blocks for the compressed formats.
    u32 pitch = 0;
    std::vector<u8> pixels;
    std::vector<MipLevel> mips;
};

// The compressed formats the device can take.
struct ReplacementFormats {
    bool bc1_3 = false;
    bool bc7 = false;
};

namespace GSTextureReplacementImages {

// Larger images are refused before anything is allocated for them.
constexpr u32 kMaxDimension = 16384;
constexpr u64 kMaxLevelBytes = u64{1} << 30;

using Loader = bool (*)(const std::string& file, ReplacementImage* image, bool only_base_image,
                        const ReplacementFormats& formats);

// The reader for a file's extension (a case-blind prefix of "png" or "dds"), or null.
Loader GetReplacementLoader(const std::string& file);
bool LoadPNGReplacement(const std::string& file, ReplacementImage* image, bool only_base_image,
                        const ReplacementFormats& formats);
bool LoadDDSReplacement(const std::string& file, ReplacementImage* image, bool only_base_image,
                        const ReplacementFormats& formats);
// The decoded image with its alpha range; none (with a warning naming the file) when it cannot be read,
// none without a word when no reader takes the extension.
std::optional<ReplacementImage> LoadReplacementTexture(const std::string& file, bool only_base_image,
                                                       const ReplacementFormats& formats);
bool SavePNGImage(const std::string& file, u32 width, u32 height, const u8* pixels, u32 pitch,
                  int compression_level);
u32 FullMipChainLength(u32 width, u32 height);

} // namespace GSTextureReplacementImages
