#pragma once
// The images of the full-screen layer: files from the resources folder (or absolute paths) decoded into
// RGBA images, SVG files rendered at a size, uploaded as device textures and kept in a cache of 128 that
// forgets the least recently used; missing images load on a background thread while a placeholder stands
// in. Everything here runs on the GS thread except the loader's decoding.

#include "GS/ImGuiManager/Textures/ImGuiTextures.h"
#include "common/Types.h"
#include "common/image/Image.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class GSTexture;

namespace ImGuiFullscreen {

// A device texture as the layer draws it: the overlay's draw commands name it by its record.
class FullscreenTexture {
public:
    explicit FullscreenTexture(GSTexture* texture);
    ~FullscreenTexture();
    FullscreenTexture(const FullscreenTexture&) = delete;
    FullscreenTexture& operator=(const FullscreenTexture&) = delete;

    GSTexture* GetTexture() const { return m_texture; }
    void* GetID() { return &m_record; }
    int GetWidth() const { return m_record.width; }
    int GetHeight() const { return m_record.height; }

private:
    GSTexture* m_texture;
    ImGuiManager::TextureData m_record;
};
using TexturePtr = std::shared_ptr<FullscreenTexture>;

inline constexpr size_t kTextureCacheSize = 128;
inline constexpr size_t kSvgDataCacheSize = 64;
inline constexpr const char* kLoaderThreadName = "ImGuiFullscreen Texture Loader";
// Bytes of decoded images written to textures per frame (one 512 x 512 cover); a larger image goes up in
// slices of rows over several frames, at least one row a frame.
inline constexpr size_t kUploadBytesPerFrame = 1024 * 1024;

// "{path}_{w}x{h}_{mode}", the floats in their shortest form.
std::string SizedTextureKey(std::string_view path, float w, float h, u8 mode);

// Loads the placeholder and starts the loader; false (logged) without the placeholder.
bool Initialize(const char* placeholder_path);
void Shutdown(bool clear_state);

TexturePtr GetPlaceholderTexture();
std::optional<RGBA8Image> LoadTextureImage(std::string_view name);
std::optional<RGBA8Image> RenderSvgImage(std::string_view path, float w, float h, u8 mode);
TexturePtr UploadTexture(std::string_view name, const RGBA8Image& image);
TexturePtr LoadTexture(std::string_view name);
TexturePtr LoadSvgTexture(std::string_view path, float w, float h, u8 mode);

FullscreenTexture* GetTexture(std::string_view name);
FullscreenTexture* GetCachedTexture(std::string_view name);
FullscreenTexture* GetCachedTextureAtSize(std::string_view path, float w, float h, u8 mode);
FullscreenTexture* GetCachedTextureAtSizeAsync(std::string_view path, float w, float h, u8 mode);
bool InvalidateCachedTexture(std::string_view name);
// Once per frame: decoded images become textures in place of their placeholders, kUploadBytesPerFrame of
// them at most; an image larger than what is left goes on in the next frames and shows once it is whole.
// Answers how many images it wrote to, whole or in part.
size_t UploadAsyncTextures();
// Start of a full-screen frame: trims the cache, then pushes the frame's style.
void BeginLayout();

// For inspection: the cache's size, whether it holds a name, and how many SVG files were read.
size_t TextureCacheSize();
bool TextureCacheContains(std::string_view key);
u64 SvgFileReads();
// Decoded images waiting for upload.
size_t DecodedTextureCount();
// True while the loader has queued work or decoded images wait for upload.
bool HasPendingTextures();
// Uploaded images the loader has not freed yet.
size_t SpentImageCount();

} // namespace ImGuiFullscreen
