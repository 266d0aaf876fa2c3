/*
 * Lets code written against the abstract Context drive a real Direct3D 11 context. The handles
 * that code passes around are COM interface pointers under opaque types: Wrap makes such a handle
 * from a buffer, and As turns one back into its interface.
 */
#pragma once
// The device's context calls forwarded to Direct3D 11's immediate context (Windows only).

#include "GS/Renderers/DX11/D3D11Context.h"
#include "GS/Renderers/DX11/D3DWin32Api.h"

namespace D3D11 {

class ImmediateContext final : public Context {
public:
    ImmediateContext(D3DW::ID3D11Device* device, D3DW::ID3D11DeviceContext* context);
    ~ImmediateContext() override;
    ImmediateContext(const ImmediateContext&) = delete;
    ImmediateContext& operator=(const ImmediateContext&) = delete;

    // Adds no reference, and calls made through this pointer bypass the state mirror, which will
    // not know of them.
    D3DW::ID3D11DeviceContext* Get() const { return m_ctx; }

    void AddRef(const void* object) override;
    void Release(const void* object) override;
    // Taking the new reference before giving back the old one matters when both are the same
    // object, whose last reference could otherwise go.
    void Exchange(const void* held, const void* next) override;
    void IASetInputLayout(InputLayout* layout) override;
    void IASetIndexBuffer(Buffer* buffer) override;
    void IASetPrimitiveTopology(u32 topology) override;
    void IASetVertexBuffer(Buffer* buffer, u32 stride) override;
    void VSSetShader(VertexShader* shader) override;
    void VSSetConstantBuffer(u32 slot, Buffer* buffer) override;
    // No count is passed, so views must point to kPixelInputs entries.
    void PSSetShaderResources(ShaderResourceView* const* views) override;
    void PSSetShader(PixelShader* shader) override;
    void PSSetConstantBuffer(Buffer* buffer) override;
    void PSSetSampler(SamplerState* sampler) override;
    void OMSetDepthStencilState(DepthStencilState* state, u8 stencil_ref) override;
    void OMSetBlendState(BlendState* state, u8 fixed_alpha) override;
    void OMSetRenderTargets(u32 count, RenderTargetView* const* rtvs, DepthStencilView* dsv) override;
    // Direct3D 11 numbers render targets and unordered access views in one set of output slots, so
    // uav_start must not be below count: with one target, the first free slot is 1.
    void OMSetRenderTargetsAndUAVs(u32 count, RenderTargetView* const* rtvs, DepthStencilView* dsv, u32 uav_start,
                                   u32 uav_count, UnorderedAccessView* const* uavs) override;
    void RSSetViewport(u32 width, u32 height) override;
    void RSSetScissor(const Rect& rect) override;
    // Without discard, the caller must write only where no pending draw still reads.
    void* MapWrite(Buffer* buffer, bool discard) override;
    void Unmap(Buffer* buffer) override;
    // No size is passed, so data must cover the whole buffer.
    void UpdateBuffer(Buffer* buffer, const void* data) override;
    void Draw(u32 vertex_count, u32 start_vertex) override;
    void DrawIndexed(u32 index_count, u32 start_index, s32 base_vertex) override;
    Query* CreateQuery(QueryKind kind) override;
    void Begin(Query* query) override;
    void End(Query* query) override;
    bool GetDisjoint(Query* query, u64& frequency, bool& disjoint) override;
    bool GetTimestamp(Query* query, u64& ticks) override;
    bool GetPipelineStatistics(Query* query, u64& vs_invocations, u64& ps_invocations, bool flush) override;

private:
    // Kept beside the context because Direct3D 11 creates queries on the device.
    D3DW::ID3D11Device* m_device;
    D3DW::ID3D11DeviceContext* m_ctx;
};

// The opaque objects of the rules are the platform's interfaces.
template <typename T> T* As(const void* object) { return static_cast<T*>(const_cast<void*>(object)); }
// Changes only the pointer's type, not its reference count. The result must never be dereferenced
// as a Buffer, and As must name the same interface it came from.
inline Buffer* Wrap(D3DW::ID3D11Buffer* b) { return reinterpret_cast<Buffer*>(b); }

} // namespace D3D11
