#pragma once
// What GSDevice11's passes ask of the Direct3D 11 immediate context, in the device's own terms. The
// Windows build forwards each call to ID3D11DeviceContext; the rules above it (the state mirror, the
// stream rings, the query rings) hold on every platform and are tested against a recording context.

#include "common/Types.h"

namespace D3D11 {

// Context objects are opaque here; the platform side knows them as COM interfaces.
struct Buffer;
struct InputLayout;
struct VertexShader;
struct PixelShader;
struct ShaderResourceView;
struct SamplerState;
struct DepthStencilState;
struct BlendState;
struct RenderTargetView;
struct DepthStencilView;
struct UnorderedAccessView;
struct Query;

struct Rect {
    s32 left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const Rect&) const = default;
};

inline constexpr u32 kPixelInputs = 5;
inline constexpr u32 kTopologyTriangleList = 4;
inline constexpr u32 kTopologyTriangleStrip = 5;

class Context {
public:
    virtual ~Context() = default;

    // Counted references of the objects the mirror keeps while they are bound.
    virtual void AddRef(const void* object) = 0;
    virtual void Release(const void* object) = 0;
    // An entry of the mirror changing hands in one call: a reference on `next`, then the one on `held` given
    // back (each only when not null).
    virtual void Exchange(const void* held, const void* next) {
        if (next) AddRef(next);
        if (held) Release(held);
    }

    virtual void IASetInputLayout(InputLayout* layout) = 0;
    virtual void IASetIndexBuffer(Buffer* buffer) = 0; // 16-bit indices, offset 0
    virtual void IASetPrimitiveTopology(u32 topology) = 0;
    virtual void IASetVertexBuffer(Buffer* buffer, u32 stride) = 0; // slot 0, offset 0
    virtual void VSSetShader(VertexShader* shader) = 0;
    virtual void VSSetConstantBuffer(u32 slot, Buffer* buffer) = 0;
    virtual void PSSetShaderResources(ShaderResourceView* const* views) = 0; // slots 0-4
    virtual void PSSetShader(PixelShader* shader) = 0;
    virtual void PSSetConstantBuffer(Buffer* buffer) = 0; // slot 0
    virtual void PSSetSampler(SamplerState* sampler) = 0; // slot 0
    virtual void OMSetDepthStencilState(DepthStencilState* state, u8 stencil_ref) = 0;
    // The blend factor is the fixed alpha over 128 in all four channels.
    virtual void OMSetBlendState(BlendState* state, u8 fixed_alpha) = 0;
    virtual void OMSetRenderTargets(u32 count, RenderTargetView* const* rtvs, DepthStencilView* dsv) = 0;
    virtual void OMSetRenderTargetsAndUAVs(u32 count, RenderTargetView* const* rtvs, DepthStencilView* dsv,
                                           u32 uav_start, u32 uav_count, UnorderedAccessView* const* uavs) = 0;
    virtual void RSSetViewport(u32 width, u32 height) = 0;
    virtual void RSSetScissor(const Rect& rect) = 0;

    // A write map of a dynamic buffer: the old contents are discarded, or kept (no overwrite).
    virtual void* MapWrite(Buffer* buffer, bool discard) = 0;
    virtual void Unmap(Buffer* buffer) = 0;
    virtual void UpdateBuffer(Buffer* buffer, const void* data) = 0; // the whole buffer

    virtual void Draw(u32 vertex_count, u32 start_vertex) = 0;
    virtual void DrawIndexed(u32 index_count, u32 start_index, s32 base_vertex) = 0;

    // Queries.
    enum class QueryKind : u8 { TimestampDisjoint, Timestamp, PipelineStatistics };
    virtual Query* CreateQuery(QueryKind kind) = 0; // null on failure
    virtual void Begin(Query* query) = 0;
    virtual void End(Query* query) = 0;
    // Each answers false while the result is not ready; `flush` lets the read flush the context.
    virtual bool GetDisjoint(Query* query, u64& frequency, bool& disjoint) = 0;
    virtual bool GetTimestamp(Query* query, u64& ticks) = 0;
    virtual bool GetPipelineStatistics(Query* query, u64& vs_invocations, u64& ps_invocations, bool flush) = 0;
};

// A device texture as the mirror sees it: its views, made on first use, and its size.
class BindableTexture {
public:
    virtual ~BindableTexture() = default;
    virtual ShaderResourceView* GetShaderResourceView() = 0;
    virtual RenderTargetView* GetRenderTargetView() = 0;
    virtual DepthStencilView* GetDepthStencilView() = 0;
    virtual UnorderedAccessView* GetUnorderedAccessView() = 0;
    virtual u32 TargetWidth() const = 0;
    virtual u32 TargetHeight() const = 0;
    // Carries out a clear the device layer only recorded.
    virtual void CommitClear() = 0;
};

} // namespace D3D11
