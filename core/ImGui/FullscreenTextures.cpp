#include "core/ImGui/FullscreenTextures.h"

#include "GS/Renderers/Common/GSDevice.h"
#include "common/Console.h"
#include "common/EmuFolders.h"
#include "common/FileSystem.h"
#include "common/Path.h"
#include "common/Threading.h"
#include "core/ImGui/FullscreenDialogs.h"
#include "core/ImGui/FullscreenFrame.h"
#include "core/ImGui/FullscreenNotifications.h"
#include "core/ImGui/FullscreenLayout.h"
#include "core/ImGui/FullscreenWidgets.h"
#include "core/ImGui/LRUCache.h"
#include "core/ImGui/SvgImage.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

namespace ImGuiFullscreen {
namespace {

struct SizedRequest {
    u8 mode = 0;
    float w = 0.0f, h = 0.0f;
    std::string path;
};

struct Decoded {
    std::string key;
    RGBA8Image image;
};

struct Textures {
    LRUCache<TexturePtr> cache{kTextureCacheSize};
    TexturePtr placeholder;

    // The SVG bytes serve both threads, so they have their own lock.
    std::mutex svg_lock;
    LRUCache<std::vector<u8>> svg_data{kSvgDataCacheSize};
    u64 svg_reads = 0;

    // The loader runs in the background (it yields to every other thread), so the GS thread never waits on
    // a lock it holds: a loader preempted inside one would hold up a frame for as long as it stays off the
    // processor. The GS thread only tries the locks and leaves what it could not hand over for later.
    std::mutex loader_lock;
    std::condition_variable loader_cv;
    bool quit = false;
    std::deque<std::string> path_queue;
    std::deque<SizedRequest> sized_queue;
    Threading::Thread loader;
    // Requests the GS thread made while the loader held its lock (GS thread only).
    std::deque<std::string> path_outbox;
    std::deque<SizedRequest> sized_outbox;

    // Decoded images have a lock of their own, taken by the GS thread only when `ready` says one is there:
    // a frame that finds nothing does not touch the loader's memory at all.
    std::mutex done_lock;
    std::deque<Decoded> done_queue;
    std::atomic<size_t> ready{0};
    // Requests not yet uploaded or failed: waiting, decoding, or decoded.
    std::atomic<size_t> pending{0};

    // The image being uploaded a slice per frame, with its texture (not drawn until it is whole) and the first
    // row not yet on it (GS thread only).
    std::optional<Decoded> partial;
    GSTexture* partial_texture = nullptr;
    u32 partial_row = 0;

    // Uploaded images go back to the loader, which frees them: the GS thread freeing an image the loader
    // allocated would take the loader's heap lock, and the loader, preempted while holding it, would stall
    // the frame for milliseconds. `spent_outbox` holds what the GS thread could not hand over yet.
    std::mutex spent_lock;
    std::vector<Decoded> spent;
    std::vector<Decoded> spent_outbox; // GS thread only
    bool spent_wake = false;           // GS thread only: the loader has images to free and was not woken yet
};

Textures& textures() {
    static Textures t;
    return t;
}

// The loader's end of one request: the decoded image goes to the GS thread, a failed one is done with.
void finish_request(std::optional<Decoded> decoded) {
    Textures& t = textures();
    if (!decoded) {
        t.pending.fetch_sub(1, std::memory_order_release);
        return;
    }
    {
        std::lock_guard lock(t.done_lock);
        t.done_queue.push_back(std::move(*decoded));
    }
    // Counted once the lock is free, so that the GS thread finds it free when it looks.
    t.ready.fetch_add(1, std::memory_order_release);
}

// Hands the GS thread's waiting requests to the loader when its lock is free, and wakes it.
void hand_over_requests() {
    Textures& t = textures();
    if (t.path_outbox.empty() && t.sized_outbox.empty()) return;
    {
        std::unique_lock lock(t.loader_lock, std::try_to_lock);
        if (!lock.owns_lock()) return;
        for (std::string& p : t.path_outbox) t.path_queue.push_back(std::move(p));
        for (SizedRequest& r : t.sized_outbox) t.sized_queue.push_back(std::move(r));
    }
    t.path_outbox.clear();
    t.sized_outbox.clear();
    t.loader_cv.notify_one();
}

// Hands uploaded images to the loader when the lock is free, and wakes it to free them. The wake is given
// under the loader's lock, so that it cannot fall between the loader's last look and its sleep; when that
// lock is busy, the next frame tries again.
void hand_back_spent() {
    Textures& t = textures();
    if (!t.spent_outbox.empty()) {
        std::unique_lock lock(t.spent_lock, std::try_to_lock);
        if (lock.owns_lock()) {
            if (t.spent.empty()) {
                t.spent.swap(t.spent_outbox);
            } else {
                for (Decoded& d : t.spent_outbox) t.spent.push_back(std::move(d));
                t.spent_outbox.clear();
            }
            t.spent_wake = true;
        }
    }
    if (!t.spent_wake) return;
    std::unique_lock lock(t.loader_lock, std::try_to_lock);
    if (!lock.owns_lock()) return;
    t.spent_wake = false;
    t.loader_cv.notify_one();
}

bool has_spent() {
    std::lock_guard lock(textures().spent_lock);
    return !textures().spent.empty();
}

// Loader thread: frees the images the GS thread is done with.
void free_spent() {
    Textures& t = textures();
    std::vector<Decoded> gone;
    std::lock_guard lock(t.spent_lock);
    gone.swap(t.spent);
}

template <typename Queue, typename Request>
void queue_request(Queue& outbox, Request&& request) {
    textures().pending.fetch_add(1, std::memory_order_relaxed);
    outbox.push_back(std::forward<Request>(request));
    hand_over_requests();
}

void loader_main() {
    Threading::SetCurrentThreadName(kLoaderThreadName);
    Threading::SetCurrentThreadBackground();
    Textures& t = textures();
    std::unique_lock lock(t.loader_lock);
    for (;;) {
        lock.unlock();
        free_spent();
        lock.lock();
        if (t.quit) break;
        while (!t.path_queue.empty() && !t.quit) {
            std::string name = std::move(t.path_queue.front());
            t.path_queue.pop_front();
            lock.unlock();
            std::optional<RGBA8Image> image = LoadTextureImage(name);
            finish_request(image ? std::optional<Decoded>(Decoded{std::move(name), std::move(*image)}) : std::nullopt);
            free_spent();
            lock.lock();
        }
        while (!t.sized_queue.empty() && !t.quit) {
            SizedRequest r = std::move(t.sized_queue.front());
            t.sized_queue.pop_front();
            lock.unlock();
            std::optional<RGBA8Image> image = RenderSvgImage(r.path, r.w, r.h, r.mode);
            finish_request(image ? std::optional<Decoded>(Decoded{SizedTextureKey(r.path, r.w, r.h, r.mode), std::move(*image)})
                                 : std::nullopt);
            free_spent();
            lock.lock();
        }
        if (!t.quit && t.path_queue.empty() && t.sized_queue.empty() && !has_spent()) t.loader_cv.wait(lock);
    }
    t.path_queue.clear();
    t.sized_queue.clear();
}

std::optional<std::vector<u8>> read_resource(std::string_view name) {
    const std::string path = Path::IsAbsolutePath(name) ? std::string(name) : Path::CombinePath(EmuFolders::Resources, name);
    std::optional<std::vector<u8>> data = FileSystem::ReadBinaryFile(path.c_str());
    if (!data) LogError("Failed to open texture resource '%s'", std::string(name).c_str());
    return data;
}

FullscreenTexture* cache_insert(const std::string& key, TexturePtr tex) {
    return textures().cache.Insert(key, std::move(tex)).get();
}

GSTexture* create_texture(const RGBA8Image& image) {
    if (!g_gs_device) return nullptr;
    GSTexture* tex = g_gs_device->CreateTexture(static_cast<int>(image.GetWidth()), static_cast<int>(image.GetHeight()), 1,
                                                GSTexture::Format::Color);
    if (!tex) LogError("failed to create %ux%u texture for resource", image.GetWidth(), image.GetHeight());
    return tex;
}

// Rows [first, first + rows) of the image onto its texture; a failure logs and gives the texture back.
bool upload_rows(GSTexture* tex, const RGBA8Image& image, u32 first, u32 rows) {
    const GSVector4i r(0, static_cast<int>(first), static_cast<int>(image.GetWidth()), static_cast<int>(first + rows));
    if (tex->Update(r, image.GetRow(first), static_cast<int>(image.GetPitch()), 0)) return true;
    LogError("Failed to upload %ux%u texture for resource", image.GetWidth(), image.GetHeight());
    g_gs_device->Recycle(tex);
    return false;
}

TexturePtr uploaded_texture(std::string_view name, const RGBA8Image& image, GSTexture* tex) {
    LogDev("Uploaded texture resource '%s' (%ux%u)", std::string(name).c_str(), image.GetWidth(), image.GetHeight());
    return std::make_shared<FullscreenTexture>(tex);
}

} // namespace

FullscreenTexture::FullscreenTexture(GSTexture* texture) : m_texture(texture) {
    m_record.status = ImGuiManager::TextureStatus::OK;
    m_record.backend_data = texture;
    m_record.tex_id = texture->GetNativeHandle();
    m_record.width = texture->GetWidth();
    m_record.height = texture->GetHeight();
}

FullscreenTexture::~FullscreenTexture() {
    // The device may be gone at process end; its textures went with it then.
    if (g_gs_device) g_gs_device->Recycle(m_texture);
}

std::string SizedTextureKey(std::string_view path, float w, float h, u8 mode) {
    return fmt::format("{}_{}x{}_{}", path, w, h, static_cast<unsigned>(mode));
}

std::optional<RGBA8Image> LoadTextureImage(std::string_view name) {
    std::optional<std::vector<u8>> data = read_resource(name);
    if (!data) return std::nullopt;
    RGBA8Image image;
    const std::string n(name);
    if (!ImageLoadFromBuffer(&image, n.c_str(), data->data(), data->size())) {
        LogError("Failed to read texture resource '%s'", n.c_str());
        return std::nullopt;
    }
    return image;
}

std::optional<RGBA8Image> RenderSvgImage(std::string_view path, float w, float h, u8 mode) {
    Textures& t = textures();
    const std::string key(path);
    std::vector<u8> bytes;
    {
        std::lock_guard lock(t.svg_lock);
        if (const std::vector<u8>* hit = t.svg_data.Lookup(key)) bytes = *hit;
    }
    if (bytes.empty()) {
        std::optional<std::vector<u8>> data = read_resource(path);
        if (!data) return std::nullopt;
        bytes = *data;
        std::lock_guard lock(t.svg_lock);
        ++t.svg_reads;
        t.svg_data.Insert(key, std::move(*data));
    }
    return RenderSvgBytes(bytes, w, h, mode, key);
}

TexturePtr UploadTexture(std::string_view name, const RGBA8Image& image) {
    GSTexture* tex = create_texture(image);
    if (!tex || !upload_rows(tex, image, 0, image.GetHeight())) return {};
    return uploaded_texture(name, image, tex);
}

TexturePtr LoadTexture(std::string_view name) {
    std::optional<RGBA8Image> image = LoadTextureImage(name);
    TexturePtr tex = image ? UploadTexture(name, *image) : TexturePtr{};
    return tex ? tex : textures().placeholder;
}

TexturePtr LoadSvgTexture(std::string_view path, float w, float h, u8 mode) {
    std::optional<RGBA8Image> image = RenderSvgImage(path, w, h, mode);
    TexturePtr tex = image ? UploadTexture(path, *image) : TexturePtr{};
    return tex ? tex : textures().placeholder;
}

bool Initialize(const char* placeholder_path) {
    Textures& t = textures();
    QueueResetFocus(FocusResetType::ViewChanged);
    ResetHighlight();
    std::optional<RGBA8Image> image = LoadTextureImage(placeholder_path);
    TexturePtr placeholder = image ? UploadTexture(placeholder_path, *image) : TexturePtr{};
    if (!placeholder) {
        LogError("Missing placeholder texture '%s', cannot continue", placeholder_path);
        return false;
    }
    t.placeholder = std::move(placeholder);
    if (!t.loader.Joinable()) {
        {
            std::lock_guard lock(t.loader_lock);
            t.quit = false;
        }
        t.loader.Start(loader_main);
    }
    return true;
}

void Shutdown(bool clear_state) {
    Textures& t = textures();
    if (t.loader.Joinable()) {
        {
            std::lock_guard lock(t.loader_lock);
            t.quit = true;
        }
        t.loader_cv.notify_one();
        t.loader.Join();
    }
    // Requests made while no loader ran are dropped with the cache entries that wait for them.
    {
        std::lock_guard lock(t.loader_lock);
        t.path_queue.clear();
        t.sized_queue.clear();
    }
    t.path_outbox.clear();
    t.sized_outbox.clear();
    if (t.partial_texture && g_gs_device) g_gs_device->Recycle(t.partial_texture);
    t.partial_texture = nullptr;
    t.partial.reset();
    t.spent_outbox.clear();
    t.spent_wake = false;
    free_spent();
    {
        std::lock_guard lock(t.done_lock);
        t.done_queue.clear();
        t.ready.store(0, std::memory_order_relaxed);
    }
    t.pending.store(0, std::memory_order_relaxed);
    t.placeholder.reset();
    SetFonts(nullptr);
    t.cache.Clear();
    if (clear_state) {
        ResetDialogs();
        ClearNotifications();
    }
}

TexturePtr GetPlaceholderTexture() { return textures().placeholder; }

FullscreenTexture* GetTexture(std::string_view name) {
    const std::string key(name);
    if (TexturePtr* hit = textures().cache.Lookup(key)) return hit->get();
    return cache_insert(key, LoadTexture(name));
}

FullscreenTexture* GetCachedTexture(std::string_view name) {
    Textures& t = textures();
    const std::string key(name);
    if (TexturePtr* hit = t.cache.Lookup(key)) return hit->get();
    FullscreenTexture* placeholder = cache_insert(key, t.placeholder);
    queue_request(t.path_outbox, key);
    return placeholder;
}

FullscreenTexture* GetCachedTextureAtSize(std::string_view path, float w, float h, u8 mode) {
    const std::string key = SizedTextureKey(path, w, h, mode);
    if (TexturePtr* hit = textures().cache.Lookup(key)) return hit->get();
    return cache_insert(key, LoadSvgTexture(path, w, h, mode));
}

FullscreenTexture* GetCachedTextureAtSizeAsync(std::string_view path, float w, float h, u8 mode) {
    Textures& t = textures();
    const std::string key = SizedTextureKey(path, w, h, mode);
    if (TexturePtr* hit = t.cache.Lookup(key)) return hit->get();
    FullscreenTexture* placeholder = cache_insert(key, t.placeholder);
    queue_request(t.sized_outbox, SizedRequest{mode, w, h, std::string(path)});
    return placeholder;
}

bool InvalidateCachedTexture(std::string_view name) { return textures().cache.Remove(std::string(name)); }

size_t UploadAsyncTextures() {
    Textures& t = textures();
    hand_over_requests();
    hand_back_spent();
    // Only images counted ready are taken: their pushes are over, so the lock is normally free.
    size_t available = t.ready.load(std::memory_order_acquire);
    if (available == 0 && !t.partial) return 0;
    // A frame writes at most kUploadBytesPerFrame of images (at least one row), so that a page of covers
    // arriving together, or one large cover, spreads over frames instead of stalling one: an image goes up in
    // slices of rows and shows once it is whole; the rest wait in the queue for the next frames.
    size_t budget = kUploadBytesPerFrame, images = 0;
    while (budget > 0) {
        if (!t.partial) {
            if (available == 0) break;
            {
                std::unique_lock lock(t.done_lock, std::try_to_lock);
                if (!lock.owns_lock()) break;
                t.partial = std::move(t.done_queue.front());
                t.done_queue.pop_front();
            }
            t.ready.fetch_sub(1, std::memory_order_relaxed);
            --available;
            t.partial_row = 0;
            t.partial_texture = create_texture(t.partial->image);
        }
        const RGBA8Image& image = t.partial->image;
        bool done = !t.partial_texture;
        if (!done) {
            const u32 rows = std::min<u32>(image.GetHeight() - t.partial_row,
                                           std::max<size_t>(budget / image.GetPitch(), 1));
            ++images;
            budget -= std::min<size_t>(budget, size_t{rows} * image.GetPitch());
            if (!upload_rows(t.partial_texture, image, t.partial_row, rows)) {
                t.partial_texture = nullptr;
                done = true;
            } else if ((t.partial_row += rows) == image.GetHeight()) {
                t.cache.Insert(t.partial->key, uploaded_texture(t.partial->key, image, t.partial_texture));
                t.partial_texture = nullptr;
                done = true;
            }
        }
        if (!done) break;
        t.spent_outbox.push_back(std::move(*t.partial));
        t.partial.reset();
        // Counted out only once its texture is in the cache, so that nothing pending shows a placeholder.
        t.pending.fetch_sub(1, std::memory_order_release);
    }
    hand_back_spent();
    return images;
}

void BeginLayout() {
    textures().cache.Trim();
    PushResetLayout();
}

size_t TextureCacheSize() { return textures().cache.Size(); }
bool TextureCacheContains(std::string_view key) { return textures().cache.Contains(std::string(key)); }
u64 SvgFileReads() {
    std::lock_guard lock(textures().svg_lock);
    return textures().svg_reads;
}
size_t DecodedTextureCount() {
    // A caller that waits for decodes without running frames still gets its requests to the loader.
    hand_over_requests();
    return textures().ready.load(std::memory_order_acquire);
}

bool HasPendingTextures() { return textures().pending.load(std::memory_order_acquire) > 0; }

size_t SpentImageCount() {
    Textures& t = textures();
    std::lock_guard lock(t.spent_lock);
    return t.spent.size() + t.spent_outbox.size();
}

} // namespace ImGuiFullscreen
