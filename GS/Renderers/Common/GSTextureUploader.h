#pragma once
// Textures made and filled on a thread other than the GS thread, for a device that can do that: a loader
// thread hands the GS thread textures that are ready to draw with, so the GS thread never copies their texels.
// The device's pool gives the uploader the plain textures it lets go, when they are of a shape the uploader
// made lately: Upload fills one of those again rather than making a new one, and the GS thread destroys
// fewer textures.

#include "GS/Renderers/Common/GSTexture.h"

#include <mutex>
#include <span>
#include <utility>
#include <vector>

class GSTextureUploader {
public:
    // One level's texels: rows of pitch bytes (rows of 4x4 blocks for the compressed formats).
    struct Level {
        int width = 0, height = 0;
        const void* data = nullptr;
        int pitch = 0;
    };
    // Spares waiting at most, and the frames one waits before the GS thread destroys it after all.
    static constexpr size_t kSparesAtMost = 256;
    static constexpr u32 kSpareFrames = 10;

    GSTextureUploader();
    // On the GS thread: destroys the spares.
    virtual ~GSTextureUploader();
    GSTextureUploader(const GSTextureUploader&) = delete;
    GSTextureUploader& operator=(const GSTextureUploader&) = delete;

    // On the uploader's thread: a plain texture with these levels (level 0 first), filled, and ready to be
    // drawn with on the GS thread once this returns; null on failure. The texture then belongs to the GS
    // thread, which releases it as any other.
    virtual GSTexture* Upload(GSTexture::Format format, std::span<const Level> levels) = 0;
    // On the uploader's thread: releases a texture of Upload that never reached the GS thread.
    virtual void Discard(GSTexture* texture) = 0;

    // On the GS thread, for a plain texture the pool lets go at frame: kept as a spare when Upload made one of
    // its shape lately, uploads went on in the last kSpareFrames frames, there is room, and the device has
    // finished every use of it; false: the caller keeps it (and destroys it).
    bool KeepSpare(GSTexture* texture, u32 frame);
    // On the GS thread, once a frame: destroys the spares kept for kSpareFrames frames.
    void ExpireSpares(u32 frame);
    size_t SpareCount() const;

protected:
    // On the uploader's thread: a spare of the shape, taken out, or null; the shape is one Upload wants.
    GSTexture* TakeSpare(GSTexture::Format format, int width, int height, int levels);
    // On the GS thread: whether the device is done with the texture, whose contents Upload may then replace;
    // the device's draw state lets it go.
    virtual bool ReleaseForRefill(GSTexture* texture) = 0;

private:
    struct Shape {
        GSTexture::Format format;
        int width, height, levels;
        bool operator==(const Shape&) const = default;
    };
    static Shape ShapeOf(const GSTexture& t);
    // The shapes Upload asked for, most recent first.
    static constexpr size_t kShapesKept = 32;

    mutable std::mutex m_lock;
    std::vector<Shape> m_shapes;
    // With the frame each was kept at, oldest first.
    std::vector<std::pair<GSTexture*, u32>> m_spares;
    // Uploads since the last ExpireSpares, and the frame of the last one that saw some.
    u32 m_uploads_since_expiry = 0;
    u32 m_last_upload_frame = 0;
    // The GS thread's list of the spares it destroys, kept from one frame to the next.
    std::vector<GSTexture*> m_expired;
};
