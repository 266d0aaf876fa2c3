#pragma once
// Textures made and filled on a thread other than the GS thread, for a device that can do that: a loader
// thread hands the GS thread textures that are ready to draw with, so the GS thread never copies their texels.
// The device's pool gives the uploader the plain textures it lets go: those of a shape the uploader made
// lately are filled again by Upload rather than a new one made, and the others (and the spares nobody filled)
// are destroyed on the uploader's thread, so the GS thread destroys none of them.

#include "GS/Renderers/Common/GSTexture.h"

#include <atomic>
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
    // Spares waiting at most, and the frames one waits before it is destroyed after all; textures waiting to
    // be destroyed at most (past that the GS thread destroys them, as without an uploader).
    static constexpr size_t kSparesAtMost = 256;
    static constexpr u32 kSpareFrames = 10;
    static constexpr size_t kRetiredAtMost = 1024;

    GSTextureUploader();
    // On the GS thread: destroys the spares.
    virtual ~GSTextureUploader();
    GSTextureUploader(const GSTextureUploader&) = delete;
    GSTextureUploader& operator=(const GSTextureUploader&) = delete;

    // On the uploader's thread: a plain texture with these levels (level 0 first), filled, and ready to be
    // drawn with on the GS thread once this returns; null on failure. The texture then belongs to the GS
    // thread, which releases it as any other.
    virtual GSTexture* Upload(GSTexture::Format format, std::span<const Level> levels) = 0;
    // On the uploader's thread: releases a texture the device is done with and nothing binds, one of Upload
    // that never reached the GS thread or one put aside to be destroyed.
    virtual void Discard(GSTexture* texture) = 0;

    // On the GS thread, for a plain texture the pool lets go at frame, once the device has finished every use
    // of it: kept as a spare when Upload made one of its shape lately, uploads went on in the last
    // kSpareFrames frames and there is room, else put aside for DestroyRetired while there is room there;
    // false: the caller keeps it (and destroys it).
    bool KeepSpare(GSTexture* texture, u32 frame);
    // On the GS thread, once a frame: the spares kept for kSpareFrames frames are put aside as well.
    void ExpireSpares(u32 frame);
    size_t SpareCount() const;
    // Whether textures wait for DestroyRetired, asked without the lock.
    bool HasRetired() const { return m_has_retired.load(std::memory_order_relaxed); }
    size_t RetiredCount() const;
    // On the uploader's thread: destroys the textures put aside so far.
    void DestroyRetired();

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
    // Released for destruction on the uploader's thread, and its list of them while it destroys them.
    std::vector<GSTexture*> m_retired;
    std::vector<GSTexture*> m_destroying;
    std::atomic<bool> m_has_retired{false};
};
