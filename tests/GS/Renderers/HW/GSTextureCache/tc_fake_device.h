#pragma once
// The headless device with a call log, counters of the bytes its textures hold, and failures on request:
// the texture cache's decisions are read from here. Like the Vulkan device it gives the texture loader an
// uploader, which makes host-memory textures on the loader's thread; the counters and the log take that
// thread's textures too (failures on request stay the GS thread's).

#include "GS/Renderers/Common/GSDevice.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

class TcFakeDevice;

class TcFakeTexture final : public GSTextureCPU {
public:
    TcFakeTexture(TcFakeDevice& dev, u32 id, u8 type, int width, int height, int levels, Format format);
    ~TcFakeTexture() override;
    bool Update(const GSVector4i& r, const void* data, int pitch, int level = 0) override;
    bool Map(u8*& bits, int& pitch, const GSVector4i* r = nullptr, int level = 0) override;
    u32 Id() const { return m_id; }

private:
    TcFakeDevice& m_dev;
    u32 m_id;
};

class TcFakeDevice final : public GSDevice {
public:
    TcFakeDevice();
    ~TcFakeDevice() override;

    GSTexture* CreateSurface(u8 type, int width, int height, int levels, GSTexture::Format format) override;
    std::unique_ptr<GSTextureUploader> CreateTextureUploader() override;
    GSDownloadTexture* CreateDownloadTexture(u32 w, u32 h, GSTexture::Format format) override;
    void DoStretchRectConvert(GSTexture* src, const GSVector4& sRect, GSTexture* dst, const GSVector4& dRect,
                              ShaderConvertRequest request, bool linear) override;
    void DrawMultiStretchRects(const MultiStretchRect* rects, u32 count, GSTexture* dst,
                               ShaderConvertRequest request) override;
    void CopyRect(GSTexture* src, GSTexture* dst, const GSVector4i& rect, u32 dest_x, u32 dest_y) override;
    void ConvertToIndexedTexture(GSTexture* sTex, float sScale, u32 offsetX, u32 offsetY, u32 SBW, u32 SPSM,
                                 GSTexture* dTex, u32 DBW, u32 DPSM) override;

    // The n-th creation, map (of a texture or a readback buffer) or download-texture creation from now on fails
    // (1 = the next), count times.
    void FailCreate(u32 n, u32 count = 2) { m_fail_create = {n, count}; }
    void FailMap(u32 n, u32 count = 1) { m_fail_map = {n, count}; }
    void FailDownload(u32 n, u32 count = 1) { m_fail_download = {n, count}; }

    // Bytes of every texture in existence, and of those out of the pool (held by a user).
    u64 LiveBytes() const { return m_live_bytes; }
    u64 HeldBytes() const { return m_live_bytes - GetPoolMemoryUsage(); }
    u32 LiveTextures() const { return m_live_textures; }
    u32 HeldTextures() const {
        return m_live_textures - static_cast<u32>(GetTexturePoolSize() + GetTargetPoolSize());
    }
    // Textures the loader's thread made through the uploader.
    u32 UploadedTextures() const { return m_uploaded; }
    // The calls since the last TakeLog.
    std::vector<std::string> TakeLog();
    void Log(std::string line);
    static std::string Name(const GSTexture* t);

private:
    friend class TcFakeTexture;
    friend class TcFakeDownload;
    friend class TcFakeUploader;
    struct Failure {
        u32 n = 0, count = 0;
        bool Hit(); // counts one call, true when it is to fail
    };
    // A new texture, logged; on any thread.
    TcFakeTexture* MakeTexture(u8 type, int width, int height, int levels, GSTexture::Format format);

    Failure m_fail_create, m_fail_map, m_fail_download;
    std::atomic<u32> m_next_id{1};
    std::atomic<u64> m_live_bytes{0};
    std::atomic<u32> m_live_textures{0};
    std::atomic<u32> m_uploaded{0};
    std::mutex m_log_lock;
    std::vector<std::string> m_log;
};
