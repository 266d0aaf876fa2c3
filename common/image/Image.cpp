#include "common/image/Image.h"

#include "common/image/ImageCodecs.h"

#include "common/FileSystem.h"
#include "common/Path.h"

#include <strings.h>

using namespace ImageCodecs;

static constexpr ImageFormatHandler kHandlers[] = {
    {"png", PNGBufferLoader, PNGBufferSaver, PNGFileLoader, PNGFileSaver},
    {"jpg", JPEGBufferLoader, JPEGBufferSaver, JPEGFileLoader, JPEGFileSaver},
    {"jpeg", JPEGBufferLoader, JPEGBufferSaver, JPEGFileLoader, JPEGFileSaver},
    {"webp", WebPBufferLoader, WebPBufferSaver, WebPFileLoader, WebPFileSaver},
    {"bmp", BMPBufferLoader, BMPBufferSaver, BMPFileLoader, BMPFileSaver},
};

RGBA8Image::RGBA8Image(u32 width, u32 height, std::vector<u32> pixels) {
    SetPixels(width, height, std::move(pixels));
}

void RGBA8Image::SetPixels(u32 width, u32 height, std::vector<u32> pixels) {
    m_width = width;
    m_height = height;
    m_pixels = std::move(pixels);
}

const ImageFormatHandler* FindImageFormatHandler(std::string_view extension) {
    for (const ImageFormatHandler& handler : kHandlers) {
        if (extension.size() <= std::strlen(handler.extension) &&
            strncasecmp(handler.extension, extension.data(), extension.size()) == 0)
            return &handler;
    }
    return nullptr;
}

static const ImageFormatHandler* HandlerFor(const char* filename) {
    const std::string_view extension = Path::GetPathExtension(filename);
    const ImageFormatHandler* handler = FindImageFormatHandler(extension);
    if (!handler) LogImageError("Unknown extension '{}'", extension);
    return handler;
}

bool ImageLoadFromFile(RGBA8Image* image, const char* filename) {
    FileSystem::ManagedCFilePtr fp = FileSystem::OpenManagedCFile(filename, "rb");
    if (!fp) return false;
    const ImageFormatHandler* handler = HandlerFor(filename);
    return handler && handler->load_from_file(image, filename, fp.get());
}

bool ImageLoadFromBuffer(RGBA8Image* image, const char* filename, const void* data, size_t size) {
    const ImageFormatHandler* handler = HandlerFor(filename);
    return handler && handler->load_from_buffer(image, data, size);
}

bool ImageSaveToFile(const RGBA8Image& image, const char* filename, u8 quality) {
    const ImageFormatHandler* handler = HandlerFor(filename);
    if (!handler) return false;
    FileSystem::ManagedCFilePtr fp = FileSystem::OpenManagedCFile(filename, "wb");
    if (!fp) return false;
    if (handler->save_to_file(image, filename, fp.get(), quality) && std::fflush(fp.get()) == 0) return true;
    fp.reset();
    FileSystem::DeleteFilePath(filename);
    return false;
}

bool ImageSaveToBuffer(const RGBA8Image& image, const char* filename, std::vector<u8>* buffer, u8 quality) {
    const ImageFormatHandler* handler = HandlerFor(filename);
    return handler && handler->save_to_buffer(image, buffer, quality);
}

bool ImageCodecs::CheckImageSize(u32 width, u32 height) {
    if (u64{width} * height <= kMaxImagePixels) return true;
    LogImageError("Image dimensions too large: {}x{}", width, height);
    return false;
}
