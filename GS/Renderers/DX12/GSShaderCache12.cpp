/*
 * Looks up compiled shaders and driver pipeline blobs on disk, and makes and stores what is not
 * there. Open must come first, as it sets the shader model and debug choice that both the compiler
 * and the file names use. Each lookup builds a key from an MD5 digest, a length and a kind, reads
 * the file pair, and on a miss creates the object and appends it. A pipeline blob that the driver
 * refuses empties the whole pipeline store, while the shader store stays as it is.
 */
#include "GS/Renderers/DX12/GSShaderCache12.h"

#include "GS/Renderers/Vulkan/VKShaderCompileStats.h"

#include "common/Console.h"
#include "common/FileSystem.h"
#include "common/MD5Digest.h"
#include "common/Path.h"
#include "common/Timer.h"

#include <fmt/format.h>

#include <cstring>

namespace {

void hash_u32(MD5Digest& md5, u32 v) {
    md5.Update(&v, 4);
}

// A stage without code adds nothing to the digest.
void hash_bytecode(MD5Digest& md5, const D3D12::ShaderBytecode& code) {
    if (code.length) md5.Update(code.code, static_cast<u32>(code.length));
}

} // namespace

bool GSShaderCache12::Open(u32 shader_model, bool debug, const std::string& cache_folder, bool disable_cache) {
    m_model = shader_model;
    m_debug = debug;
    m_disabled = disable_cache;
    if (disable_cache) return true;
    const std::string model = D3D::ShaderModelName(shader_model);
    // Debug and normal code differ for the same source, so each gets its own files, as does each
    // shader model.
    const char* suffix = debug ? "_debug" : "";
    if (!m_shaders.Open(Path::CombinePath(cache_folder, fmt::format("d3d12_shaders_{}{}", model, suffix))))
        return false;
    m_pipelines_base = Path::CombinePath(cache_folder, fmt::format("d3d12_pipelines_{}{}", model, suffix));
    return m_pipelines.Open(m_pipelines_base);
}

void GSShaderCache12::Close() {
    m_shaders.Close();
    m_pipelines.Close();
}

std::optional<std::vector<u8>> GSShaderCache12::GetShaderBlob(D3D::ShaderType type, std::string_view source,
                                                              const D3D::ShaderMacro* macros,
                                                              const char* entry_point) {
    const D3D::ShaderCacheKey key = D3D::MakeShaderCacheKey(static_cast<u32>(type), source, macros, entry_point);
    std::vector<u8> code;
    // Any result other than a hit, a failed read included, goes on to the compiler.
    if (m_shaders.Read(key, code) == D3D::ShaderCacheFilePair::ReadResult::Hit) return code;
    std::optional<std::vector<u8>> compiled =
        D3D::CompileHLSL(m_compiler, type, m_model, m_debug, source, macros, entry_point);
    // A failed write is only logged, since the compiled code is still good for this run. Source
    // that does not compile is not stored.
    if (compiled && m_shaders.HasFiles() &&
        !m_shaders.Append(key, compiled->data(), static_cast<u32>(compiled->size())))
        LogError("Failed to write shader blob to file");
    return compiled;
}

// The description holds pointers to bytecode and input elements, whose values change from run to
// run. Hashing the bytes they point to, field by field, gives a key that still matches in the next
// run.
D3D::ShaderCacheKey GSShaderCache12::GraphicsPipelineKey(const D3D12::GraphicsPipelineDesc& desc) {
    MD5Digest md5;
    hash_bytecode(md5, desc.vs);
    hash_bytecode(md5, desc.gs);
    hash_bytecode(md5, desc.ps);
    // The state blocks are hashed as raw bytes, so padding inside them, if there is any, counts
    // towards the key as well.
    md5.Update(&desc.blend_state, sizeof(desc.blend_state));
    hash_u32(md5, desc.sample_mask);
    md5.Update(&desc.rasterizer_state, sizeof(desc.rasterizer_state));
    md5.Update(&desc.depth_stencil_state, sizeof(desc.depth_stencil_state));
    for (u32 i = 0; i < desc.num_input_elements; i++) {
        const D3D12::InputElementDesc& e = desc.input_elements[i];
        md5.Update(e.semantic_name, static_cast<u32>(std::strlen(e.semantic_name)));
        for (u32 v : {e.semantic_index, e.format, e.input_slot, e.aligned_byte_offset, e.input_slot_class,
                      e.instance_data_step_rate})
            hash_u32(md5, v);
    }
    hash_u32(md5, desc.ib_strip_cut_value);
    hash_u32(md5, static_cast<u32>(desc.primitive_topology_type));
    hash_u32(md5, desc.num_render_targets);
    for (u32 f : desc.rtv_formats) hash_u32(md5, f);
    hash_u32(md5, desc.dsv_format);
    hash_u32(md5, desc.sample_count);
    hash_u32(md5, desc.sample_quality);
    hash_u32(md5, desc.flags);

    D3D::ShaderCacheKey key;
    md5.Final(key.source_hash.data());
    // The length backs up the digest when keys are compared. With 1000 bytes of vertex code, no
    // geometry shader, 2000 bytes of pixel code and 2 input elements, it is 656 + 1000 + 0 + 2000
    // + 64 = 3720.
    key.source_length =
        static_cast<u32>(656 + desc.vs.length + desc.gs.length + desc.ps.length + 32 * desc.num_input_elements);
    // The kind keeps graphics and compute entries apart in the file pair they share.
    key.kind = kGraphicsPipelineKind;
    return key;
}

D3D::ShaderCacheKey GSShaderCache12::ComputePipelineKey(const D3D12::ComputePipelineDesc& desc) {
    MD5Digest md5;
    hash_bytecode(md5, desc.cs);
    D3D::ShaderCacheKey key;
    md5.Final(key.source_hash.data());
    key.source_length = static_cast<u32>(656 + desc.cs.length);
    key.kind = kComputePipelineKind;
    return key;
}

template <typename Desc, typename MakeFn>
D3D12::PipelineStatePtr GSShaderCache12::GetPipeline(const D3D::ShaderCacheKey& key, const Desc& desc, MakeFn make,
                                                     const char* what) {
    std::vector<u8> blob;
    const auto read = m_pipelines.Read(key, blob);
    if (read == D3D::ShaderCacheFilePair::ReadResult::Failed) {
        LogError("Read blob from file failed");
        return nullptr;
    }
    s32 result = D3D12::kOk;
    if (read == D3D::ShaderCacheFilePair::ReadResult::Hit) {
        // The blob goes into a copy, so the caller's description is still without one for the
        // fresh attempt below. The blob vector has to live until the pipeline is made, as the copy
        // only points into it.
        Desc with_blob = desc;
        with_blob.cached_pso = {blob.data(), blob.size()};
        if (D3D12::PipelineStatePtr ps = make(with_blob, result)) return ps;
        LogWarning("Creating cached %sPSO failed: %08X. Invalidating cache.", what, static_cast<u32>(result));
        // Drivers refuse blobs made by another driver version or adapter, and then the other
        // entries are likely to be stale too. The pair is opened anew, so the pipeline made below
        // can be its first entry.
        InvalidatePipelineCache();
    }
    // Only fresh creation is timed; a pipeline made from a stored blob has already returned.
    const Timer started;
    D3D12::PipelineStatePtr ps = make(desc, result);
    if (!ps) {
        LogError("Creating cached %sPSO failed: %08X", what, static_cast<u32>(result));
        return nullptr;
    }
    AddPipelineToBlob(key, ps.get());
    AccumulateShaderCompileTime(started);
    return ps;
}

D3D12::PipelineStatePtr GSShaderCache12::GetPipelineState(D3D12::Device& device,
                                                          const D3D12::GraphicsPipelineDesc& desc) {
    return GetPipeline(
        GraphicsPipelineKey(desc), desc,
        [&](const D3D12::GraphicsPipelineDesc& d, s32& r) { return device.CreateGraphicsPipelineState(d, r); }, "");
}

D3D12::PipelineStatePtr GSShaderCache12::GetComputePipelineState(D3D12::Device& device,
                                                                 const D3D12::ComputePipelineDesc& desc) {
    return GetPipeline(
        ComputePipelineKey(desc), desc,
        [&](const D3D12::ComputePipelineDesc& d, s32& r) { return device.CreateComputePipelineState(d, r); },
        "compute ");
}

void GSShaderCache12::AddPipelineToBlob(const D3D::ShaderCacheKey& key, D3D12::PipelineState* pipeline) {
    // Nothing is asked of the driver when there is no file to write to, as with a disabled cache.
    if (!m_pipelines.HasFiles()) return;
    std::vector<u8> data;
    s32 result = D3D12::kOk;
    if (!pipeline->GetCachedBlob(data, result)) {
        LogWarning("Failed to get cached PSO data: %08X", static_cast<u32>(result));
        return;
    }
    if (!m_pipelines.Append(key, data.data(), static_cast<u32>(data.size())))
        LogError("Failed to write pipeline blob to file");
}

void GSShaderCache12::InvalidatePipelineCache() {
    // Closing comes first, because Windows normally refuses to delete a file that is still open.
    m_pipelines.Close();
    if (m_disabled || m_pipelines_base.empty()) return;
    FileSystem::DeleteFilePath((m_pipelines_base + ".idx").c_str());
    FileSystem::DeleteFilePath((m_pipelines_base + ".bin").c_str());
    m_pipelines.Open(m_pipelines_base);
}
