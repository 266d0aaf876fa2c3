/*
 * Turns shader source into SPIR-V words through function pointers looked up at run time, so
 * nothing here links against shaderc. One process-wide Shaderc object holds the library, the
 * pointers and the compiler; a non-null compiler is the sign that all of them are usable.
 * CompileShaderToSPV calls Load first, then builds options, compiles, copies the words out and
 * releases both temporary objects before it returns. A failed compilation goes to the log and to a
 * dump file, and the caller gets an empty optional.
 */
#include "GS/Renderers/Vulkan/VKShaderCompiler.h"

#include "common/Assertions.h"
#include "common/Console.h"
#include "common/DynamicLibrary.h"
#include "common/EmuFolders.h"
#include "common/FileSystem.h"
#include "common/Path.h"
#include "common/Timer.h"

#include <shaderc/shaderc.h>

#include <atomic>
#include <cstring>
#include <fmt/format.h>
#include <string>

namespace {

// The one list of entry points in use. It is expanded three times below, to declare the pointers,
// to resolve them and to clear them, so a function added here is covered in all three places.
#define SHADERC_FUNCTIONS(X)                                                                                   \
    X(shaderc_compiler_initialize)                                                                             \
    X(shaderc_compiler_release)                                                                                \
    X(shaderc_compile_options_initialize)                                                                      \
    X(shaderc_compile_options_release)                                                                         \
    X(shaderc_compile_options_set_source_language)                                                             \
    X(shaderc_compile_options_set_generate_debug_info)                                                         \
    X(shaderc_compile_options_set_optimization_level)                                                          \
    X(shaderc_compile_options_set_target_env)                                                                  \
    X(shaderc_compile_into_spv)                                                                                \
    X(shaderc_result_release)                                                                                  \
    X(shaderc_result_get_length)                                                                               \
    X(shaderc_result_get_num_warnings)                                                                         \
    X(shaderc_result_get_bytes)                                                                                \
    X(shaderc_result_get_error_message)                                                                        \
    X(shaderc_result_get_compilation_status)

// The library and its compiler object; released when the process ends.
class Shaderc {
public:
// The leading :: picks the declaration in shaderc.h rather than the member of the same name.
// decltype only reads its type, so no reference to the library's symbol is created.
#define FIELD(name) decltype(&::name) name = nullptr;
    SHADERC_FUNCTIONS(FIELD)
#undef FIELD
    shaderc_compiler_t compiler = nullptr;

    // The destructor body runs before library_ is destroyed, so the compiler is released while the
    // library's code is still mapped.
    ~Shaderc() { Unload(); }

    // Every failure path leaves compiler null, so the next call starts the whole load again
    // instead of remembering the failure.
    bool Load() {
        if (compiler) return true;
        Error error;
        // The dependencies must come first: || stops at the first failure, so shaderc is not
        // opened without them.
        if (!Vulkan::LoadShadercDependencies(&error) || !library_.Open(Vulkan::kShadercFileName, &error)) {
            LogError("Failed to load shaderc: %s", error.GetDescription().c_str());
            return false;
        }
// Expands inside Load, so its return leaves Load itself at the first missing symbol. Compiler is
// still null there, which keeps Unload from calling a release pointer that may not have been
// resolved.
#define RESOLVE(name)                                                                                           \
    if (!library_.GetSymbol(#name, &name)) {                                                                    \
        LogError("Failed to find function %s", #name);                                                         \
        Unload();                                                                                               \
        return false;                                                                                           \
    }
        SHADERC_FUNCTIONS(RESOLVE)
#undef RESOLVE
        compiler = shaderc_compiler_initialize();
        if (!compiler) {
            LogError("shaderc_compiler_initialize() failed");
            Unload();
            return false;
        }
        return true;
    }

private:
    // The order matters: the compiler is released through a pointer into the library, then the
    // pointers are cleared, and only then is the library closed. With compiler null it skips the
    // release, so it also serves a half-finished Load.
    void Unload() {
        if (compiler) shaderc_compiler_release(compiler);
        compiler = nullptr;
#define CLEAR(name) name = nullptr;
        SHADERC_FUNCTIONS(CLEAR)
#undef CLEAR
        library_.Close();
    }

    DynamicLibrary library_;
};

// Built on the first call and destroyed at process exit, which is when the library is unloaded.
Shaderc& shaderc() {
    static Shaderc instance;
    return instance;
}

// Numbers the dump files. The increment comes before the use, so the first failure writes
// zamrix_bad_shader_1.txt.
std::atomic<u32> s_bad_shader_count{0};
std::atomic<u64> s_compile_count{0};

const char* status_name(shaderc_compilation_status status) {
    switch (status) {
        case shaderc_compilation_status_invalid_stage: return "invalid_stage";
        case shaderc_compilation_status_compilation_error: return "compilation_error";
        case shaderc_compilation_status_internal_error: return "internal_error";
        case shaderc_compilation_status_null_result_object: return "null_result_object";
        case shaderc_compilation_status_invalid_assembly: return "invalid_assembly";
        case shaderc_compilation_status_validation_error: return "validation_error";
        case shaderc_compilation_status_transformation_error: return "transformation_error";
        case shaderc_compilation_status_configuration_error: return "configuration_error";
        default: return "unknown_error";
    }
}

// Writes the source followed by the compiler's message. The atomic increment gives each failure
// its own number, so two failures in one run do not share a file.
void dump_bad_shader(std::string_view source, std::string_view message) {
    const u32 n = ++s_bad_shader_count;
    const std::string path = Path::CombinePath(EmuFolders::Logs, fmt::format("zamrix_bad_shader_{}.txt", n));
    std::string text(source);
    text += "\n\n**** ERRORS ****\n";
    text += message;
    FileSystem::WriteBinaryFile(path.c_str(), text.data(), text.size());
}

} // namespace

namespace Vulkan {

// Past Load and the options check there is a single exit, so the result and the options are
// released whether or not the source compiled.
std::optional<std::vector<u32>> CompileShaderToSPV(VKShaderType type, std::string_view source, bool debug,
                                                   bool non_semantic_info) {
    Shaderc& sc = shaderc();
    if (!sc.Load()) return std::nullopt;

    const Timer started;
    shaderc_compile_options_t options = sc.shaderc_compile_options_initialize();
    if (!options) {
        ReportAssertionFailure(__FILE__, __LINE__, "CompileShaderToSPV", "shaderc_compile_options_initialize() failed");
        return std::nullopt;
    }
    sc.shaderc_compile_options_set_source_language(options, shaderc_source_language_glsl);
    sc.shaderc_compile_options_set_target_env(options, shaderc_target_env_vulkan, 0);
    // This shaderc takes no flags: debug information is either on or off, so non-semantic info is not asked.
    (void)non_semantic_info;
    if (debug) sc.shaderc_compile_options_set_generate_debug_info(options);
    // Debug shaders stay unoptimised, so the SPIR-V keeps close to the source that its debug
    // information refers to.
    sc.shaderc_compile_options_set_optimization_level(
        options, debug ? shaderc_optimization_level_zero : shaderc_optimization_level_performance);

    shaderc_compilation_result_t result =
        sc.shaderc_compile_into_spv(sc.compiler, source.data(), source.size(), static_cast<shaderc_shader_kind>(type),
                                    "source", "main", options);

    std::optional<std::vector<u32>> words;
    // A null result cannot be queried, so it gets a status of its own and takes the failure branch
    // with a fixed message.
    const shaderc_compilation_status status =
        result ? sc.shaderc_result_get_compilation_status(result) : shaderc_compilation_status_null_result_object;
    if (status == shaderc_compilation_status_success) {
        if (sc.shaderc_result_get_num_warnings(result) != 0)
            LogWarning("Shader compiled with warnings:\n%s", sc.shaderc_result_get_error_message(result));
        // The length is in bytes: 1024 bytes become 256 words. The copy is needed because the
        // bytes belong to the result, which is released below.
        const size_t n = sc.shaderc_result_get_length(result) / sizeof(u32);
        words.emplace(n);
        std::memcpy(words->data(), sc.shaderc_result_get_bytes(result), n * sizeof(u32));
    } else {
        const char* message = result ? sc.shaderc_result_get_error_message(result) : "null result object";
        LogError("Failed to compile shader to SPIR-V: %s\n%s", status_name(status), message);
        dump_bad_shader(source, message);
    }
    // Released only after logging and dumping, because message may point into the result.
    if (result) sc.shaderc_result_release(result);
    sc.shaderc_compile_options_release(options);

    (void)started;
    // Failed compilations count too; calls that stopped at loading or at the options do not.
    // Relaxed order is enough because no other data is published through the counter.
    s_compile_count.fetch_add(1, std::memory_order_relaxed);
    return words;
}

u64 GetShaderCompileCount() { return s_compile_count.load(std::memory_order_relaxed); }

} // namespace Vulkan
