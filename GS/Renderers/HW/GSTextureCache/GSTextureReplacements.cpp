// The pack scan, the switches and the loading of replacement textures, synchronous or on the worker with
// the hand-over into the hash cache once per frame.
#include "GS/Renderers/HW/GSTextureCache/GSTextureReplacements.h"

#include "GS/GSState/GSConfig.h"
#include "GS/ImGuiManager/ImGuiManager.h"
#include "common/Console.h"
#include "common/EmuFolders.h"
#include "common/FileSystem.h"
#include "common/Host.h"
#include "common/Path.h"

#include <fmt/format.h>

#include <algorithm>
#include <deque>

namespace {

std::string& override_serial() {
    // Given by the host before the GS opens; it stays for every renderer made after.
    static std::string serial;
    return serial;
}

bool mipmapped_draws() {
    return GSConfig.TriFilter == 2 || GSConfig.hw_mipmap;
}

// What of a name tells its texture's format, size and region, without the contents' hashes, as one number:
// PSM, TW and TH (the format bits' low 14, TEX0's bits 20-33) and the region's width and height, which a
// texture's key holds in 16 bits each. A name for a wider or higher region fits no texture and has none.
std::optional<u64> shape_key(u32 format_bits, u32 region_width, u32 region_height) {
    if (region_width > 0xFFFF || region_height > 0xFFFF) return std::nullopt;
    return u64{format_bits & 0x3FFF} | u64{region_width} << 14 | u64{region_height} << 30;
}

// On the worker: the image as a texture ready for the GS thread's draws.
GSTexture* upload_replacement_texture(GSTextureUploader& uploader, const ReplacementImage& image) {
    std::vector<GSTextureUploader::Level> levels;
    levels.reserve(1 + image.mips.size());
    levels.push_back({static_cast<int>(image.width), static_cast<int>(image.height), image.pixels.data(),
                      static_cast<int>(image.pitch)});
    for (const ReplacementImage::MipLevel& m : image.mips)
        levels.push_back({static_cast<int>(m.width), static_cast<int>(m.height), m.pixels.data(), static_cast<int>(m.pitch)});
    return uploader.Upload(image.format, levels);
}

// Held by a job while it is queued or runs: the flag is cleared when the job goes, run or discarded.
class QueuedMark {
public:
    explicit QueuedMark(std::atomic<bool>& flag) : m_flag(&flag) {}
    QueuedMark(QueuedMark&& o) noexcept : m_flag(std::exchange(o.m_flag, nullptr)) {}
    QueuedMark(const QueuedMark&) = delete;
    QueuedMark& operator=(const QueuedMark&) = delete;
    QueuedMark& operator=(QueuedMark&&) = delete;
    ~QueuedMark() {
        if (m_flag) m_flag->store(false, std::memory_order_release);
    }

private:
    std::atomic<bool>* m_flag;
};

} // namespace

bool FindCaseMismatchedDirectory(const std::string& parent, const std::string& name, std::string* path) {
    std::vector<FileSystemFindData> found;
    FileSystem::FindFiles(parent.c_str(), "*", FILESYSTEM_FIND_HIDDEN_FILES | FILESYSTEM_FIND_FOLDERS, &found);
    for (const FileSystemFindData& f : found) {
        const std::string_view entry = Path::GetPathFileName(f.FileName);
        if (entry.size() != name.size() || entry == name) continue;
        bool same = true;
        for (size_t i = 0; i < entry.size() && same; ++i)
            same = std::tolower(static_cast<unsigned char>(entry[i])) == std::tolower(static_cast<unsigned char>(name[i]));
        if (same) {
            *path = f.FileName;
            return true;
        }
    }
    return false;
}

GSTextureReplacements::GSTextureReplacements(GSTextureCache& cache) : m_cache(cache) {
    m_serial = GetGameSerial();
    if (GSConfig.LoadTextureReplacements || GSConfig.DumpReplaceableTextures) StartWorkerThread();
    ReloadReplacementMap();
}

GSTextureReplacements::~GSTextureReplacements() {
    Shutdown();
}

void GSTextureReplacements::SetGameSerial(std::string serial) {
    override_serial() = std::move(serial);
}

std::string GSTextureReplacements::GetGameSerial() {
    // Without a booted disc the host's serial is the only one there is.
    return override_serial();
}

void GSTextureReplacements::StartWorkerThread() {
    // Before the thread starts, which then reads it.
    if (!m_worker.Running() && !m_uploader) UseUploader(m_cache.Device().CreateTextureUploader());
    m_worker.Start();
}

void GSTextureReplacements::StopWorkerThread() {
    if (!m_worker.Running()) return;
    m_worker.Stop();
    CancelPendingWork();
    UseUploader(nullptr);
}

void GSTextureReplacements::SetWorkerUploads(bool enabled) {
    if (enabled == (m_uploader != nullptr)) return;
    const bool running = m_worker.Running();
    // The uploader changes only while no job can read it.
    if (running) m_worker.Stop();
    UseUploader(enabled ? m_cache.Device().CreateTextureUploader() : nullptr);
    if (running) m_worker.Start();
}

void GSTextureReplacements::ReleaseDeviceTextures() {
    if (!m_uploader) return;
    const bool running = m_worker.Running();
    if (running) m_worker.Stop();
    for (LoadedFile& l : m_loaded) {
        DropTexture(l.texture);
        l.texture = nullptr;
    }
    {
        std::lock_guard lock(m_inbox.lock);
        for (FinishedLoad& f : m_inbox.loads) {
            DropTexture(f.texture);
            f.texture = nullptr;
        }
    }
    UseUploader(nullptr);
    m_renew_uploader = true;
    if (running) m_worker.Start();
}

void GSTextureReplacements::UseUploader(std::unique_ptr<GSTextureUploader> uploader) {
    GSDevice& dev = m_cache.Device();
    if (m_uploader && dev.GetSpareTaker() == m_uploader.get()) dev.SetSpareTaker(nullptr);
    m_uploader = std::move(uploader);
    // The pool's leftovers of the shapes it fills go to it.
    if (m_uploader) dev.SetSpareTaker(m_uploader.get());
}

void GSTextureReplacements::DropTexture(GSTexture* texture) {
    if (texture) m_cache.Device().Recycle(texture);
}

void GSTextureReplacements::ClearLoaded() {
    for (const LoadedFile& l : m_loaded) DropTexture(l.texture);
    m_loaded.clear();
}

void GSTextureReplacements::CancelPendingWork() {
    m_worker.DiscardQueued();
    ClearLoaded();
    for (auto& [name, file] : m_replacements) file.pending = ReplacementFile::Pending::None;
    ForgetFinishedLoads();
}

void GSTextureReplacements::ForgetFinishedLoads() {
    // A load still running finds its generation gone and drops its image.
    m_inbox.generation.fetch_add(1, std::memory_order_relaxed);
    m_staged.clear();
    std::lock_guard lock(m_inbox.lock);
    for (const FinishedLoad& f : m_inbox.loads) DropTexture(f.texture);
    m_inbox.loads.clear();
    m_inbox.filled.store(false, std::memory_order_relaxed);
}

void GSTextureReplacements::Shutdown() {
    StopWorkerThread();
    m_serial.clear();
    ClearReplacementTextures();
    ClearDumpedTextureList();
}

void GSTextureReplacements::GameChanged() {
    std::string s = GetGameSerial();
    if (s == m_serial) return;
    m_serial = std::move(s);
    ReloadReplacementMap();
    ClearDumpedTextureList();
}

void GSTextureReplacements::ClearReplacementTextures() {
    for (auto& [name, file] : m_replacements) GSTextureCache::UnlinkHashCacheEntry(file.awaited);
    m_replacements.clear();
    m_no_palette.clear();
    m_shapes.clear();
    m_image_count = 0;
    m_paths.reset();
    ClearLoaded();
    ForgetFinishedLoads();
}

void GSTextureReplacements::WarnOfCaseMismatch(const std::string& serial_folder, const std::string& pack_folder) {
    std::string found, expected;
    if (FindCaseMismatchedDirectory(EmuFolders::Textures, m_serial, &found))
        expected = serial_folder;
    else if (FindCaseMismatchedDirectory(serial_folder, "replacements", &found))
        expected = pack_folder;
    else
        return;
    ImGuiManager::QueueOSDMessageString(
        "TextureReplacementDirCaseMismatch",
        fmt::format(fmt::runtime(Host::TranslateView("TextureReplacement",
                                                     "Texture replacement directory {} will not work on case "
                                                     "sensitive filesystems.\nRename it to {} to remove this warning.")),
                    found, expected),
        10.0f);
}

void GSTextureReplacements::ReloadReplacementMap() {
    // Queued loads belong to the old table; a running one finds its pending entry gone and drops its image.
    m_worker.WaitForEmptyQueue();
    ClearReplacementTextures();
    if (m_serial.empty() || !GSConfig.LoadTextureReplacements) return;

    const std::string serial_folder = Path::CombinePath(EmuFolders::Textures, m_serial);
    const std::string pack_folder = Path::CombinePath(serial_folder, "replacements");
    WarnOfCaseMismatch(serial_folder, pack_folder);

    std::vector<FileSystemFindData> files;
    if (!FileSystem::FindFiles(pack_folder.c_str(), "*",
                               FILESYSTEM_FIND_RECURSIVE | FILESYSTEM_FIND_HIDDEN_FILES | FILESYSTEM_FIND_FILES, &files))
        return;
    // The strings stay where they are as the list grows, so each file's path points into it.
    const auto paths = std::make_shared<std::deque<std::string>>();
    m_paths = paths;
    for (FileSystemFindData& f : files) {
        const std::string file_name(Path::GetPathFileName(f.FileName));
        if (!GSTextureReplacementImages::GetReplacementLoader(file_name)) continue;
        const std::optional<TextureName> name = ParseReplacementFileName(file_name);
        if (!name) continue;
        paths->push_back(std::move(f.FileName));
        m_replacements.emplace(*name, ReplacementFile{std::shared_ptr<const std::string>(paths, &paths->back()), {}, {}});
        TextureName any_palette = *name;
        any_palette.CLUTHash = 0;
        m_no_palette.insert(any_palette);
        if (const std::optional<u64> shape = shape_key(name->format_bits, name->region_width, name->region_height))
            m_shapes.insert(*shape);
    }
    if (m_replacements.empty()) return;
    if (GSConfig.PrecacheTextureReplacements) PrecacheReplacementTextures();
    if (GSConfig.paltex && GSConfig.texture_preloading != 2) {
        LogWarning("Replacement textures were found, and GPU palette conversion is enabled without full preloading.");
        LogWarning("Palette textures will be disabled. Please enable full preloading or disable GPU palette conversion.");
    }
}

void GSTextureReplacements::UpdateConfig(const ZamrixConfig::GSOptions& p) {
    const ZamrixConfig::GSOptions& c = GSConfig;
    const bool want_worker = c.LoadTextureReplacements || c.DumpReplaceableTextures;
    if (m_worker.Running() && !want_worker)
        StopWorkerThread();
    else if (!m_worker.Running() && want_worker)
        StartWorkerThread();
    const bool dump_off = p.DumpReplaceableTextures && !c.DumpReplaceableTextures;
    const bool load_off = p.LoadTextureReplacements && !c.LoadTextureReplacements;
    if (dump_off || load_off) CancelPendingWork();
    if (!p.LoadTextureReplacements && c.LoadTextureReplacements) ReloadReplacementMap();
    if (load_off) ClearReplacementTextures();
    if (dump_off) ClearDumpedTextureList();
    if (c.LoadTextureReplacements && !p.PrecacheTextureReplacements && c.PrecacheTextureReplacements)
        PrecacheReplacementTextures();
}

bool GSTextureReplacements::MayHoldTexture(u64 tex0, GSTextureCache::SourceRegion region) const {
    // The key's region and format fields, as the hash cache makes them; asked for every texture a pack may
    // replace, so it costs no name's hash.
    const u32 width = region.HasX() ? static_cast<u16>(region.MaxU() - region.MinU()) : 0;
    const u32 height = region.HasY() ? static_cast<u16>(region.MaxV() - region.MinV()) : 0;
    return m_shapes.count(*shape_key(static_cast<u32>(tex0 >> 20), width, height)) != 0;
}

bool GSTextureReplacements::HasReplacementTextureWithOtherPalette(const GSTextureCache::HashCacheKey& key) const {
    return m_no_palette.count(TextureNameFromKey(key.WithRemovedCLUTHash())) != 0;
}

ReplacementFormats GSTextureReplacements::Formats() const {
    const GSDevice::FeatureSupport& f = m_cache.Device().Features();
    return {f.bc1_3_textures, f.bc7_textures};
}

GSTextureReplacements::ImageFacts GSTextureReplacements::FactsOf(const ReplacementImage& image) {
    return {image.alpha_min, image.alpha_max, static_cast<u8>(std::min<size_t>(image.mips.size(), 255)),
            image.format != GSTexture::Format::Color};
}

void GSTextureReplacements::WarnOfCompressedWithoutMipmaps(const ReplacementImage& image, bool mipmap) {
    WarnOfCompressedWithoutMipmaps(image.format != GSTexture::Format::Color, !image.mips.empty(), mipmap);
}

void GSTextureReplacements::WarnOfCompressedWithoutMipmaps(bool compressed, bool has_mips, bool mipmap) {
    static bool s_warned = false;
    if (mipmap && compressed && !has_mips && !s_warned) {
        LogWarning("Disabling autogenerated mipmaps on one or more compressed replacement textures.");
        ImGuiManager::QueueOSDMessage("DisablingReplacementAutoGeneratedMipmap", "\xef\x81\xaa",
                                      Host::TranslateView("GS", "Disabling autogenerated mipmaps on one or more "
                                                                "compressed replacement textures. Please generate "
                                                                "mipmaps when compressing your textures."),
                                      10.0f);
        s_warned = true;
    }
}

GSTexture* GSTextureReplacements::CreateReplacementTexture(const ReplacementImage& image, bool mipmap) {
    WarnOfCompressedWithoutMipmaps(image, mipmap);
    GSTexture* tex = m_cache.Device().CreateTexture(static_cast<int>(image.width), static_cast<int>(image.height),
                                                    1 + static_cast<int>(image.mips.size()), image.format, false);
    if (!tex) return nullptr;
    tex->Update({0, 0, static_cast<int>(image.width), static_cast<int>(image.height)}, image.pixels.data(),
                static_cast<int>(image.pitch), 0);
    for (size_t i = 0; i < image.mips.size(); ++i) {
        const ReplacementImage::MipLevel& m = image.mips[i];
        tex->Update({0, 0, static_cast<int>(m.width), static_cast<int>(m.height)}, m.pixels.data(),
                    static_cast<int>(m.pitch), static_cast<int>(i + 1));
    }
    return tex;
}

GSTexture* GSTextureReplacements::LookupReplacementTexture(const GSTextureCache::HashCacheKey& key, bool mipmap,
                                                           bool* pending, std::pair<u8, u8>* alpha_minmax,
                                                           GSTextureCache::HashCacheEntryRef** awaiting) {
    *pending = false;
    const auto it = m_replacements.find(TextureNameFromKey(key));
    if (it == m_replacements.end()) return nullptr;
    // What the worker finished is taken in when that costs no wait; else by a later look-up or the hand-over.
    if (m_inbox.filled.load(std::memory_order_relaxed)) TakeFinishedLoads(false);
    ReplacementFile& file = it->second;
    if (file.image) {
        *alpha_minmax = {file.image->alpha_min, file.image->alpha_max};
        return CreateReplacementTexture(*file.image, mipmap);
    }
    if (GSConfig.LoadTextureReplacementsAsync) {
        QueueAsyncReplacementTextureLoad(*it, mipmap, false);
        *pending = true;
        if (awaiting) *awaiting = &file.awaited;
        return nullptr;
    }
    std::optional<ReplacementImage> image =
        GSTextureReplacementImages::LoadReplacementTexture(*file.path, !mipmap, Formats());
    if (!image) return nullptr;
    file.image = std::make_unique<ReplacementImage>(std::move(*image));
    ++m_image_count;
    *alpha_minmax = {file.image->alpha_min, file.image->alpha_max};
    return CreateReplacementTexture(*file.image, mipmap);
}

void GSTextureReplacements::QueueAsyncReplacementTextureLoad(ReplacementFileMap::value_type& entry, bool mipmap,
                                                             bool cache_only) {
    using Pending = ReplacementFile::Pending;
    ReplacementFile& file = entry.second;
    // Queued already, unless a frame now needs what was only being precached: that is read again, ahead.
    if (file.pending == Pending::Frame || (file.pending == Pending::CacheOnly && cache_only)) return;
    if (!cache_only && m_frame_open) {
        // The worker starts nothing before the frame's end anyway.
        m_staged.push_back({&entry, file.path.get(), mipmap});
        file.pending = Pending::Frame;
        return;
    }
    file.pending = cache_only ? Pending::CacheOnly : Pending::Frame;
    const ReplacementFormats formats = Formats();
    const u64 generation = m_inbox.generation.load(std::memory_order_relaxed);
    m_worker.Queue([this, target = &entry, path = file.path, mipmap, formats, generation,
                    cache_only] { RunLoad(target, *path, mipmap, formats, generation, cache_only); },
                   !cache_only);
}

void GSTextureReplacements::QueueLoads(std::vector<StagedLoad> loads, std::shared_ptr<const void> paths,
                                       ReplacementFormats formats, u64 generation) {
    m_worker.Queue(
        [this, loads = std::move(loads), paths = std::move(paths), formats, generation]() mutable {
            for (size_t i = 0; i < loads.size(); ++i) {
                if (generation != m_inbox.generation.load(std::memory_order_relaxed)) return;
                if (i > 0 && !m_worker.WaitToStartPart()) {
                    // The rest runs when the worker starts again, unless the owner discards it.
                    loads.erase(loads.begin(), loads.begin() + static_cast<std::ptrdiff_t>(i));
                    try {
                        QueueLoads(std::move(loads), std::move(paths), formats, generation);
                    } catch (const std::bad_alloc&) {
                        // Lost: the names stay pending until the pack is scanned again.
                    }
                    return;
                }
                RunLoad(loads[i].file, *loads[i].path, loads[i].mipmap, formats, generation, false);
            }
        },
        true);
}

void GSTextureReplacements::RunLoad(ReplacementFileMap::value_type* target, const std::string& path, bool mipmap,
                                    ReplacementFormats formats, u64 generation, bool cache_only) {
    FinishedLoad done{target, mipmap, generation, {}};
    // A frame's load becomes a device texture here too when the device allows: the GS thread then only puts
    // it into the hash cache.
    GSTextureUploader* const uploader = cache_only ? nullptr : m_uploader.get();
    try {
        if (std::optional<ReplacementImage> image =
                GSTextureReplacementImages::LoadReplacementTexture(path, !mipmap, formats)) {
            done.image = std::make_unique<ReplacementImage>(std::move(*image));
            done.facts = FactsOf(*done.image);
        }
        // A frame begun while the image was read: its upload (the device's copies among them) waits for the
        // frame's end, as the next read does.
        if (done.image && uploader) m_worker.WaitOutFrame();
        if (done.image && uploader && generation == m_inbox.generation.load(std::memory_order_relaxed)) {
            done.texture = upload_replacement_texture(*uploader, *done.image);
            // Read here, where the texture's lines are: the hand-over then never touches them.
            done.texture_bytes = GSTextureCache::TextureBytes(done.texture);
        }
    } catch (const std::bad_alloc&) {
        done.image.reset();
    }
    if (generation != m_inbox.generation.load(std::memory_order_relaxed)) {
        if (done.texture) uploader->Discard(done.texture);
        return;
    }
    // The only lock the worker takes, for as long as one append lasts.
    std::lock_guard lock(m_inbox.lock);
    try {
        m_inbox.loads.push_back(std::move(done));
        m_inbox.filled.store(true, std::memory_order_relaxed);
    } catch (const std::bad_alloc&) {
        // Lost: the name stays pending until the pack is scanned again.
        if (done.texture) uploader->Discard(done.texture);
    }
}

void GSTextureReplacements::TakeFinishedLoads(bool wait) {
    {
        std::unique_lock lock(m_inbox.lock, std::defer_lock);
        if (wait) lock.lock();
        else if (!lock.try_lock()) return;
        if (m_inbox.loads.empty()) return;
        // Swapped, so that both lists keep what they have grown to.
        m_taken.swap(m_inbox.loads);
        m_inbox.filled.store(false, std::memory_order_relaxed);
    }
    const u64 generation = m_inbox.generation.load(std::memory_order_relaxed);
    for (FinishedLoad& f : m_taken) {
        if (f.generation != generation) continue;
        ReplacementFile& file = f.file->second;
        if (file.pending == ReplacementFile::Pending::None) continue;
        if (!f.image || file.image) {
            // A failed read is asked for again by the next look-up; a second read of a name is not needed.
            file.pending = ReplacementFile::Pending::None;
            continue;
        }
        try {
            m_loaded.push_back({f.file, f.mipmap, f.texture, f.texture_bytes, f.facts});
        } catch (const std::bad_alloc&) {
            file.pending = ReplacementFile::Pending::None;
            continue;
        }
        f.texture = nullptr;
        file.image = std::move(f.image);
        ++m_image_count;
    }
    for (const FinishedLoad& f : m_taken) DropTexture(f.texture);
    m_taken.clear();
}

void GSTextureReplacements::ProcessAsyncLoadedTextures() {
    if (m_renew_uploader) {
        m_renew_uploader = false;
        SetWorkerUploads(true);
    }
    TakeFinishedLoads(true);
    for (const auto& [entry, mipmap, made, made_bytes, facts] : m_loaded) {
        ReplacementFile& file = entry->second;
        if (file.pending != ReplacementFile::Pending::None) {
            const bool cache_only = file.pending == ReplacementFile::Pending::CacheOnly;
            file.pending = ReplacementFile::Pending::None;
            if (cache_only) {
                DropTexture(made);
                continue;
            }
        }
        if (!file.image) {
            DropTexture(made);
            continue;
        }
        GSTexture* tex = made;
        if (tex) {
            // Filled on the worker: ready to draw with, only counted here (its levels are the image's).
            WarnOfCompressedWithoutMipmaps(facts.compressed, facts.mip_levels != 0, mipmap);
            m_cache.Device().AddPerfCount(GSPerfCounters::TextureUploads, 1 + facts.mip_levels);
        } else {
            tex = CreateReplacementTexture(*file.image, mipmap);
        }
        if (!tex) continue;
        m_injections.push_back({HashCacheKeyFromTextureName(entry->first), tex, {facts.alpha_min, facts.alpha_max},
                                made ? made_bytes : 0, file.awaited.entry});
    }
    m_loaded.clear();
    // All at once: the sources that use the replaced textures are found in one walk.
    m_cache.InjectHashCacheTextures(m_injections);
    m_injections.clear();
}

void GSTextureReplacements::EndFrame() {
    if (!m_staged.empty()) {
        // Copied, so that the list keeps its room for the next frame; queued before the frame ends, which
        // counts against the hold as though the loads were queued inside it.
        QueueLoads(std::vector<StagedLoad>(m_staged.begin(), m_staged.end()), m_paths, Formats(),
                   m_inbox.generation.load(std::memory_order_relaxed));
        m_staged.clear();
    }
    // Waking the worker costs the GS thread some microseconds: the retired textures are destroyed in batches,
    // or once the first of them has waited some frames.
    const bool retired = m_uploader && m_uploader->HasRetired();
    m_frames_retired_waited = retired ? m_frames_retired_waited + 1 : 0;
    const bool batch = retired && (m_frames_retired_waited >= kRetiredFramesAtMost ||
                                   m_uploader->RetiredCount() >= kRetiredBatch);
    // Queued before the frame ends, so that the frame's end is the one wake of the worker.
    if (batch && !m_destroy_queued.exchange(true, std::memory_order_acq_rel)) {
        m_frames_retired_waited = 0;
        // After the loads a frame waits for, before precache loads and dumps: the memory comes back soon.
        // The uploader is read when the job runs: it changes only while the worker is stopped.
        m_worker.Queue(
            [this, mark = QueuedMark(m_destroy_queued)] {
                if (m_uploader) m_uploader->DestroyRetired();
            },
            true);
    }
    if (!m_frame_open) return;
    m_frame_open = false;
    m_worker.EndFrame();
}

void GSTextureReplacements::PrecacheReplacementTextures() {
    for (auto& entry : m_replacements)
        if (!entry.second.image) QueueAsyncReplacementTextureLoad(entry, mipmapped_draws(), true);
}

int GSTextureReplacements::GetLoadedTextureCount() {
    // Read on the GS thread (the overlay): what the worker finished counts too.
    TakeFinishedLoads(true);
    return m_image_count;
}
