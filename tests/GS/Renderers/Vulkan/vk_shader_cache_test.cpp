/*
 * Runs the shader cache on a real device and judges it by what it leaves behind: file sizes, file
 * bytes, log lines, the entry count and the number of compiles. A test opens the cache in a
 * temporary directory, closes it with Destroy, may alter the files, and opens it again as a new
 * run of the program would. The cache is one global object reached through Get, so each test
 * closes it before opening the next, and TearDown closes the last. The key test at the end needs
 * no device.
 */
#include "GS/Renderers/Vulkan/VKShaderCache.h"
#include "GS/Renderers/Vulkan/VKResult.h"

#include "common/EmuFolders.h"
#include "common/FileSystem.h"
#include "tests/GS/Renderers/Vulkan/vk_test_device.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

namespace {

// Valid as a vertex and as a fragment shader.
constexpr const char* kEmptyMain = "#version 450\nvoid main() {}\n";
constexpr const char* kVertex = "#version 450\nlayout(location = 0) in vec4 p;\nvoid main() { gl_Position = p; }\n";

// Throws if the file is missing, which gtest reports as a failure of the test.
std::uintmax_t size_of(const std::string& path) { return std::filesystem::file_size(path); }

// The file must exist and be readable, as the result is dereferenced directly.
std::vector<u8> bytes_of(const std::string& path) { return *FileSystem::ReadBinaryFile(path.c_str()); }

// Returns void because ASSERT_TRUE leaves the function it stands in with a plain return.
void put_bytes(const std::string& path, const std::vector<u8>& data) {
    ASSERT_TRUE(FileSystem::WriteBinaryFile(path.c_str(), data.data(), data.size()));
}

class ShaderCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        core_ = vk_test::device();
        if (!core_) GTEST_SKIP() << "no Vulkan GPU with push descriptors (install mesa-vulkan-drivers)";
        validation_.emplace();
        options_.directory = dir_.path().string();
        // Dumps of shaders that fail to compile are looked for in this directory too, so the log
        // folder has to point at it.
        EmuFolders::Logs = dir_.path().string();
    }
    // gtest calls this after a skipped SetUp as well, when no cache was opened and validation_ is
    // empty. Destroy has to stay ahead of the reset, or errors from the cache's destruction would
    // go unseen.
    void TearDown() override {
        VKShaderCache::Destroy();
        validation_.reset();
    }
    // Every error the layer reports while the test runs, the cache's destruction included, fails it.
    std::optional<vk_test::ValidationGuard> validation_;

    // Reads options_ at the time of the call, so a test changes them first. The reference is good
    // until VKShaderCache::Destroy.
    VKShaderCache& Open() {
        VKShaderCache::Create(core_->device, core_->device_properties, options_);
        return *VKShaderCache::Get();
    }

    // The count is not tied to one cache, so the tests compare differences and not absolute
    // values.
    u64 compiles() const { return Vulkan::GetShaderCompileCount(); }

    // A pipeline made through the cache's pipeline cache, so that there is something to write back.
    void MakePipeline(VKShaderCache& cache) {
        VkShaderModule module = cache.GetComputeShaderModule(
            "#version 450\nlayout(local_size_x = 1) in;\nlayout(set = 0, binding = 0) buffer B { uint v[]; };\n"
            "void main() { v[0] = 7u; }\n");
        ASSERT_NE(module, VK_NULL_HANDLE);
        // Matches set 0, binding 0 of the shader above; the layout has to agree with it or the
        // validation layer reports an error and the test fails.
        VkDescriptorSetLayoutBinding b{0, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr};
        auto dsl_ci = MakeVkStruct<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
        dsl_ci.bindingCount = 1;
        dsl_ci.pBindings = &b;
        VkDescriptorSetLayout dsl;
        ASSERT_EQ(vkCreateDescriptorSetLayout(core_->device, &dsl_ci, nullptr, &dsl), VK_SUCCESS);
        auto pl_ci = MakeVkStruct<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
        pl_ci.setLayoutCount = 1;
        pl_ci.pSetLayouts = &dsl;
        VkPipelineLayout layout;
        ASSERT_EQ(vkCreatePipelineLayout(core_->device, &pl_ci, nullptr, &layout), VK_SUCCESS);
        auto ci = MakeVkStruct<VkComputePipelineCreateInfo>(VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO);
        ci.stage = MakeVkStruct<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO);
        ci.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
        ci.stage.module = module;
        ci.stage.pName = "main";
        ci.layout = layout;
        VkPipeline pipeline;
        ASSERT_EQ(vkCreateComputePipelines(core_->device, cache.GetPipelineCache(true), 1, &ci, nullptr, &pipeline),
                  VK_SUCCESS);
        // The pipeline cache keeps its data after the pipeline is destroyed, so the objects made
        // here can all go at once and none is left for the validation layer to report.
        vkDestroyPipeline(core_->device, pipeline, nullptr);
        vkDestroyPipelineLayout(core_->device, layout, nullptr);
        vkDestroyDescriptorSetLayout(core_->device, dsl, nullptr);
        vkDestroyShaderModule(core_->device, module, nullptr);
    }

    VKDeviceCore* core_ = nullptr;
    qor_test::TempDir dir_{"qor-vk-cache"};
    vk_test::LogLines log_;
    VKShaderCacheOptions options_;
};

TEST_F(ShaderCacheTest, AFreshCacheGrowsByOneEntryPerShaderAndTypesAreKeptApart) {
    VKShaderCache& cache = Open();
    // An empty index is a 4-byte version followed by the 32-byte pipeline cache header, 36 bytes
    // in all. Each entry adds 32 more: 68 after the first shader, 100 after the second.
    EXPECT_EQ(size_of(cache.IndexPath()), 36u);
    EXPECT_EQ(size_of(cache.BlobPath()), 0u);
    const std::vector<u8> index = bytes_of(cache.IndexPath());
    u32 version, header_size;
    std::memcpy(&version, index.data(), 4);
    // The pipeline cache header starts right after the version, and its first field is its own
    // length.
    std::memcpy(&header_size, index.data() + 4, 4);
    EXPECT_EQ(version, 109u);
    EXPECT_EQ(header_size, 32u);

    const auto words = cache.GetShaderSPV(VKShaderType::Vertex, kEmptyMain);
    ASSERT_TRUE(words);
    EXPECT_EQ(words->at(0), 0x07230203u); // SPIR-V magic
    EXPECT_EQ(size_of(cache.IndexPath()), 68u);
    // The blob file holds only the SPIR-V words, 4 bytes each, with no header or padding.
    EXPECT_EQ(size_of(cache.BlobPath()), words->size() * 4);

    // The same source asked for as another stage must not hit the first entry, so the shader type
    // is part of the key.
    ASSERT_TRUE(cache.GetShaderSPV(VKShaderType::Fragment, kEmptyMain));
    EXPECT_EQ(cache.EntryCount(), 2u);
    EXPECT_EQ(size_of(cache.IndexPath()), 100u);
}

TEST_F(ShaderCacheTest, ShadersAreReusedAcrossRunsAndRebuiltWhenTheSourceChanges) {
    std::vector<u32> first;
    {
        VKShaderCache& cache = Open();
        auto spv = cache.GetShaderSPV(VKShaderType::Vertex, kVertex);
        ASSERT_TRUE(spv);
        first = *spv;
        // Closing the cache here makes the next Open start from the files and not from memory.
        VKShaderCache::Destroy();
    }
    // Taken after the first compile, so a cache hit below leaves the count as it is.
    const u64 before = compiles();
    {
        vk_test::LogLines log;
        VKShaderCache& cache = Open();
        EXPECT_TRUE(log.Has("Read 1 entries from '"));
        auto cached = cache.GetShaderSPV(VKShaderType::Vertex, kVertex);
        ASSERT_TRUE(cached);
        EXPECT_EQ(*cached, first);
        EXPECT_EQ(compiles(), before) << "a cached shader was compiled again";
        VkShaderModule module = cache.GetVertexShaderModule(kVertex);
        EXPECT_NE(module, VK_NULL_HANDLE);
        // The module belongs to the caller, and the validation layer would report it if it were
        // left.
        vkDestroyShaderModule(core_->device, module, nullptr);

        std::string changed = kVertex;
        // A comment changes the text but not the shader's meaning: the cache goes by the source
        // text, so even this compiles again.
        changed.insert(changed.find("void"), "// edited\n");
        ASSERT_TRUE(cache.GetShaderSPV(VKShaderType::Vertex, changed));
        EXPECT_EQ(compiles(), before + 1);
        // The entry of the old source stays beside the new one.
        EXPECT_EQ(cache.EntryCount(), 2u);
    }
}

TEST_F(ShaderCacheTest, BadOrForeignIndexFilesAreReplaced) {
    struct Case {
        const char* what;
        // The index holds the version at 0 and the Vulkan pipeline cache header from 4: length at
        // 4, header version at 8, vendor at 12, device at 16 and the 16-byte UUID from 20 to 35.
        // Offset 24 thus falls inside the UUID, and 36 + 28 is the last 4 bytes of the first
        // entry.
        size_t offset; // byte of the index file to change
        u32 value;
        const char* message;
    } cases[] = {
        {"version", 0, 108, "Bad file/data version in '"},
        {"vendor", 12, 0xDEAD, "Pipeline cache failed validation: Incorrect vendor ID"},
        {"device", 16, 0xBEEF, "Pipeline cache failed validation: Incorrect device ID"},
        {"uuid", 24, 0x12345678, "Pipeline cache failed validation: Incorrect UUID"},
        {"entry past the blob", 36 + 28, 1u << 20, "Failed to read entry from '"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // The case before ended with an emptied index, so the shader is compiled and written
            // anew, and there is an entry to damage.
            VKShaderCache& cache = Open();
            ASSERT_TRUE(cache.GetShaderSPV(VKShaderType::Vertex, kVertex));
            VKShaderCache::Destroy();
        }
        const std::string index = (dir_ / "vulkan_shaders.idx").string();
        std::vector<u8> bytes = bytes_of(index);
        // Patched while the cache is closed, so the change is first seen by the next Open.
        std::memcpy(bytes.data() + c.offset, &c.value, 4);
        put_bytes(index, bytes);

        vk_test::LogLines log;
        VKShaderCache& cache = Open();
        EXPECT_TRUE(log.Has(c.message));
        // Only the vendor, device and UUID cases lie in this range. The version at 0 and the entry
        // at 64 are refused with messages of their own.
        if (c.offset >= 8 && c.offset < 36) {
            EXPECT_TRUE(log.Has("Mismatched pipeline cache header in '"));
        }
        EXPECT_TRUE(log.Has("Removing existing index file '"));
        // One bad field discards the whole cache: index and blob start over together, so no entry
        // can point into an old blob.
        EXPECT_EQ(cache.EntryCount(), 0u);
        EXPECT_EQ(size_of(index), 36u);
        EXPECT_EQ(size_of(cache.BlobPath()), 0u);
        VKShaderCache::Destroy();
    }
}

TEST_F(ShaderCacheTest, PipelineCacheIsWrittenOnlyWhenItsContentsChanged) {
    const std::string path = (dir_ / "vulkan_pipelines.bin").string();
    {
        VKShaderCache& cache = Open();
        MakePipeline(cache);
        VKShaderCache::Destroy();
    }
    // Destroy writes the pipeline cache to its file, so the bytes are read after it.
    const std::vector<u8> written = bytes_of(path);
    // 32 bytes is the length of the Vulkan pipeline cache header, the least a usable file can
    // hold.
    ASSERT_GE(written.size(), 32u);

    {
        // A run that makes the same pipeline again leaves the file as it is.
        vk_test::LogLines log;
        VKShaderCache& cache = Open();
        MakePipeline(cache);
        VKShaderCache::Destroy();
        EXPECT_TRUE(log.Has("Skipping updating pipeline cache '")) << "no skip line";
        EXPECT_EQ(bytes_of(path), written);
    }
    {
        // Same size, other bytes (a header length this driver never writes, still valid to read): rewritten.
        std::vector<u8> other = written;
        const u32 longer = 48;
        // Only the header's length field changes and the file size does not, so comparing sizes
        // alone would miss the difference.
        std::memcpy(other.data(), &longer, 4);
        put_bytes(path, other);
        vk_test::LogLines log;
        VKShaderCache& cache = Open();
        MakePipeline(cache);
        VKShaderCache::Destroy();
        EXPECT_TRUE(log.Has("Writing ")) << "same-size contents were not written";
        // The rewritten file equals the first one again, with the driver's own header length back
        // in place.
        EXPECT_EQ(bytes_of(path), written);
    }
    {
        // Under 32 bytes: replaced by a new, empty cache.
        put_bytes(path, std::vector<u8>(written.begin(), written.begin() + 20));
        vk_test::LogLines log;
        VKShaderCache& cache = Open();
        EXPECT_TRUE(log.Has("is too small"));
        EXPECT_TRUE(log.Has("Removing existing pipeline cache '"));
        // The short file is gone as soon as the cache opens, and a usable pipeline cache exists in
        // memory all the same.
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_NE(cache.GetPipelineCache(false), VK_NULL_HANDLE);
    }
}

TEST_F(ShaderCacheTest, DebugDeviceAndDisabledCacheChooseTheirFiles) {
    options_.debug_device = true;
    {
        VKShaderCache& cache = Open();
        ASSERT_TRUE(cache.GetShaderSPV(VKShaderType::Vertex, kVertex));
        EXPECT_TRUE(std::filesystem::exists(dir_ / "vulkan_shaders_debug.idx"));
        EXPECT_TRUE(std::filesystem::exists(dir_ / "vulkan_shaders_debug.bin"));
        VKShaderCache::Destroy();
        // Checked after Destroy, unlike the shader files, which exist while the cache is open.
        EXPECT_TRUE(std::filesystem::exists(dir_ / "vulkan_pipelines_debug.bin"));
        EXPECT_FALSE(std::filesystem::exists(dir_ / "vulkan_shaders.idx"));
    }
    // Empties the directory, so that the last check sees only what the disabled cache leaves.
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) std::filesystem::remove(e.path());
    options_.debug_device = false;
    options_.disabled = true;
    VKShaderCache& cache = Open();
    const u64 before = compiles();
    ASSERT_TRUE(cache.GetShaderSPV(VKShaderType::Vertex, kVertex));
    ASSERT_TRUE(cache.GetShaderSPV(VKShaderType::Vertex, kVertex));
    // Two equal requests cost two compiles: a disabled cache keeps nothing in memory either.
    EXPECT_EQ(compiles(), before + 2);
    EXPECT_NE(cache.GetPipelineCache(true), VK_NULL_HANDLE);
    VKShaderCache::Destroy();
    // Even Destroy must not write the pipeline cache when the cache is disabled.
    EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

TEST_F(ShaderCacheTest, FailedCompilesAreDumpedToNumberedFiles) {
    VKShaderCache& cache = Open();
    vk_test::LogLines log;
    // The same bad source twice: a failure is not remembered, so each request compiles and dumps
    // again.
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(cache.GetShaderSPV(VKShaderType::Fragment, "#version 450\nvoid main() { nonsense; }\n"));
    EXPECT_TRUE(log.Has("Failed to compile shader to SPIR-V: compilation_error"));
    EXPECT_EQ(cache.EntryCount(), 0u);
    // The counter is the process's: find the two newest dumps.
    int dumps = 0;
    // The cache's own files lie in the same directory, so only names that begin with the dump
    // prefix count.
    for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
        if (e.path().filename().string().rfind("zamrix_bad_shader_", 0) == 0) {
            ++dumps;
            const std::string text = *FileSystem::ReadFileToString(e.path().string().c_str());
            EXPECT_NE(text.find("nonsense"), std::string::npos);
            EXPECT_NE(text.find("\n\n**** ERRORS ****\n"), std::string::npos);
        }
    // Counted before the next request, which sends the same bad source to the compiler again.
    EXPECT_EQ(dumps, 2);
    EXPECT_EQ(cache.GetFragmentShaderModule("#version 450\nvoid main() { nonsense; }\n"), VK_NULL_HANDLE);
}

TEST(ShaderCacheKey, HashesFieldByFieldWithFnv1a) {
    // Published FNV-1a test vectors, and the combining step from zero.
    EXPECT_EQ(VKFnv1a64("", 0), 0xCBF29CE484222325ull);
    // The length decides what is hashed: one zero byte must give another result than no bytes.
    EXPECT_EQ(VKFnv1a64("\0", 1), 0xAF63BD4C8601B7DFull);
    EXPECT_EQ(VKFnv1a64("a", 1), 0xAF63DC4C8601EC8Cull);
    u64 h = 0;
    VKHashCombine(h, 5);
    // From a zero hash only the value plus the constant is left, so the sum can be checked
    // directly.
    EXPECT_EQ(h, 5u + 0x9E3779B9u);
    // The keys differ in the last field alone, which catches a hash or comparison that leaves it
    // out.
    VKShaderCacheKey a{1, 2, 3, 0}, b{1, 2, 3, 1};
    EXPECT_NE(VKShaderCacheKeyHash{}(a), VKShaderCacheKeyHash{}(b));
    EXPECT_FALSE(a == b);
}

} // namespace
