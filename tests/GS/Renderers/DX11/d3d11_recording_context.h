/*
 * Turns context calls into lines of text that a test can compare, with no GPU behind them. Names
 * hands out distinct addresses as object pointers, and RecordingContext looks each pointer up
 * again when it writes a line, so those pointers may be compared and named but never dereferenced.
 * Query pointers are different: they lead to FakeQuery records, whose fields decide what the Get
 * calls return. Buffers get their storage from buffer(), which has to run before a buffer is
 * mapped or updated. Reference changes go into one signed count per address, which balanced()
 * reads.
 */
#pragma once
// A Direct3D 11 context that records each call as a line of text, with buffers in host memory, counted
// references and queries whose results the test hands out.

#include "GS/Renderers/DX11/D3D11Context.h"

#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace d3d11_test {

using namespace D3D11;

// Objects are named addresses: each name is one byte of a deque that never moves.
class Names {
public:
    // No T is ever constructed, so T may be an incomplete type; the byte only reserves an address.
    // Two calls with the same name give two different pointers.
    template <typename T> T* make(const std::string& name) {
        bytes_.emplace_back();
        void* p = &bytes_.back();
        names_[p] = name;
        return static_cast<T*>(p);
    }
    // Null gives "-", and an address unknown here and in the fallbacks gives "?", so a foreign
    // pointer shows up as a text mismatch and not as a crash.
    std::string of(const void* p) const {
        if (!p) return "-";
        const auto it = names_.find(p);
        if (it != names_.end()) return it->second;
        return fallback ? fallback->of(p) : "?";
    }
    // Where names made elsewhere are looked up.
    const Names* fallback = nullptr;

private:
    std::deque<char> bytes_;
    std::map<const void*, std::string> names_;
};

// A new query reports that it has no result, because ready is what the Get calls return; the test
// reaches the record through RecordingContext::queries and sets it.
struct FakeQuery {
    Context::QueryKind kind;
    bool ready = false;
    u64 frequency = 1000000, ticks = 0, vs = 0, ps = 0;
    bool disjoint = false;
};

class RecordingContext final : public Context {
public:
    Names names;
    std::vector<std::string> calls;
    // Signed, so one release too many shows as -1 and does not wrap.
    std::map<const void*, int> refs;
    // The length of each vector is the size of the buffer: UpdateBuffer copies exactly that many
    // bytes.
    std::map<const void*, std::vector<u8>> buffer_bytes;
    bool fail_maps = false;
    // At -1 creation never fails. At 2, two queries are made while this counts down to 0, and from
    // then on CreateQuery returns null.
    int fail_query_after = -1; // queries made before creation fails
    // A deque, because Query pointers are the addresses of its elements and must survive later
    // insertions. Nothing is removed, so an index also stays valid.
    std::deque<FakeQuery> queries;
    bool record_queries = true;

    Buffer* buffer(const std::string& name, size_t size) {
        Buffer* b = names.make<Buffer>(name);
        buffer_bytes[b].resize(size);
        return b;
    }
    // Tests only the start of a line, so "Draw" also counts DrawIndexed lines, while "Draw " with
    // its space counts plain draws alone.
    size_t count(const std::string& prefix) const {
        size_t n = 0;
        for (const auto& c : calls) n += c.rfind(prefix, 0) == 0;
        return n;
    }
    // Checks each object by itself, so a leak on one cannot cancel an extra release on another.
    bool balanced() const {
        for (const auto& [p, n] : refs)
            if (n != 0) return false;
        return true;
    }

    void AddRef(const void* o) override { ++refs[o]; }
    void Release(const void* o) override { --refs[o]; }
    // Takes the new reference before dropping the old one, so exchanging an object for itself
    // never brings its count to a passing zero. Null on either side is skipped.
    void Exchange(const void* held, const void* next) override {
        if (next) ++refs[next];
        if (held) --refs[held];
    }
    void IASetInputLayout(InputLayout* l) override { calls.push_back("IASetInputLayout " + names.of(l)); }
    void IASetIndexBuffer(Buffer* b) override { calls.push_back("IASetIndexBuffer " + names.of(b)); }
    void IASetPrimitiveTopology(u32 t) override { calls.push_back("IASetPrimitiveTopology " + std::to_string(t)); }
    void IASetVertexBuffer(Buffer* b, u32 stride) override {
        calls.push_back("IASetVertexBuffers " + names.of(b) + " " + std::to_string(stride));
    }
    void VSSetShader(VertexShader* s) override { calls.push_back("VSSetShader " + names.of(s)); }
    void VSSetConstantBuffer(u32 slot, Buffer* b) override {
        calls.push_back("VSSetConstantBuffers " + std::to_string(slot) + " " + names.of(b));
    }
    // Reads kPixelInputs entries whatever is bound, so the array must be that long; empty slots
    // print as "-".
    void PSSetShaderResources(ShaderResourceView* const* v) override {
        std::string s = "PSSetShaderResources";
        for (u32 i = 0; i < kPixelInputs; ++i) s += " " + names.of(v[i]);
        calls.push_back(s);
    }
    void PSSetShader(PixelShader* s) override { calls.push_back("PSSetShader " + names.of(s)); }
    void PSSetConstantBuffer(Buffer* b) override { calls.push_back("PSSetConstantBuffers " + names.of(b)); }
    void PSSetSampler(SamplerState* s) override { calls.push_back("PSSetSamplers " + names.of(s)); }
    void OMSetDepthStencilState(DepthStencilState* s, u8 ref) override {
        calls.push_back("OMSetDepthStencilState " + names.of(s) + " " + std::to_string(ref));
    }
    void OMSetBlendState(BlendState* s, u8 afix) override {
        calls.push_back("OMSetBlendState " + names.of(s) + " " + std::to_string(afix));
    }
    void OMSetRenderTargets(u32 n, RenderTargetView* const* r, DepthStencilView* d) override {
        std::string s = "OMSetRenderTargets " + std::to_string(n);
        for (u32 i = 0; i < n; ++i) s += " " + names.of(r[i]);
        calls.push_back(s + " " + names.of(d));
    }
    // One target A.rtv, no depth view and A.uav at slot 1 end up as
    // "OMSetRenderTargetsAndUnorderedAccessViews 1 A.rtv - @1 A.uav". The number after @ is the
    // first UAV slot.
    void OMSetRenderTargetsAndUAVs(u32 n, RenderTargetView* const* r, DepthStencilView* d, u32 start, u32 un,
                                   UnorderedAccessView* const* u) override {
        std::string s = "OMSetRenderTargetsAndUnorderedAccessViews " + std::to_string(n);
        for (u32 i = 0; i < n; ++i) s += " " + names.of(r[i]);
        s += " " + names.of(d) + " @" + std::to_string(start);
        for (u32 i = 0; i < un; ++i) s += " " + names.of(u[i]);
        calls.push_back(s);
    }
    void RSSetViewport(u32 w, u32 h) override {
        calls.push_back("RSSetViewports " + std::to_string(w) + "x" + std::to_string(h));
    }
    void RSSetScissor(const Rect& r) override {
        calls.push_back("RSSetScissorRects " + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
                        std::to_string(r.right) + "," + std::to_string(r.bottom));
    }
    // The line is written even if the map is made to fail. Both modes return the same storage, and
    // discard leaves the old bytes in place.
    void* MapWrite(Buffer* b, bool discard) override {
        calls.push_back(std::string("Map ") + names.of(b) + (discard ? " discard" : " no-overwrite"));
        if (fail_maps) return nullptr;
        return buffer_bytes[b].data();
    }
    void Unmap(Buffer* b) override { calls.push_back("Unmap " + names.of(b)); }
    void UpdateBuffer(Buffer* b, const void* data) override {
        calls.push_back("UpdateSubresource " + names.of(b));
        // The source must hold at least as many bytes as the buffer, since the whole buffer is
        // replaced.
        auto& bytes = buffer_bytes[b];
        std::memcpy(bytes.data(), data, bytes.size());
    }
    void Draw(u32 n, u32 start) override {
        calls.push_back("Draw " + std::to_string(n) + " " + std::to_string(start));
    }
    void DrawIndexed(u32 n, u32 start, s32 base) override {
        calls.push_back("DrawIndexed " + std::to_string(n) + " " + std::to_string(start) + " " + std::to_string(base));
    }

    // The attempt is recorded before it can fail. The first reference is counted under the address
    // that is returned, so releasing that pointer brings the count back to zero.
    Query* CreateQuery(QueryKind kind) override {
        if (record_queries) calls.push_back("CreateQuery " + std::to_string(int(kind)));
        if (fail_query_after == 0) return nullptr;
        if (fail_query_after > 0) --fail_query_after;
        queries.push_back(FakeQuery{kind});
        ++refs[&queries.back()];
        return reinterpret_cast<Query*>(&queries.back());
    }
    void Begin(Query* q) override { calls.push_back("Begin " + std::to_string(index(q))); }
    void End(Query* q) override { calls.push_back("End " + std::to_string(index(q))); }
    // The outputs are filled in even when the result is false, so a caller has to look at the
    // return value before using them.
    bool GetDisjoint(Query* q, u64& f, bool& d) override {
        const FakeQuery& fq = *reinterpret_cast<FakeQuery*>(q);
        f = fq.frequency;
        d = fq.disjoint;
        return fq.ready;
    }
    bool GetTimestamp(Query* q, u64& t) override {
        const FakeQuery& fq = *reinterpret_cast<FakeQuery*>(q);
        t = fq.ticks;
        return fq.ready;
    }
    bool GetPipelineStatistics(Query* q, u64& vs, u64& ps, bool) override {
        const FakeQuery& fq = *reinterpret_cast<FakeQuery*>(q);
        vs = fq.vs;
        ps = fq.ps;
        return fq.ready;
    }
    // Gives queries a stable number for the Begin and End lines, in order of creation. A pointer
    // that did not come from CreateQuery gives the largest size_t.
    size_t index(const Query* q) const {
        for (size_t i = 0; i < queries.size(); ++i)
            if (reinterpret_cast<const Query*>(&queries[i]) == q) return i;
        return size_t(-1);
    }
};

// A texture whose views are named after it ("A.srv", "A.rtv", ...).
class FakeTexture final : public BindableTexture {
public:
    // All four views exist whatever the texture is used for. The names object is not kept, but the
    // views are addresses inside it, so it should outlive the texture.
    FakeTexture(Names& names, const std::string& name, u32 w, u32 h)
        : srv_(names.make<ShaderResourceView>(name + ".srv")), rtv_(names.make<RenderTargetView>(name + ".rtv")),
          dsv_(names.make<DepthStencilView>(name + ".dsv")), uav_(names.make<UnorderedAccessView>(name + ".uav")),
          w_(w), h_(h) {}
    ShaderResourceView* GetShaderResourceView() override { return srv_; }
    RenderTargetView* GetRenderTargetView() override { return rtv_; }
    DepthStencilView* GetDepthStencilView() override { return dsv_; }
    UnorderedAccessView* GetUnorderedAccessView() override { return uav_; }
    u32 TargetWidth() const override { return w_; }
    u32 TargetHeight() const override { return h_; }
    void CommitClear() override { ++clears; }
    // Counts CommitClear calls, which leave no line in the context's list.
    int clears = 0;

private:
    ShaderResourceView* srv_;
    RenderTargetView* rtv_;
    DepthStencilView* dsv_;
    UnorderedAccessView* uav_;
    u32 w_, h_;
};

} // namespace d3d11_test
