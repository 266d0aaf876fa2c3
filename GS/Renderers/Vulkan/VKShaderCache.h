#pragma once
// Compiled shaders kept on disk between runs (an index keyed by the source's MD5 and a file of SPIR-V
// words), and the device's pipeline cache, read at open and written back at close when its contents changed.

#include "GS/Renderers/Vulkan/VKLoader.h"
#include "GS/Renderers/Vulkan/VKShaderCompiler.h"

#include "common/Types.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct VKShaderCacheKey {
    u64 source_hash_low = 0;
    u64 source_hash_high = 0;
    u32 source_length = 0;
    u32 shader_type = 0;
    bool operator==(const VKShaderCacheKey&) const = default;
};

struct VKShaderCacheKeyHash {
    size_t operator()(const VKShaderCacheKey& key) const;
};

struct VKShaderCacheEntry {
    u32 blob_offset = 0; // bytes
    u32 blob_size = 0;   // words
};

// 64-bit FNV-1a of bytes, and the combining step both cache hashes use.
u64 VKFnv1a64(const void* data, size_t size);
inline void VKHashCombine(u64& h, u64 v) { h ^= v + 0x9E3779B9u + (h << 6) + (h >> 2); }

// What the cache reads of the GS settings and the GPU.
struct VKShaderCacheOptions {
    std::string directory;       // the GS cache folder
    bool debug_device = false;   // UseDebugDevice: "_debug" files, unoptimised shaders
    bool disabled = false;       // DisableShaderCache: no files at all
    bool non_semantic_info = false;
};

class VKShaderCache {
public:
    static constexpr u32 kCacheVersion = 109;
    static constexpr size_t kHeaderSize = 32;

    ~VKShaderCache();
    VKShaderCache(const VKShaderCache&) = delete;
    VKShaderCache& operator=(const VKShaderCache&) = delete;

    // Replaces the process-wide instance (destroying the old one first) and opens its files.
    static void Create(VkDevice device, const VkPhysicalDeviceProperties& gpu, const VKShaderCacheOptions& options);
    static void Destroy();
    static VKShaderCache* Get();

    VkShaderModule GetShaderModule(VKShaderType type, std::string_view source);
    VkShaderModule GetVertexShaderModule(std::string_view source) { return GetShaderModule(VKShaderType::Vertex, source); }
    VkShaderModule GetFragmentShaderModule(std::string_view source) { return GetShaderModule(VKShaderType::Fragment, source); }
    VkShaderModule GetComputeShaderModule(std::string_view source) { return GetShaderModule(VKShaderType::Compute, source); }

    // Null when none; pipeline creation passes true.
    VkPipelineCache GetPipelineCache(bool set_dirty = true);
    void FlushPipelineCache();

    std::optional<std::vector<u32>> GetShaderSPV(VKShaderType type, std::string_view source);

    const std::string& IndexPath() const { return index_path_; }
    const std::string& BlobPath() const { return blob_path_; }
    const std::string& PipelineCachePath() const { return pipeline_cache_path_; }
    size_t EntryCount() const { return index_.size(); }

private:
    VKShaderCache(VkDevice device, const VkPhysicalDeviceProperties& gpu, const VKShaderCacheOptions& options);
    void Open();
    bool ReadExisting();
    void CreateNew();
    bool ReadExistingPipelineCache();
    bool CreateNewPipelineCache();
    bool ValidateHeader(const u8* header) const;
    void WriteHeader(u8* out) const;
    void CloseFiles();

    VkDevice device_;
    VkPhysicalDeviceProperties gpu_;
    VKShaderCacheOptions options_;
    std::FILE* index_file_ = nullptr;
    std::FILE* blob_file_ = nullptr;
    std::string index_path_, blob_path_, pipeline_cache_path_;
    std::unordered_map<VKShaderCacheKey, VKShaderCacheEntry, VKShaderCacheKeyHash> index_;
    VkPipelineCache pipeline_cache_ = VK_NULL_HANDLE;
    bool pipeline_cache_dirty_ = false;
};
