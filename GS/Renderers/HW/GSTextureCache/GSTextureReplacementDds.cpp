// DDS replacement images: uncompressed 24/32-bit layouts turned into RGBA8, and BC1-BC3/BC7 levels kept
// as the device takes them. Sizes come from the file and are checked before anything is read at them.
#include "GS/Renderers/HW/GSTextureCache/GSTextureReplacementImage.h"

#include "common/Console.h"
#include "common/FileSystem.h"

#include <algorithm>
#include <cstring>

namespace GSTextureReplacementImages {

namespace {

// Turns a DDS file into a ReplacementImage. The header is matched either against a table of
// uncompressed layouts or against the block-compression codes, and that match settles the block
// size, bytes per block and byte conversion used for all levels. Level 0 must be read in full or
// the load fails, while a smaller level that cannot be read just ends the chain. Levels lie back
// to back and are read from the stream's current position, so they have to be read in order.
constexpr u32 kMagic = 0x20534444;
constexpr u32 kFlagPitch = 0x8, kFlagMipCount = 0x20000, kFlagLinearSize = 0x80000, kFlagDepth = 0x800000;
constexpr u32 kPixelFourCC = 0x4;
// The codes are four ASCII letters with the first in the lowest byte: 0x31545844 is 'D', 'X', 'T',
// '1'.
constexpr u32 kFourCCDX10 = 0x30315844, kFourCCDXT1 = 0x31545844, kFourCCDXT2or3 = 0x32545844,
              kFourCCDXT4or5 = 0x34545844;
constexpr u32 kMaxDdsDimension = 32767;

// The fields stand in the order the header stores them, and the comparison covers all of them, so
// a file matches a table row only when size, flags and every mask agree.
struct PixelFormat {
    u32 size, flags, fourcc, bits, r, g, b, a;
    bool operator==(const PixelFormat&) const = default;
};

// Names give the byte order in the file. BGR8 alone changes the size of a row.
enum class Conversion { None, BGRA8, BGRX8, RGBX8, BGR8 };

struct UncompressedRow {
    PixelFormat pf;
    Conversion conversion;
};
// Masks apply to a little-endian word: red at 0x00FF0000 is byte 2, so those rows store blue
// first.
constexpr UncompressedRow kUncompressed[] = {
    {{32, 0x41, 0, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, Conversion::BGRA8},
    {{32, 0x40, 0, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0}, Conversion::BGRX8},
    {{32, 0x40, 0, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0}, Conversion::RGBX8},
    {{32, 0x40, 0, 24, 0x00FF0000, 0x0000FF00, 0x000000FF, 0}, Conversion::BGR8},
    {{32, 0x41, 0, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000}, Conversion::None},
};

// memcpy because the header bytes carry no alignment promise for a u32.
u32 le32(const u8* p) {
    u32 v;
    std::memcpy(&v, p, 4);
    return v;
}

struct LoadInfo {
    u32 block = 1;           // texels per block side
    u32 block_bytes = 4;     // bytes per block (per pixel when uncompressed)
    Conversion conversion = Conversion::None;
};

// Rounds up, and gives at least one block: 10 texels in blocks of 4 make 3. The sum is done in 64
// bits so it cannot wrap.
u64 blocks_across(u32 extent, u32 block) {
    return std::max<u64>((u64{extent} + block - 1) / block, 1);
}

// The pitch is both input and output: it comes in as the file's row size and leaves as that of the
// converted pixels.
void convert_rows(std::vector<u8>& pixels, u32 width, u32 height, u32& pitch, Conversion c) {
    if (c == Conversion::None) return;
    if (c == Conversion::BGR8) {
        // Rows grow from 3 to 4 bytes a texel, so this case cannot work in place. Any padding in
        // the file's rows is dropped on the way.
        std::vector<u8> out(size_t{width} * 4 * height);
        for (u32 y = 0; y < height; ++y) {
            const u8* src = pixels.data() + size_t{y} * pitch;
            u8* dst = out.data() + size_t{y} * width * 4;
            for (u32 x = 0; x < width; ++x, src += 3, dst += 4) {
                dst[0] = src[2];
                dst[1] = src[1];
                dst[2] = src[0];
                dst[3] = 255;
            }
        }
        pixels = std::move(out);
        pitch = width * 4;
        return;
    }
    for (u32 y = 0; y < height; ++y) {
        u8* p = pixels.data() + size_t{y} * pitch;
        for (u32 x = 0; x < width; ++x, p += 4) {
            // RGBX8 already has red first and needs only its alpha filled in. BGRA8 is swapped and
            // keeps the file's alpha.
            if (c != Conversion::RGBX8) std::swap(p[0], p[2]);
            if (c == Conversion::BGRX8) p[3] = 255;
            if (c == Conversion::RGBX8) p[3] = 128;
        }
    }
}

bool read_level(std::FILE* fp, const std::string& file, u32 level, const LoadInfo& info, u32 width, u32 height,
                std::vector<u8>& pixels, u32& pitch, u64 size) {
    // Only level 0 has to be whole blocks. Smaller levels fall below a block by themselves, as 8x8
    // does at 2x2, and are stored rounded up.
    if (level == 0 && info.block > 1 && (width % info.block != 0 || height % info.block != 0)) {
        LogError("Invalid dimensions for DDS texture %s. For compressed textures of this format, the width/height of "
                 "the first mip level must be a multiple of %u.",
                 file.c_str(), info.block);
        return false;
    }
    // The limit comes before the resize, so a size taken from the file cannot ask for a huge
    // allocation.
    if (size > kMaxLevelBytes) return false;
    pixels.resize(static_cast<size_t>(size));
    if (std::fread(pixels.data(), 1, pixels.size(), fp) != pixels.size()) return false;
    convert_rows(pixels, width, height, pitch, info.conversion);
    return true;
}

} // namespace

// The image may be partly filled when this returns false, since the format is set before later
// checks, so a caller must discard it then.
bool LoadDDSReplacement(const std::string& file, ReplacementImage* image, bool only_base_image,
                        const ReplacementFormats& formats) {
    auto fp = FileSystem::OpenManagedCFile(file.c_str(), "rb");
    if (!fp) return false;
    u8 head[4 + 124];
    if (std::fread(head, 1, sizeof head, fp.get()) != sizeof head || le32(head) != kMagic) return false;
    const u8* h = head + 4;
    const u32 size = le32(h), flags = le32(h + 4), height = le32(h + 8), width = le32(h + 12),
              pitch_or_linear = le32(h + 16), mip_field = le32(h + 24);
    if (size < 124 || width == 0 || height == 0 || width > kMaxDdsDimension || height > kMaxDdsDimension ||
        (flags & kFlagDepth))
        return false;
    const u32 full_chain = FullMipChainLength(width, height);
    u32 mips = 1;
    // A flagged count of 0 means the full chain. The clamp stops a file from asking for levels
    // past 1x1 and keeps the later shifts small: 256x64 has at most 9 levels.
    if (flags & kFlagMipCount) mips = mip_field == 0 ? full_chain : std::min(mip_field, full_chain);

    const PixelFormat pf{le32(h + 72), le32(h + 76), le32(h + 80), le32(h + 84),
                         le32(h + 88), le32(h + 92), le32(h + 96), le32(h + 100)};
    LoadInfo info;
    u32 header_size = 124;
    if (!(pf.flags & kPixelFourCC)) {
        const auto row = std::find_if(std::begin(kUncompressed), std::end(kUncompressed),
                                      [&](const UncompressedRow& r) { return r.pf == pf; });
        if (row == std::end(kUncompressed)) return false;
        image->format = GSTexture::Format::Color;
        info.block = 1;
        info.block_bytes = pf.bits / 8;
        info.conversion = row->conversion;
    } else {
        u32 dxgi = 0;
        if (pf.fourcc == kFourCCDX10) {
            u8 dx10[20];
            if (std::fread(dx10, 1, sizeof dx10, fp.get()) != sizeof dx10) return false;
            // In the DX10 header these are the resource dimension, where 3 is a 2D texture, and
            // the array size, so volumes and arrays are refused.
            if (le32(dx10 + 4) != 3 || le32(dx10 + 12) != 1) return false;
            dxgi = le32(dx10);
            header_size = 144;
        }
        // DXT2 and DXT4 differ from DXT3 and DXT5 only in bit 24.
        const u32 fourcc = pf.fourcc & ~(1u << 24);
        info.block = 4;
        info.block_bytes = 16;
        // DXT1 is compared with the unmasked code, because clearing bit 24 would change its last
        // letter. dxgi stays 0 unless a DX10 header was read.
        if (pf.fourcc == kFourCCDXT1 || dxgi == 71) {
            image->format = GSTexture::Format::BC1;
            info.block_bytes = 8;
        } else if (fourcc == kFourCCDXT2or3 || dxgi == 74) {
            image->format = GSTexture::Format::BC2;
        } else if (fourcc == kFourCCDXT4or5 || dxgi == 77) {
            image->format = GSTexture::Format::BC3;
        } else if (dxgi == 98) {
            image->format = GSTexture::Format::BC7;
        } else {
            return false;
        }
        if (image->format == GSTexture::Format::BC7 ? !formats.bc7 : !formats.bc1_3) return false;
    }

    // A row is read at the pitch over the whole width, so the pitch holds at least the row.
    const u64 row_bytes = blocks_across(width, info.block) * info.block_bytes;
    u64 pitch = row_bytes;
    if ((flags & kFlagPitch) && (flags & kFlagLinearSize)) {
        // The file's pitch may pad a row but not cut it: 10 texels of 24 bits need 30 bytes, so 32
        // is accepted and 28 refused.
        if (pitch_or_linear < row_bytes) return false;
        pitch = pitch_or_linear;
    }
    const u64 level0_size = pitch * blocks_across(height, info.block);
    if (level0_size > kMaxLevelBytes) return false;

    const s64 file_size = FileSystem::GetStreamSize(fp.get());
    // Pixels start at byte 128, or at 148 after a DX10 header.
    const s64 offset = 4 + header_size;
    if (file_size < 0 || offset >= file_size || std::fseek(fp.get(), static_cast<long>(offset), SEEK_SET) != 0)
        return false;

    image->width = width;
    image->height = height;
    // Set before read_level, which takes it by reference and may replace it with the converted row
    // size.
    image->pitch = static_cast<u32>(pitch);
    image->mips.clear();
    if (!read_level(fp.get(), file, 0, info, width, height, image->pixels, image->pitch, level0_size)) return false;
    if (only_base_image) return true;
    for (u32 i = 1; i < mips; ++i) {
        ReplacementImage::MipLevel m;
        // The shorter side reaches zero first: 256x64 at level 7 would be 2x0 and becomes 2x1.
        m.width = std::max(width >> i, 1u);
        m.height = std::max(height >> i, 1u);
        // Below level 0 rows are taken as tightly packed; the header's pitch describes the first
        // level only.
        const u64 pitch_i = blocks_across(m.width, info.block) * info.block_bytes;
        m.pitch = static_cast<u32>(pitch_i);
        // The levels read so far are kept, and the load still succeeds with a shorter chain.
        if (!read_level(fp.get(), file, i, info, m.width, m.height, m.pixels, m.pitch,
                        pitch_i * blocks_across(m.height, info.block)))
            break;
        image->mips.push_back(std::move(m));
    }
    return true;
}

} // namespace GSTextureReplacementImages
