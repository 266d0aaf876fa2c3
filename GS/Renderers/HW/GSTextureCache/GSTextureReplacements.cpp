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

namespace {

std::string& override_serial() {
    // Given by the host before the GS opens; it stays for every renderer made after.
    static std::string serial;
    return serial;
}

bool mipmapped_draws() {
    return GSConfig.TriFilter == 2 || GSConfig.hw_mipmap;
}

// What of a name tells its texture's format, size and region, without the contents' hashes.
TextureName shape_of(const TextureName& name) {
    TextureName s;
    s.format_bits = name.format_bits & 0x3FFF;
    s.region_width = name.region_width;
    s.region_height = name.region_height;
    return s;
}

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
    m_worker.Start();
}

void GSTextureReplacements::StopWorkerThread() {
    if (!m_worker.Running()) return;
    m_worker.Stop();
    CancelPendingWork();
}

void GSTextureReplacements::CancelPendingWork() {
    m_worker.DiscardQueued();
    m_loaded.clear();
    m_pending.clear();
    ForgetFinishedLoads();
}

void GSTextureReplacements::ForgetFinishedLoads() {
    // A load still running finds its generation gone and drops its image.
    m_generation.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard lock(m_inbox_lock);
    m_inbox.clear();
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
    m_replacements.clear();
    m_no_palette.clear();
    m_shapes.clear();
    m_images.clear();
    m_pending.clear();
    m_loaded.clear();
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
    for (const FileSystemFindData& f : files) {
        const std::string file_name(Path::GetPathFileName(f.FileName));
        if (!GSTextureReplacementImages::GetReplacementLoader(file_name)) continue;
        const std::optional<TextureName> name = ParseReplacementFileName(file_name);
        if (!name) continue;
        m_replacements.emplace(*name, f.FileName);
        TextureName any_palette = *name;
        any_palette.CLUTHash = 0;
        m_no_palette.insert(any_palette);
        m_shapes.insert(shape_of(*name));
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
    // The key's region and format fields, as the hash cache makes them.
    GSTextureCache::HashCacheKey key;
    key.TEX0 = tex0 & 0x3FFF00000ull;
    key.region_width = region.HasX() ? static_cast<u16>(region.MaxU() - region.MinU()) : 0;
    key.region_height = region.HasY() ? static_cast<u16>(region.MaxV() - region.MinV()) : 0;
    return m_shapes.count(shape_of(TextureNameFromKey(key))) != 0;
}

bool GSTextureReplacements::HasReplacementTextureWithOtherPalette(const GSTextureCache::HashCacheKey& key) const {
    return m_no_palette.count(TextureNameFromKey(key.WithRemovedCLUTHash())) != 0;
}

ReplacementFormats GSTextureReplacements::Formats() const {
    const GSDevice::FeatureSupport& f = m_cache.Device().Features();
    return {f.bc1_3_textures, f.bc7_textures};
}

GSTexture* GSTextureReplacements::CreateReplacementTexture(const ReplacementImage& image, bool mipmap) {
    static bool s_warned = false;
    const bool compressed = image.format != GSTexture::Format::Color;
    if (mipmap && compressed && image.mips.empty() && !s_warned) {
        LogWarning("Disabling autogenerated mipmaps on one or more compressed replacement textures.");
        ImGuiManager::QueueOSDMessage("DisablingReplacementAutoGeneratedMipmap", "\xef\x81\xaa",
                                      Host::TranslateView("GS", "Disabling autogenerated mipmaps on one or more "
                                                                "compressed replacement textures. Please generate "
                                                                "mipmaps when compressing your textures."),
                                      10.0f);
        s_warned = true;
    }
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
                                                           bool* pending, std::pair<u8, u8>* alpha_minmax) {
    *pending = false;
    const TextureName name = TextureNameFromKey(key);
    const auto file = m_replacements.find(name);
    if (file == m_replacements.end()) return nullptr;
    // What the worker finished is taken in when that costs no wait; else by a later look-up or the hand-over.
    if (!m_pending.empty()) TakeFinishedLoads(false);
    if (const auto it = m_images.find(name); it != m_images.end()) {
        *alpha_minmax = {it->second.alpha_min, it->second.alpha_max};
        return CreateReplacementTexture(it->second, mipmap);
    }
    if (GSConfig.LoadTextureReplacementsAsync) {
        QueueAsyncReplacementTextureLoad(name, file->second, mipmap, false);
        *pending = true;
        return nullptr;
    }
    std::optional<ReplacementImage> image =
        GSTextureReplacementImages::LoadReplacementTexture(file->second, !mipmap, Formats());
    if (!image) return nullptr;
    const auto it = m_images.try_emplace(name, std::move(*image)).first;
    *alpha_minmax = {it->second.alpha_min, it->second.alpha_max};
    return CreateReplacementTexture(it->second, mipmap);
}

void GSTextureReplacements::QueueAsyncReplacementTextureLoad(const TextureName& name, const std::string& file,
                                                             bool mipmap, bool cache_only) {
    const auto it = m_pending.find(name);
    if (it != m_pending.end()) {
        if (cache_only || !it->second) {
            it->second = it->second && cache_only;
            return;
        }
        // A frame needs what was only being precached: read it again, ahead of the precache.
        m_pending.erase(it);
    }
    m_pending.emplace(name, cache_only);
    const ReplacementFormats formats = Formats();
    const u64 generation = m_generation.load(std::memory_order_relaxed);
    m_worker.Queue(
        [this, name, file, mipmap, formats, generation] {
            FinishedLoad done{name, mipmap, generation, {}};
            try {
                done.image = GSTextureReplacementImages::LoadReplacementTexture(file, !mipmap, formats);
            } catch (const std::bad_alloc&) {
                done.image.reset();
            }
            if (generation != m_generation.load(std::memory_order_relaxed)) return;
            // The only lock the worker takes, for as long as one append lasts.
            std::lock_guard lock(m_inbox_lock);
            try {
                m_inbox.push_back(std::move(done));
            } catch (const std::bad_alloc&) {
                // Lost: the name stays pending until the pack is scanned again.
            }
        },
        !cache_only);
}

void GSTextureReplacements::TakeFinishedLoads(bool wait) {
    {
        std::unique_lock lock(m_inbox_lock, std::defer_lock);
        if (wait) lock.lock();
        else if (!lock.try_lock()) return;
        if (m_inbox.empty()) return;
        // Swapped, so that both lists keep what they have grown to.
        m_taken.swap(m_inbox);
    }
    const u64 generation = m_generation.load(std::memory_order_relaxed);
    for (FinishedLoad& f : m_taken) {
        const auto p = m_pending.find(f.name);
        if (f.generation != generation || p == m_pending.end()) continue;
        if (!f.image || m_images.count(f.name)) {
            // A failed read is asked for again by the next look-up; a second read of a name is not needed.
            m_pending.erase(p);
            continue;
        }
        try {
            m_images.emplace(f.name, std::move(*f.image));
            m_loaded.emplace_back(f.name, f.mipmap);
        } catch (const std::bad_alloc&) {
            m_pending.erase(p);
        }
    }
    m_taken.clear();
}

void GSTextureReplacements::ProcessAsyncLoadedTextures() {
    TakeFinishedLoads(true);
    for (const auto& [name, mipmap] : m_loaded) {
        const auto p = m_pending.find(name);
        if (p != m_pending.end()) {
            const bool cache_only = p->second;
            m_pending.erase(p);
            if (cache_only) continue;
        }
        const auto it = m_images.find(name);
        if (it == m_images.end()) continue;
        GSTexture* tex = CreateReplacementTexture(it->second, mipmap);
        if (!tex) continue;
        m_cache.InjectHashCacheTexture(HashCacheKeyFromTextureName(name), tex,
                                       {it->second.alpha_min, it->second.alpha_max});
    }
    m_loaded.clear();
}

void GSTextureReplacements::PrecacheReplacementTextures() {
    for (const auto& [name, file] : m_replacements)
        if (!m_images.count(name)) QueueAsyncReplacementTextureLoad(name, file, mipmapped_draws(), true);
}

int GSTextureReplacements::GetLoadedTextureCount() {
    // Read on the GS thread (the overlay): what the worker finished counts too.
    TakeFinishedLoads(true);
    return static_cast<int>(m_images.size());
}
