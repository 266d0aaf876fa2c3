/*
 * Forwards binding, drawing, upload and query calls to one ID3D11DeviceContext; the device serves
 * only to create queries. Handles such as Buffer or PixelShader are the COM pointers themselves
 * under another type, so passing one on costs a cast. Nothing here compares with earlier state:
 * each call goes to Direct3D. A buffer write runs MapWrite, copy, Unmap, and a query runs
 * CreateQuery, Begin or End, then polling until its result is ready.
 */
#include "GS/Renderers/DX11/D3D11ImmediateContext.h"

#include "GS/Renderers/DX11/D3D11Defs.h"

namespace D3D11 {

using namespace D3DW;

namespace {
// The cast holds only for a pointer that began as the same COM interface or one singly derived
// from it, as ID3D11Buffer is from ID3D11Resource.
template <typename T, typename U> T* com(U* p) { return reinterpret_cast<T*>(p); }
} // namespace

ImmediateContext::ImmediateContext(ID3D11Device* device, ID3D11DeviceContext* context)
    : m_device(device), m_ctx(context) {
    // Own references are taken, so the caller may drop its pointers once the constructor returns.
    m_device->AddRef();
    m_ctx->AddRef();
}

ImmediateContext::~ImmediateContext() {
    m_ctx->Release();
    m_device->Release();
}

void ImmediateContext::AddRef(const void* o) { As<IUnknown>(o)->AddRef(); }
void ImmediateContext::Release(const void* o) { As<IUnknown>(o)->Release(); }
// The new object gains its reference before the old one loses its own: if both are one object with
// a count of 1, the count goes to 2 and back to 1 and never reaches 0.
void ImmediateContext::Exchange(const void* held, const void* next) {
    if (next) As<IUnknown>(next)->AddRef();
    if (held) As<IUnknown>(held)->Release();
}
void ImmediateContext::IASetInputLayout(InputLayout* l) { m_ctx->IASetInputLayout(com<ID3D11InputLayout>(l)); }
void ImmediateContext::IASetIndexBuffer(Buffer* b) {
    m_ctx->IASetIndexBuffer(com<ID3D11Buffer>(b), D3D11::Format::R16_Uint, 0);
}
void ImmediateContext::IASetPrimitiveTopology(u32 t) { m_ctx->IASetPrimitiveTopology(t); }
void ImmediateContext::IASetVertexBuffer(Buffer* b, u32 stride) {
    ID3D11Buffer* const buffers[1] = {com<ID3D11Buffer>(b)};
    // The offset stays 0, so a draw finds its place in the buffer through its start or base
    // vertex.
    const UINT offset = 0;
    m_ctx->IASetVertexBuffers(0, 1, buffers, &stride, &offset);
}
void ImmediateContext::VSSetShader(VertexShader* s) { m_ctx->VSSetShader(com<ID3D11VertexShader>(s), nullptr, 0); }
void ImmediateContext::VSSetConstantBuffer(u32 slot, Buffer* b) {
    ID3D11Buffer* const buffers[1] = {com<ID3D11Buffer>(b)};
    m_ctx->VSSetConstantBuffers(slot, 1, buffers);
}
// Reads kPixelInputs entries from v however few are in use, so the array must be that long; a null
// entry clears its slot.
void ImmediateContext::PSSetShaderResources(ShaderResourceView* const* v) {
    m_ctx->PSSetShaderResources(0, kPixelInputs, reinterpret_cast<ID3D11ShaderResourceView* const*>(v));
}
void ImmediateContext::PSSetShader(PixelShader* s) { m_ctx->PSSetShader(com<ID3D11PixelShader>(s), nullptr, 0); }
void ImmediateContext::PSSetConstantBuffer(Buffer* b) {
    ID3D11Buffer* const buffers[1] = {com<ID3D11Buffer>(b)};
    m_ctx->PSSetConstantBuffers(0, 1, buffers);
}
void ImmediateContext::PSSetSampler(SamplerState* s) {
    ID3D11SamplerState* const samplers[1] = {com<ID3D11SamplerState>(s)};
    m_ctx->PSSetSamplers(0, 1, samplers);
}
void ImmediateContext::OMSetDepthStencilState(DepthStencilState* s, u8 ref) {
    m_ctx->OMSetDepthStencilState(com<ID3D11DepthStencilState>(s), ref);
}
void ImmediateContext::OMSetBlendState(BlendState* s, u8 afix) {
    // An afix of 128 stands for 1.0: 64 gives 0.5 and 255 gives about 1.99.
    const float f = float(afix) / 128.0f;
    const float factor[4] = {f, f, f, f};
    m_ctx->OMSetBlendState(com<ID3D11BlendState>(s), factor, 0xFFFFFFFFu);
}
void ImmediateContext::OMSetRenderTargets(u32 count, RenderTargetView* const* rtvs, DepthStencilView* dsv) {
    m_ctx->OMSetRenderTargets(count, reinterpret_cast<ID3D11RenderTargetView* const*>(rtvs),
                              com<ID3D11DepthStencilView>(dsv));
}
// Render targets and unordered access views share one set of slots, so uav_start must not be below
// count.
void ImmediateContext::OMSetRenderTargetsAndUAVs(u32 count, RenderTargetView* const* rtvs, DepthStencilView* dsv,
                                                 u32 uav_start, u32 uav_count, UnorderedAccessView* const* uavs) {
    m_ctx->OMSetRenderTargetsAndUnorderedAccessViews(count, reinterpret_cast<ID3D11RenderTargetView* const*>(rtvs),
                                                     com<ID3D11DepthStencilView>(dsv), uav_start, uav_count,
                                                     reinterpret_cast<ID3D11UnorderedAccessView* const*>(uavs),
                                                     nullptr);
}
void ImmediateContext::RSSetViewport(u32 w, u32 h) {
    const D3D11Viewport vp = {0.0f, 0.0f, float(w), float(h), 0.0f, 1.0f};
    m_ctx->RSSetViewports(1, &vp);
}
void ImmediateContext::RSSetScissor(const Rect& r) {
    const RECT rect = {r.left, r.top, r.right, r.bottom};
    m_ctx->RSSetScissorRects(1, &rect);
}
// Without discard the caller promises not to touch bytes that earlier draws may still read; with
// it the old contents are lost. Null means the map failed, and then Unmap must not be called.
void* ImmediateContext::MapWrite(Buffer* b, bool discard) {
    D3D11MappedSubresource m{};
    if (!Succeeded(m_ctx->Map(com<ID3D11Resource>(b), 0, discard ? kMapWriteDiscard : kMapWriteNoOverwrite, 0, &m)))
        return nullptr;
    return m.data;
}
void ImmediateContext::Unmap(Buffer* b) { m_ctx->Unmap(com<ID3D11Resource>(b), 0); }
// With no box the whole buffer is replaced, so data must hold as many bytes as the buffer.
void ImmediateContext::UpdateBuffer(Buffer* b, const void* data) {
    m_ctx->UpdateSubresource(com<ID3D11Resource>(b), 0, nullptr, data, 0, 0);
}
void ImmediateContext::Draw(u32 n, u32 start) { m_ctx->Draw(n, start); }
void ImmediateContext::DrawIndexed(u32 n, u32 start, s32 base) { m_ctx->DrawIndexed(n, start, base); }

Query* ImmediateContext::CreateQuery(QueryKind kind) {
    const UINT type = kind == QueryKind::TimestampDisjoint ? kQueryTimestampDisjoint
                      : kind == QueryKind::Timestamp       ? kQueryTimestamp
                                                           : kQueryPipelineStatistics;
    const D3D11QueryDesc desc = {type, 0};
    ID3D11Query* q = nullptr;
    // The query comes back with one reference, which the caller has to release.
    if (!Succeeded(m_device->CreateQuery(&desc, &q))) return nullptr;
    return reinterpret_cast<Query*>(q);
}
void ImmediateContext::Begin(Query* q) { m_ctx->Begin(com<ID3D11Asynchronous>(q)); }
void ImmediateContext::End(Query* q) { m_ctx->End(com<ID3D11Asynchronous>(q)); }
bool ImmediateContext::GetDisjoint(Query* q, u64& frequency, bool& disjoint) {
    D3D11QueryDataTimestampDisjoint d{};
    // A result still pending gives S_FALSE, which counts as a success code, hence the comparison
    // with kOk. The outputs are left alone in that case.
    if (m_ctx->GetData(com<ID3D11Asynchronous>(q), &d, sizeof(d), kGetDataDoNotFlush) != kOk) return false;
    frequency = d.frequency;
    disjoint = d.disjoint != 0;
    return true;
}
bool ImmediateContext::GetTimestamp(Query* q, u64& ticks) {
    return m_ctx->GetData(com<ID3D11Asynchronous>(q), &ticks, sizeof(ticks), kGetDataDoNotFlush) == kOk;
}
bool ImmediateContext::GetPipelineStatistics(Query* q, u64& vs, u64& ps, bool flush) {
    D3D11QueryDataPipelineStatistics d{};
    // Flag 0 lets GetData flush the queued commands, so a caller polling in a loop does not wait
    // for work that was never submitted.
    if (m_ctx->GetData(com<ID3D11Asynchronous>(q), &d, sizeof(d), flush ? 0 : kGetDataDoNotFlush) != kOk)
        return false;
    vs = d.vs_invocations;
    ps = d.ps_invocations;
    return true;
}

} // namespace D3D11
