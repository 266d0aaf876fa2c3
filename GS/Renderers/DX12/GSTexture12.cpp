/*
 * Creates textures with their views, tracks one resource state for the whole texture, and uploads
 * into them. Create and Adopt build the views before the object, so a texture that exists has its
 * descriptors. An upload puts its rows in the device's stream buffer, either through Update or
 * through Map and Unmap, and FinishUpload then records the copy. Clears are delayed: the texture
 * is only marked as cleared until CommitClear carries it out, so code that reads the contents has
 * to commit first. Destruction waits for the frames in flight where there are any.
 */
#include "GS/Renderers/DX12/GSTexture12.h"

#include "GS/Renderers/DX12/GSDevice12.h"

#include "common/Assertions.h"
#include "common/Console.h"

#include <algorithm>
#include <cstring>

namespace {

using S = D3D12ResourceState;

// Works for any non-zero step, not only powers of two. With a step of 256, 300 becomes 512 and 256
// stays 256.
u32 align_up(u32 v, u32 a) {
    return (v + a - 1) / a * a;
}

// The initial layout of a new texture in the enhanced model.
u32 initial_layout(S state) {
    switch (state) {
    case S::RenderTarget: return D3D12::Layout::RenderTarget;
    case S::DepthWrite: return D3D12::Layout::DepthStencilWrite;
    case S::PixelShaderResource:
    case S::ComputeShaderResource: return D3D12::Layout::DirectQueueShaderResource;
    case S::CopySource: return D3D12::Layout::DirectQueueCopySource;
    case S::CopyDest: return D3D12::Layout::DirectQueueCopyDest;
    default: return D3D12::Layout::Undefined;
    }
}

// Running out of memory is not logged; the caller sees it only as a null result.
void log_creation_failure(const char* text, s32 result) {
    if (result < 0 && result != D3D12::kOutOfMemory) LogError(text, static_cast<u32>(result));
}

// Rows of pitch bytes into rows of upload_pitch bytes.
void copy_rows(u8* dst, const void* data, u32 pitch, u32 upload_pitch, u32 rows) {
    const u8* src = static_cast<const u8*>(data);
    // Equal pitches allow one block copy, padding included.
    if (pitch == upload_pitch) {
        std::memcpy(dst, src, static_cast<size_t>(pitch) * rows);
        return;
    }
    // The smaller pitch limits each row, so neither side is overrun. With 120-byte source rows and
    // an upload pitch of 256, each row copies 120 bytes and leaves the other 136 untouched.
    const u32 row_bytes = std::min(pitch, upload_pitch);
    for (u32 y = 0; y < rows; y++) std::memcpy(dst + static_cast<size_t>(y) * upload_pitch, src + static_cast<size_t>(y) * pitch, row_bytes);
}

} // namespace

GSTexture12::GSTexture12(GSDevice12& device, u8 type, Format format, int width, int height, int levels,
                         u32 dxgi_format, D3D12::ResourcePtr resource, D3D12::ResourcePtr resource_fbl,
                         D3D12::AllocationPtr allocation, const D3D12DescriptorHandle& srv,
                         const D3D12DescriptorHandle& write, const D3D12DescriptorHandle& ro_dsv,
                         const D3D12DescriptorHandle& uav, const D3D12DescriptorHandle& fbl,
                         WriteDescriptorType write_type, bool simultaneous, ResourceState state)
    : m_device(device), m_resource(std::move(resource)), m_resource_fbl(std::move(resource_fbl)),
      m_allocation(std::move(allocation)), m_srv_descriptor(srv), m_write_descriptor(write),
      m_read_dsv_descriptor(ro_dsv), m_uav_descriptor(uav), m_fbl_descriptor(fbl), m_write_descriptor_type(write_type),
      m_dxgi_format(dxgi_format), m_resource_state(state), m_simultaneous_tex(simultaneous) {
    m_type = type;
    m_format = format;
    m_width = width;
    m_height = height;
    m_levels = levels;
}

GSTexture12::~GSTexture12() {
    Destroy(true);
}

// Returns null if the resource, its memory or one of its views cannot be made; what was created
// until then is released on the way out.
std::unique_ptr<GSTexture12> GSTexture12::Create(GSDevice12& device, u8 type, Format format, int width, int height,
                                                 int levels, const D3D12TextureFormats& formats) {
    const bool enhanced = device.Frames().UsesEnhancedBarriers();
    D3D12::ResourceDesc desc;
    desc.dimension = D3D12::Dimension::Texture2D;
    desc.width = static_cast<u64>(width);
    desc.height = static_cast<u32>(height);
    desc.mip_levels = static_cast<u16>(levels);
    desc.format = formats.resource;
    desc.layout = D3D12::TextureLayout::Unknown;

    D3D12::ResourceCreation how;
    how.heap = D3D12::HeapKind::Default;
    how.within_budget = true;
    // Plain textures may share a heap with others, while targets and writable textures ask for a
    // resource of their own.
    how.committed = type != 0;
    how.enhanced = enhanced;
    if (type & (RenderTarget | DepthStencilTarget)) {
        // Direct3D 12 accepts a clear value only for render targets and depth buffers, and
        // creation fails if other resources carry one.
        how.has_clear_value = true;
        how.clear_format = (type & DepthStencilTarget) ? formats.dsv : formats.rtv;
    }

    // A plain texture is normally filled first, and starting as a copy destination spares that
    // upload its barriers.
    ResourceState state = ResourceState::CopyDest;
    if (type == 0) {
        // GenerateMipmap draws the lower levels, which needs a render target. Block-compressed
        // formats cannot be one and have to bring their levels along.
        if (GSTexture::GetCompressedBlockSize(format) == 1 && levels > 1)
            desc.flags |= D3D12::ResourceFlag::AllowRenderTarget;
    } else {
        if (type & RenderTarget) {
            desc.flags |= D3D12::ResourceFlag::AllowRenderTarget;
            state = ResourceState::RenderTarget;
        }
        if (type & Feedback) {
            desc.flags |= D3D12::ResourceFlag::AllowSimultaneousAccess;
            how.heap_flags = D3D12::HeapFlag::AllowOnlyRtDsTextures;
            // The aliased pair made below must agree on how texels lie in memory. This layout
            // gives two resources with equal descriptions the same arrangement, which the unknown
            // layout does not promise.
            if (!enhanced) desc.layout = D3D12::TextureLayout::UndefinedSwizzle64KB;
        }
        if (type & DepthStencilTarget) {
            desc.flags |= D3D12::ResourceFlag::AllowDepthStencil;
            state = ResourceState::DepthWrite;
        }
        // This test comes last on purpose: a render target that is also writable starts as a
        // shader resource, not as a target.
        if (type & RWTexture) {
            desc.flags |= D3D12::ResourceFlag::AllowUnorderedAccess;
            state = ResourceState::PixelShaderResource;
        }
    }

    D3D12::Allocator& allocator = device.GetD3DDevice().GetAllocator();
    D3D12::ResourcePtr resource, alias;
    D3D12::AllocationPtr allocation;
    bool simultaneous = false;
    s32 result = D3D12::kOk;
    // Legacy barriers give a subresource one state at a time, so it cannot be target and shader
    // input at once. Feedback therefore uses two resources over the same memory: the first is
    // drawn to, the second is read.
    if ((type & Feedback) && !enhanced) {
        u64 size = 0, alignment = 0;
        device.GetD3DDevice().GetResourceAllocationInfo(desc, size, alignment);
        allocation = allocator.AllocateMemory(size, alignment, how.heap_flags, result);
        if (!allocation) {
            log_creation_failure("Allocate texture memory failed: 0x%08X", result);
            return nullptr;
        }
        resource = allocator.CreateAliasingResource(allocation, 0, desc, D3D12LegacyState(state), how.has_clear_value,
                                                    how.clear_format, result);
        if (!resource) {
            log_creation_failure("Create texture resource 1 failed: 0x%08X", result);
            return nullptr;
        }
        // The alias starts as a shader resource, and the transitions recorded in this class name
        // only the first resource, so it stays readable.
        alias = allocator.CreateAliasingResource(allocation, 0, desc, D3D12::State::PixelShaderResource,
                                                 how.has_clear_value, how.clear_format, result);
        if (!alias) {
            log_creation_failure("Create texture resource 2 failed: 0x%08X", result);
            return nullptr;
        }
        simultaneous = true;
    } else {
        how.initial_state = D3D12LegacyState(state);
        // With enhanced barriers, textures with simultaneous access have to use the common layout,
        // so the tracked state does not choose it for them.
        how.initial_layout = (type & Feedback) ? D3D12::Layout::Common : initial_layout(state);
        resource = allocator.CreateResource(how, desc, result);
        if (!resource) {
            log_creation_failure("Create texture failed: 0x%08X", result);
            return nullptr;
        }
        simultaneous = (type & Feedback) != 0;
    }

    D3D12DescriptorHandle srv, write, ro_dsv, uav, fbl;
    WriteDescriptorType write_type = WriteDescriptorType::None;
    if (!CreateViews(device, resource.get(), alias.get(), type, formats, srv, write, ro_dsv, uav, fbl, write_type))
        return nullptr;
    return std::unique_ptr<GSTexture12>(new GSTexture12(device, type, format, width, height, levels, formats.resource,
                                                        std::move(resource), std::move(alias), std::move(allocation),
                                                        srv, write, ro_dsv, uav, fbl, write_type, simultaneous,
                                                        state));
}

// Wraps a resource made elsewhere. There is no alias and no allocation, and the given state must
// be the one the resource is really in, as the first barrier starts from it.
std::unique_ptr<GSTexture12> GSTexture12::Adopt(GSDevice12& device, D3D12::ResourcePtr resource, u8 type,
                                                Format format, const D3D12TextureFormats& formats,
                                                ResourceState state) {
    // Read before the resource is moved from: the order in which the constructor's arguments are
    // evaluated is not fixed.
    const D3D12::ResourceDesc desc = resource->Desc();
    D3D12DescriptorHandle srv, write, ro_dsv, uav, fbl;
    WriteDescriptorType write_type = WriteDescriptorType::None;
    if (!CreateViews(device, resource.get(), nullptr, type, formats, srv, write, ro_dsv, uav, fbl, write_type))
        return nullptr;
    return std::unique_ptr<GSTexture12>(new GSTexture12(
        device, type, format, static_cast<int>(desc.width), static_cast<int>(desc.height), desc.mip_levels,
        desc.format, std::move(resource), nullptr, nullptr, srv, write, ro_dsv, uav, fbl, write_type, false, state));
}

bool GSTexture12::CreateViews(GSDevice12& device, D3D12::Resource* resource, D3D12::Resource* alias, u8 type,
                              const D3D12TextureFormats& formats, D3D12DescriptorHandle& srv,
                              D3D12DescriptorHandle& write, D3D12DescriptorHandle& ro_dsv, D3D12DescriptorHandle& uav,
                              D3D12DescriptorHandle& fbl, WriteDescriptorType& write_type) {
    D3D12::Device& d3d = device.GetD3DDevice();
    D3D12DescriptorHeapManager& srv_heap = device.GetDescriptorHeapManager();
    D3D12DescriptorHeapManager& rtv_heap = device.GetRTVHeapManager();
    D3D12DescriptorHeapManager& dsv_heap = device.GetDSVHeapManager();
    // Undoes a partly finished set of views. The write type tells which heap the write handles
    // came from, so it is reset only after they are freed.
    auto fail = [&](const char* text) {
        LogError("%s", text);
        srv_heap.Free(&srv);
        srv_heap.Free(&uav);
        srv_heap.Free(&fbl);
        if (write_type == WriteDescriptorType::RTV) rtv_heap.Free(&write);
        if (write_type == WriteDescriptorType::DSV) {
            dsv_heap.Free(&write);
            dsv_heap.Free(&ro_dsv);
        }
        write_type = WriteDescriptorType::None;
        return false;
    };
    // A format of 0 means that the texture has no shader resource view, and its handle stays
    // empty.
    if (formats.srv != 0) {
        if (!srv_heap.Allocate(&srv)) return fail("Failed to allocate SRV descriptor");
        d3d.CreateShaderResourceView(resource, formats.srv, 0, 0xFFFFFFFFu, srv.cpu_handle);
    }
    if (type & RenderTarget) {
        if (!rtv_heap.Allocate(&write)) return fail("Failed to allocate RTV descriptor");
        write_type = WriteDescriptorType::RTV;
        d3d.CreateRenderTargetView(resource, formats.rtv, 0, write.cpu_handle);
    } else if (type & DepthStencilTarget) {
        if (!dsv_heap.Allocate(&write)) return fail("Failed to allocate DSV descriptor");
        // Set between the two allocations, so that a failure of the second still frees the first
        // to the depth heap.
        write_type = WriteDescriptorType::DSV;
        if (!dsv_heap.Allocate(&ro_dsv)) return fail("Failed to allocate DSV descriptor");
        d3d.CreateDepthStencilView(resource, formats.dsv, false, write.cpu_handle);
        // The second view is read-only, which lets the depth buffer stay bound for testing while a
        // shader reads it.
        d3d.CreateDepthStencilView(resource, formats.dsv, true, ro_dsv.cpu_handle);
    }
    if (type & RWTexture) {
        if (!srv_heap.Allocate(&uav)) return fail("Failed to allocate UAV descriptor");
        d3d.CreateUnorderedAccessView(resource, formats.uav, uav.cpu_handle);
    }
    // The view reads through the alias, so a shader can sample the memory while the first resource
    // is bound as the target.
    if (alias) {
        if (!srv_heap.Allocate(&fbl)) return fail("Failed to allocate SRV descriptor");
        d3d.CreateShaderResourceView(alias, formats.srv, 0, 0xFFFFFFFFu, fbl.cpu_handle);
    }
    return true;
}

// A second call returns at once, because the resource pointer is reset at the end. Pass defer as
// false only when the GPU no longer uses the texture.
void GSTexture12::Destroy(bool defer) {
    if (!m_resource) return;
    // The device may still hold this texture's views in its bindings, and they must be gone before
    // the descriptors are given back.
    m_device.UnbindTexture(this);
    D3D12DescriptorHeapManager& srv_heap = m_device.GetDescriptorHeapManager();
    D3D12DescriptorHeapManager& write_heap =
        m_write_descriptor_type == WriteDescriptorType::DSV ? m_device.GetDSVHeapManager() : m_device.GetRTVHeapManager();
    D3D12Frames& frames = m_device.Frames();
    // Command lists in flight may still name the descriptors and read the memory, so both are
    // handed to the frames rather than freed here.
    if (defer && frames.HasCommandLists()) {
        for (D3D12DescriptorHandle* h : {&m_srv_descriptor, &m_uav_descriptor, &m_fbl_descriptor})
            frames.DeferDescriptorDestruction(srv_heap, h);
        frames.DeferDescriptorDestruction(write_heap, &m_write_descriptor);
        frames.DeferDescriptorDestruction(write_heap, &m_read_dsv_descriptor);
        frames.DeferObjectDestruction(m_allocation, m_resource);
        frames.DeferObjectDestruction(m_allocation, m_resource_fbl);
    } else {
        for (D3D12DescriptorHandle* h : {&m_srv_descriptor, &m_uav_descriptor, &m_fbl_descriptor}) srv_heap.Free(h);
        write_heap.Free(&m_write_descriptor);
        write_heap.Free(&m_read_dsv_descriptor);
    }
    // The resources go before the allocation, since an aliased pair lies inside its memory.
    m_resource.reset();
    m_resource_fbl.reset();
    m_allocation.reset();
    m_write_descriptor_type = WriteDescriptorType::None;
}

void GSTexture12::TransitionToState(ResourceState state) {
    TransitionToState(m_device.Frames().GetCommandList(), state);
}

// Moves all levels and records the new state. Nothing is recorded when the texture is already
// there.
void GSTexture12::TransitionToState(D3D12::CommandList* list, ResourceState state) {
    if (m_resource_state == state) return;
    TransitionSubresourceToState(list, -1, m_resource_state, state);
    m_resource_state = state;
}

// Leaves m_resource_state alone. A caller that moves a single level has to move it back, or the
// next whole-texture barrier would name a wrong state for it. A level of -1 stands for all levels.
void GSTexture12::TransitionSubresourceToState(D3D12::CommandList* list, int level, ResourceState before,
                                               ResourceState after) const {
    D3D12RecordTransition(*list, m_resource.get(), m_levels, level, before, after,
                          m_device.Frames().UsesEnhancedBarriers(), m_simultaneous_tex);
    if ((IsRenderTarget() || IsDepthStencil()) &&
        (before == ResourceState::PixelUnorderedAccess || after == ResourceState::PixelUnorderedAccess)) {
        m_device.AddPerfCount(GSPerfCounters::Barriers);
        m_device.AddPerfCount(GSPerfCounters::StorageBarriers);
    }
}

// The packed colour has red in its lowest byte. 0x80FF4000 gives red 0, green 64/255 (about 0.25),
// blue 1 and alpha 128/255 (about 0.5). A DepthColor texture keeps its depth in the red channel
// instead.
std::array<float, 4> GSTexture12::GetUNormClearColor() const {
    if (m_format == Format::DepthColor) return {GetClearDepth(), 0.0f, 0.0f, 0.0f};
    const u32 c = m_clear_value;
    constexpr float k = 1.0f / 255.0f;
    return {static_cast<float>(c & 0xFF) * k, static_cast<float>((c >> 8) & 0xFF) * k,
            static_cast<float>((c >> 16) & 0xFF) * k, static_cast<float>(c >> 24) * k};
}

void GSTexture12::CommitClear() {
    if (m_state != State::Cleared) return;
    // A clear may need a barrier, and that cannot be recorded inside the open render pass.
    m_device.EndRenderPass();
    CommitClear(m_device.Frames().GetCommandList());
}

// Clears without looking at the pending state, so callers test it first. The list must not be
// inside a render pass. Afterwards the texture is left in its target state, not in the one it came
// from.
void GSTexture12::CommitClear(D3D12::CommandList* list) {
    if (IsDepthStencil()) {
        TransitionToState(list, ResourceState::DepthWrite);
        list->ClearDepthStencilView(m_write_descriptor.cpu_handle, D3D12::ClearFlag::Depth, GetClearDepth(), 0, nullptr);
    } else {
        TransitionToState(list, ResourceState::RenderTarget);
        list->ClearRenderTargetView(m_write_descriptor.cpu_handle, GetUNormClearColor());
    }
    SetState(State::Dirty);
}

// A plain texture that this frame has not used yet can be filled from the init list, which leaves
// the open render pass alone. Once it has been used, the copy must keep its place among the draws,
// so the pass ends and the main list is taken.
D3D12::CommandList* GSTexture12::GetCommandBufferForUpdate() {
    D3D12Frames& frames = m_device.Frames();
    if (m_type == Texture && m_use_fence_counter != frames.GetCurrentFenceValue())
        return frames.GetInitCommandList();
    m_device.EndRenderPass();
    return frames.GetCommandList();
}

// Puts the rows where the GPU can copy them from. For a large upload staging holds a buffer of its
// own; otherwise it stays null and offset points into the ring. May submit the current frame, so a
// command list fetched before this call must not be used after it.
bool GSTexture12::CopyIntoStream(const void* data, u32 pitch, u32 upload_pitch, u32 rows, u32 size,
                                 D3D12::ResourcePtr& staging, u64& offset) {
    D3D12StreamBuffer& ring = m_device.GetTextureStreamBuffer();
    // One upload may take at most half the ring, so that a single large texture does not push out
    // everything else. A ring of 64 MB sends uploads above 32 MB to a separate buffer.
    if (size > ring.GetSize() / 2) {
        // A one-off buffer, released with the current frame.
        D3D12::ResourceCreation how;
        how.heap = D3D12::HeapKind::Upload;
        how.committed = true;
        how.enhanced = m_device.Frames().UsesEnhancedBarriers();
        how.initial_state = D3D12::State::GenericRead;
        s32 result = D3D12::kOk;
        staging = m_device.GetD3DDevice().GetAllocator().CreateResource(how, D3D12::BufferDesc(size), result);
        if (!staging) {
            LogInfo("(AllocateUploadStagingBuffer) CreateCommittedResource() failed with %08X", static_cast<u32>(result));
            return false;
        }
        void* p = staging->Map(result);
        if (!p) {
            LogInfo("(AllocateUploadStagingBuffer) Map() failed with %08X", static_cast<u32>(result));
            staging.reset();
            return false;
        }
        copy_rows(static_cast<u8*>(p), data, pitch, upload_pitch, rows);
        staging->Unmap(0, size);
        // The copy is recorded after this point, and the buffer has to last until the GPU has
        // carried it out.
        m_device.Frames().DeferObjectDestruction(nullptr, staging);
        offset = 0;
        return true;
    }
    // Texture data in a buffer has to start at a multiple of 512 bytes. If the ring is full,
    // submitting the frame lets space come back for one more try.
    if (!ring.ReserveMemory(size, 512)) {
        m_device.ExecuteCommandListForReason(false, "While waiting for %u bytes in texture upload buffer", size);
        if (!ring.ReserveMemory(size, 512)) {
            LogError("Failed to reserve texture upload memory (%u bytes).", size);
            return false;
        }
    }
    // Offset and pointer are taken before CommitMemory moves the ring on.
    offset = ring.GetCurrentOffset();
    copy_rows(ring.GetCurrentHostPointer(), data, pitch, upload_pitch, rows);
    ring.CommitMemory(size);
    return true;
}

// Records the copy from source into one level. The copy size is already rounded up to whole
// blocks, while the rectangle is in pixels.
void GSTexture12::FinishUpload(const GSVector4i& r, int level, u32 copy_width, u32 copy_height, u32 upload_pitch,
                               D3D12::Resource* source, u64 offset) {
    // Fetched only now, as reserving ring space may have submitted the previous list.
    D3D12::CommandList* list = GetCommandBufferForUpdate();
    if (IsRenderTarget()) {
        // Before the copy moves anything: a clear must find the texture in its recorded state.
        if (r.left == 0 && r.top == 0 && r.right == m_width && r.bottom == m_height)
            SetState(State::Dirty); // the upload replaces everything, a pending clear included
        else if (m_state == State::Cleared)
            CommitClear(list); // valid contents outside the rectangle are kept
    }
    bool level_moved = false;
    if (m_resource_state != ResourceState::CopyDest) {
        // An undefined texture has no contents to keep, so all levels move together and the copy
        // state stays recorded. In any other state just this level moves, and it returns after the
        // copy.
        if (m_resource_state == ResourceState::Undefined) {
            TransitionToState(list, ResourceState::CopyDest);
        } else {
            TransitionSubresourceToState(list, level, m_resource_state, ResourceState::CopyDest);
            level_moved = true;
        }
    }
    const u32 b = GetCompressedBlockSize();
    D3D12::CopyLocation dst;
    dst.resource = m_resource.get();
    dst.subresource = static_cast<u32>(level);
    D3D12::CopyLocation src;
    src.resource = source;
    src.footprint = true;
    src.offset = offset;
    src.format = m_dxgi_format;
    src.width = copy_width;
    src.height = copy_height;
    src.row_pitch = upload_pitch;
    const D3D12::Box box{0, 0, 0, copy_width, copy_height, 1};
    // Compressed copies have to start on a block edge. With a block size of 4, a left edge of 6
    // becomes 4; with a size of 1 the mask changes nothing. The mask needs a power of two.
    list->CopyTextureRegion(dst, static_cast<u32>(r.left) & ~(b - 1), static_cast<u32>(r.top) & ~(b - 1), 0, src,
                            &box);
    if (level_moved) TransitionSubresourceToState(list, level, ResourceState::CopyDest, m_resource_state);
    // New top-level contents make the lower levels of a plain texture out of date.
    if (m_type == Texture && level == 0) m_needs_mipmaps = true;
}

// Copies caller data into one level. It returns false for a level outside the texture, or when no
// upload space can be had.
bool GSTexture12::Update(const GSVector4i& r, const void* data, int pitch, int level) {
    if (level >= m_levels || level < 0) return false;
    m_device.AddPerfCount(GSPerfCounters::TextureUploads);
    const u32 b = GetCompressedBlockSize();
    const u32 copy_width = align_up(static_cast<u32>(r.width()), b);
    const u32 copy_height = align_up(static_cast<u32>(r.height()), b);
    // A 30 by 30 rectangle in 4 by 4 blocks is copied as 32 by 32, which makes 32 / 4 = 8 rows of
    // blocks. A source pitch of 120 is stored with a pitch of 256.
    const u32 upload_pitch = align_up(static_cast<u32>(pitch), 256);
    const u32 size = GetUploadSize(static_cast<u32>(r.height()), upload_pitch);
    D3D12::ResourcePtr staging;
    u64 offset = 0;
    if (!CopyIntoStream(data, static_cast<u32>(pitch), upload_pitch, copy_height / b, size, staging, offset))
        return false;
    FinishUpload(r, level, copy_width, copy_height, upload_pitch,
                 staging ? staging.get() : m_device.GetTextureStreamBuffer().GetBuffer(), offset);
    return true;
}

// Hands out ring memory for the caller to fill, using the returned pitch. The space is reserved
// but not committed until Unmap, so nothing else may take from this ring in between. Compressed
// formats are refused.
bool GSTexture12::Map(u8*& bits, int& pitch, const GSVector4i* r, int level) {
    if (level >= m_levels || level < 0 || IsCompressedFormat()) return false;
    m_map_area = r ? *r : GSVector4i{0, 0, m_width, m_height};
    m_map_level = level;
    const u32 upload_pitch = align_up(GetUploadPitch(static_cast<u32>(m_map_area.width())), 256);
    const u32 size = GetUploadSize(static_cast<u32>(m_map_area.height()), upload_pitch);
    D3D12StreamBuffer& ring = m_device.GetTextureStreamBuffer();
    // There is no separate buffer on this path; a caller that gets false can fall back on Update.
    if (size >= ring.GetSize() / 2) return false;
    if (!ring.ReserveMemory(size, 512)) {
        m_device.ExecuteCommandListForReason(false, "While waiting for %u bytes in texture upload buffer", size);
        if (!ring.ReserveMemory(size, 512)) {
            ReportAssertionFailure(__FILE__, __LINE__, "GSTexture12::Map", "Failed to reserve texture upload memory");
            return false;
        }
    }
    bits = ring.GetCurrentHostPointer();
    pitch = static_cast<int>(upload_pitch);
    return true;
}

void GSTexture12::Unmap() {
    m_device.AddPerfCount(GSPerfCounters::TextureUploads);
    const u32 width = static_cast<u32>(m_map_area.width()), height = static_cast<u32>(m_map_area.height());
    const u32 upload_pitch = align_up(GetUploadPitch(width), 256);
    // Has to come to the same size as in Map, which is why it is worked out again from the stored
    // area.
    const u32 size = GetUploadSize(height, upload_pitch);
    D3D12StreamBuffer& ring = m_device.GetTextureStreamBuffer();
    // Map committed nothing, so the ring still stands where the caller wrote its data.
    const u64 offset = ring.GetCurrentOffset();
    ring.CommitMemory(size);
    FinishUpload(m_map_area, m_map_level, width, height, upload_pitch, ring.GetBuffer(), offset);
}

void GSTexture12::GenerateMipmap() {
    // Each level is drawn from the one above it, so a failure ends the chain. Sizes halve but
    // never fall below 1: a 64 by 16 texture has a level 5 of 2 by 1, as 16 >> 5 would be 0.
    for (int i = 1; i < m_levels; i++) {
        if (!m_device.RenderTextureMipmap(this, i, std::max(1, m_width >> i), std::max(1, m_height >> i), i - 1))
            break;
    }
    // The draws above used the texture in this frame. A later upload must therefore go to the main
    // list, behind them.
    m_use_fence_counter = m_device.Frames().GetCurrentFenceValue();
}
