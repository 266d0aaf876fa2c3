// The cost per draw of the Direct3D 11 state mirror against issuing every call without it, on a context
// that only counts what it is given: with every state changing at each draw (argument 1: each draw samples
// the previous draw's target, so the mirror also unbinds it as an input first, which the direct calls
// never do; argument 2: the sampled textures are never targets), and with none changing (0). The
// "direct+unbind" runs issue, in the first case, the unbind a correct caller needs as well: Direct3D 11
// refuses a texture as render target while it is bound as an input, so it is the same call sequence
// the mirror makes.
#include "GS/Renderers/DX11/D3D11StateCache.h"
#include "tests/GS/Renderers/DX11/d3d11_recording_context.h"

#include <benchmark/benchmark.h>

#include <cstring>

#include <type_traits>
#include <vector>

namespace {

using namespace D3D11;

// Counts the state, update and draw calls and leaves reference counting, mapping and queries out.
// With the direct path each draw adds 15 to the count, or 16 with the unbind.
class CountingContext final : public Context {
public:
    u64 calls = 0;
    // Mapped writes land in real memory of the full stream size, so a caller may write at any
    // offset inside the stream.
    std::vector<u8> bytes = std::vector<u8>(kVertexStreamSize);
    void AddRef(const void*) override {}
    void Release(const void*) override {}
    void Exchange(const void*, const void*) override {}
    void IASetInputLayout(InputLayout*) override { ++calls; }
    void IASetIndexBuffer(Buffer*) override { ++calls; }
    void IASetPrimitiveTopology(u32) override { ++calls; }
    void IASetVertexBuffer(Buffer*, u32) override { ++calls; }
    void VSSetShader(VertexShader*) override { ++calls; }
    void VSSetConstantBuffer(u32, Buffer*) override { ++calls; }
    void PSSetShaderResources(ShaderResourceView* const*) override { ++calls; }
    void PSSetShader(PixelShader*) override { ++calls; }
    void PSSetConstantBuffer(Buffer*) override { ++calls; }
    void PSSetSampler(SamplerState*) override { ++calls; }
    void OMSetDepthStencilState(DepthStencilState*, u8) override { ++calls; }
    void OMSetBlendState(BlendState*, u8) override { ++calls; }
    void OMSetRenderTargets(u32, RenderTargetView* const*, DepthStencilView*) override { ++calls; }
    void OMSetRenderTargetsAndUAVs(u32, RenderTargetView* const*, DepthStencilView*, u32, u32,
                                   UnorderedAccessView* const*) override { ++calls; }
    void RSSetViewport(u32, u32) override { ++calls; }
    void RSSetScissor(const Rect&) override { ++calls; }
    void* MapWrite(Buffer*, bool) override { return bytes.data(); }
    void Unmap(Buffer*) override {}
    void UpdateBuffer(Buffer*, const void*) override { ++calls; }
    void Draw(u32, u32) override { ++calls; }
    void DrawIndexed(u32, u32, s32) override { ++calls; }
    Query* CreateQuery(QueryKind) override { return nullptr; }
    void Begin(Query*) override {}
    void End(Query*) override {}
    bool GetDisjoint(Query*, u64&, bool&) override { return false; }
    bool GetTimestamp(Query*, u64&) override { return false; }
    bool GetPipelineStatistics(Query*, u64&, u64&, bool) override { return false; }
};

// The view pointers are only identities and point at no real views. Offsets 0, 1 and 2 from the
// base keep the three views of one target distinct, and each target has a base row of its own. The
// size is the same for all of them, so switching targets does not change the viewport.
class Target final : public BindableTexture {
public:
    explicit Target(char* base) : base_(base) {}
    ShaderResourceView* GetShaderResourceView() override { return reinterpret_cast<ShaderResourceView*>(base_); }
    RenderTargetView* GetRenderTargetView() override { return reinterpret_cast<RenderTargetView*>(base_ + 1); }
    DepthStencilView* GetDepthStencilView() override { return reinterpret_cast<DepthStencilView*>(base_ + 2); }
    UnorderedAccessView* GetUnorderedAccessView() override { return nullptr; }
    u32 TargetWidth() const override { return 640; }
    u32 TargetHeight() const override { return 448; }
    void CommitClear() override {}

private:
    char* base_;
};

// Two sets of objects; a draw takes set i.
struct Objects {
    char bytes[2][16] = {};
    // Gives an address to compare, never an object to read. The same n in the two sets lies 16
    // bytes apart, so a change of set changes every pointer, and n has to stay below 16.
    template <typename T> T* get(int set, int n) { return reinterpret_cast<T*>(&bytes[set][n]); }
};

// Runs one synthetic draw per iteration, through the StateCache when Mirror is true and straight
// on the context otherwise. Both branches have to set the same kinds of state, or their times and
// call counts could not be compared.
template <bool Mirror, typename Ctx, bool Unbind = false> void draws(benchmark::State& state) {
    const bool change = state.range(0) != 0;
    const bool separate_inputs = state.range(0) == 2;
    Ctx counting;
    // Through a pointer the optimiser cannot see past, as the device's context is.
    Context* dev = &counting;
    benchmark::DoNotOptimize(dev);
    Context& ctx = *dev;
    StateCache cache(ctx);
    StreamBuffers streams;
    char stream_names[4];
    streams.vertex = reinterpret_cast<Buffer*>(&stream_names[0]);
    // The recording context needs a stream buffer of its own making with a known size; the
    // counting one accepts any address. The choice is made at compile time because CountingContext
    // has no buffer function.
    if constexpr (std::is_same_v<Ctx, d3d11_test::RecordingContext>) streams.vertex = counting.buffer("vb", kVertexStreamSize);
    cache.SetStreams(streams);
    Objects o;
    char texture_bytes[4][4];
    Target targets[2] = {Target(texture_bytes[0]), Target(texture_bytes[1])};
    Target inputs[2] = {Target(texture_bytes[2]), Target(texture_bytes[3])};
    const float quad[32] = {};
    int i = 0;
    for (auto _ : state) {
        // With change the set alternates 0, 1, 0, 1; without it every draw uses set 0.
        const int s = change ? (i++ & 1) : 0;
        // At s = 1 the draw renders to targets[1] and samples targets[0], the target of the draw
        // before. With nothing changing, s stays 0 and targets[1] is sampled without ever being
        // rendered to.
        Target* const sampled = separate_inputs ? &inputs[s] : &targets[1 - s];
        if constexpr (Mirror) {
            cache.OMSetRenderTargets(&targets[s], nullptr, nullptr, nullptr, nullptr);
            cache.IASetInputLayout(o.get<InputLayout>(s, 0));
            cache.IASetPrimitiveTopology(change ? 4 + u32(s) : 5);
            cache.VSSetShader(o.get<VertexShader>(s, 1), o.get<Buffer>(s, 2));
            cache.PSSetShader(o.get<PixelShader>(s, 3), o.get<Buffer>(s, 4));
            cache.OMSetBlendState(o.get<BlendState>(s, 5), 0);
            cache.OMSetDepthStencilState(o.get<DepthStencilState>(s, 6), 0);
            cache.PSSetShaderResource(0, sampled);
            cache.PSSetSampler(o.get<SamplerState>(s, 7));
            // The stride alternates between 32 and 16 bytes. Four vertices of 32 bytes are exactly
            // the 128 bytes of quad, so the read never passes its end.
            cache.IASetVertexBuffer(quad, change ? 32 - 16 * u32(s) : 32, 4);
            cache.DrawPrimitive();
        } else {
            if constexpr (Unbind) {
                // Limited to the case where the next render target is still bound as an input;
                // with separate inputs there is no such conflict.
                if (change && !separate_inputs) {
                    ShaderResourceView* none[kPixelInputs] = {};
                    ctx.PSSetShaderResources(none);
                }
            }
            RenderTargetView* rtv = targets[s].GetRenderTargetView();
            ctx.OMSetRenderTargets(1, &rtv, nullptr);
            ctx.RSSetViewport(640, 448);
            ctx.RSSetScissor({0, 0, 640, 448});
            ctx.IASetInputLayout(o.get<InputLayout>(s, 0));
            ctx.IASetPrimitiveTopology(change ? 4 + u32(s) : 5);
            ctx.VSSetShader(o.get<VertexShader>(s, 1));
            ctx.VSSetConstantBuffer(0, o.get<Buffer>(s, 2));
            ctx.PSSetShader(o.get<PixelShader>(s, 3));
            ctx.PSSetConstantBuffer(o.get<Buffer>(s, 4));
            ctx.OMSetBlendState(o.get<BlendState>(s, 5), 0);
            ctx.OMSetDepthStencilState(o.get<DepthStencilState>(s, 6), 0);
            // The remaining slots are null, so the call sets the whole input array and not just
            // slot 0.
            ShaderResourceView* views[kPixelInputs] = {sampled->GetShaderResourceView()};
            ctx.PSSetShaderResources(views);
            ctx.PSSetSampler(o.get<SamplerState>(s, 7));
            void* p = ctx.MapWrite(streams.vertex, false);
            // Each direct draw writes the same 128 bytes at the start of the stream and so keeps
            // no position, unlike the mirror.
            std::memcpy(p, quad, sizeof(quad));
            ctx.Unmap(streams.vertex);
            ctx.IASetVertexBuffer(streams.vertex, 32);
            ctx.Draw(4, 0);
        }
        // Starting over past the halfway point leaves ample room for the next small write, so the
        // mirror does not run into the end of the stream during the timing. In the direct runs the
        // cache draws nothing.
        if (cache.VertexStreamPosition() > kVertexStreamSize / 2) cache.SetVertexStreamPosition(0);
        // The recorded list would otherwise grow with the iteration count. Trimming it happens
        // inside the timed loop, for mirror and direct runs alike.
        if constexpr (std::is_same_v<Ctx, d3d11_test::RecordingContext>)
            if (counting.calls.size() > 4096) counting.calls.clear();
    }
    // calls is a number in one context and a container in the other, so the branch has to be
    // resolved at compile time. Calls made while setting up the cache are in the total as well,
    // spread over all iterations.
    if constexpr (std::is_same_v<Ctx, CountingContext>)
        state.counters["calls/draw"] = double(counting.calls) / double(state.iterations());
    else
        counting.calls.clear();
}

BENCHMARK(draws<true, CountingContext>)->Name("counting/mirror")->Arg(1)->Arg(2)->Arg(0);
BENCHMARK(draws<false, CountingContext>)->Name("counting/direct")->Arg(1)->Arg(2)->Arg(0);
// Only argument 1 is registered, since with 0 or 2 the unbind branch is not taken and the run
// would equal the plain direct one.
BENCHMARK(draws<false, CountingContext, true>)->Name("counting/direct+unbind")->Arg(1);
BENCHMARK(draws<true, d3d11_test::RecordingContext>)->Name("recording/mirror")->Arg(1)->Arg(2)->Arg(0);
BENCHMARK(draws<false, d3d11_test::RecordingContext>)->Name("recording/direct")->Arg(1)->Arg(2)->Arg(0);
BENCHMARK(draws<false, d3d11_test::RecordingContext, true>)->Name("recording/direct+unbind")->Arg(1);

} // namespace

BENCHMARK_MAIN();
