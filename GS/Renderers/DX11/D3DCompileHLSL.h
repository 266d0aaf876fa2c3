#pragma once
// HLSL compilation for both Direct3D devices through a compiler the platform supplies (D3DCompile on
// Windows), with the compile targets, the shader model names and the dump written for a failing shader.

#include "GS/Renderers/DX11/D3DShaderCacheFile.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace D3D {

enum class ShaderType : u8 { Vertex = 0, Pixel = 1, Compute = 2 };

const char* ShaderModelName(u32 model);
const char* ShaderTarget(ShaderType type, u32 model);
// Compile flags: debug info without optimisation, or the highest optimisation.
u32 ShaderCompileFlags(bool debug);

struct CompileOutput {
    bool ok = false;
    std::vector<u8> code;
    std::string messages;
    s32 result = 0;
};
using HLSLCompiler = std::function<CompileOutput(std::string_view source, const ShaderMacro* macros,
                                                 const char* entry_point, const char* target, u32 flags)>;

// Compiles one shader; a failure logs the compiler's text and writes the next numbered dump
// "zamrix_bad_shader_N.txt" into the logs folder.
std::optional<std::vector<u8>> CompileHLSL(const HLSLCompiler& compiler, ShaderType type, u32 model, bool debug,
                                           std::string_view source, const ShaderMacro* macros,
                                           const char* entry_point);

// The shader cache of the Direct3D 11 device: one file pair per shader model and debug flag.
class ShaderBlobCache {
public:
    explicit ShaderBlobCache(HLSLCompiler compiler) : m_compiler(std::move(compiler)) {}

    // Feature level (0xa000 ... 0xb100) to shader model; a level the device does not use is refused.
    bool Open(u32 feature_level, bool debug, const std::string& cache_folder, bool disable_cache);
    void Close() { m_files.Close(); }
    u32 ShaderModel() const { return m_model; }
    const ShaderCacheFilePair& Files() const { return m_files; }

    std::optional<std::vector<u8>> GetShaderBlob(ShaderType type, std::string_view source, const ShaderMacro* macros,
                                                 const char* entry_point);

private:
    std::optional<std::vector<u8>> CompileAndAdd(const ShaderCacheKey& key, ShaderType type, std::string_view source,
                                                 const ShaderMacro* macros, const char* entry_point);

    HLSLCompiler m_compiler;
    ShaderCacheFilePair m_files;
    u32 m_model = 0;
    bool m_debug = false;
    SourceDigests m_digests;
};

} // namespace D3D
