/*
 * Lets device, context, swap chain and shader compiler run without a GPU by having them all write
 * to one DeviceLedger owned by the test. RecordingPlatform opens the device and context and makes
 * the surfaces; each holds a reference to the ledger, which must therefore outlive them. What the
 * device creates is named, counted and stored in the ledger, and this is how LedgerContext can
 * name those objects and reach their buffers. The call list is shared, so lines from all of them
 * stand in the order the calls were made. The ledger's switches choose capabilities and failures.
 */
#pragma once
// A Direct3D 11 platform that records: a device whose objects are named addresses with counted
// references and whose calls become lines of text, a swap chain over a window of a given client size,
// shader sources from a map and a compiler that turns each request into bytes naming it.

#include "GS/Renderers/DX11/D3D11Device.h"
#include "tests/GS/Renderers/DX11/d3d11_recording_context.h"

#include <fmt/format.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace d3d11_test {

// What the test keeps after the device is gone.
struct DeviceLedger {
    Names names;
    std::vector<std::string> calls;
    // LedgerContext adds its own AddRef and Release calls to these counts, so references held by
    // bound state are included.
    std::map<const void*, int> refs; // creation references less releases
    // The description passed to CreateTexture2D, kept because MapRead needs the width again.
    std::map<const void*, Texture2DDesc> textures;
    std::map<const void*, BufferDesc> buffers;
    // Filled by CreateBuffer; LedgerContext maps and updates the same bytes, so a test can read
    // here what was uploaded.
    std::map<const void*, std::vector<u8>> buffer_data;
    std::set<std::string> failing_entries;  // compiles of these entry points fail
    std::set<u32> failing_buffer_sizes;     // buffers of these sizes are not made
    // Shader text by the name it is asked for; a name that is not here reads as a missing source.
    std::map<std::string, std::string> sources;
    u32 feature_level = FeatureLevel::L11_1;
    // All bits set, so every support bit asked for is present until the test clears some.
    u32 format_support = ~0u;
    bool rovs = true;
    bool adapter_facts = true;
    bool open_fails = false;
    // Read when a swap chain is created. A later Resize brings its own size and leaves these
    // alone.
    u32 client_w = 632, client_h = 453;
    u32 compiles = 0;
    u32 presents = 0;
    // Takes effect at the next Present, which copies it into the surface; setting it does not
    // change DeviceLost by itself.
    bool lose_device = false;

    // Matches the start of a line, so arguments can be part of the prefix: "CreateTexture2D 64x32"
    // counts only textures of that size.
    size_t count(const std::string& prefix) const {
        size_t n = 0;
        for (const auto& c : calls) n += c.rfind(prefix, 0) == 0;
        return n;
    }
    // Creation sets a count to 1, so this holds only once each object has been released by its
    // owner and all added references are gone.
    bool balanced() const {
        for (const auto& [p, n] : refs)
            if (n != 0) return false;
        return true;
    }
    // A new object named by its kind and a serial number.
    template <typename T> T* make(const std::string& kind) { return make_named<T>(fmt::format("{}{}", kind, ++serial)); }
    // Leaves the serial alone, so a view's name is tied to its texture: tex1 gives tex1.srv. Two
    // views of one kind on the same texture share that name, but each has its own address and its
    // own count.
    template <typename T> T* make_named(const std::string& name) {
        T* p = names.make<T>(name);
        refs[p] = 1;
        return p;
    }
    // One counter for all kinds, raised before use: a texture and then a buffer become tex1 and
    // buf2. Creating one more object early on therefore renumbers the later ones in the expected
    // lines.
    u32 serial = 0;
};

class RecordingDevice final : public Device {
public:
    explicit RecordingDevice(DeviceLedger& l) : l_(l) {}
    u32 GetFeatureLevel() override { return l_.feature_level; }
    u32 GetFormatSupport(u32) override { return l_.format_support; }
    bool ROVsSupported() override { return l_.rovs; }
    bool GetAdapterFacts(AdapterFacts& out) override {
        if (!l_.adapter_facts) return false;
        out = {0x10DE, 0x1C82, "Recording GPU", "31.0.15.3102"};
        return true;
    }
    Texture* CreateTexture2D(const Texture2DDesc& desc, s32& result) override {
        l_.calls.push_back(fmt::format("CreateTexture2D {}x{} levels {} format {} bind {:#x} misc {:#x} usage {}",
                                       desc.width, desc.height, desc.mip_levels, desc.format, desc.bind_flags,
                                       desc.misc_flags, desc.usage));
        // Refused after the line is written, so the attempt still shows. The result is negative
        // once cast, as failing HRESULTs are; on success it is left as the caller set it.
        if (desc.width == 0 || desc.height == 0) {
            result = s32(0x80070057);
            return nullptr;
        }
        Texture* t = l_.make<Texture>("tex");
        l_.textures[t] = desc;
        return t;
    }
    // A view of the whole resource is recorded with format 0, because its description's own format
    // is not used.
    ShaderResourceView* CreateShaderResourceView(Texture* t, const ViewDesc& d) override {
        l_.calls.push_back(fmt::format("CreateShaderResourceView {} {}", l_.names.of(t),
                                       d.whole_resource ? 0u : d.format));
        return l_.make_named<ShaderResourceView>(l_.names.of(t) + ".srv");
    }
    RenderTargetView* CreateRenderTargetView(Texture* t) override {
        l_.calls.push_back("CreateRenderTargetView " + l_.names.of(t));
        return l_.make_named<RenderTargetView>(l_.names.of(t) + ".rtv");
    }
    // The read-only view gets a suffix of its own, .rodsv, so a line that binds it can be told
    // from one that binds the writable .dsv.
    DepthStencilView* CreateDepthStencilView(Texture* t, const ViewDesc& d) override {
        l_.calls.push_back(fmt::format("CreateDepthStencilView {} {}{}", l_.names.of(t),
                                       d.whole_resource ? 0u : d.format, d.read_only_depth ? " read-only" : ""));
        return l_.make_named<DepthStencilView>(l_.names.of(t) + (d.read_only_depth ? ".rodsv" : ".dsv"));
    }
    UnorderedAccessView* CreateUnorderedAccessView(Texture* t) override {
        l_.calls.push_back("CreateUnorderedAccessView " + l_.names.of(t));
        return l_.make_named<UnorderedAccessView>(l_.names.of(t) + ".uav");
    }
    Buffer* CreateBuffer(const BufferDesc& d, const void* initial) override {
        l_.calls.push_back(fmt::format("CreateBuffer {} usage {} bind {:#x} misc {:#x} stride {}", d.size, d.usage,
                                       d.bind_flags, d.misc_flags, d.stride));
        // Checked after recording and before anything is stored, so a refused buffer leaves a line
        // but no object, no reference and no serial number.
        if (l_.failing_buffer_sizes.count(d.size)) return nullptr;
        Buffer* b = l_.make<Buffer>("buf");
        l_.buffers[b] = d;
        auto& bytes = l_.buffer_data[b];
        // A buffer made without initial data reads as zeros. With initial data, the source must
        // hold all d.size bytes.
        bytes.assign(d.size, 0);
        if (initial) std::memcpy(bytes.data(), initial, d.size);
        return b;
    }
    ShaderResourceView* CreateBufferView(Buffer* b, u32 elements) override {
        l_.calls.push_back(fmt::format("CreateBufferView {} {}", l_.names.of(b), elements));
        return l_.make_named<ShaderResourceView>(l_.names.of(b) + ".srv");
    }
    // The code is the text that the platform's compiler produced, so the name tells what was
    // compiled: entry ps_copy for target ps_5_0 gives a pixel shader "ps:ps_5_0:ps_copy" followed
    // by its serial. Vertex and compute shaders work the same way.
    VertexShader* CreateVertexShader(const std::vector<u8>& code) override {
        l_.calls.push_back("CreateVertexShader " + text(code));
        return l_.make<VertexShader>("vs:" + text(code));
    }
    InputLayout* CreateInputLayout(const InputElement* e, u32 count, const std::vector<u8>&) override {
        std::string s = "CreateInputLayout";
        // Each element becomes semantic and index, then format, then byte offset, as in "
        // POSITION0:16@0".
        for (u32 i = 0; i < count; ++i) s += fmt::format(" {}{}:{}@{}", e[i].semantic, e[i].index, e[i].format, e[i].offset);
        l_.calls.push_back(s);
        return l_.make<InputLayout>("il");
    }
    PixelShader* CreatePixelShader(const std::vector<u8>& code) override {
        l_.calls.push_back("CreatePixelShader " + text(code));
        return l_.make<PixelShader>("ps:" + text(code));
    }
    ComputeShader* CreateComputeShader(const std::vector<u8>& code) override {
        l_.calls.push_back("CreateComputeShader " + text(code));
        return l_.make<ComputeShader>("cs:" + text(code));
    }
    BlendState* CreateBlendState(const BlendDesc& d) override {
        l_.calls.push_back(fmt::format("CreateBlendState {} mask {}", d.enable ? "on" : "off", d.write_mask));
        // The serial follows the mask directly: an enabled state with mask 15, made as object 7,
        // is named bs+157.
        return l_.make<BlendState>(fmt::format("bs{}{}", d.enable ? "+" : "", d.write_mask));
    }
    DepthStencilState* CreateDepthStencilState(const DepthStencilDesc& d) override {
        l_.calls.push_back(fmt::format("CreateDepthStencilState depth {} write {} stencil {}", d.depth_enable,
                                       d.depth_write, d.stencil_enable));
        return l_.make<DepthStencilState>("dss");
    }
    // Rasterizer states, and the samplers of CreateSamplerState, are made without a line; they
    // appear in the list only when they are bound.
    RasterizerState* CreateRasterizerState() override { return l_.make<RasterizerState>("rs"); }
    SamplerState* CreateSamplerState(bool linear) override {
        return l_.make<SamplerState>(linear ? "linear" : "point");
    }
    SamplerState* CreateTFXSamplerState(const SamplerDesc& d) override {
        l_.calls.push_back(fmt::format("CreateSamplerState filter 0x{:x} address {} {} {} max lod {}", d.filter,
                                       d.address_u, d.address_v, d.address_w, d.max_lod));
        return l_.make<SamplerState>("sampler");
    }
    // The counts are shared with LedgerContext, so an object may be created by the device and
    // released through either of them.
    void Release(const void* o) override { --l_.refs[o]; }

    void RSSetState(RasterizerState* s) override { l_.calls.push_back("RSSetState " + l_.names.of(s)); }
    void VSSetShaderResource(u32 slot, ShaderResourceView* v) override {
        l_.calls.push_back(fmt::format("VSSetShaderResources {} {}", slot, l_.names.of(v)));
    }
    void UpdateTexture(Texture* t, u32 level, const Box& b, const void*, u32 pitch) override {
        l_.calls.push_back(fmt::format("UpdateSubresource {} {} {},{},{},{} {}", l_.names.of(t), level, b.left, b.top,
                                       b.right, b.bottom, pitch));
    }
    void CopyResource(Texture* d, Texture* s) override {
        l_.calls.push_back("CopyResource " + l_.names.of(d) + " " + l_.names.of(s));
    }
    void CopySubresourceRegion(Texture* d, u32 x, u32 y, Texture* s, u32 level, const Box& b) override {
        l_.calls.push_back(fmt::format("CopySubresourceRegion {} {},{} {} {} {},{},{},{}", l_.names.of(d), x, y,
                                       l_.names.of(s), level, b.left, b.top, b.right, b.bottom));
    }
    void ClearRenderTargetView(RenderTargetView* v, const std::array<float, 4>& c) override {
        l_.calls.push_back(fmt::format("ClearRenderTargetView {} {},{},{},{}", l_.names.of(v), c[0], c[1], c[2], c[3]));
    }
    // Direct3D has one call that clears depth and stencil, so both methods write the same call
    // name; the word "stencil" tells the second from the first.
    void ClearDepth(DepthStencilView* v, float d) override {
        l_.calls.push_back(fmt::format("ClearDepthStencilView {} {}", l_.names.of(v), d));
    }
    void ClearStencil(DepthStencilView* v, u8 s) override {
        l_.calls.push_back(fmt::format("ClearDepthStencilView {} stencil {}", l_.names.of(v), s));
    }
    void DiscardView(const void* v) override { l_.calls.push_back("DiscardView " + l_.names.of(v)); }
    void GenerateMips(ShaderResourceView* v) override { l_.calls.push_back("GenerateMips " + l_.names.of(v)); }
    void CSSetShader(ComputeShader* s) override { l_.calls.push_back("CSSetShader " + l_.names.of(s)); }
    void CSSetConstantBuffer(Buffer* b) override { l_.calls.push_back("CSSetConstantBuffers " + l_.names.of(b)); }
    void CSSetShaderResource(ShaderResourceView* v) override {
        l_.calls.push_back("CSSetShaderResources " + l_.names.of(v));
    }
    void CSSetUnorderedAccessView(UnorderedAccessView* v) override {
        l_.calls.push_back("CSSetUnorderedAccessViews " + l_.names.of(v));
    }
    void Dispatch(u32 x, u32 y, u32 z) override { l_.calls.push_back(fmt::format("Dispatch {} {} {}", x, y, z)); }
    const void* MapRead(Texture* t, u32& pitch, s32&) override {
        l_.calls.push_back("Map " + l_.names.of(t));
        // Four bytes per pixel whatever the format, with no padding at the end of a row: a width
        // of 16 gives 64.
        pitch = l_.textures[t].width * 4;
        return &l_.textures[t];
    }
    void UnmapRead(Texture* t) override { l_.calls.push_back("Unmap " + l_.names.of(t)); }

    static std::string text(const std::vector<u8>& code) { return std::string(code.begin(), code.end()); }

private:
    DeviceLedger& l_;
};

// A context that records into the ledger's call list.
class LedgerContext final : public Context {
public:
    // Device objects are named in the ledger and not in inner_, so without the fallback every
    // forwarded line would show "?" for them. The ledger's address is kept here as well.
    explicit LedgerContext(DeviceLedger& l) : l_(l) {
        inner_.record_queries = false;
        inner_.names.fallback = &l.names;
    }
    void AddRef(const void* o) override { ++l_.refs[o]; }
    void Release(const void* o) override { --l_.refs[o]; }
// Runs the call on inner_ and moves the lines it wrote to the ledger. The list is cleared first,
// since otherwise lines of earlier calls would be appended again each time. The method's arguments
// are passed on unchanged, so the wording of a line is decided in RecordingContext alone.
#define QOR_FORWARD(call, ...)                                                                                  \
    do {                                                                                                       \
        inner_.calls.clear();                                                                                  \
        inner_.call(__VA_ARGS__);                                                                              \
        for (auto& c : inner_.calls) l_.calls.push_back(c);                                                    \
    } while (0)
    void IASetInputLayout(InputLayout* v) override { QOR_FORWARD(IASetInputLayout, v); }
    void IASetIndexBuffer(Buffer* v) override { QOR_FORWARD(IASetIndexBuffer, v); }
    void IASetPrimitiveTopology(u32 v) override { QOR_FORWARD(IASetPrimitiveTopology, v); }
    void IASetVertexBuffer(Buffer* b, u32 s) override { QOR_FORWARD(IASetVertexBuffer, b, s); }
    void VSSetShader(VertexShader* v) override { QOR_FORWARD(VSSetShader, v); }
    void VSSetConstantBuffer(u32 s, Buffer* b) override { QOR_FORWARD(VSSetConstantBuffer, s, b); }
    void PSSetShaderResources(ShaderResourceView* const* v) override { QOR_FORWARD(PSSetShaderResources, v); }
    void PSSetShader(PixelShader* v) override { QOR_FORWARD(PSSetShader, v); }
    void PSSetConstantBuffer(Buffer* v) override { QOR_FORWARD(PSSetConstantBuffer, v); }
    void PSSetSampler(SamplerState* v) override { QOR_FORWARD(PSSetSampler, v); }
    void OMSetDepthStencilState(DepthStencilState* s, u8 r) override { QOR_FORWARD(OMSetDepthStencilState, s, r); }
    void OMSetBlendState(BlendState* s, u8 a) override { QOR_FORWARD(OMSetBlendState, s, a); }
    void OMSetRenderTargets(u32 n, RenderTargetView* const* r, DepthStencilView* d) override {
        QOR_FORWARD(OMSetRenderTargets, n, r, d);
    }
    void OMSetRenderTargetsAndUAVs(u32 n, RenderTargetView* const* r, DepthStencilView* d, u32 s, u32 un,
                                   UnorderedAccessView* const* u) override {
        QOR_FORWARD(OMSetRenderTargetsAndUAVs, n, r, d, s, un, u);
    }
    void RSSetViewport(u32 w, u32 h) override { QOR_FORWARD(RSSetViewport, w, h); }
    void RSSetScissor(const Rect& r) override { QOR_FORWARD(RSSetScissor, r); }
    // Not forwarded, because the bytes were stored in the ledger by CreateBuffer and inner_ knows
    // nothing of these buffers. This map does not consult fail_maps.
    void* MapWrite(Buffer* b, bool discard) override {
        l_.calls.push_back(std::string("Map ") + l_.names.of(b) + (discard ? " discard" : " no-overwrite"));
        return l_.buffer_data[b].data();
    }
    void Unmap(Buffer* b) override { l_.calls.push_back("Unmap " + l_.names.of(b)); }
    // Written out here for the same reason as MapWrite; data must cover the full size the buffer
    // was created with.
    void UpdateBuffer(Buffer* b, const void* data) override {
        l_.calls.push_back("UpdateSubresource " + l_.names.of(b));
        auto& bytes = l_.buffer_data[b];
        std::memcpy(bytes.data(), data, bytes.size());
    }
    void Draw(u32 n, u32 s) override { QOR_FORWARD(Draw, n, s); }
    void DrawIndexed(u32 n, u32 s, s32 b) override { QOR_FORWARD(DrawIndexed, n, s, b); }
    // Called on inner_ without passing lines on, so creating queries leaves no trace in the
    // ledger. Begin and End do appear, with the query's index within inner_.
    Query* CreateQuery(QueryKind k) override { return inner_.CreateQuery(k); }
    void Begin(Query* q) override { QOR_FORWARD(Begin, q); }
    void End(Query* q) override { QOR_FORWARD(End, q); }
    bool GetDisjoint(Query* q, u64& f, bool& d) override { return inner_.GetDisjoint(q, f, d); }
    bool GetTimestamp(Query* q, u64& t) override { return inner_.GetTimestamp(q, t); }
    bool GetPipelineStatistics(Query* q, u64& v, u64& p, bool f) override {
        return inner_.GetPipelineStatistics(q, v, p, f);
    }
#undef QOR_FORWARD

private:
    DeviceLedger& l_;
    RecordingContext inner_;
};

class RecordingSurface final : public Surface {
public:
    explicit RecordingSurface(DeviceLedger& l) : l_(l) {}
    // The line is written before the window is tested, so a refused creation is visible too. An
    // existing back buffer has to go through Destroy first, or its reference would stay counted.
    // Mailbox takes three buffers, the other modes two.
    bool Create(void* window, VsyncMode mode) override {
        l_.calls.push_back(fmt::format("CreateSwapChain {}x{} buffers {}", l_.client_w, l_.client_h,
                                       mode == VsyncMode::Mailbox ? 3 : 2));
        if (!window) return false;
        mode_ = mode;
        w_ = l_.client_w;
        h_ = l_.client_h;
        // Holds the single reference that Destroy gives back.
        rtv_ = l_.make<RenderTargetView>("backbuffer");
        return true;
    }
    // Does nothing without a swap chain, so it can be called twice and still write one line and
    // drop one reference.
    void Destroy() override {
        if (!rtv_) return;
        l_.calls.push_back("DestroySwapChain");
        --l_.refs[rtv_];
        rtv_ = nullptr;
    }
    bool Exists() const override { return rtv_ != nullptr; }
    // An unchanged size writes no line. The back buffer view keeps its address and count through a
    // resize.
    void Resize(u32 w, u32 h) override {
        if (w == w_ && h == h_) return;
        l_.calls.push_back(fmt::format("ResizeBuffers {}x{}", w, h));
        w_ = w;
        h_ = h;
    }
    bool SetVsync(VsyncMode mode) override {
        // Has to be worked out before mode_ is overwritten, since it compares the old mode with
        // the new.
        const bool rebuild = VsyncChangeRebuilds(mode_, mode);
        mode_ = mode;
        if (!rebuild) return true;
        // The window given to Create was not kept. Create only tests the pointer for null, so any
        // non-null address will do for the rebuild.
        void* const window = this;
        Destroy();
        // The rebuilt chain takes the client size from the ledger again: a 632x453 window resized
        // to 800x600 is back at 632x453 after a change from FIFO to Mailbox.
        return Create(window, mode);
    }
    void Present() override {
        // Tearing is passed as not allowed, so the recorded flags do not depend on tearing
        // support.
        const PresentArgs a = PresentArguments(mode_, false);
        l_.calls.push_back(fmt::format("Present {} {:#x}", a.sync_interval, a.flags));
        ++l_.presents;
        // Copied at each present, so the loss also ends at the next present if the test clears the
        // switch.
        lost_ = l_.lose_device;
    }
    bool DeviceLost() const override { return lost_; }
    RenderTargetView* BackBufferView() const override { return rtv_; }
    u32 Width() const override { return w_; }
    u32 Height() const override { return h_; }

private:
    DeviceLedger& l_;
    VsyncMode mode_ = VsyncMode::FIFO;
    RenderTargetView* rtv_ = nullptr;
    u32 w_ = 0, h_ = 0;
    bool lost_ = false;
};

class RecordingPlatform final : public Platform {
public:
    explicit RecordingPlatform(DeviceLedger& l) : l_(l) {}
    // On failure only the result is set, and device and context stay null. On success both refer
    // to the same ledger, which is what makes objects of one usable in the other.
    OpenedDevice OpenDevice(std::string_view adapter, bool debug) override {
        l_.calls.push_back(fmt::format("OpenDevice '{}' debug {}", adapter, debug));
        OpenedDevice o;
        if (l_.open_fails) {
            o.result = s32(0x887A0004);
            return o;
        }
        o.device = std::make_unique<RecordingDevice>(l_);
        o.context = std::make_unique<LedgerContext>(l_);
        o.adapter_name = "Recording GPU";
        o.vendor_pci_id = 0x1002;
        o.tearing_supported = true;
        return o;
    }
    std::unique_ptr<Surface> MakeSurface(bool) override { return std::make_unique<RecordingSurface>(l_); }
    // The returned function captures this platform, so it must not be called after the platform is
    // gone. It ignores the source text: the output depends on target, entry and macros alone.
    D3D::HLSLCompiler Compiler() override {
        return [this](std::string_view, const D3D::ShaderMacro* macros, const char* entry, const char* target,
                      u32) {
            // Counts failing compiles too, so a test can tell a repeated attempt from a cached
            // result.
            ++l_.compiles;
            D3D::CompileOutput out;
            if (l_.failing_entries.count(entry)) {
                out.result = s32(0x80004005);
                out.messages = "refused";
                return out;
            }
            std::string name = std::string(target) + ":" + entry;
            // The list ends at a macro with a null name and may itself be null. Macros defined as
            // "0" or starting with "__" are left out: A=1, B=0 and __C=1 add only "+A". The value
            // is not written, so A=1 and A=2 produce the same code.
            for (const D3D::ShaderMacro* m = macros; m && m->name; ++m)
                if (std::string_view(m->definition) != "0" && std::string_view(m->name).rfind("__", 0) != 0)
                    name += std::string("+") + m->name;
            out.ok = true;
            out.code.assign(name.begin(), name.end());
            return out;
        };
    }
    std::optional<std::string> ReadShaderSource(std::string_view name) override {
        // The map's keys are std::string with the default ordering, so the view has to be copied
        // for the lookup.
        const auto it = l_.sources.find(std::string(name));
        if (it == l_.sources.end()) return std::nullopt;
        return it->second;
    }

private:
    DeviceLedger& l_;
};

} // namespace d3d11_test
