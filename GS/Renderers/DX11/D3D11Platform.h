#pragma once
// The Direct3D 11 platform of Windows: DXGI's factory and adapters, D3D11CreateDevice, D3DCompile and the
// shader files under the resources folder, unless a reader of its own is given (Windows only).

#include "GS/Renderers/DX11/D3D11Device.h"
#include "GS/Renderers/DX11/D3DWin32Api.h"

#include <functional>

namespace D3D11 {

using ShaderSourceReader = std::function<std::optional<std::string>(std::string_view name)>;

class WindowsPlatform final : public Platform {
public:
    // Without a reader the sources come from the resources folder.
    explicit WindowsPlatform(ShaderSourceReader reader = {});
    ~WindowsPlatform() override;
    OpenedDevice OpenDevice(std::string_view adapter_name, bool debug) override;
    std::unique_ptr<Surface> MakeSurface(bool use_blit_swap_chain) override;
    D3D::HLSLCompiler Compiler() override;
    std::optional<std::string> ReadShaderSource(std::string_view name) override;
    void Close() override;

private:
    ShaderSourceReader m_reader;
    D3DW::ComPtr<D3DW::IDXGIFactory5> m_factory;
    // Owned by the opened device and context.
    D3DW::ID3D11Device* m_device = nullptr;
    D3DW::ID3D11DeviceContext* m_context = nullptr;
    bool m_tearing = false;
};

} // namespace D3D11
