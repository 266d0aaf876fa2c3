#pragma once
// Texture packs of the hardware renderer: the scan of the pack folder for the current game serial, the
// loads of replacement images (on the GS thread or on the worker, handed to the hash cache once per frame)
// and the dumps of the textures the hash cache sees. The texture cache owns one.

#include "GS/Renderers/Common/GSTextureUploader.h"
#include "GS/Renderers/HW/GSTextureCache/GSTextureCache.h"
#include "GS/Renderers/HW/GSTextureCache/GSTextureName.h"
#include "GS/Renderers/HW/GSTextureCache/GSTextureReplacementImage.h"
#include "GS/Renderers/HW/GSTextureCache/GSTextureReplacementWorker.h"
#include "common/BriefMutex.h"
#include "common/Config.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class GSLocalMemory;

// A file of the pack with what the GS thread knows of it, so that a look-up is one probe: its image once
// read (the image cache) and whether a read of it is queued (the pending loads).
struct ReplacementFile {
    enum class Pending : u8 { None, Frame, CacheOnly };
    // Shared with the loads queued for it, which outlive a new scan.
    std::shared_ptr<const std::string> path;
    // Apart from the entry, so that the table's probe reads few lines.
    std::unique_ptr<ReplacementImage> image;
    // The hash-cache entry a frame's look-up made while the read was pending, as long as it lasts.
    GSTextureCache::HashCacheEntryRef awaited;
    Pending pending = Pending::None;
};
using ReplacementFileMap = std::unordered_map<TextureName, ReplacementFile, TextureNameHash>;

class GSTextureReplacements {
public:
    // Scans the pack and starts the worker as the options ask.
    explicit GSTextureReplacements(GSTextureCache& cache);
    ~GSTextureReplacements();
    GSTextureReplacements(const GSTextureReplacements&) = delete;
    GSTextureReplacements& operator=(const GSTextureReplacements&) = delete;

    // The serial the host names for the running game (empty: none); it outlives every instance.
    static void SetGameSerial(std::string serial);
    static std::string GetGameSerial();

    void GameChanged();
    void ReloadReplacementMap();
    void UpdateConfig(const ZamrixConfig::GSOptions& previous);
    void ClearReplacementTextures();

    bool HasAnyReplacementTextures() const { return !m_replacements.empty(); }
    // Whether some file of the pack is named for a texture of this format, size and region: a texture that
    // none is named for needs no hash to be looked up.
    bool MayHoldTexture(u64 tex0, GSTextureCache::SourceRegion region) const;
    bool HasReplacementTextureWithOtherPalette(const GSTextureCache::HashCacheKey& key) const;
    // A new device texture for the key's replacement, or null (pending set when it is being read; awaiting
    // then gets the note to link to the entry the caller makes for the key meanwhile).
    GSTexture* LookupReplacementTexture(const GSTextureCache::HashCacheKey& key, bool mipmap, bool* pending,
                                        std::pair<u8, u8>* alpha_minmax,
                                        GSTextureCache::HashCacheEntryRef** awaiting = nullptr);
    void PrecacheReplacementTextures();
    // Once per frame on the GS thread: finished background loads go into the hash cache.
    void ProcessAsyncLoadedTextures();
    // The renderer's frame, from its first draw to the end of its VSync: the worker reads and writes files
    // between frames, so that its work never slows the GS thread's (see GSTextureReplacementWorker).
    void BeginFrame() {
        if (m_frame_open) return;
        m_frame_open = true;
        m_worker.BeginFrame();
    }
    // Also gives the worker what the uploader put aside to destroy (the pool's leftovers, after the VSync
    // aged the pool), so that it is destroyed in the gap after this frame: kRetiredBatch textures at once, or
    // fewer once the first has waited kRetiredFramesAtMost frame ends (each wake costs the GS thread).
    void EndFrame();
    static constexpr size_t kRetiredBatch = 64;
    static constexpr unsigned kRetiredFramesAtMost = 8;
    int GetLoadedTextureCount();

    void DumpTexture(const GSTextureCache::HashCacheKey& key, u64 tex0, u64 texa, GSTextureCache::SourceRegion region,
                     const GSLocalMemory& mem, u32 level);
    void ClearDumpedTextureList();
    int GetDumpedTextureCount();

    // The file each name of the pack is read from, as the last scan found them.
    const ReplacementFileMap& ReplacementFiles() const { return m_replacements; }
    GSTextureReplacementWorker& Worker() { return m_worker; }
    // The worker's uploader, or null when the device makes the textures on the GS thread only.
    GSTextureUploader* Uploader() const { return m_uploader.get(); }
    // Off: the textures of background loads are made at the hand-over, as on a device without an uploader
    // (to compare the two paths). The worker finishes its job first.
    void SetWorkerUploads(bool enabled);
    // Before the device goes (a full purge of the cache, as a reopen does): the textures the worker made go
    // back to it, and so does the uploader; the next hand-over makes one on the device then in use, and
    // makes the textures of the loads still waiting itself.
    void ReleaseDeviceTextures();

private:
    // The worker's uploader replaced (null: none), and the device's spare taker with it.
    void UseUploader(std::unique_ptr<GSTextureUploader> uploader);
    void StartWorkerThread();
    void StopWorkerThread();
    void CancelPendingWork();
    void Shutdown();
    // On the GS thread: the pending mark, then the job queued (a frame's loads at its end, as one job).
    void QueueAsyncReplacementTextureLoad(ReplacementFileMap::value_type& file, bool mipmap, bool cache_only);
    struct StagedLoad {
        ReplacementFileMap::value_type* file;
        // Owned by the scan's paths, which a job holds.
        const std::string* path;
        bool mipmap;
    };
    // Queues one job that runs the loads from the first on, each part of it starting as a job would; from
    // the GS thread, or from that job when the worker stops under it.
    void QueueLoads(std::vector<StagedLoad> loads, std::shared_ptr<const void> paths, ReplacementFormats formats,
                    u64 generation);
    // On the worker: one image read (and made a texture when a frame waits for it) into the inbox.
    void RunLoad(ReplacementFileMap::value_type* target, const std::string& path, bool mipmap,
                 ReplacementFormats formats, u64 generation, bool cache_only);
    // The worker's finished loads into the image cache and the loaded list; without wait only when the
    // worker does not hold the hand-over lock at that moment.
    void TakeFinishedLoads(bool wait);
    // Loads queued or finished before now are dropped when they come.
    void ForgetFinishedLoads();
    GSTexture* CreateReplacementTexture(const ReplacementImage& image, bool mipmap);
    static void WarnOfCompressedWithoutMipmaps(const ReplacementImage& image, bool mipmap);
    static void WarnOfCompressedWithoutMipmaps(bool compressed, bool has_mips, bool mipmap);
    // What the hand-over needs of a loaded image, found by the worker beside it: the hand-over then never
    // reads the image the worker wrote.
    struct ImageFacts {
        u8 alpha_min = 255, alpha_max = 0;
        u8 mip_levels = 0;
        bool compressed = false;
    };
    static ImageFacts FactsOf(const ReplacementImage& image);
    // On the GS thread: a texture of a load that is not handed over goes back to the device.
    void DropTexture(GSTexture* texture);
    void ClearLoaded();
    ReplacementFormats Formats() const;
    void WarnOfCaseMismatch(const std::string& serial_folder, const std::string& pack_folder);

    GSTextureCache& m_cache;
    std::string m_serial;
    // The files, their images and pending loads are the GS thread's alone; the worker hands what it read
    // over through the inbox, so the GS thread never waits while the worker holds a lock.
    ReplacementFileMap m_replacements;
    std::unordered_set<TextureName, TextureNameHash> m_no_palette;
    // The format, size and region of each name of the pack (shape_key).
    std::unordered_set<u64> m_shapes;
    int m_image_count = 0;
    // What every path of the last scan belongs to: a job of many loads holds them all with one reference.
    std::shared_ptr<const void> m_paths;
    // The frame's background loads, noted by the look-ups and queued at the frame's end: a look-up then
    // takes no lock and builds no job (kept grown from frame to frame).
    std::vector<StagedLoad> m_staged;
    struct LoadedFile {
        ReplacementFileMap::value_type* file;
        bool mipmap;
        // Made and filled by the worker, when the device lets it (else the hand-over makes it); owned here,
        // with its size in bytes as the worker found it.
        GSTexture* texture;
        u64 texture_bytes;
        ImageFacts facts;
    };
    // Finished background loads in the order they came, till the hand-over.
    std::vector<LoadedFile> m_loaded;
    // The hand-over's textures for the hash cache, kept to be filled again next frame.
    std::vector<GSTextureCache::HashCacheInjection> m_injections;
    struct FinishedLoad {
        // Only looked at while the generation is still the current one: the table is the same then.
        ReplacementFileMap::value_type* file;
        bool mipmap;
        u64 generation;
        std::unique_ptr<ReplacementImage> image;
        GSTexture* texture = nullptr; // owned, as in LoadedFile
        u64 texture_bytes = 0;
        ImageFacts facts;
    };
    // The GS thread's side of the inbox while it takes loads in.
    std::vector<FinishedLoad> m_taken;

    // What the worker writes, on lines of its own: the GS thread's look-ups only read that a load came.
    struct alignas(64) Inbox {
        Threading::BriefMutex lock;
        std::vector<FinishedLoad> loads;
        std::atomic<bool> filled{false};
        // Bumped whenever pending loads are forgotten.
        std::atomic<u64> generation{0};
    };
    Inbox m_inbox;

    std::mutex m_dump_lock;
    std::unordered_set<TextureName, TextureNameHash> m_dumped;

    // The worker's way of making the textures of frame loads itself, when the device has one; it changes
    // only while the worker does not run.
    std::unique_ptr<GSTextureUploader> m_uploader;
    bool m_renew_uploader = false;
    GSTextureReplacementWorker m_worker;
    bool m_frame_open = false;
    // A job that destroys the uploader's retired textures is queued (cleared when it ends or is discarded).
    std::atomic<bool> m_destroy_queued{false};
    unsigned m_frames_retired_waited = 0;
};

// Whether a folder inside parent has the name when case is ignored, but not exactly; its path if so.
bool FindCaseMismatchedDirectory(const std::string& parent, const std::string& name, std::string* path);
