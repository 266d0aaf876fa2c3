#pragma once
// GLSL to SPIR-V through shaderc, which is opened by name the first time a shader is compiled and kept
// until the process ends.

#include "common/Error.h"
#include "common/Types.h"

#include <optional>
#include <string_view>
#include <vector>

// The same numbers as shaderc's shader kinds and the shader cache's key.
enum class VKShaderType : u32 { Vertex = 0, Fragment = 1, Compute = 2 };

namespace Vulkan {

// File name of the shaderc library on this platform, and of what must be loaded before it.
extern const char* const kShadercFileName;
extern const char* const kShadercDepsFileName;
bool LoadShadercDependencies(Error* error);

// Nothing when shaderc cannot be loaded or the source does not compile; both are logged, and a source that
// does not compile is also written to a numbered file in the logs folder. non_semantic_info: the device
// offers VK_KHR_shader_non_semantic_info.
std::optional<std::vector<u32>> CompileShaderToSPV(VKShaderType type, std::string_view source, bool debug,
                                                   bool non_semantic_info = false);

// Sources handed to shaderc since the process started.
u64 GetShaderCompileCount();

} // namespace Vulkan
