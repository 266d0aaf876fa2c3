// GSDevice11 itself over Wine's Direct3D 11 and DXGI: creation with its capability log on a 632x453
// window, the driver information, presented frames, a stretched copy read back through a download
// texture, and the device-creation benchmark over a cold and a warm shader cache.
#include "GS/GSState/GSConfig.h"
#include "GS/Renderers/DX11/D3D11Platform.h"
#include "GS/Renderers/DX11/GSDevice11.h"
#include "GS/Renderers/DX11/GSTexture11.h"
#include "common/EmuFolders.h"
#include "common/RenderWindow.h"
#include "tests/GS/Renderers/Common/hw_draw_records.h"
#include "tests/GS/Renderers/DX11/windows/win_test.h"

#include <cstring>
#include <filesystem>
#include <memory>

namespace {

// Publishes a test window to the host for as long as the object lives. It is declared before the
// device in each test, so it is destroyed after it and the swap chain never outlasts its window.
struct Window {
    void* handle = nullptr;
    Window(int w, int h) : handle(win_test::make_window(w, h)) {
        RenderWindowInfo info;
        info.type = RenderWindowInfo::Type::Win32;
        info.window_handle = handle;
        info.surface_width = u32(w);
        info.surface_height = u32(h);
        Host::StoreRenderWindow(info);
    }
    ~Window() {
        // The stored description is withdrawn first, so nothing can pick up the handle of a window
        // that is already gone.
        Host::StoreRenderWindow(std::nullopt);
        if (handle) win_test::destroy_window(handle);
    }
};

// The device takes ownership of a fresh platform object. Nothing is opened here; that waits for
// Create, which each caller must check.
std::unique_ptr<GSDevice11> make_device() {
    return std::make_unique<GSDevice11>(std::make_unique<D3D11::WindowsPlatform>(win_test::wine_shader_source));
}

// Creation, the capability log, driver information and two presented frames.
int gsdevice(const std::vector<std::string>& args) {
    // Both folders must be set before Create, because the shader cache and logs are placed by
    // them. Without an argument everything lands in the current directory.
    EmuFolders::Cache = EmuFolders::Logs = args.empty() ? "." : args[0];
    Window window(632, 453);
    WT_CHECK(window.handle != nullptr);
    std::unique_ptr<GSDevice11> dev = make_device();
    const bool created = dev->Create(1, false);
    WT_CHECK(created);
    // Everything below needs a working device. The returned 1 becomes the exit code of the
    // process.
    if (!created) return 1;
    WT_CHECK(win_test::logged("D3D11: Adapter: "));
    // Only the labels are looked for, since the values after them depend on the adapter.
    for (const char* line : {"D3D11: DXTn Texture Compression: ", "D3D11: BC6/7 Texture Compression: ",
                             "D3D11: Conservative Depth: ", "D3D11: Depth Testing and Sampling: ",
                             "D3D11: RGBA16 UNORM Hardware Blending: ", "D3D11: Rasterizer Ordered Views: "})
        WT_CHECK(win_test::logged(line));
    WT_CHECK(win_test::logged("D3D11: Creating a 632x453 flip-discard windowed swap chain"));
    WT_CHECK(dev->HasSurface());
    WT_CHECK(dev->GetWindowWidth() == 632 && dev->GetWindowHeight() == 453);
    const std::string info = dev->GetDriverInfo();
    std::printf("driver info: %s\n", info.c_str());
    // rfind with position 0 tests the prefix alone, so both 11_0 and 11_1 pass.
    WT_CHECK(info.rfind("D3D_FEATURE_LEVEL_11_", 0) == 0);
    WT_CHECK(info.find("VID: 0x") != std::string::npos);
    WT_CHECK(dev->GetFeatureLevel() >= D3D11::FeatureLevel::L11_0);
    WT_CHECK(dev->Features().vs_expand && dev->Features().cas_pipelines);
    // 16384 is the largest 2D texture side that Direct3D 11 guarantees at feature level 11.
    WT_CHECK(dev->GetMaxTextureSize() == 16384);
    WT_CHECK(dev->ShaderCache()->Files().HasFiles());

    for (int frame = 0; frame < 2; ++frame) {
        WT_CHECK(dev->BeginPresent(false) == GSDevice::PresentResult::OK);
        dev->EndPresent();
        win_test::pump_messages();
    }
    // A skipped frame has no EndPresent: that call only follows a BeginPresent that returned OK.
    WT_CHECK(dev->BeginPresent(true) == GSDevice::PresentResult::FrameSkipped);
    dev->SetVSyncMode(2, false);
    WT_CHECK(win_test::logged("D3D11: Creating a 632x453 flip-discard windowed swap chain"));
    WT_CHECK(dev->HasSurface());
    // The next frame goes through the same present path with GPU timing switched on.
    WT_CHECK(dev->SetGPUTimingEnabled(true));
    WT_CHECK(dev->BeginPresent(false) == GSDevice::PresentResult::OK);
    dev->EndPresent();

    // A resize takes the window's new client size; the same size again only changes the scale.
    WT_CHECK(win_test::resize_window(window.handle, 800, 600));
    dev->ResizeWindow(800, 600, 1.0f);
    WT_CHECK(dev->GetWindowWidth() == 800 && dev->GetWindowHeight() == 600);
    dev->ResizeWindow(800, 600, 1.5f);
    WT_CHECK(dev->GetWindowInfo().surface_scale == 1.5f);
    WT_CHECK(dev->BeginPresent(false) == GSDevice::PresentResult::OK);
    dev->EndPresent();
    // Destroy runs while the window still exists; the surface must be gone afterwards even though
    // the device object lives on.
    dev->Destroy();
    WT_CHECK(!dev->HasSurface());
    return 0;
}

// A stretched copy through the convert pass and a read-back through a download texture equal the source;
// a pending clear reaches the read-back too.
int gsdevice_stretch(const std::vector<std::string>& args) {
    EmuFolders::Cache = EmuFolders::Logs = args.empty() ? "." : args[0];
    Window window(64, 64);
    std::unique_ptr<GSDevice11> dev = make_device();
    if (!dev->Create(0, false)) {
        WT_CHECK(false);
        return 1;
    }
    constexpr int kSize = 16;
    // The create calls return raw pointers that the caller owns, so each goes straight into a
    // unique_ptr.
    std::unique_ptr<GSTexture> src(dev->CreateSurface(GSTexture::Texture, kSize, kSize, 1, GSTexture::Format::Color));
    std::unique_ptr<GSTexture> dst(dev->CreateSurface(GSTexture::RenderTarget, kSize, kSize, 1, GSTexture::Format::Color));
    std::unique_ptr<GSDownloadTexture> rb(dev->CreateDownloadTexture(kSize, kSize, GSTexture::Format::Color));
    WT_CHECK(src && dst && rb);
    if (!src || !dst || !rb) return 1;
    std::vector<u32> pixels(kSize * kSize);
    // Every pixel gets its own value, so a shifted or swapped pixel shows. Pixel 1 is 0xFF010203.
    // At i = 255 the product is 0x010100FD and carries into the top byte, but the OR with
    // 0xFF000000 keeps alpha at 0xFF.
    for (int i = 0; i < kSize * kSize; ++i) pixels[size_t(i)] = 0xFF000000u | u32(i * 0x010203);
    WT_CHECK(src->Update({0, 0, kSize, kSize}, pixels.data(), kSize * 4));
    // The source rectangle is in texture coordinates from 0 to 1 and the destination in pixels.
    // Both textures are 16x16, so each target pixel centre falls on one texel centre and the copy
    // can be compared exactly.
    dev->StretchRect(src.get(), GSVector4(0.0f, 0.0f, 1.0f, 1.0f), dst.get(), GSVector4(0, 0, kSize, kSize),
                     ShaderConvertRequest::Make(ShaderConvert::COPY, 0xF), false);
    // The copy only records the transfer. The bytes can be read after Map, which has to come
    // second.
    rb->CopyFromTexture({0, 0, kSize, kSize}, dst.get(), {0, 0, kSize, kSize}, 0);
    WT_CHECK(rb->Map({0, 0, kSize, kSize}));
    int wrong = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            u32 v;
            // Rows lie GetMapPitch bytes apart, which may be more than the 16 * 4 = 64 bytes of
            // pixels in a row.
            std::memcpy(&v, rb->GetMapPointer() + size_t(y) * rb->GetMapPitch() + size_t(x) * 4, 4);
            // Mismatches are counted and checked once, so a bad copy gives one failed check
            // instead of up to 256.
            wrong += v != pixels[size_t(y * kSize + x)];
        }
    WT_CHECK(wrong == 0);

    dev->ClearRenderTarget(dst.get(), 0x80FF0000u);
    rb->CopyFromTexture({0, 0, kSize, kSize}, dst.get(), {0, 0, kSize, kSize}, 0);
    // The texture was mapped for the earlier copy. The new copy replaces that content, so it is
    // mapped again before reading.
    WT_CHECK(rb->Map({0, 0, kSize, kSize}));
    u32 cleared;
    // One pixel is enough here, as a clear gives the whole target a single value.
    std::memcpy(&cleared, rb->GetMapPointer(), 4);
    WT_CHECK(cleared == 0x80FF0000u);
    // The textures belong to the device, so they are released before it is destroyed.
    rb.reset();
    src.reset();
    dst.reset();
    dev->Destroy();
    return 0;
}

// Reads the first four bytes of the mapped data. The caller must have mapped the texture
// successfully, which is why the uses below put Map before it in an && chain. memcpy avoids
// reading a byte pointer as a u32.
u32 first_word(const GSDownloadTexture& d) {
    u32 v;
    std::memcpy(&v, d.GetMapPointer(), 4);
    return v;
}

// A flat-coloured triangle through the hardware draw, read back: exactly the pixels whose centres it holds
// take its colour, the others keep the clear.
int hwdraw(const std::vector<std::string>& args) {
    EmuFolders::Cache = EmuFolders::Logs = args.empty() ? "." : args[0];
    std::unique_ptr<GSDevice11> dev = make_device();
    if (!dev->Create(0, false)) {
        WT_CHECK(false);
        return 1;
    }
    constexpr int kSize = 8;
    // The two colours differ in all four bytes, so a channel that is not written, or a blend with
    // the old content, changes the comparison.
    constexpr u32 kClear = 0x20103000u, kColour = 0xFF4080C0u;
    std::unique_ptr<GSTexture> rt(dev->CreateSurface(GSTexture::RenderTarget, kSize, kSize, 1, GSTexture::Format::Color));
    std::unique_ptr<GSDownloadTexture> rb(dev->CreateDownloadTexture(kSize, kSize, GSTexture::Format::Color));
    WT_CHECK(rt && rb);
    if (!rt || !rb) return 1;
    dev->ClearRenderTarget(rt.get(), kClear);

    // (0, 0), (8, 0), (8, 7.5) in 12.4 fixed point: no pixel centre lies on an edge.
    hw_draw_test::Vertex verts[3];
    // Only the coordinates that are not zero are set below; the first vertex stays at the origin.
    // In 12.4 fixed point 8 * 16 = 128 is 8 pixels and 120 is 7.5 pixels.
    for (hw_draw_test::Vertex& v : verts) std::memcpy(v.rgba, &kColour, 4);
    verts[1].x = 8 * 16;
    verts[2].x = 8 * 16;
    // A height of 8 would give the long edge a slope of 1 and run it through the centres (0.5,
    // 0.5), (1.5, 1.5) and so on, where the rasterizer's tie rule would decide. 7.5 keeps the edge
    // clear of them.
    verts[2].y = 120;
    const u16 indices[3] = {0, 1, 2};
    GSHWDrawConfig c;
    c.rt = rt.get();
    c.verts = verts;
    c.nverts = 3;
    c.indices = indices;
    c.nindices = 3;
    c.indices_per_primitive = 3;
    c.topology = GSHWDrawConfig::Topology::Triangle;
    // Scissor and draw area cover the whole target, so only the triangle's own edges limit what is
    // drawn.
    c.scissor = c.drawarea = GSVector4i(0, 0, kSize, kSize);
    c.colormask = 0xF;
    c.ps.tfx = 4;
    c.depth.ztst = 1;
    // The scale is 2 / (16 * 8) = 1/64, which maps the 128 fixed-point units across the target to
    // 2, the full width of clip space. The offset of 1 centres that span on zero.
    c.cb_vs.vertex_scale[0] = c.cb_vs.vertex_scale[1] = 2.0f / (16 * kSize);
    c.cb_vs.vertex_offset[0] = c.cb_vs.vertex_offset[1] = 1.0f;
    c.cb_vs.max_depth = 0xFFFFFFFFu;
    dev->RenderHW(c);

    rb->CopyFromTexture({0, 0, kSize, kSize}, rt.get(), {0, 0, kSize, kSize}, 0);
    WT_CHECK(rb->Map({0, 0, kSize, kSize}));
    // The loop below reads through this pointer, so a failed mapping ends the test here.
    if (!rb->GetMapPointer()) return 1;
    int wrong = 0, covered = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            u32 v;
            std::memcpy(&v, rb->GetMapPointer() + size_t(y) * rb->GetMapPitch() + size_t(x) * 4, 4);
            // Works out the expected shape on the CPU: the long edge has slope 7.5 / 8 = 0.9375
            // and a pixel counts when its centre lies above it. In column 7 the limit is 0.9375 *
            // 7.5 = 7.03, so row 6 (6.5) is inside and row 7 (7.5) is not.
            const bool inside = (y + 0.5) < 0.9375 * (x + 0.5);
            covered += inside;
            if (v != (inside ? kColour : kClear)) {
                ++wrong;
                std::fprintf(stderr, "pixel %d,%d: %08X\n", x, y, v);
            }
        }
    // The columns hold 0, 1, 2 up to 7 covered pixels, 28 in total. The lower bound keeps the test
    // from passing on an expected shape that is empty or nearly so.
    WT_CHECK(covered > 20 && wrong == 0);
    rb.reset();
    rt.reset();
    dev->Destroy();
    return 0;
}

// The device's textures and read-backs: pending clears, levels, compressed uploads, depth.
int textures(const std::vector<std::string>& args) {
    EmuFolders::Cache = EmuFolders::Logs = args.empty() ? "." : args[0];
    std::unique_ptr<GSDevice11> dev = make_device();
    // No window: the textures need none.
    if (!dev->Create(0, false)) {
        WT_CHECK(false);
        return 1;
    }
    // Gives the raw bits of a float, so float targets can be compared as exact words like the
    // colour ones; 0.5f becomes 0x3F000000.
    const auto float_bits = [](float f) {
        u32 v;
        std::memcpy(&v, &f, 4);
        return v;
    };
    using F = GSTexture::Format;

    // Pending clears become clears at the first use: colour bytes over 255, a float target's value in red.
    struct ClearCase {
        F format;
        u32 value, expected;
    };
    const ClearCase clears[] = {{F::Color, 0x80FF0000u, 0x80FF0000u}, {F::DepthColor, float_bits(0.5f), float_bits(0.5f)}};
    for (const ClearCase& c : clears) {
        std::unique_ptr<GSTexture> t(dev->CreateSurface(GSTexture::RenderTarget, 4, 4, 1, c.format));
        std::unique_ptr<GSDownloadTexture11> rb(
            static_cast<GSDownloadTexture11*>(dev->CreateDownloadTexture(4, 4, c.format)));
        WT_CHECK(t && rb);
        // A format that cannot be created fails its check, and the next one is still tested.
        if (!t || !rb) continue;
        // SetClearColor only records the value. The copy that follows has to carry it out first,
        // which the Dirty state after it confirms.
        t->SetClearColor(c.value);
        rb->CopyFromTexture({0, 0, 4, 4}, t.get(), {0, 0, 4, 4}, 0);
        WT_CHECK(t->GetState() == GSTexture::State::Dirty);
        // The copy stays pending until Map collects it.
        WT_CHECK(rb->CopyPending());
        WT_CHECK(rb->Map({0, 0, 4, 4}) && first_word(*rb) == c.expected);
        const u8* first = rb->GetMapPointer();
        WT_CHECK(rb->Map({0, 0, 4, 4}) && rb->GetMapPointer() == first); // mapped already: nothing asked
    }

    // Levels: an upload beyond them is refused; level 0 asks for new mipmaps, level 1 does not.
    std::unique_ptr<GSTexture> mip(dev->CreateSurface(GSTexture::Texture, 8, 8, 2, F::Color));
    // The cast holds because the device that made the texture is a GSDevice11. Asking for two
    // levels is what must bring the mipmap flag.
    WT_CHECK(mip && (static_cast<GSTexture11*>(mip.get())->GetDesc().misc_flags & D3D11::Misc::GenerateMips));
    if (mip) {
        std::vector<u32> px(64, 0xFF336699u);
        // The texture has levels 0 and 1, so level 2 is the first one out of range.
        WT_CHECK(!mip->Update({0, 0, 8, 8}, px.data(), 32, 2));
        // This runs first to bring the flag to false. Otherwise the level 1 upload could not show
        // that it leaves the flag alone, and the level 0 upload could not show that it sets it.
        mip->GenerateMipmapsIfNeeded();
        WT_CHECK(!mip->NeedsMipmaps());
        // The pitch stays 32 bytes, the row size of the 8 pixel wide source, though only 4 pixels
        // of each row are taken.
        WT_CHECK(mip->Update({0, 0, 4, 4}, px.data(), 32, 1) && !mip->NeedsMipmaps());
        WT_CHECK(mip->Update({0, 0, 8, 8}, px.data(), 32, 0) && mip->NeedsMipmaps());
    }

    // A compressed upload covers whole blocks: (1, 1, 5, 5) lands in the two blocks by two at the origin.
    std::unique_ptr<GSTexture> bc(dev->CreateSurface(GSTexture::Texture, 8, 8, 1, F::BC1));
    std::unique_ptr<GSDownloadTexture> bc_rb(dev->CreateDownloadTexture(8, 8, F::BC1));
    WT_CHECK(bc && bc_rb);
    if (bc && bc_rb) {
        // BC1 stores 4x4 pixels in 8 bytes, so 8x8 pixels are two rows of two blocks: 16 bytes a
        // row, 32 in all.
        u8 blocks[32];
        // The bytes run from 1 to 156 without wrapping or repeating, so a misplaced block cannot
        // match.
        for (int i = 0; i < 32; ++i) blocks[i] = u8(i * 5 + 1);
        WT_CHECK(bc->Update({1, 1, 5, 5}, blocks, 16, 0));
        bc_rb->CopyFromTexture({0, 0, 8, 8}, bc.get(), {0, 0, 8, 8}, 0);
        WT_CHECK(bc_rb->Map({0, 0, 8, 8}));
        if (bc_rb->GetMapPointer()) {
            WT_CHECK(std::memcmp(bc_rb->GetMapPointer(), blocks, 16) == 0);
            // One pitch step in the mapped data is a row of blocks, not of pixels. The rows are
            // compared apart because the pitch may exceed 16 bytes.
            WT_CHECK(std::memcmp(bc_rb->GetMapPointer() + bc_rb->GetMapPitch(), blocks + 16, 16) == 0);
        }
    }

    // Depth: sampled as R32_FLOAT_X8X24, a read-only view exists, and a read-back copies it whole.
    std::unique_ptr<GSTexture> depth(dev->CreateSurface(GSTexture::DepthStencilTarget, 4, 4, 1, F::DepthStencil));
    std::unique_ptr<GSTexture> colour(dev->CreateSurface(GSTexture::RenderTarget, 4, 4, 1, F::Color));
    std::unique_ptr<GSDownloadTexture> depth_rb(dev->CreateDownloadTexture(4, 4, F::DepthStencil));
    WT_CHECK(depth && colour && depth_rb);
    if (depth && colour && depth_rb) {
        auto* d11 = static_cast<GSTexture11*>(depth.get());
        WT_CHECK(d11->GetShaderResourceView() && d11->GetDepthStencilView());
        WT_CHECK(d11->GetReadOnlyDepthStencilView());
        // A colour target has no depth view to offer and must answer null.
        WT_CHECK(!static_cast<GSTexture11*>(colour.get())->GetReadOnlyDepthStencilView());
        depth->SetClearDepth(0.25f);
        // The request names one pixel, (1, 1) to (3, 3), yet the check reads pixel (0, 0). That
        // one holds 0.25 only if the whole surface was copied, as Direct3D 11 demands for
        // depth-stencil resources.
        depth_rb->CopyFromTexture({3, 3, 4, 4}, depth.get(), {1, 1, 2, 2}, 0);
        WT_CHECK(depth_rb->Map({0, 0, 4, 4}) && first_word(*depth_rb) == float_bits(0.25f));
    }

    // An empty size gives a null pointer and a log line instead of a texture.
    WT_CHECK(!dev->CreateSurface(GSTexture::Texture, 0, 0, 1, F::Color));
    WT_CHECK(win_test::logged("D3D11: Failed to allocate 0x0 surface"));
    mip.reset();
    bc.reset();
    bc_rb.reset();
    depth.reset();
    colour.reset();
    depth_rb.reset();
    dev->Destroy();
    return 0;
}

// The swap chain, adding up the time its creation takes.
class TimedSurface final : public D3D11::Surface {
public:
    // The time goes into a double owned by the caller, so that variable must outlive the surface.
    // TimedPlatform passes its own member.
    TimedSurface(std::unique_ptr<D3D11::Surface> inner, double& spent) : m_inner(std::move(inner)), m_spent(spent) {}
    bool Create(void* window, D3D11::VsyncMode mode) override {
        const double t0 = win_test::seconds_now();
        const bool ok = m_inner->Create(window, mode);
        // The time is added whether or not creation succeeded. Work the inner surface does inside
        // SetVsync or Resize is not counted, as those calls are only passed on.
        m_spent += win_test::seconds_now() - t0;
        return ok;
    }
    void Destroy() override { m_inner->Destroy(); }
    bool Exists() const override { return m_inner->Exists(); }
    void Resize(u32 width, u32 height) override { m_inner->Resize(width, height); }
    bool SetVsync(D3D11::VsyncMode mode) override { return m_inner->SetVsync(mode); }
    void Present() override { m_inner->Present(); }
    bool DeviceLost() const override { return m_inner->DeviceLost(); }
    D3D11::RenderTargetView* BackBufferView() const override { return m_inner->BackBufferView(); }
    u32 Width() const override { return m_inner->Width(); }
    u32 Height() const override { return m_inner->Height(); }

private:
    std::unique_ptr<D3D11::Surface> m_inner;
    double& m_spent;
};

// The Windows platform, noting when the device has been opened and how long the swap chain takes: what
// creation spends apart from those is its own (shaders, buffers, states), apart from the driver's start.
class TimedPlatform final : public D3D11::Platform {
public:
    D3D11::OpenedDevice OpenDevice(std::string_view adapter, bool debug) override {
        D3D11::OpenedDevice d = m_inner.OpenDevice(adapter, debug);
        // Taken after the inner call returns, so the start of the driver falls before this mark.
        opened_at = win_test::seconds_now();
        return d;
    }
    std::unique_ptr<D3D11::Surface> MakeSurface(bool blit) override {
        return std::make_unique<TimedSurface>(m_inner.MakeSurface(blit), swap_chain);
    }
    D3D::HLSLCompiler Compiler() override { return m_inner.Compiler(); }
    std::optional<std::string> ReadShaderSource(std::string_view name) override {
        return m_inner.ReadShaderSource(name);
    }
    void Close() override { m_inner.Close(); }
    // A point on the seconds_now clock, while swap_chain is a length of time in seconds.
    double opened_at = 0;
    double swap_chain = 0;

private:
    D3D11::WindowsPlatform m_inner{win_test::wine_shader_source};
};

// Device creation over a cold shader cache, then over the warm one it left, after one creation that
// takes the process's first-use costs (libraries loaded, the compiler started) out of both.
int bench_device(const std::vector<std::string>& args) {
    const std::string dir = args.empty() ? "." : args[0];
    EmuFolders::Logs = dir;
    Window window(632, 453);
    struct Times {
        double whole = 0, after_open = 0, swap_chain = 0;
    };
    // Times one creation and adds it to the given sums, so the caller can collect several rounds.
    // The folder is made first because the device gets it as its cache folder.
    const auto create = [](const std::string& cache, Times& sum) {
        std::filesystem::create_directories(cache);
        EmuFolders::Cache = cache;
        auto platform = std::make_unique<TimedPlatform>();
        // The platform is moved into the device below, so a plain pointer is kept to read its
        // times. It is valid only while the device holds the platform.
        TimedPlatform* const timed = platform.get();
        const double t0 = win_test::seconds_now();
        GSDevice11 dev(std::move(platform));
        const bool ok = dev.Create(1, false);
        // The end is taken before the check and Destroy, which keeps teardown out of the figures.
        const double t1 = win_test::seconds_now();
        WT_CHECK(ok);
        sum.whole += t1 - t0;
        sum.after_open += t1 - timed->opened_at;
        sum.swap_chain += timed->swap_chain;
        // The device is torn down before the lambda returns, so the next creation over the same
        // folder finds finished cache files.
        dev.Destroy();
    };
    Times first, cold, warm;
    // These times are never printed; the run exists only for its side effects on the process.
    create(dir + "\\first", first);
    constexpr int kRounds = 5;
    for (int round = 0; round < kRounds; ++round) {
        // A new folder per round makes its first creation cold and its second warm. Folders left
        // by an earlier run are accepted as they are, so the cold figure holds only if dir has
        // none of them.
        const std::string cache = dir + "\\round" + std::to_string(round);
        create(cache, cold);
        create(cache, warm);
    }
    // Turns a sum over all rounds into a mean in milliseconds: 2 seconds over 5 rounds gives 400.
    // The ratios use the sums directly, since the division would cancel out.
    const auto ms = [&](double t) { return t * 1000 / kRounds; };
    std::printf("device creation (mean of %d): cold cache %.1f ms, warm cache %.1f ms, %.1fx\n", kRounds,
                ms(cold.whole), ms(warm.whole), cold.whole / warm.whole);
    std::printf("after the device is open: cold cache %.1f ms, warm cache %.1f ms, %.1fx\n", ms(cold.after_open),
                ms(warm.after_open), cold.after_open / warm.after_open);
    // What the shader cache can act on: the open and the swap chain are the same either way.
    const double cold_own = cold.after_open - cold.swap_chain, warm_own = warm.after_open - warm.swap_chain;
    std::printf("swap chain: cold %.1f ms, warm %.1f ms; the rest after the open: cold %.1f ms, warm %.1f ms, %.1fx\n",
                ms(cold.swap_chain), ms(warm.swap_chain), ms(cold_own), ms(warm_own), cold_own / warm_own);
    return 0;
}

} // namespace

// Defined outside the unnamed namespace so that main, in the other source file, can link to it.
// The commands themselves stay local and are reached only through this list.
std::vector<std::pair<std::string, win_test::Command>> win_test::device_commands() {
    return {{"gsdevice", gsdevice}, {"gsdevice-stretch", gsdevice_stretch}, {"bench-device", bench_device},
            {"textures", textures}, {"hwdraw", hwdraw}};
}
