#pragma once

#include "common/Types.h"

#include <cstdio>
#include <string_view>
#include <vector>

// An RGBA image, rows top to bottom with no padding; a pixel holds R in bits 0-7, G 8-15, B 16-23 and
// A 24-31, so its bytes in memory are R, G, B, A.
class RGBA8Image {
public:
    RGBA8Image() = default;
    RGBA8Image(u32 width, u32 height, std::vector<u32> pixels);

    u32 GetWidth() const { return m_width; }
    u32 GetHeight() const { return m_height; }
    u32 GetPitch() const { return m_width * 4; }
    bool IsValid() const { return m_width > 0 && m_height > 0; }
    const std::vector<u32>& GetPixels() const { return m_pixels; }
    std::vector<u32>& GetPixels() { return m_pixels; }
    const u32* GetRow(u32 y) const { return m_pixels.data() + size_t{y} * m_width; }
    u32* GetRow(u32 y) { return m_pixels.data() + size_t{y} * m_width; }

    void SetPixels(u32 width, u32 height, std::vector<u32> pixels);

private:
    u32 m_width = 0;
    u32 m_height = 0;
    std::vector<u32> m_pixels;
};

struct ImageFormatHandler {
    const char* extension;
    bool (*load_from_buffer)(RGBA8Image* image, const void* data, size_t size);
    bool (*save_to_buffer)(const RGBA8Image& image, std::vector<u8>* buffer, u8 quality);
    bool (*load_from_file)(RGBA8Image* image, const char* filename, std::FILE* fp);
    bool (*save_to_file)(const RGBA8Image& image, const char* filename, std::FILE* fp, u8 quality);
};

// By the text after the last '.', compared case-insensitively over the extension's own length.
const ImageFormatHandler* FindImageFormatHandler(std::string_view extension);

bool ImageLoadFromFile(RGBA8Image* image, const char* filename);
bool ImageLoadFromBuffer(RGBA8Image* image, const char* filename, const void* data, size_t size);
bool ImageSaveToFile(const RGBA8Image& image, const char* filename, u8 quality = 95);
// PNG appends to what the buffer holds; the other formats replace it.
bool ImageSaveToBuffer(const RGBA8Image& image, const char* filename, std::vector<u8>* buffer, u8 quality = 95);

// The largest image any loader allocates: decoders stop before a damaged or hostile header makes them
// reserve gigabytes.
inline constexpr u64 kMaxImagePixels = u64{8192} * 8192;
