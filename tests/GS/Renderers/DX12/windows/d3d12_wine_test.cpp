// The Direct3D 12 interface over the platform's own Direct3D 12 (Wine's under Linux, at feature level 11_0,
// the highest it gives): the fixed descriptor heaps and the per-frame allocators over real heaps, views and
// samplers written into them, and both root signatures through the real serialiser. One command per
// behaviour, each ending with "N passed, N failed"; exit code 0 only when every check held.
#include "GS/Renderers/DX12/D3D12Builders.h"
#include "GS/Renderers/DX12/D3D12DescriptorHeapManager.h"
#include "GS/Renderers/DX12/D3D12NativeDevice_win32.h"
#include "tests/GS/Renderers/DX12/windows/d3d12_wine_test.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>

namespace {

int g_checks = 0, g_failed = 0;

#define CHECK(cond)                                                                                             \
    do {                                                                                                       \
        ++g_checks;                                                                                            \
        if (!(cond)) {                                                                                         \
            ++g_failed;                                                                                        \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);                    \
        }                                                                                                      \
    } while (0)

constexpr u32 kLevel11_0 = 0xB000;
using Type = D3D12::DescriptorHeapType;

std::unique_ptr<D3D12::Device> open_device() {
    s32 result = 0;
    std::unique_ptr<D3D12::Device> device = D3D12::OpenNativeDevice(kLevel11_0, result);
    CHECK(device != nullptr);
    return device;
}

// A heap of 1024 hands out 0..1023 in order at the heap's own addresses, then is full; freeing five makes
// the next five those.
void heaps(D3D12::Device& device) {
    for (const Type type : {Type::CbvSrvUav, Type::Sampler, Type::Rtv, Type::Dsv}) {
        const bool visible = type == Type::CbvSrvUav || type == Type::Sampler;
        D3D12DescriptorHeapManager heap;
        CHECK(heap.Create(device, type, 1024, visible));
        const u32 increment = device.GetDescriptorHandleIncrementSize(type);
        CHECK(increment > 0);
        CHECK(heap.GetIncrementSize() == increment);
        const u64 cpu0 = heap.GetHeap()->CpuStart(), gpu0 = heap.GetHeap()->GpuStart();
        CHECK(cpu0 != 0);
        CHECK((gpu0 != 0) == visible);
        bool in_order = true;
        D3D12DescriptorHandle h;
        for (u32 i = 0; i < 1024; i++) {
            if (!heap.Allocate(&h) || h.index != i || h.cpu_handle != cpu0 + u64{increment} * i ||
                h.gpu_handle != (visible ? gpu0 + u64{increment} * i : 0))
                in_order = false;
        }
        CHECK(in_order);
        CHECK(!heap.Allocate(&h));
        CHECK(d3d12_wine::logged("Out of fixed descriptors"));
        for (u32 i = 100; i < 105; i++) heap.Free(i);
        for (u32 i = 100; i < 105; i++) CHECK(heap.Allocate(&h) && h.index == i);
        CHECK(!heap.Allocate(&h));
        CHECK(heap.GetAllocatedCount() == 1024);
    }

    // A linear allocator with 10 left grants 10 and refuses 11.
    D3D12DescriptorAllocator linear;
    CHECK(linear.Create(device, Type::CbvSrvUav, 16));
    D3D12DescriptorHandle run;
    CHECK(linear.Allocate(6, &run) && run.index == 0);
    CHECK(!linear.Allocate(11, &run));
    CHECK(linear.Allocate(10, &run) && run.index == 6);
    CHECK(run.gpu_handle == linear.GetHeap()->GpuStart() + 6u * device.GetDescriptorHandleIncrementSize(Type::CbvSrvUav));
}

// A texture's views and a sampler written into the fixed heaps, then copied into a shader-visible one.
void views(D3D12::Device& device) {
    D3D12DescriptorHeapManager srv, rtv, dsv, samplers;
    D3D12DescriptorAllocator frame, frame_samplers;
    CHECK(srv.Create(device, Type::CbvSrvUav, 1024, false));
    CHECK(rtv.Create(device, Type::Rtv, 1024, false));
    CHECK(dsv.Create(device, Type::Dsv, 1024, false));
    CHECK(samplers.Create(device, Type::Sampler, 1024, false));
    CHECK(frame.Create(device, Type::CbvSrvUav, 64));
    CHECK(frame_samplers.Create(device, Type::Sampler, 64));

    D3D12::ResourceDesc d;
    d.dimension = D3D12::Dimension::Texture2D;
    d.width = 64;
    d.height = 64;
    d.format = 28; // RGBA8
    d.layout = D3D12::TextureLayout::Unknown;
    d.flags = D3D12::ResourceFlag::AllowRenderTarget;
    D3D12::ResourceCreation how;
    how.committed = true;
    how.initial_state = D3D12::State::RenderTarget;
    how.has_clear_value = true;
    how.clear_format = 28;
    s32 result = 0;
    D3D12::ResourcePtr colour = device.GetAllocator().CreateResource(how, d, result);
    CHECK(colour != nullptr);
    d.format = 20; // D32 S8
    d.flags = D3D12::ResourceFlag::AllowDepthStencil;
    how.initial_state = D3D12::State::DepthWrite;
    how.clear_format = 20;
    D3D12::ResourcePtr depth = device.GetAllocator().CreateResource(how, d, result);
    CHECK(depth != nullptr);
    u64 size = 0, alignment = 0;
    device.GetResourceAllocationInfo(d, size, alignment);
    CHECK(size >= 64 * 64 * 8);
    CHECK(alignment >= 0x10000);
    if (!colour || !depth) return;

    D3D12DescriptorHandle s, r, w, ro, smp, table, smp_table;
    CHECK(srv.Allocate(&s) && rtv.Allocate(&r) && dsv.Allocate(&w) && dsv.Allocate(&ro) && samplers.Allocate(&smp));
    device.CreateShaderResourceView(colour.get(), 28, 0, 1, s.cpu_handle);
    device.CreateRenderTargetView(colour.get(), 28, 0, r.cpu_handle);
    device.CreateDepthStencilView(depth.get(), 20, false, w.cpu_handle);
    device.CreateDepthStencilView(depth.get(), 20, true, ro.cpu_handle);
    D3D::SamplerDesc linear;
    linear.filter = D3D::Filter::MinMagMipLinear;
    linear.address_u = D3D::Address::Wrap;
    linear.max_lod = 0.25f;
    device.CreateSampler(linear, smp.cpu_handle);
    CHECK(frame.Allocate(1, &table) && frame_samplers.Allocate(1, &smp_table));
    device.CopyDescriptorsSimple(table.cpu_handle, s.cpu_handle, Type::CbvSrvUav);
    device.CopyDescriptorsSimple(smp_table.cpu_handle, smp.cpu_handle, Type::Sampler);

    // The buffer of a stream ring maps, and its address is the GPU's.
    D3D12::ResourceCreation upload;
    upload.heap = D3D12::HeapKind::Upload;
    upload.committed = true;
    upload.initial_state = D3D12::State::GenericRead;
    D3D12::ResourcePtr ring = device.GetAllocator().CreateResource(upload, D3D12::BufferDesc(65536), result);
    CHECK(ring != nullptr);
    if (!ring) return;
    CHECK(ring->GpuAddress() != 0);
    void* p = ring->Map(result);
    CHECK(p != nullptr);
    if (p) {
        std::memset(p, 0x5A, 256);
        ring->Unmap(0, 256);
    }
}

// Both root signatures of the device through the real serialiser; a description it refuses gives none,
// with the serialiser's text in the log.
void root_signatures(D3D12::Device& device) {
    CHECK(CreateUtilityRootSignature(device) != nullptr);
    CHECK(CreateTFXRootSignature(device) != nullptr);
    D3D12RootSignatureBuilder bad;
    // One table cannot hold samplers with shader resources.
    const D3D12::RangeType types[2] = {D3D12::RangeType::Srv, D3D12::RangeType::Sampler};
    const u32 first[2] = {0, 0}, counts[2] = {2, 1};
    bad.AddTable(2, types, first, counts, D3D12::ShaderVisibility::Pixel);
    CHECK(bad.Create(device) == nullptr);
    CHECK(d3d12_wine::logged("D3D12SerializeRootSignature() failed"));
    CHECK(d3d12_wine::logged("sampler")); // the serialiser's own text
}

// What the headers do not reach is refused, never half done.
void refusals(D3D12::Device& device) {
    s32 result = 0;
    CHECK(device.CreateCommandQueue(result) == nullptr);
    CHECK(result < 0);
    CHECK(device.GetAllocator().AllocateMemory(65536, 65536, 0, result) == nullptr);
    D3D12::ResourceCreation how;
    how.enhanced = true;
    CHECK(device.GetAllocator().CreateResource(how, D3D12::BufferDesc(256), result) == nullptr);
}

} // namespace

int main(int argc, char** argv) {
    const std::map<std::string, std::function<void(D3D12::Device&)>> commands = {
        {"heaps", heaps}, {"views", views}, {"root-signatures", root_signatures}, {"refusals", refusals}};
    const auto it = argc > 1 ? commands.find(argv[1]) : commands.end();
    if (it == commands.end()) {
        std::fprintf(stderr, "usage: %s heaps|views|root-signatures|refusals\n", argv[0]);
        return 2;
    }
    std::unique_ptr<D3D12::Device> device = open_device();
    if (device) it->second(*device);
    std::printf("%s: %d passed, %d failed\n", argv[1], g_checks - g_failed, g_failed);
    return g_failed == 0 ? 0 : 1;
}
