#pragma once

// The format coders behind the handler table.

#include "common/image/Image.h"

#include "common/Console.h"

#include <fmt/format.h>

namespace ImageCodecs {

bool PNGBufferLoader(RGBA8Image* image, const void* data, size_t size);
bool PNGBufferSaver(const RGBA8Image& image, std::vector<u8>* buffer, u8 quality);
bool PNGFileLoader(RGBA8Image* image, const char* filename, std::FILE* fp);
bool PNGFileSaver(const RGBA8Image& image, const char* filename, std::FILE* fp, u8 quality);

bool JPEGBufferLoader(RGBA8Image* image, const void* data, size_t size);
bool JPEGBufferSaver(const RGBA8Image& image, std::vector<u8>* buffer, u8 quality);
bool JPEGFileLoader(RGBA8Image* image, const char* filename, std::FILE* fp);
bool JPEGFileSaver(const RGBA8Image& image, const char* filename, std::FILE* fp, u8 quality);

bool WebPBufferLoader(RGBA8Image* image, const void* data, size_t size);
bool WebPBufferSaver(const RGBA8Image& image, std::vector<u8>* buffer, u8 quality);
bool WebPFileLoader(RGBA8Image* image, const char* filename, std::FILE* fp);
bool WebPFileSaver(const RGBA8Image& image, const char* filename, std::FILE* fp, u8 quality);

bool BMPBufferLoader(RGBA8Image* image, const void* data, size_t size);
bool BMPBufferSaver(const RGBA8Image& image, std::vector<u8>* buffer, u8 quality);
bool BMPFileLoader(RGBA8Image* image, const char* filename, std::FILE* fp);
bool BMPFileSaver(const RGBA8Image& image, const char* filename, std::FILE* fp, u8 quality);

// The brace-formatted messages, written only when the log takes information lines.
template <typename... Args>
void LogImageError(fmt::format_string<Args...> format, Args&&... args) {
    if (GetMaxLogLevel() >= LogLevel::Info)
        LogWriteFmt(LogLevel::Error, kLogErrorColour, format, fmt::make_format_args(args...));
}

// False (with a message) when a decoder would have to allocate beyond kMaxImagePixels.
bool CheckImageSize(u32 width, u32 height);

} // namespace ImageCodecs
