#pragma once
// A GS texture on Direct3D 12: its resource (and, for simultaneous-access targets without enhanced
// barriers, a second resource on the same memory), its views from the device's fixed heaps, the resource
// state it was last moved to, and the fence value of the frame that last used it. Uploads go through the
// device's texture ring; an upload into a plain texture the frame has not used goes on the init list, so
// that it lands before everything the frame draws.

#include "GS/Renderers/Common/GSTexture.h"
#include "GS/Renderers/DX12/D3D12DescriptorHeapManager.h"
#include "GS/Renderers/DX12/D3D12TextureStates.h"

#include <climits>
#include <memory>

class GSDevice12;

class GSTexture12 final : public GSTexture {
public:
    using ResourceState = D3D12ResourceState;
    enum class WriteDescriptorType : u8 { None = 0, RTV = 1, DSV = 2 };

    ~GSTexture12() override;

    static std::unique_ptr<GSTexture12> Create(GSDevice12& device, u8 type, Format format, int width, int height,
                                               int levels, const D3D12TextureFormats& formats);
    // Wraps a resource made elsewhere (a swap-chain buffer); the reference is the texture's either way.
    static std::unique_ptr<GSTexture12> Adopt(GSDevice12& device, D3D12::ResourcePtr resource, u8 type,
                                              Format format, const D3D12TextureFormats& formats,
                                              ResourceState state);

    void* GetNativeHandle() const override { return const_cast<GSTexture12*>(this); }
    bool Update(const GSVector4i& r, const void* data, int pitch, int level = 0) override;
    bool Map(u8*& bits, int& pitch, const GSVector4i* r = nullptr, int level = 0) override;
    void Unmap() override;
    void GenerateMipmap() override;
    bool CheckLayoutFlag() const override { return m_resource_state == ResourceState::PixelUnorderedAccess; }

    void TransitionToState(ResourceState state);
    void TransitionToState(D3D12::CommandList* list, ResourceState state);
    void TransitionSubresourceToState(D3D12::CommandList* list, int level, ResourceState before,
                                      ResourceState after) const;
    // A pending clear is carried out (ending an open render pass) and the contents become valid.
    void CommitClear();
    void CommitClear(D3D12::CommandList* list);
    void Destroy(bool defer);

    D3D12::Resource* GetResource() const { return m_resource.get(); }
    D3D12::Resource* GetAliasResource() const { return m_resource_fbl.get(); }
    const D3D12DescriptorHandle& GetSRVDescriptor() const { return m_srv_descriptor; }
    const D3D12DescriptorHandle& GetWriteDescriptor() const { return m_write_descriptor; }
    const D3D12DescriptorHandle& GetReadDepthViewDescriptor() const { return m_read_dsv_descriptor; }
    const D3D12DescriptorHandle& GetUAVDescriptor() const { return m_uav_descriptor; }
    const D3D12DescriptorHandle& GetFBLDescriptor() const { return m_fbl_descriptor; }
    WriteDescriptorType GetWriteDescriptorType() const { return m_write_descriptor_type; }
    u32 GetDXGIFormat() const { return m_dxgi_format; }
    ResourceState GetResourceState() const { return m_resource_state; }
    bool IsSimultaneousAccess() const { return m_simultaneous_tex; }
    u64 GetUseFenceCounter() const { return m_use_fence_counter; }
    void SetUseFenceCounter(u64 v) { m_use_fence_counter = v; }
    // The clear colour as the views take it: the float in red for format 6, else the RGBA8 bytes / 255.
    std::array<float, 4> GetUNormClearColor() const;

private:
    GSTexture12(GSDevice12& device, u8 type, Format format, int width, int height, int levels, u32 dxgi_format,
                D3D12::ResourcePtr resource, D3D12::ResourcePtr resource_fbl, D3D12::AllocationPtr allocation,
                const D3D12DescriptorHandle& srv, const D3D12DescriptorHandle& write,
                const D3D12DescriptorHandle& ro_dsv, const D3D12DescriptorHandle& uav,
                const D3D12DescriptorHandle& fbl, WriteDescriptorType write_type, bool simultaneous,
                ResourceState state);
    static bool CreateViews(GSDevice12& device, D3D12::Resource* resource, D3D12::Resource* alias, u8 type,
                            const D3D12TextureFormats& formats, D3D12DescriptorHandle& srv,
                            D3D12DescriptorHandle& write, D3D12DescriptorHandle& ro_dsv, D3D12DescriptorHandle& uav,
                            D3D12DescriptorHandle& fbl, WriteDescriptorType& write_type);
    D3D12::CommandList* GetCommandBufferForUpdate();
    // Copies rows into the texture ring (or a one-off buffer for big uploads); false leaves everything.
    bool CopyIntoStream(const void* data, u32 pitch, u32 upload_pitch, u32 rows, u32 size,
                        D3D12::ResourcePtr& staging, u64& offset);
    void FinishUpload(const GSVector4i& r, int level, u32 copy_width, u32 copy_height, u32 upload_pitch,
                      D3D12::Resource* source, u64 offset);

    GSDevice12& m_device;
    D3D12::ResourcePtr m_resource;
    D3D12::ResourcePtr m_resource_fbl;
    D3D12::AllocationPtr m_allocation;
    D3D12DescriptorHandle m_srv_descriptor, m_write_descriptor, m_read_dsv_descriptor, m_uav_descriptor,
        m_fbl_descriptor;
    WriteDescriptorType m_write_descriptor_type = WriteDescriptorType::None;
    u32 m_dxgi_format = 0;
    ResourceState m_resource_state = ResourceState::Undefined;
    bool m_simultaneous_tex = false;
    u64 m_use_fence_counter = 0;
    int m_map_level = INT_MAX;
    GSVector4i m_map_area{};
};
