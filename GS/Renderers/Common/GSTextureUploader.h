#pragma once
// Textures made and filled on a thread other than the GS thread, for a device that can do that: a loader
// thread hands the GS thread textures that are ready to draw with, so the GS thread never copies their texels.

#include "GS/Renderers/Common/GSTexture.h"

#include <span>

class GSTextureUploader {
public:
    // One level's texels: rows of pitch bytes (rows of 4x4 blocks for the compressed formats).
    struct Level {
        int width = 0, height = 0;
        const void* data = nullptr;
        int pitch = 0;
    };

    virtual ~GSTextureUploader() = default;

    // On the uploader's thread: a new plain texture with these levels (level 0 first), filled, and ready to
    // be drawn with on the GS thread once this returns; null on failure. The texture then belongs to the
    // GS thread, which releases it as any other.
    virtual GSTexture* Upload(GSTexture::Format format, std::span<const Level> levels) = 0;
    // On the uploader's thread: releases a texture of Upload that never reached the GS thread.
    virtual void Discard(GSTexture* texture) = 0;
};
