#pragma once
// The Direct3D 12 device's shader cache: compiled shaders in one file pair, as the Direct3D 11 cache keeps
// them, and the driver's compiled pipeline states in a second pair, keyed by the bytes of the description
// that make the pipeline what it is.

#include "GS/Renderers/DX11/D3DCompileHLSL.h"
#include "GS/Renderers/DX12/D3D12Api.h"

#include <optional>
#include <string>
#include <vector>

class GSShaderCache12 {
public:
    static constexpr u32 kGraphicsPipelineKind = 3, kComputePipelineKind = 4;

    explicit GSShaderCache12(D3D::HLSLCompiler compiler) : m_compiler(std::move(compiler)) {}

    // Without the files (disabled) every shader and pipeline is made anew; true unless both pairs fail.
    bool Open(u32 shader_model, bool debug, const std::string& cache_folder, bool disable_cache);
    void Close();
    u32 ShaderModel() const { return m_model; }
    const D3D::ShaderCacheFilePair& ShaderFiles() const { return m_shaders; }
    const D3D::ShaderCacheFilePair& PipelineFiles() const { return m_pipelines; }

    std::optional<std::vector<u8>> GetShaderBlob(D3D::ShaderType type, std::string_view source,
                                                 const D3D::ShaderMacro* macros, const char* entry_point);
    D3D12::PipelineStatePtr GetPipelineState(D3D12::Device& device, const D3D12::GraphicsPipelineDesc& desc);
    D3D12::PipelineStatePtr GetComputePipelineState(D3D12::Device& device, const D3D12::ComputePipelineDesc& desc);

    // The key of a pipeline: its bytecode, state blocks, input layout and formats; the root signature, node
    // mask and any cached blob take no part.
    static D3D::ShaderCacheKey GraphicsPipelineKey(const D3D12::GraphicsPipelineDesc& desc);
    static D3D::ShaderCacheKey ComputePipelineKey(const D3D12::ComputePipelineDesc& desc);

private:
    template <typename Desc, typename MakeFn>
    D3D12::PipelineStatePtr GetPipeline(const D3D::ShaderCacheKey& key, const Desc& desc, MakeFn make,
                                        const char* what);
    void AddPipelineToBlob(const D3D::ShaderCacheKey& key, D3D12::PipelineState* pipeline);
    void InvalidatePipelineCache();

    D3D::HLSLCompiler m_compiler;
    D3D::ShaderCacheFilePair m_shaders;
    D3D::ShaderCacheFilePair m_pipelines;
    std::string m_pipelines_base;
    u32 m_model = 0;
    bool m_debug = false;
    bool m_disabled = false;
};
