// WebP through libwebp.

#include "common/image/ImageCodecs.h"

#include "common/FileSystem.h"

#include <webp/decode.h>
#include <webp/encode.h>

#include <cstring>

namespace {

// Replaces the contents of out on success and leaves them alone on failure, unlike the PNG saver,
// which appends.
bool Encode(const RGBA8Image& image, u8 quality, std::vector<u8>* out) {
    u8* encoded = nullptr;
    const size_t size = WebPEncodeRGBA(reinterpret_cast<const u8*>(image.GetPixels().data()),
                                       static_cast<int>(image.GetWidth()), static_cast<int>(image.GetHeight()),
                                       static_cast<int>(image.GetPitch()), static_cast<float>(quality), &encoded);
    // encoded comes from libwebp's allocator, so it is released with WebPFree on both paths, after
    // the copy on success.
    if (size == 0) {
        WebPFree(encoded);
        return false;
    }
    out->assign(encoded, encoded + size);
    WebPFree(encoded);
    return true;
}

} // namespace

namespace ImageCodecs {

bool WebPBufferLoader(RGBA8Image* image, const void* data, size_t size) {
    int width = 0, height = 0;
    // Only the header is parsed here. The sign test must come before the casts to u32, where -1
    // would turn into 4294967295.
    if (!WebPGetInfo(static_cast<const u8*>(data), size, &width, &height) || width <= 0 || height <= 0) {
        LogImageError("WebPGetInfo() failed");
        return false;
    }
    if (!CheckImageSize(static_cast<u32>(width), static_cast<u32>(height))) return false;
    std::vector<u32> pixels(size_t(width) * size_t(height));
    // Bytes per row: a 100 x 50 image has a stride of 400 and needs 20000 bytes, just what pixels
    // holds.
    const int stride = width * 4;
    if (!WebPDecodeRGBAInto(static_cast<const u8*>(data), size, reinterpret_cast<u8*>(pixels.data()),
                            pixels.size() * 4, stride)) {
        LogImageError("WebPDecodeRGBAInto() failed");
        return false;
    }
    image->SetPixels(static_cast<u32>(width), static_cast<u32>(height), std::move(pixels));
    return true;
}

bool WebPBufferSaver(const RGBA8Image& image, std::vector<u8>* buffer, u8 quality) {
    return Encode(image, quality, buffer);
}

bool WebPFileLoader(RGBA8Image* image, const char*, std::FILE* fp) {
    // The decoder wants the whole input in memory, so the stream is read out first; an empty
    // optional gives false without decoding.
    const std::optional<std::vector<u8>> data = FileSystem::ReadBinaryFile(fp);
    return data && WebPBufferLoader(image, data->data(), data->size());
}

bool WebPFileSaver(const RGBA8Image& image, const char*, std::FILE* fp, u8 quality) {
    std::vector<u8> encoded;
    // Written as one item, so fwrite returns 1 only if all the bytes were accepted.
    return Encode(image, quality, &encoded) && std::fwrite(encoded.data(), encoded.size(), 1, fp) == 1;
}

} // namespace ImageCodecs
