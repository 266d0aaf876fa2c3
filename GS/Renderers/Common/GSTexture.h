/*
 * Keeps the size, format, state and pending clear that the textures of a device share, while
 * derived classes supply the storage and the transfers. Setting a clear only records a state and a
 * 32-bit value here; no pixel is touched. A read-back runs in a fixed order: copy from a texture,
 * flush, map, then read through the pointer and pitch that mapping provides.
 */
#pragma once
// The texture and read-back bases of the device layer: their description, the format table with its
// block sizes, and the pitch and size arithmetic that uploads and read-backs share.

#include "GS/GSLocalMemory/GSLocalMemory.h"
#include "common/Types.h"

#include <cstring>
#include <string>

class GSTexture {
public:
    // The values index the bytes-per-block table in GSTexture.cpp, and the block size test takes
    // BC1 to BC7 as one range. A new format has to fit both.
    enum class Format : u8 {
        Invalid = 0, Color = 1, ColorHQ = 2, ColorHDR = 3, ColorClip = 4, DepthStencil = 5, DepthColor = 6,
        UNorm8 = 7, UInt16 = 8, UInt32 = 9, PrimID = 10, BC1 = 11, BC2 = 12, BC3 = 13, BC7 = 14,
    };
    // Bits that can be combined in m_type. Texture is 0, the absence of the others, so it cannot
    // be tested with a mask.
    enum Type : u8 { Texture = 0, DepthStencilTarget = 1, RenderTarget = 2, Feedback = 4, RWTexture = 8 };
    enum class State : u8 { Dirty = 0, Cleared = 1, Invalidated = 2 };

    GSTexture() = default;
    // Virtual because owners delete textures through this base, as the uploader does with its
    // spares.
    virtual ~GSTexture() = default;
    GSTexture(const GSTexture&) = delete;
    GSTexture& operator=(const GSTexture&) = delete;

    virtual void* GetNativeHandle() const = 0;
    // The pitch is the distance in bytes between rows of data, which starts at the rectangle's
    // first texel and not at the texture's.
    virtual bool Update(const GSVector4i& r, const void* data, int pitch, int level = 0) = 0;
    // Rows of the rectangle for writing: pointer and pitch, or false.
    virtual bool Map(u8*& bits, int& pitch, const GSVector4i* r = nullptr, int level = 0) = 0;
    virtual void Unmap() = 0;
    virtual void GenerateMipmap() = 0;
    virtual bool CheckLayoutFlag() const { return (m_type & RWTexture) != 0; }

    // Bytes per texel, or per 4x4 block of the compressed formats.
    static u32 GetCompressedBytesPerBlock(Format format);
    // Texels along one side of a block: 4 for the BC formats, 1 for the rest.
    static u32 GetCompressedBlockSize(Format format);
    static u32 GetRowLengthForPitchOfFormat(Format format, u32 pitch);
    u32 GetCompressedBytesPerBlock() const { return GetCompressedBytesPerBlock(m_format); }
    u32 GetCompressedBlockSize() const { return GetCompressedBlockSize(m_format); }
    u32 GetUploadPitch(u32 width) const;
    u32 GetRowLengthForPitch(u32 pitch) const { return GetRowLengthForPitchOfFormat(m_format, pitch); }
    // Takes the pitch from the caller, so padded rows are counted; a pitch of 1 yields just the
    // number of block rows.
    u32 GetUploadSize(u32 height, u32 pitch) const;
    bool IsCompressedFormat() const { return GetCompressedBlockSize() == 4; }
    // Does nothing for a single level or a compressed format, and leaves the flag set in those
    // cases.
    void GenerateMipmapsIfNeeded();
    // Debug image of the texture; false after one logged line.
    bool Save(const std::string& path);

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetMipmapLevels() const { return m_levels; }
    Format GetFormat() const { return m_format; }
    u8 GetType() const { return m_type; }
    bool IsRenderTarget() const { return (m_type & RenderTarget) != 0; }
    bool IsDepthStencil() const { return (m_type & DepthStencilTarget) != 0; }
    State GetState() const { return m_state; }
    void SetState(State s) { m_state = s; }
    u32 GetClearColor() const { return m_clear_value; }
    // Sets state and value together, so that a Cleared texture has the matching value; SetState
    // alone leaves an older one in place.
    void SetClearColor(u32 c) {
        m_state = State::Cleared;
        m_clear_value = c;
    }
    // A depth target's pending clear keeps the float's bits where a colour target keeps its colour.
    float GetClearDepth() const {
        // Copies the bits instead of converting the number: a depth of 1.0f is held as 0x3F800000,
        // which is also what GetClearColor would return for it.
        float d;
        std::memcpy(&d, &m_clear_value, sizeof(d));
        return d;
    }
    void SetClearDepth(float d) {
        m_state = State::Cleared;
        std::memcpy(&m_clear_value, &d, sizeof(d));
    }
    u32 GetLastFrameUsed() const { return m_last_frame_used; }
    void SetLastFrameUsed(u32 f) { m_last_frame_used = f; }
    bool NeedsMipmaps() const { return m_needs_mipmaps; }

protected:
    int m_width = 0;
    int m_height = 0;
    int m_levels = 0;
    u8 m_type = 0;
    Format m_format = Format::Invalid;
    State m_state = State::Dirty;
    u32 m_last_frame_used = 0;
    // Starts true, so the first GenerateMipmapsIfNeeded on a plain texture with two or more levels
    // builds them.
    bool m_needs_mipmaps = true;
    // Shared by colour and depth clears; the last one set wins.
    u32 m_clear_value = 0;
};

// Memory the CPU can read, filled from a texture. Size and format are fixed at construction, and
// the pitch stays 0 until a derived class sets it.
class GSDownloadTexture {
public:
    GSDownloadTexture(u32 width, u32 height, GSTexture::Format format)
        : m_width(width), m_height(height), m_format(format) {}
    virtual ~GSDownloadTexture() = default;
    GSDownloadTexture(const GSDownloadTexture&) = delete;
    GSDownloadTexture& operator=(const GSDownloadTexture&) = delete;

    virtual void CopyFromTexture(const GSVector4i& drc, GSTexture* stex, const GSVector4i& src, u32 src_level,
                                 bool use_transfer_pitch = true) = 0;
    virtual bool Map(const GSVector4i& read_rc) = 0;
    virtual void Unmap() = 0;
    virtual void Flush() = 0;

    // Static, so a derived class can size its buffer before the object exists. It must get the
    // same pitch_align as GetTransferPitch for rows and buffer to agree.
    static u32 GetBufferSize(u32 width, u32 height, GSTexture::Format format, u32 pitch_align);
    u32 GetTransferPitch(u32 width, u32 pitch_align) const;
    void GetTransferSize(const GSVector4i& rc, u32* copy_offset, u32* copy_size, u32* copy_rows) const;

    u32 GetWidth() const { return m_width; }
    u32 GetHeight() const { return m_height; }
    GSTexture::Format GetFormat() const { return m_format; }
    const u8* GetMapPointer() const { return m_map_pointer; }
    u32 GetMapPitch() const { return m_current_pitch; }
    bool IsMapped() const { return m_map_pointer != nullptr; }

protected:
    u32 m_width;
    u32 m_height;
    GSTexture::Format m_format;
    // Null means not mapped; IsMapped tests nothing else.
    const u8* m_map_pointer = nullptr;
    u32 m_current_pitch = 0;
    bool m_needs_flush = false;
};
