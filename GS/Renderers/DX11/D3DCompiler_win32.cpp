/*
 * Adapts D3DCompile to the HLSLCompiler signature, turning its result code and two blobs into a
 * plain CompileOutput. The library is looked up on the first compile, not when the callable is
 * made, and all callables share that one lookup.
 */
#include "GS/Renderers/DX11/D3DCompiler.h"

#include "GS/Renderers/DX11/D3DWin32Api.h"


namespace D3D {
namespace {

using namespace D3DW;

using D3DCompileFn = HRESULT(__stdcall*)(const void* source, SIZE_T size, const char* name, const ShaderMacro* defines,
                                         void* include, const char* entry, const char* target, UINT flags1,
                                         UINT flags2, ID3DBlob** code, ID3DBlob** errors);

D3DCompileFn compile_function() {
    // Loaded once for the process and kept: every device compiles through it.
    static D3DCompileFn fn = [] {
        // A failed load is kept as well: the static then holds null, and later compiles fail at
        // once without trying the library again.
        const HMODULE lib = LoadLibraryW(L"d3dcompiler_47.dll");
        return lib ? reinterpret_cast<D3DCompileFn>(GetProcAddress(lib, "D3DCompile")) : nullptr;
    }();
    return fn;
}

} // namespace

HLSLCompiler PlatformHLSLCompiler() {
    return [](std::string_view source, const ShaderMacro* macros, const char* entry, const char* target, u32 flags) {
        CompileOutput out;
        const D3DCompileFn compile = compile_function();
        if (!compile) {
            out.result = s32(0x8007007Eu);
            out.messages = "d3dcompiler_47.dll or its D3DCompile could not be loaded";
            return out;
        }
        ComPtr<ID3DBlob> code, errors;
        out.result = compile(source.data(), source.size(), "shader", macros, nullptr, entry, target, flags, 0,
                             code.put(), errors.put());
        // The messages are taken before success is checked, because a compile that succeeds can
        // still hand back warnings.
        if (errors)
            out.messages.assign(static_cast<const char*>(errors->GetBufferPointer()), errors->GetBufferSize());
        out.ok = Succeeded(out.result) && code;
        if (out.ok) {
            const u8* p = static_cast<const u8*>(code->GetBufferPointer());
            // The bytes are copied out since the blob is released when this call returns.
            out.code.assign(p, p + code->GetBufferSize());
        }
        return out;
    };
}

} // namespace D3D
