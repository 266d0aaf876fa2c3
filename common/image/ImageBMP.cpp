// The program's own BMP reader (1-32 bits, RLE4/RLE8, bit fields) and 24-bit writer.

#include "common/image/ImageCodecs.h"

#include "common/FileSystem.h"

#include <bit>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kHeaderBytes = 54;
constexpr u32 kMaxDimension = 65535;

u16 ReadU16(const u8* p) {
    return static_cast<u16>(p[0] | p[1] << 8);
}
u32 ReadU32(const u8* p) {
    return u32{p[0]} | u32{p[1]} << 8 | u32{p[2]} << 16 | u32{p[3]} << 24;
}

u32 Opaque(u32 r, u32 g, u32 b) {
    return r | g << 8 | b << 16 | 0xFFu << 24;
}

struct Header {
    u32 offset;
    u32 header_size;
    u32 width;
    u32 height;
    bool bottom_up;
    u16 bit_count;
    u32 compression;
    u32 image_size;
    u32 colors_used;
    u32 masks[4]; // red, green, blue, alpha
    bool keep_alpha;

    bool IsRle() const { return compression == 1 || compression == 2; }
    bool HasMasks() const { return compression == 3 || compression == 4; }
    u64 Stride() const { return (u64{bit_count} * width + 31) / 32 * 4; }
};

bool FormatAccepted(u32 compression, u32 bits) {
    switch (compression) {
    case 0: return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    case 1: return bits == 8;
    case 2: return bits == 4;
    case 3:
    case 4: return bits == 16 || bits == 32;
    default: return false;
    }
}

bool ReadHeader(const u8* data, size_t size, Header* h) {
    if (size < kHeaderBytes) {
        LogError("BMP file too small");
        return false;
    }
    if (ReadU16(data) != 0x4D42) {
        LogError("Invalid BMP signature");
        return false;
    }
    h->offset = ReadU32(data + 10);
    h->header_size = ReadU32(data + 14);
    const s32 width = static_cast<s32>(ReadU32(data + 18));
    const s32 height = static_cast<s32>(ReadU32(data + 22));
    h->bit_count = ReadU16(data + 28);
    h->compression = ReadU32(data + 30);
    h->image_size = ReadU32(data + 34);
    h->colors_used = ReadU32(data + 46);

    if (h->header_size == 124) LogWarning("BITMAPV5HEADER detected, reading as BITMAPINFOHEADER");
    else if (h->header_size == 108) LogWarning("BITMAPV4HEADER detected, reading as BITMAPINFOHEADER");
    else if (h->header_size != 40)
        LogWarning("Unknown BMP header size: %u, attempting to read as BITMAPINFOHEADER", h->header_size);

    if (!FormatAccepted(h->compression, h->bit_count)) {
        LogError("Unsupported BMP format: compression=%u, bit_count=%u", h->compression, h->bit_count);
        return false;
    }
    // Magnitudes as unsigned numbers, so that the most negative value is simply too large.
    h->width = width < 0 ? 0u - static_cast<u32>(width) : static_cast<u32>(width);
    h->height = height < 0 ? 0u - static_cast<u32>(height) : static_cast<u32>(height);
    h->bottom_up = height > 0;
    if (h->width == 0 || h->height == 0) {
        LogError("Invalid BMP dimensions: %ux%u", h->width, h->height);
        return false;
    }
    if (h->width > kMaxDimension || h->height > kMaxDimension || u64{h->width} * h->height > kMaxImagePixels) {
        LogError("BMP dimensions too large: %ux%u", h->width, h->height);
        return false;
    }
    LogInfo("BMP: %ux%u, %u-bit, compression=%u", h->width, h->height, h->bit_count, h->compression);

    std::memset(h->masks, 0, sizeof(h->masks));
    if (h->header_size >= 108 && size > 69) {
        for (int i = 0; i < 4; i++) h->masks[i] = ReadU32(data + 54 + 4 * i);
    } else if (h->HasMasks()) {
        const u64 at = 14 + u64{h->header_size};
        if (at + 12 > size) {
            LogError("BMP file data incomplete");
            return false;
        }
        for (int i = 0; i < 3; i++) h->masks[i] = ReadU32(data + at + 4 * i);
        if (h->compression == 4 && at + 16 <= size) h->masks[3] = ReadU32(data + at + 12);
    }
    h->keep_alpha = (h->HasMasks() && h->masks[3] != 0) ||
                    (h->compression == 0 && h->bit_count == 32 && h->masks[3] == 0xFF000000u);

    bool complete;
    if (h->IsRle())
        complete = h->offset < size && (h->image_size == 0 || u64{h->offset} + h->image_size <= size);
    else
        complete = u64{h->offset} + h->Stride() * h->height <= size;
    if (!complete) {
        LogError("BMP file data incomplete");
        return false;
    }
    return true;
}

bool ReadPalette(const u8* data, size_t size, const Header& h, std::vector<u32>* palette) {
    const u32 count = h.colors_used ? h.colors_used : 1u << h.bit_count;
    if (count > 256) {
        LogError("Invalid palette size: %u", count);
        return false;
    }
    const u64 at = 14 + u64{h.header_size};
    if (at + u64{count} * 4 > size) return false;
    palette->resize(count);
    for (u32 i = 0; i < count; i++) {
        const u8* e = data + at + 4 * i;
        (*palette)[i] = Opaque(e[2], e[1], e[0]);
    }
    return true;
}

// A 16-bit channel: the masked value scaled to 8 bits; a zero mask gives 0.
u32 Channel16(u32 v, u32 mask) {
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    return ((v & mask) >> shift) * 255 / (mask >> shift);
}

// A 32-bit channel: the mask shifted until it is at most 255 and odd, the value widened to 8 bits by
// repeating its top bits; a zero mask gives 0.
u32 Channel32(u32 v, u32 mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while (mask > 255 || (mask & 1) == 0) {
        mask >>= 1;
        shift++;
    }
    const u32 value = (v >> shift) & mask;
    const int bits = std::bit_width(mask);
    if (bits >= 8) return value & 0xFF;
    u32 out = 0;
    for (int pos = 8 - bits;; pos -= bits) {
        out |= pos >= 0 ? value << pos : value >> -pos;
        if (pos <= 0) break;
    }
    return out & 0xFF;
}

bool DecodeUncompressed(const u8* data, const Header& h, const std::vector<u32>& palette, std::vector<u32>* pixels) {
    const u64 stride = h.Stride();
    for (u32 y = 0; y < h.height; y++) {
        const u8* row = data + h.offset + stride * y;
        u32* out = pixels->data() + size_t{h.bottom_up ? h.height - 1 - y : y} * h.width;
        for (u32 x = 0; x < h.width; x++) {
            u32 pixel;
            switch (h.bit_count) {
            case 1:
            case 4:
            case 8: {
                const u32 bit = x * h.bit_count;
                const u32 index = (row[bit / 8] >> (8 - h.bit_count - bit % 8)) & ((1u << h.bit_count) - 1);
                if (index >= palette.size()) {
                    LogError("Invalid palette index: %u (palette size: %zu)", index, palette.size());
                    return false;
                }
                pixel = palette[index];
                break;
            }
            case 16: {
                const u32 v = ReadU16(row + x * 2);
                if (h.HasMasks())
                    pixel = Opaque(Channel16(v, h.masks[0]), Channel16(v, h.masks[1]), Channel16(v, h.masks[2]));
                else
                    pixel = Opaque(((v >> 10) & 31) << 3, ((v >> 5) & 31) << 3, (v & 31) << 3);
                break;
            }
            case 24: pixel = Opaque(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]); break;
            default: {
                const u8* p = row + x * 4;
                if (h.HasMasks()) {
                    const u32 v = ReadU32(p);
                    const u32 a = h.keep_alpha ? Channel32(v, h.masks[3]) : 255;
                    pixel = (Opaque(Channel32(v, h.masks[0]), Channel32(v, h.masks[1]), Channel32(v, h.masks[2])) &
                             0x00FFFFFFu) |
                            a << 24;
                } else {
                    pixel = p[2] | p[1] << 8 | p[0] << 16 | u32{p[3]} << 24;
                }
            }
            }
            out[x] = pixel;
        }
    }
    return true;
}

bool DecodeRle(const u8* data, size_t size, const Header& h, const std::vector<u32>& palette,
               std::vector<u32>* pixels) {
    const size_t end = h.image_size ? size_t{h.offset} + h.image_size : size;
    size_t pos = h.offset;
    u32 x = 0, y = 0;
    const bool rle4 = h.compression == 2;
    auto put = [&](u32 index) {
        if (x < h.width && y < h.height) {
            const size_t row = h.bottom_up ? h.height - 1 - y : y;
            (*pixels)[row * h.width + x] = index < palette.size() ? palette[index] : 0;
        }
        x++;
    };
    while (pos + 2 <= end) {
        const u8 n = data[pos], v = data[pos + 1];
        pos += 2;
        if (n > 0) {
            for (u32 i = 0; i < n; i++) put(rle4 ? (i % 2 == 0 ? v >> 4 : v & 15) : v);
            continue;
        }
        if (v == 0) {
            x = 0;
            y++;
        } else if (v == 1) {
            return true;
        } else if (v == 2) {
            if (pos + 2 > end) break;
            x += data[pos];
            y += data[pos + 1];
            pos += 2;
            if (x >= h.width || y >= h.height) return false;
        } else {
            const size_t bytes = rle4 ? (v + 1u) / 2 : v;
            const size_t padded = (bytes + 1) & ~size_t{1};
            if (pos + bytes > end) break;
            for (u32 i = 0; i < v; i++) put(rle4 ? (i % 2 == 0 ? data[pos + i / 2] >> 4 : data[pos + i / 2] & 15) : data[pos + i]);
            pos += padded;
        }
    }
    return false;
}

bool Load(RGBA8Image* image, const u8* data, size_t size) {
    Header h;
    if (!ReadHeader(data, size, &h)) return false;
    std::vector<u32> palette;
    if (h.bit_count <= 8 && !ReadPalette(data, size, h, &palette)) {
        LogError("Failed to load BMP palette");
        return false;
    }
    std::vector<u32> pixels(size_t{h.width} * h.height);
    if (h.IsRle()) {
        if (!DecodeRle(data, size, h, palette, &pixels)) {
            LogError("Failed to load compressed BMP data");
            return false;
        }
    } else if (!DecodeUncompressed(data, h, palette, &pixels)) {
        LogError("Failed to load uncompressed BMP data");
        return false;
    }
    if (h.bit_count == 32 && !h.keep_alpha)
        for (u32& p : pixels) p |= 0xFF000000u;
    image->SetPixels(h.width, h.height, std::move(pixels));
    return true;
}

void Put16(std::vector<u8>& out, u16 v) {
    out.push_back(static_cast<u8>(v));
    out.push_back(static_cast<u8>(v >> 8));
}
void Put32(std::vector<u8>& out, u32 v) {
    Put16(out, static_cast<u16>(v));
    Put16(out, static_cast<u16>(v >> 16));
}

bool Save(const RGBA8Image& image, std::vector<u8>* out) {
    const u32 width = image.GetWidth(), height = image.GetHeight();
    if (width == 0 || height == 0) {
        LogError("Invalid BMP dimensions: %ux%u", width, height);
        return false;
    }
    const u32 stride = (width * 3 + 3) & ~3u;
    out->clear();
    out->reserve(kHeaderBytes + size_t{stride} * height);
    out->push_back('B');
    out->push_back('M');
    Put32(*out, static_cast<u32>(kHeaderBytes + u64{stride} * height));
    Put32(*out, 0);
    Put32(*out, kHeaderBytes);
    Put32(*out, 40);
    Put32(*out, width);
    Put32(*out, height);
    Put16(*out, 1);
    Put16(*out, 24);
    Put32(*out, 0);
    Put32(*out, stride * height);
    for (int i = 0; i < 4; i++) Put32(*out, 0);
    for (u32 y = height; y-- > 0;) {
        const u32* row = image.GetRow(y);
        for (u32 x = 0; x < width; x++) {
            out->push_back(static_cast<u8>(row[x] >> 16));
            out->push_back(static_cast<u8>(row[x] >> 8));
            out->push_back(static_cast<u8>(row[x]));
        }
        out->insert(out->end(), stride - width * 3, 0);
    }
    return true;
}

} // namespace

namespace ImageCodecs {

bool BMPBufferLoader(RGBA8Image* image, const void* data, size_t size) {
    return Load(image, static_cast<const u8*>(data), size);
}

bool BMPBufferSaver(const RGBA8Image& image, std::vector<u8>* buffer, u8) {
    return Save(image, buffer);
}

bool BMPFileLoader(RGBA8Image* image, const char*, std::FILE* fp) {
    const std::optional<std::vector<u8>> data = FileSystem::ReadBinaryFile(fp);
    return data && Load(image, data->data(), data->size());
}

bool BMPFileSaver(const RGBA8Image& image, const char*, std::FILE* fp, u8) {
    std::vector<u8> encoded;
    return Save(image, &encoded) && std::fwrite(encoded.data(), encoded.size(), 1, fp) == 1;
}

} // namespace ImageCodecs
