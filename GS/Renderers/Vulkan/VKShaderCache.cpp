/*
 * Keeps compiled shaders and the driver's pipeline cache on disk, so that later runs can skip
 * work. Shaders use two files: an index of fixed-size entries, loaded into memory on opening, and
 * a blob file with the SPIR-V words, read on demand. A request hashes the source, looks the key
 * up, and either reads the words or compiles them and appends to both files. The pipeline cache is
 * one separate file, read on opening and written back by a flush when it is marked dirty. If the
 * files cannot be used, shaders are still compiled, just not stored.
 */
#include "GS/Renderers/Vulkan/VKShaderCache.h"

#include "GS/Renderers/Vulkan/VKResult.h"

#include "common/Console.h"
#include "common/FileSystem.h"
#include "common/MD5Digest.h"
#include "common/Path.h"

#include <cerrno>
#include <cstring>

namespace {

// Entry layout in bytes: source hash 0 to 15, source length at 16, shader type at 20, blob offset
// at 24, word count at 28.
constexpr size_t kEntrySize = 32;

// Never destroyed at exit, like the loader's module: the device, deleted last, releases it (Destroy).
std::unique_ptr<VKShaderCache>& instance() {
    static std::unique_ptr<VKShaderCache>* const cache = new std::unique_ptr<VKShaderCache>;
    return *cache;
}

u32 read_u32(const u8* p) {
    u32 v;
    std::memcpy(&v, p, 4);
    return v;
}

void write_u32(u8* p, u32 v) { std::memcpy(p, &v, 4); }

std::string cache_path(const VKShaderCacheOptions& o, const char* base, const char* extension) {
    std::string name = base;
    // Debug devices compile differently, so their results get files of their own, such as
    // vulkan_shaders_debug.idx, and are not mixed with the normal ones.
    if (o.debug_device) name += "_debug";
    name += extension;
    return Path::CombinePath(o.directory, name);
}

// The 16 digest bytes fill the two hash fields, 8 bytes each. Length and type are part of the key
// too, so the same text compiled for two shader types gives two entries.
VKShaderCacheKey make_key(VKShaderType type, std::string_view source) {
    MD5Digest md5;
    md5.Update(source.data(), static_cast<u32>(source.size()));
    u8 digest[16];
    md5.Final(digest);
    VKShaderCacheKey key;
    std::memcpy(&key.source_hash_low, digest, 8);
    std::memcpy(&key.source_hash_high, digest + 8, 8);
    key.source_length = static_cast<u32>(source.size());
    key.shader_type = static_cast<u32>(type);
    return key;
}

// The warning is a format string and must hold exactly one %s, for the path.
void delete_if_exists(const std::string& path, const char* warning) {
    if (!FileSystem::FileExists(path.c_str())) return;
    LogWarning(warning, path.c_str());
    FileSystem::DeleteFilePath(path.c_str());
}

} // namespace

// FNV-1a: the byte is mixed in before the multiplication, and the product wraps at 64 bits. Empty
// input returns the starting value.
u64 VKFnv1a64(const void* data, size_t size) {
    u64 h = 0xCBF29CE484222325ull;
    const u8* p = static_cast<const u8*>(data);
    for (size_t i = 0; i < size; ++i) {
        h ^= p[i];
        h *= 0x100000001B3ull;
    }
    return h;
}

// Hashes field by field, so only the key's values count and not any padding of the structure.
size_t VKShaderCacheKeyHash::operator()(const VKShaderCacheKey& key) const {
    u64 h = 0;
    VKHashCombine(h, VKFnv1a64(&key.source_hash_low, 8));
    VKHashCombine(h, VKFnv1a64(&key.source_hash_high, 8));
    VKHashCombine(h, VKFnv1a64(&key.source_length, 4));
    VKHashCombine(h, VKFnv1a64(&key.shader_type, 4));
    return static_cast<size_t>(h);
}

VKShaderCache::VKShaderCache(VkDevice device, const VkPhysicalDeviceProperties& gpu, const VKShaderCacheOptions& options)
    : device_(device), gpu_(gpu), options_(options) {}

VKShaderCache::~VKShaderCache() {
    CloseFiles();
    // The pipeline data must be fetched before the handle is destroyed below. Both steps use
    // device_, so the cache has to be deleted while the device still exists.
    FlushPipelineCache();
    if (pipeline_cache_ != VK_NULL_HANDLE && vkDestroyPipelineCache)
        vkDestroyPipelineCache(device_, pipeline_cache_, nullptr);
    index_.clear();
}

void VKShaderCache::Create(VkDevice device, const VkPhysicalDeviceProperties& gpu, const VKShaderCacheOptions& options) {
    // The old cache closes its files and flushes its pipeline data here, before Open reads the
    // same paths.
    instance().reset();
    instance().reset(new VKShaderCache(device, gpu, options));
    instance()->Open();
}

void VKShaderCache::Destroy() { instance().reset(); }

VKShaderCache* VKShaderCache::Get() { return instance().get(); }

void VKShaderCache::Open() {
    if (options_.disabled) {
        // The paths stay empty in this case, which keeps the pipeline cache in memory only: both
        // the deletion of the old file and the flush test for an empty path.
        CreateNewPipelineCache();
        return;
    }
    index_path_ = cache_path(options_, "vulkan_shaders", ".idx");
    blob_path_ = cache_path(options_, "vulkan_shaders", ".bin");
    pipeline_cache_path_ = cache_path(options_, "vulkan_pipelines", ".bin");
    if (!ReadExisting()) CreateNew();
    if (!ReadExistingPipelineCache()) CreateNewPipelineCache();
}

// Writes 32 bytes in the layout that Vulkan prescribes for the start of pipeline cache data:
// length, version, vendor, device, UUID. The shader index can therefore be checked by the same
// code as the pipeline file.
void VKShaderCache::WriteHeader(u8* out) const {
    write_u32(out, static_cast<u32>(kHeaderSize));
    write_u32(out + 4, VK_PIPELINE_CACHE_HEADER_VERSION_ONE);
    write_u32(out + 8, gpu_.vendorID);
    write_u32(out + 12, gpu_.deviceID);
    std::memcpy(out + 16, gpu_.pipelineCacheUUID, VK_UUID_SIZE);
}

// The caller must supply at least kHeaderSize bytes. A greater length field is accepted, but
// vendor, device and UUID must equal those of the current GPU, so files from another GPU are
// rejected.
bool VKShaderCache::ValidateHeader(const u8* header) const {
    if (read_u32(header) < kHeaderSize) {
        LogError("Pipeline cache failed validation: Invalid header length");
        return false;
    }
    if (read_u32(header + 4) != VK_PIPELINE_CACHE_HEADER_VERSION_ONE) {
        LogError("Pipeline cache failed validation: Invalid header version");
        return false;
    }
    if (read_u32(header + 8) != gpu_.vendorID) {
        LogError("Pipeline cache failed validation: Incorrect vendor ID (file: 0x%X, device: 0x%X)", read_u32(header + 8),
                 gpu_.vendorID);
        return false;
    }
    if (read_u32(header + 12) != gpu_.deviceID) {
        LogError("Pipeline cache failed validation: Incorrect device ID (file: 0x%X, device: 0x%X)",
                 read_u32(header + 12), gpu_.deviceID);
        return false;
    }
    if (std::memcmp(header + 16, gpu_.pipelineCacheUUID, VK_UUID_SIZE) != 0) {
        LogError("Pipeline cache failed validation: Incorrect UUID");
        return false;
    }
    return true;
}

bool VKShaderCache::ReadExisting() {
    index_file_ = std::fopen(index_path_.c_str(), "r+b");
    if (!index_file_) {
        if (errno == EACCES) {
            LogError("Failed to open shader cache index with EACCES, are you running two instances?");
            // Counts as success so that Open does not go on to CreateNew, which would delete files
            // another instance may be using. Both file handles stay null, so this run compiles
            // without storing.
            return true;
        }
        return false;
    }
    u8 version[4];
    if (std::fread(version, 1, 4, index_file_) != 4 || read_u32(version) != kCacheVersion) {
        LogError("Bad file/data version in '%s'", index_path_.c_str());
        CloseFiles();
        return false;
    }
    u8 header[kHeaderSize];
    if (std::fread(header, 1, kHeaderSize, index_file_) != kHeaderSize || !ValidateHeader(header)) {
        LogError("Mismatched pipeline cache header in '%s' (GPU/driver changed?)", index_path_.c_str());
        CloseFiles();
        return false;
    }
    // Append mode keeps the existing words and puts every write at the end, wherever the last read
    // left the position.
    blob_file_ = std::fopen(blob_path_.c_str(), "a+b");
    if (!blob_file_) {
        LogError("Blob file '%s' is missing", blob_path_.c_str());
        CloseFiles();
        return false;
    }
    std::fseek(blob_file_, 0, SEEK_END);
    const s64 blob_size = FileSystem::FTell64(blob_file_);

    bool bad_entry = false;
    u8 e[kEntrySize];
    while (std::fread(e, 1, kEntrySize, index_file_) == kEntrySize) {
        VKShaderCacheKey key;
        std::memcpy(&key.source_hash_low, e, 8);
        std::memcpy(&key.source_hash_high, e + 8, 8);
        key.source_length = read_u32(e + 16);
        key.shader_type = read_u32(e + 20);
        const VKShaderCacheEntry entry{read_u32(e + 24), read_u32(e + 28)};
        // The offset is in bytes but the size is in 32-bit words: offset 100 with 50 words needs a
        // blob of at least 300 bytes. The 64-bit sum matters, because 0x40000000 words times 4
        // would wrap to 0 in 32 bits and pass.
        if (static_cast<u64>(entry.blob_offset) + static_cast<u64>(entry.blob_size) * 4 > static_cast<u64>(blob_size)) {
            bad_entry = true;
            break;
        }
        index_.emplace(key, entry);
    }
    // The loop normally ends at the end of the file; any other stop is a read error. The entries
    // read so far are dropped too, since the caller then starts a new blob in which their offsets
    // would mean nothing.
    if (bad_entry || !std::feof(index_file_)) {
        LogError("Failed to read entry from '%s', corrupt file?", index_path_.c_str());
        index_.clear();
        CloseFiles();
        return false;
    }
    // C requires a reposition between reading and writing on one stream, and new entries belong at
    // the end.
    std::fseek(index_file_, 0, SEEK_END);
    LogInfo("Read %zu entries from '%s'", index_.size(), index_path_.c_str());
    return true;
}

// Starts both files afresh. On failure it leaves both handles null, which GetShaderSPV takes as a
// sign not to store anything.
void VKShaderCache::CreateNew() {
    delete_if_exists(index_path_, "Removing existing index file '%s'");
    delete_if_exists(blob_path_, "Removing existing blob file '%s'");
    index_file_ = std::fopen(index_path_.c_str(), "w+b");
    if (!index_file_) {
        LogError("Failed to open index file '%s' for writing", index_path_.c_str());
        return;
    }
    u8 head[4 + kHeaderSize];
    write_u32(head, kCacheVersion);
    WriteHeader(head + 4);
    if (std::fwrite(head, 1, sizeof head, index_file_) != sizeof head || std::fflush(index_file_) != 0) {
        LogError("Failed to write header to index file '%s'", index_path_.c_str());
        CloseFiles();
        FileSystem::DeleteFilePath(index_path_.c_str());
        return;
    }
    blob_file_ = std::fopen(blob_path_.c_str(), "w+b");
    if (!blob_file_) {
        LogError("Failed to open blob file '%s' for writing", blob_path_.c_str());
        CloseFiles();
        // An index without its blob is useless, so it is removed and the next run starts anew.
        FileSystem::DeleteFilePath(index_path_.c_str());
    }
}

void VKShaderCache::CloseFiles() {
    if (index_file_) std::fclose(index_file_);
    if (blob_file_) std::fclose(blob_file_);
    index_file_ = nullptr;
    blob_file_ = nullptr;
}

bool VKShaderCache::ReadExistingPipelineCache() {
    std::optional<std::vector<u8>> data = FileSystem::ReadBinaryFile(pipeline_cache_path_.c_str());
    if (!data) return false;
    if (data->size() < kHeaderSize) {
        LogError("Pipeline cache at '%s' is too small", pipeline_cache_path_.c_str());
        return false;
    }
    if (!ValidateHeader(data->data())) return false;
    VkPipelineCacheCreateInfo ci = MakeVkStruct<VkPipelineCacheCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO);
    ci.initialDataSize = data->size();
    // Vulkan copies the data while creating the cache, so the buffer may go when this method
    // returns.
    ci.pInitialData = data->data();
    const VkResult r = vkCreatePipelineCache(device_, &ci, nullptr, &pipeline_cache_);
    if (r != VK_SUCCESS) {
        LogVulkanError("ReadExistingPipelineCache", r, "vkCreatePipelineCache() failed: ");
        pipeline_cache_ = VK_NULL_HANDLE;
        return false;
    }
    pipeline_cache_dirty_ = false;
    return true;
}

bool VKShaderCache::CreateNewPipelineCache() {
    if (!pipeline_cache_path_.empty()) delete_if_exists(pipeline_cache_path_, "Removing existing pipeline cache '%s'");
    VkPipelineCacheCreateInfo ci = MakeVkStruct<VkPipelineCacheCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO);
    const VkResult r = vkCreatePipelineCache(device_, &ci, nullptr, &pipeline_cache_);
    if (r != VK_SUCCESS) {
        LogVulkanError("CreateNewPipelineCache", r, "vkCreatePipelineCache() failed: ");
        // Pipelines can still be created with a null cache handle; they just gain nothing from it.
        pipeline_cache_ = VK_NULL_HANDLE;
        return false;
    }
    // Marked dirty at once, so the next flush writes a file even if no pipeline asks for it.
    pipeline_cache_dirty_ = true;
    return true;
}

// Pass set_dirty when the cache is about to gain pipelines; otherwise a flush may skip writing
// them.
VkPipelineCache VKShaderCache::GetPipelineCache(bool set_dirty) {
    if (pipeline_cache_ != VK_NULL_HANDLE && set_dirty) pipeline_cache_dirty_ = true;
    return pipeline_cache_;
}

void VKShaderCache::FlushPipelineCache() {
    if (pipeline_cache_ == VK_NULL_HANDLE || !pipeline_cache_dirty_ || pipeline_cache_path_.empty()) return;
    if (!vkGetPipelineCacheData) return; // the device functions are already unloaded
    size_t size = 0;
    // The first call asks only for the size, the second fills the buffer. A result of
    // VK_INCOMPLETE counts as a failure, so cut-off data is not written.
    VkResult r = vkGetPipelineCacheData(device_, pipeline_cache_, &size, nullptr);
    if (r != VK_SUCCESS) {
        LogVulkanError("FlushPipelineCache", r, "vkGetPipelineCacheData() failed: ");
        return;
    }
    std::vector<u8> data(size);
    r = vkGetPipelineCacheData(device_, pipeline_cache_, &size, data.data());
    if (r != VK_SUCCESS) {
        LogVulkanError("FlushPipelineCache", r, "vkGetPipelineCacheData() (2) failed: ");
        return;
    }
    // The second call may return fewer bytes than the first announced.
    data.resize(size);
    // Equal sizes do not mean equal contents: only the same bytes let the write be skipped.
    if (std::optional<std::vector<u8>> old = FileSystem::ReadBinaryFile(pipeline_cache_path_.c_str());
        old && *old == data) {
        LogInfo("Skipping updating pipeline cache '%s' due to no changes.", pipeline_cache_path_.c_str());
        pipeline_cache_dirty_ = false;
        return;
    }
    LogInfo("Writing %zu bytes to '%s'", data.size(), pipeline_cache_path_.c_str());
    // The flag is cleared only after a successful write, so a later flush tries again.
    if (FileSystem::WriteBinaryFile(pipeline_cache_path_.c_str(), data.data(), data.size()))
        pipeline_cache_dirty_ = false;
    else
        LogError("Failed to write pipeline cache to '%s'", pipeline_cache_path_.c_str());
}

std::optional<std::vector<u32>> VKShaderCache::GetShaderSPV(VKShaderType type, std::string_view source) {
    const VKShaderCacheKey key = make_key(type, source);
    if (auto it = index_.find(key); it != index_.end()) {
        std::vector<u32> words(it->second.blob_size);
        // The seek is also needed because the last use of this stream may have been a write.
        if (blob_file_ && std::fseek(blob_file_, static_cast<long>(it->second.blob_offset), SEEK_SET) == 0 &&
            std::fread(words.data(), 4, words.size(), blob_file_) == words.size())
            return words;
        LogError("Read blob from file failed, recompiling");
        // The entry stays in the index, and the recompiled words are returned without being stored
        // a second time.
        return Vulkan::CompileShaderToSPV(type, source, options_.debug_device, options_.non_semantic_info);
    }

    std::optional<std::vector<u32>> words =
        Vulkan::CompileShaderToSPV(type, source, options_.debug_device, options_.non_semantic_info);
    // A failed compile returns an empty result and stores nothing. With a file missing, the words
    // are still good and go back to the caller.
    if (!words || !blob_file_ || !index_file_ || std::fseek(blob_file_, 0, SEEK_END) != 0) return words;

    // The blob's end becomes the entry's offset: with 400 bytes in the file, a shader of 50 words
    // gets offset 400, and the next one starts at 600.
    const VKShaderCacheEntry entry{static_cast<u32>(FileSystem::FTell64(blob_file_)), static_cast<u32>(words->size())};
    u8 e[kEntrySize];
    std::memcpy(e, &key.source_hash_low, 8);
    std::memcpy(e + 8, &key.source_hash_high, 8);
    write_u32(e + 16, key.source_length);
    write_u32(e + 20, key.shader_type);
    write_u32(e + 24, entry.blob_offset);
    write_u32(e + 28, entry.blob_size);
    // The words are written and flushed before the index entry. A failure in between leaves unused
    // bytes in the blob, not an entry that points at missing words.
    if (std::fwrite(words->data(), 4, words->size(), blob_file_) != words->size() || std::fflush(blob_file_) != 0 ||
        std::fseek(index_file_, 0, SEEK_END) != 0 || std::fwrite(e, 1, kEntrySize, index_file_) != kEntrySize ||
        std::fflush(index_file_) != 0) {
        LogError("Failed to write shader blob to file");
        return words;
    }
    // Added to memory only once both files hold the data, so a lookup does not find an entry whose
    // write failed.
    index_.emplace(key, entry);
    return words;
}

// Null means that compiling or module creation failed. Each call makes a new module, even for a
// source seen before, and the caller must destroy it.
VkShaderModule VKShaderCache::GetShaderModule(VKShaderType type, std::string_view source) {
    std::optional<std::vector<u32>> words = GetShaderSPV(type, source);
    if (!words) return VK_NULL_HANDLE;
    VkShaderModuleCreateInfo ci = MakeVkStruct<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
    // Vulkan wants the size in bytes, while the vector counts words: 50 words give 200.
    ci.codeSize = words->size() * sizeof(u32);
    ci.pCode = words->data();
    VkShaderModule module = VK_NULL_HANDLE;
    const VkResult r = vkCreateShaderModule(device_, &ci, nullptr, &module);
    if (r != VK_SUCCESS) {
        LogVulkanError("GetShaderModule", r, "vkCreateShaderModule() failed: ");
        return VK_NULL_HANDLE;
    }
    return module;
}
