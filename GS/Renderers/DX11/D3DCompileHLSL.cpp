/*
 * Compiles HLSL through a supplied compiler callback and keeps the resulting blobs in cache files.
 * ShaderBlobCache::Open comes first, as it fixes the shader model and debug setting for later
 * compiles. GetShaderBlob then looks in the files and falls back to CompileAndAdd, which runs
 * CompileHLSL and stores a success. A failed compile gives an empty optional and leaves a numbered
 * dump in the log folder.
 */
#include "GS/Renderers/DX11/D3DCompileHLSL.h"

#include "GS/Renderers/Vulkan/VKShaderCompileStats.h"
#include "common/Console.h"
#include "common/EmuFolders.h"
#include "common/FileSystem.h"
#include "common/Path.h"
#include "common/Timer.h"

#include <fmt/format.h>

#include <atomic>

namespace D3D {
namespace {

// Process-wide: dumps of every device and cache are numbered in one row.
std::atomic<u32> s_bad_shader_count{0};

void write_dump(std::string_view source, const char* target, const CompileOutput& out, const ShaderMacro* macros) {
    // The atomic increment gives failures on different threads different numbers, starting at 1.
    const u32 n = ++s_bad_shader_count;
    const std::string path = Path::CombinePath(EmuFolders::Logs, fmt::format("zamrix_bad_shader_{}.txt", n));
    // Numbering restarts with the process, so a dump of the same number from an earlier run is
    // overwritten.
    std::FILE* f = FileSystem::OpenCFile(path.c_str(), "wb");
    if (!f) return;
    std::string text(source);
    text += fmt::format("\n\nCompile as {} failed: {}\n{}\n", target, out.result, out.messages);
    // The macro array ends at the first null name, and a null definition is written as empty.
    if (macros)
        for (const ShaderMacro* m = macros; m->name; ++m)
            text += fmt::format("#define {} {}\n", m->name, m->definition ? m->definition : "");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

} // namespace

const char* ShaderModelName(u32 model) {
    switch (model) {
    case 0x40: return "sm40";
    case 0x41: return "sm41";
    case 0x50: return "sm50";
    case 0x51: return "sm51";
    default: return "unk";
    }
}

const char* ShaderTarget(ShaderType type, u32 model) {
    static constexpr const char* kTargets[4][3] = {{"vs_4_0", "ps_4_0", "cs_4_0"},
                                                   {"vs_4_1", "ps_4_1", "cs_4_1"},
                                                   {"vs_5_0", "ps_5_0", "cs_5_0"},
                                                   {"vs_5_1", "ps_5_1", "cs_5_1"}};
    // A model other than the first three takes the 5_1 row. The column is the ShaderType value, so
    // the order of that enum must match vertex, pixel, compute.
    const int row = model == 0x40 ? 0 : model == 0x41 ? 1 : model == 0x50 ? 2 : 3;
    return kTargets[row][static_cast<int>(type)];
}

u32 ShaderCompileFlags(bool debug) { return debug ? 0x400005u : 0x8000u; }

std::optional<std::vector<u8>> CompileHLSL(const HLSLCompiler& compiler, ShaderType type, u32 model, bool debug,
                                           std::string_view source, const ShaderMacro* macros,
                                           const char* entry_point) {
    const Timer started;
    const char* target = ShaderTarget(type, model);
    CompileOutput out = compiler(source, macros, entry_point, target, ShaderCompileFlags(debug));
    std::optional<std::vector<u8>> result;
    if (out.ok) {
        if (!out.messages.empty()) LogWarning("'%s' compiled with warnings:\n%s", target, out.messages.c_str());
        result = std::move(out.code);
    } else {
        LogInfo("Failed to compile '%s':\n%s", target, out.messages.c_str());
        write_dump(source, target, out, macros);
    }
    // Reached by successful and failed compiles alike, so both count towards the total time.
    AccumulateShaderCompileTime(started);
    return result;
}

bool ShaderBlobCache::Open(u32 feature_level, bool debug, const std::string& cache_folder, bool disable_cache) {
    // Both 11.x levels share model 5.0. An unknown level returns before any member changes.
    switch (feature_level) {
    case 0xa000: m_model = 0x40; break;
    case 0xa100: m_model = 0x41; break;
    case 0xb000: case 0xb100: m_model = 0x50; break;
    default: return false;
    }
    m_debug = debug;
    // Still a success: the model is set, so shaders can be compiled without files.
    if (disable_cache) return true;
    // Model and debug setting are part of the file name, so their blobs stay apart: level 0xb000
    // with debug gives d3d_shaders_sm50_debug.
    const std::string base = Path::CombinePath(
        cache_folder, fmt::format("d3d_shaders_{}{}", ShaderModelName(m_model), debug ? "_debug" : ""));
    return m_files.Open(base);
}

std::optional<std::vector<u8>> ShaderBlobCache::GetShaderBlob(ShaderType type, std::string_view source,
                                                              const ShaderMacro* macros, const char* entry_point) {
    // Model and debug setting are not passed to the key, because the file name already separates
    // them.
    const ShaderCacheKey key = MakeShaderCacheKey(static_cast<u32>(type), source, macros, entry_point, m_digests);
    std::vector<u8> code;
    switch (m_files.Read(key, code)) {
    case ShaderCacheFilePair::ReadResult::Hit: return code;
    case ShaderCacheFilePair::ReadResult::Miss:
    // A failed read is handled like a miss, so a bad cache entry costs a compile and not the
    // shader.
    case ShaderCacheFilePair::ReadResult::Failed: break;
    }
    return CompileAndAdd(key, type, source, macros, entry_point);
}

std::optional<std::vector<u8>> ShaderBlobCache::CompileAndAdd(const ShaderCacheKey& key, ShaderType type,
                                                              std::string_view source, const ShaderMacro* macros,
                                                              const char* entry_point) {
    std::optional<std::vector<u8>> code = CompileHLSL(m_compiler, type, m_model, m_debug, source, macros, entry_point);
    // Only successful code is stored, so a failing shader is compiled again on the next request.
    // The result of Append is not checked, and the code is returned either way.
    if (code && m_files.HasFiles()) m_files.Append(key, code->data(), static_cast<u32>(code->size()));
    return code;
}

} // namespace D3D
