/*
 * Binds the renderer to DXGI, Direct3D 11 and a few system calls by binary layout alone, without
 * the platform's own headers. Structures must match the platform byte for byte, and the abstract
 * classes stand for objects the platform makes, so a call depends on a method's position and not
 * on its name. Control starts at CreateDXGIFactory2, whose factory lists adapters, and at
 * D3D11CreateDevice, which gives a device that makes objects and a context that uses them. Objects
 * handed out this way carry a reference count, which ComPtr holds and gives back. The compiler
 * cannot notice a wrong slot, field or GUID; it shows as a failed call or a crash at run time.
 */
#pragma once
// Our own declarations of the Windows, DXGI and Direct3D 11 interfaces the devices use, in the order the
// platform lays out their tables. Only what the code calls is typed; the slots before it are kept as
// placeholders so that every call lands where the platform puts it. Built only for Windows.

#include "common/Types.h"

namespace D3DW {

using HRESULT = s32;
using BOOL = s32;
using UINT = u32;
using ULONG = u32;
using DWORD = u32;
using WCHAR = wchar_t;
using SIZE_T = u64;
using HWND = void*;
using HMODULE = void*;
using HKEY = void*;

// Failure is the sign bit, so positive status codes pass too: Succeeded(kFalse) is true. Where
// "done" and "not yet" must be told apart, compare with kOk instead.
inline bool Succeeded(HRESULT hr) { return hr >= 0; }
inline constexpr HRESULT kOk = 0;
inline constexpr HRESULT kFalse = 1;
// The cast keeps the bit pattern and makes it negative: 0x887A0002 becomes -2005270526, which
// Succeeded rejects. EnumAdapters1 and EnumOutputs return it once the index is past the end, so
// there it ends a loop and is no fault.
inline constexpr HRESULT kDXGIErrorNotFound = s32(0x887A0002u);
inline constexpr HRESULT kDXGIErrorDeviceRemoved = s32(0x887A0005u);
inline constexpr HRESULT kDXGIErrorDeviceReset = s32(0x887A0007u);

// Sixteen bytes without padding. The first three fields are numbers in native byte order while
// data4 is plain bytes, so the grouping of the initialisers below matters.
struct GUID {
    u32 data1;
    u16 data2, data3;
    u8 data4[8];
};
struct LUID {
    u32 low_part;
    s32 high_part;
};
// Right and bottom lie just outside the area, so the width is right - left: 0 to 640 covers 640
// pixels.
struct RECT {
    s32 left, top, right, bottom;
};

// A table slot that is not called here. The interfaces live in a named namespace on purpose: a class with
// pure virtual members and no derived class that the compiler can see whole (as in an unnamed namespace)
// lets the optimiser take every call through it for unreachable.
#define D3DW_SLOT(n) virtual void unused_##n() = 0

// Slots 0 to 2 of each table below. A virtual destructor here would take table space and shift all
// later methods; objects go by Release, never by delete.
struct IUnknown {
    virtual HRESULT QueryInterface(const GUID& iid, void** out) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
};

// ----- DXGI -----

struct DXGIRational {
    // A rate is the quotient of the two: 60000 / 1001 is about 59.94 Hz.
    UINT numerator, denominator;
};
struct DXGIModeDesc {
    UINT width, height;
    DXGIRational refresh_rate;
    UINT format, scanline_ordering, scaling;
};
// No multisampling is count 1 with quality 0. A zero-filled description leaves count at 0, which
// resource creation rejects, so count has to be set by hand.
struct DXGISampleDesc {
    UINT count, quality;
};
// SIZE_T is eight bytes here, so this layout is that of a 64-bit build.
struct DXGIAdapterDesc1 {
    WCHAR description[128];
    UINT vendor_id, device_id, sub_sys_id, revision;
    SIZE_T dedicated_video_memory, dedicated_system_memory, shared_system_memory;
    LUID adapter_luid;
    UINT flags;
};
// For a window's swap chain, a width or height of 0 takes the size of the window's client area.
struct DXGISwapChainDesc1 {
    UINT width, height, format;
    BOOL stereo;
    DXGISampleDesc sample_desc;
    UINT buffer_usage, buffer_count, scaling, swap_effect, alpha_mode, flags;
};
// The three counters fill twelve bytes, so four bytes of padding come before sync_qpc_time and the
// whole is 32 bytes. Set against GetLastPresentCount, present_count shows the queue: a last
// present of 120 and a count of 118 leave two waiting.
struct DXGIFrameStatistics {
    UINT present_count, present_refresh_count, sync_refresh_count;
    s64 sync_qpc_time, sync_gpu_time;
};

// Placeholder names must not repeat along one chain of inheritance. A second unused_ function of
// the same name would override the base's slot instead of adding one, and every later method would
// move up by one.
struct IDXGIObject : IUnknown {
    D3DW_SLOT(set_private_data);
    D3DW_SLOT(set_private_data_interface);
    D3DW_SLOT(get_private_data);
    // Climbs one level with a counted reference: an adapter's parent is the factory that listed
    // it.
    virtual HRESULT GetParent(const GUID& iid, void** parent) = 0;
};

struct IDXGIOutput : IDXGIObject {
    D3DW_SLOT(get_desc);
    // Called twice as a rule: with null modes it stores the number of modes in count, then with an
    // array of that size it fills it. The second call can fail if the list has grown in between.
    virtual HRESULT GetDisplayModeList(UINT format, UINT flags, UINT* count, DXGIModeDesc* modes) = 0;
};

// The slot sum runs through the bases: three of IUnknown, four of IDXGIObject, so EnumOutputs is
// slot 7 and GetDesc1 slot 10, at byte 80 of a table of 8-byte pointers.
struct IDXGIAdapter1 : IDXGIObject {
    virtual HRESULT EnumOutputs(UINT index, IDXGIOutput** output) = 0;
    D3DW_SLOT(get_desc);
    D3DW_SLOT(check_interface_support);
    virtual HRESULT GetDesc1(DXGIAdapterDesc1* desc) = 0;
};

// The adapter a Direct3D device was made on.
struct IDXGIDevice : IDXGIObject {
    // The result is typed as the base interface, which is enough for GetParent; the adapter's own
    // methods need a QueryInterface for kIID_IDXGIAdapter1 first.
    virtual HRESULT GetAdapter(IDXGIObject** adapter) = 0;
};

// The platform's intermediate interfaces are folded into one: get_device belongs to a base between
// IDXGIObject and the swap chain, and GetDesc1 to a later extension.
struct IDXGISwapChain1 : IDXGIObject {
    D3DW_SLOT(get_device);
    // An interval of 0 does not wait for vertical sync. Success is not only kOk: a hidden window
    // gives a positive status. A lost device shows up here as kDXGIErrorDeviceRemoved or
    // kDXGIErrorDeviceReset.
    virtual HRESULT Present(UINT sync_interval, UINT flags) = 0;
    virtual HRESULT GetBuffer(UINT index, const GUID& iid, void** surface) = 0;
    virtual HRESULT SetFullscreenState(BOOL fullscreen, void* output) = 0;
    D3DW_SLOT(get_fullscreen_state);
    D3DW_SLOT(get_desc);
    // Every reference to the old back buffers, views included, must be released before this or it
    // fails. A count of 0 keeps the number of buffers, and a zero width and height follow the
    // window's client area.
    virtual HRESULT ResizeBuffers(UINT count, UINT width, UINT height, UINT format, UINT flags) = 0;
    D3DW_SLOT(resize_target);
    D3DW_SLOT(get_containing_output);
    virtual HRESULT GetFrameStatistics(DXGIFrameStatistics* stats) = 0;
    virtual HRESULT GetLastPresentCount(UINT* count) = 0;
    virtual HRESULT GetDesc1(DXGISwapChainDesc1* desc) = 0;
};

// Several generations of the factory are flattened into one table, which puts CheckFeatureSupport
// at slot 28. The pointer must therefore come from a request for kIID_IDXGIFactory5; an older
// factory's table ends sooner.
struct IDXGIFactory5 : IDXGIObject {
    D3DW_SLOT(enum_adapters);
    virtual HRESULT MakeWindowAssociation(HWND window, UINT flags) = 0;
    D3DW_SLOT(get_window_association);
    D3DW_SLOT(create_swap_chain);
    D3DW_SLOT(create_software_adapter);
    virtual HRESULT EnumAdapters1(UINT index, IDXGIAdapter1** adapter) = 0;
    D3DW_SLOT(is_current);
    D3DW_SLOT(is_windowed_stereo_enabled);
    // For Direct3D 11 the first argument is the device itself. A null fullscreen_desc makes a
    // windowed swap chain.
    virtual HRESULT CreateSwapChainForHwnd(IUnknown* device, HWND window, const DXGISwapChainDesc1* desc,
                                           const void* fullscreen_desc, void* restrict_to_output,
                                           IDXGISwapChain1** swap_chain) = 0;
    D3DW_SLOT(create_swap_chain_for_core_window);
    D3DW_SLOT(get_shared_resource_adapter_luid);
    D3DW_SLOT(register_stereo_status_window);
    D3DW_SLOT(register_stereo_status_event);
    D3DW_SLOT(unregister_stereo_status);
    D3DW_SLOT(register_occlusion_status_window);
    D3DW_SLOT(register_occlusion_status_event);
    D3DW_SLOT(unregister_occlusion_status);
    D3DW_SLOT(create_swap_chain_for_composition);
    D3DW_SLOT(get_creation_flags);
    D3DW_SLOT(enum_adapter_by_luid);
    D3DW_SLOT(enum_warp_adapter);
    virtual HRESULT CheckFeatureSupport(UINT feature, void* data, UINT size) = 0;
};

// These are passed next to a void** that takes the result, so nothing checks that the identifier
// and the pointer's type agree; the caller must pair them.
inline constexpr GUID kIID_IDXGIFactory5 = {0x7632e1f5, 0xee65, 0x4dca, {0x87, 0xfd, 0x84, 0xcd, 0x75, 0xf8, 0x83, 0x8d}};
inline constexpr GUID kIID_IDXGIAdapter1 = {0x29038f61, 0x3839, 0x4626, {0x91, 0xfd, 0x08, 0x68, 0x79, 0x01, 0x1a, 0x05}};
inline constexpr GUID kIID_ID3D11Texture2D = {0x6f15aaf2, 0xd208, 0x4e89, {0x9a, 0xb4, 0x48, 0x95, 0x35, 0xd3, 0x4f, 0x9c}};
inline constexpr GUID kIID_ID3D11Device1 = {0xa04bfb29, 0x08ef, 0x43d6, {0xa4, 0x9c, 0xa9, 0xbd, 0xbd, 0xcb, 0xe6, 0x86}};
inline constexpr GUID kIID_IDXGIDevice = {0x54ec77fa, 0x1377, 0x44e6, {0x8c, 0x32, 0x88, 0xfd, 0x5f, 0x44, 0xc8, 0x4c}};

// ----- Direct3D 11 -----

struct D3D11BufferDesc {
    // A constant buffer's byte_width must be a multiple of 16, so 100 bytes of constants need 112.
    UINT byte_width, usage, bind_flags, cpu_access_flags, misc_flags, structure_byte_stride;
};
// A mip_levels of 0 asks for the full chain down to one texel: 256 x 256 gives nine levels.
struct D3D11Texture2DDesc {
    UINT width, height, mip_levels, array_size, format;
    DXGISampleDesc sample_desc;
    UINT usage, bind_flags, cpu_access_flags, misc_flags;
};
// The pitch is in bytes from one row to the next, 1024 for a tightly packed 256-texel row of four
// bytes each. Block-compressed formats count rows of blocks.
struct D3D11SubresourceData {
    const void* sys_mem;
    UINT sys_mem_pitch, sys_mem_slice_pitch;
};
// The driver chooses row_pitch and may pad rows, so step by it and never by width times texel
// size.
struct D3D11MappedSubresource {
    void* data;
    UINT row_pitch, depth_pitch;
};
struct D3D11Viewport {
    float top_left_x, top_left_y, width, height, min_depth, max_depth;
};
// Right, bottom and back are exclusive. A 2D copy needs front 0 and back 1; with back left at 0
// the box is empty and nothing is copied.
struct D3D11Box {
    UINT left, top, front, right, bottom, back;
};
struct D3D11QueryDesc {
    UINT query, misc_flags;
};
// Brackets a group of timestamps. Their difference divided by frequency is seconds: 25,000 ticks
// at 10,000,000 per second are 2.5 ms. When disjoint is nonzero the timestamps in the bracket
// can't be compared and must be dropped.
struct D3D11QueryDataTimestampDisjoint {
    u64 frequency;
    BOOL disjoint;
};
// Eleven 64-bit counters, 88 bytes, written by GetData in this order.
struct D3D11QueryDataPipelineStatistics {
    u64 ia_vertices, ia_primitives, vs_invocations, gs_invocations, gs_primitives, c_invocations, c_primitives,
        ps_invocations, hs_invocations, ds_invocations, cs_invocations;
};
struct D3D11InputElementDesc {
    const char* semantic_name;
    UINT semantic_index, format, input_slot, aligned_byte_offset, input_slot_class, instance_data_step_rate;
};
// The same fields in the same order as D3D::SamplerDesc, but there the address modes and the
// comparison are single bytes. Convert field by field; a memory copy would misplace everything
// after filter.
struct D3D11SamplerDesc {
    UINT filter, address_u, address_v, address_w;
    float mip_lod_bias;
    UINT max_anisotropy, comparison_func;
    float border_color[4];
    float min_lod, max_lod;
};
// The one-byte mask ends at byte 29 and padding brings the element to 32, the stride the array in
// D3D11BlendDesc relies on.
struct D3D11RenderTargetBlendDesc {
    BOOL blend_enable;
    UINT src_blend, dest_blend, blend_op, src_blend_alpha, dest_blend_alpha, blend_op_alpha;
    u8 render_target_write_mask;
};
// With independent_blend_enable at 0 the first render_target entry is applied to all targets and
// the other seven are ignored.
struct D3D11BlendDesc {
    BOOL alpha_to_coverage_enable, independent_blend_enable;
    D3D11RenderTargetBlendDesc render_target[8];
};
// Shader-resource and depth-stencil view descriptions of a 2D texture; the platform's unions are wider,
// so the tails are padding.
struct D3D11ShaderResourceViewDesc {
    // Six 32-bit values, 24 bytes in all; pad covers the array fields of the platform's largest
    // union member. A mip_levels of 0xFFFFFFFF means all levels from most_detailed_mip on.
    UINT format, view_dimension;
    UINT most_detailed_mip, mip_levels;
    UINT pad[2];
};
struct D3D11DepthStencilViewDesc {
    UINT format, view_dimension, flags;
    UINT mip_slice;
    UINT pad[2];
};

// Get comes before set here, the reverse of IDXGIObject, so the two families' private-data slots
// can't be copied from one another.
struct ID3D11DeviceChild : IUnknown {
    D3DW_SLOT(get_device);
    D3DW_SLOT(get_private_data);
    D3DW_SLOT(set_private_data);
    D3DW_SLOT(set_private_data_interface);
};
struct ID3D11Resource : ID3D11DeviceChild {
    D3DW_SLOT(get_type);
    D3DW_SLOT(set_eviction_priority);
    D3DW_SLOT(get_eviction_priority);
};
// The empty types that follow add no slots; they keep the compiler from accepting one kind of
// object for another. To call a method of their own, declare the platform's table from the first
// free slot, which is 10 for a resource and 7 for a view, shader or state.
struct ID3D11Buffer : ID3D11Resource {};
struct ID3D11Texture2D : ID3D11Resource {
    virtual void GetDesc(D3D11Texture2DDesc* desc) = 0;
};
struct ID3D11View : ID3D11DeviceChild {};
struct ID3D11ShaderResourceView : ID3D11View {};
struct ID3D11RenderTargetView : ID3D11View {};
struct ID3D11DepthStencilView : ID3D11View {};
struct ID3D11UnorderedAccessView : ID3D11View {};
struct ID3D11InputLayout : ID3D11DeviceChild {};
struct ID3D11VertexShader : ID3D11DeviceChild {};
struct ID3D11PixelShader : ID3D11DeviceChild {};
struct ID3D11ComputeShader : ID3D11DeviceChild {};
struct ID3D11SamplerState : ID3D11DeviceChild {};
struct ID3D11BlendState : ID3D11DeviceChild {};
struct ID3D11DepthStencilState : ID3D11DeviceChild {};
struct ID3D11RasterizerState : ID3D11DeviceChild {};
struct ID3D11Asynchronous : ID3D11DeviceChild {
    D3DW_SLOT(get_data_size);
};
struct ID3D11Query : ID3D11Asynchronous {};

// The immediate context must not be used from two threads at once, unlike the device, whose
// creation methods are free-threaded by default.
struct ID3D11DeviceContext : ID3D11DeviceChild {
    virtual void VSSetConstantBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers) = 0;        // 7
    // The order is the platform's and not regular between stages: pixel views precede the pixel
    // shader, while vertex views come much later. Sorting these lines would redirect calls.
    virtual void PSSetShaderResources(UINT start, UINT count, ID3D11ShaderResourceView* const* views) = 0;
    virtual void PSSetShader(ID3D11PixelShader* shader, void* const* classes, UINT count) = 0;
    virtual void PSSetSamplers(UINT start, UINT count, ID3D11SamplerState* const* samplers) = 0;
    virtual void VSSetShader(ID3D11VertexShader* shader, void* const* classes, UINT count) = 0;
    virtual void DrawIndexed(UINT count, UINT start_index, s32 base_vertex) = 0;
    virtual void Draw(UINT count, UINT start_vertex) = 0;
    // kMapWriteDiscard gives memory with undefined contents, so all that is still needed must be
    // written again. kMapWriteNoOverwrite keeps the contents, on the caller's promise not to touch
    // what the GPU may still read.
    virtual HRESULT Map(ID3D11Resource* resource, UINT subresource, UINT type, UINT flags,
                        D3D11MappedSubresource* mapped) = 0;
    virtual void Unmap(ID3D11Resource* resource, UINT subresource) = 0;
    virtual void PSSetConstantBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers) = 0;
    virtual void IASetInputLayout(ID3D11InputLayout* layout) = 0;
    virtual void IASetVertexBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers, const UINT* strides,
                                    const UINT* offsets) = 0;
    virtual void IASetIndexBuffer(ID3D11Buffer* buffer, UINT format, UINT offset) = 0;
    D3DW_SLOT(draw_indexed_instanced);
    D3DW_SLOT(draw_instanced);
    D3DW_SLOT(gs_set_constant_buffers);
    D3DW_SLOT(gs_set_shader);
    virtual void IASetPrimitiveTopology(UINT topology) = 0;
    virtual void VSSetShaderResources(UINT start, UINT count, ID3D11ShaderResourceView* const* views) = 0;
    D3DW_SLOT(vs_set_samplers);
    // Timestamp queries take End alone; disjoint and statistics queries need Begin and End around
    // the work they measure.
    virtual void Begin(ID3D11Asynchronous* query) = 0;
    virtual void End(ID3D11Asynchronous* query) = 0;
    // Returns kFalse while the result is not ready, which Succeeded lets through; data holds a
    // result only on kOk.
    virtual HRESULT GetData(ID3D11Asynchronous* query, void* data, UINT size, UINT flags) = 0;
    D3DW_SLOT(set_predication);
    D3DW_SLOT(gs_set_shader_resources);
    D3DW_SLOT(gs_set_samplers);
    // A resource can't be written as a target and read through a shader view at once. The runtime
    // clears the conflicting shader binding, so views of a former target are bound after the
    // target has been changed.
    virtual void OMSetRenderTargets(UINT count, ID3D11RenderTargetView* const* rtvs, ID3D11DepthStencilView* dsv) = 0;
    // Targets and unordered views share one range of slots, so uav_start must not be below count:
    // with one target the first free slot is 1.
    virtual void OMSetRenderTargetsAndUnorderedAccessViews(UINT count, ID3D11RenderTargetView* const* rtvs,
                                                           ID3D11DepthStencilView* dsv, UINT uav_start,
                                                           UINT uav_count, ID3D11UnorderedAccessView* const* uavs,
                                                           const UINT* initial_counts) = 0;
    // The constant that TFX::BlendKey leaves out comes in here as factor, so one cached state
    // serves draws with different constants. Null stands for four ones.
    virtual void OMSetBlendState(ID3D11BlendState* state, const float factor[4], UINT sample_mask) = 0;
    virtual void OMSetDepthStencilState(ID3D11DepthStencilState* state, UINT stencil_ref) = 0;
    D3DW_SLOT(so_set_targets);
    D3DW_SLOT(draw_auto);
    D3DW_SLOT(draw_indexed_instanced_indirect);
    D3DW_SLOT(draw_instanced_indirect);
    // Counts thread groups, not pixels: for a shader with 8 x 8 groups, 1920 x 1080 needs 240 x
    // 135 groups, rounding up where the size doesn't divide.
    virtual void Dispatch(UINT x, UINT y, UINT z) = 0;
    D3DW_SLOT(dispatch_indirect);
    virtual void RSSetState(ID3D11RasterizerState* state) = 0;
    virtual void RSSetViewports(UINT count, const D3D11Viewport* viewports) = 0;
    virtual void RSSetScissorRects(UINT count, const RECT* rects) = 0;
    // Copies texel for texel with no scaling; a null box takes the whole source subresource.
    virtual void CopySubresourceRegion(ID3D11Resource* dst, UINT dst_sub, UINT x, UINT y, UINT z,
                                       ID3D11Resource* src, UINT src_sub, const D3D11Box* box) = 0;
    virtual void CopyResource(ID3D11Resource* dst, ID3D11Resource* src) = 0;
    virtual void UpdateSubresource(ID3D11Resource* dst, UINT dst_sub, const D3D11Box* box, const void* data,
                                   UINT row_pitch, UINT depth_pitch) = 0;
    D3DW_SLOT(copy_structure_count);
    virtual void ClearRenderTargetView(ID3D11RenderTargetView* rtv, const float colour[4]) = 0;
    D3DW_SLOT(clear_unordered_access_view_uint);
    D3DW_SLOT(clear_unordered_access_view_float);
    virtual void ClearDepthStencilView(ID3D11DepthStencilView* dsv, UINT flags, float depth, u8 stencil) = 0;
    virtual void GenerateMips(ID3D11ShaderResourceView* srv) = 0;
    D3DW_SLOT(set_resource_min_lod);
    D3DW_SLOT(get_resource_min_lod);
    D3DW_SLOT(resolve_subresource);
    D3DW_SLOT(execute_command_list);
    D3DW_SLOT(hs_set_shader_resources);
    D3DW_SLOT(hs_set_shader);
    D3DW_SLOT(hs_set_samplers);
    D3DW_SLOT(hs_set_constant_buffers);
    D3DW_SLOT(ds_set_shader_resources);
    D3DW_SLOT(ds_set_shader);
    D3DW_SLOT(ds_set_samplers);
    D3DW_SLOT(ds_set_constant_buffers);
    virtual void CSSetShaderResources(UINT start, UINT count, ID3D11ShaderResourceView* const* views) = 0;
    virtual void CSSetUnorderedAccessViews(UINT start, UINT count, ID3D11UnorderedAccessView* const* uavs,
                                           const UINT* initial_counts) = 0;
    virtual void CSSetShader(ID3D11ComputeShader* shader, void* const* classes, UINT count) = 0;
    D3DW_SLOT(cs_set_samplers);
    virtual void CSSetConstantBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers) = 0;
    // The getters, 72-109.
    D3DW_SLOT(vs_get_constant_buffers);
    D3DW_SLOT(ps_get_shader_resources);
    D3DW_SLOT(ps_get_shader);
    D3DW_SLOT(ps_get_samplers);
    D3DW_SLOT(vs_get_shader);
    D3DW_SLOT(ps_get_constant_buffers);
    D3DW_SLOT(ia_get_input_layout);
    D3DW_SLOT(ia_get_vertex_buffers);
    D3DW_SLOT(ia_get_index_buffer);
    D3DW_SLOT(gs_get_constant_buffers);
    D3DW_SLOT(gs_get_shader);
    D3DW_SLOT(ia_get_primitive_topology);
    D3DW_SLOT(vs_get_shader_resources);
    D3DW_SLOT(vs_get_samplers);
    D3DW_SLOT(get_predication);
    D3DW_SLOT(gs_get_shader_resources);
    D3DW_SLOT(gs_get_samplers);
    D3DW_SLOT(om_get_render_targets);
    D3DW_SLOT(om_get_render_targets_and_unordered_access_views);
    D3DW_SLOT(om_get_blend_state);
    D3DW_SLOT(om_get_depth_stencil_state);
    D3DW_SLOT(so_get_targets);
    D3DW_SLOT(rs_get_state);
    D3DW_SLOT(rs_get_viewports);
    D3DW_SLOT(rs_get_scissor_rects);
    D3DW_SLOT(hs_get_shader_resources);
    D3DW_SLOT(hs_get_shader);
    D3DW_SLOT(hs_get_samplers);
    D3DW_SLOT(hs_get_constant_buffers);
    D3DW_SLOT(ds_get_shader_resources);
    D3DW_SLOT(ds_get_shader);
    D3DW_SLOT(ds_get_samplers);
    D3DW_SLOT(ds_get_constant_buffers);
    D3DW_SLOT(cs_get_shader_resources);
    D3DW_SLOT(cs_get_unordered_access_views);
    D3DW_SLOT(cs_get_shader);
    D3DW_SLOT(cs_get_samplers);
    D3DW_SLOT(cs_get_constant_buffers);
    // The 38 getters fill slots 72 to 109, so this is slot 110 and Flush 111.
    virtual void ClearState() = 0;
    virtual void Flush() = 0;
};

// The first three placeholders belong to the plain context's table, which is declared above only
// as far as Flush. They must stay ahead of the rest here, or move to the base together;
// DiscardView is then slot 118.
struct ID3D11DeviceContext1 : ID3D11DeviceContext {
    D3DW_SLOT(get_type);
    D3DW_SLOT(get_context_flags);
    D3DW_SLOT(finish_command_list);
    D3DW_SLOT(copy_subresource_region1);
    D3DW_SLOT(update_subresource1);
    D3DW_SLOT(discard_resource);
    virtual void DiscardView(ID3D11View* view) = 0;
};
inline constexpr GUID kIID_ID3D11DeviceContext1 = {0xbb2c6faa, 0xb5fb, 0x4082, {0x8e, 0x6b, 0x38, 0x8b, 0x8c, 0xfa, 0x90, 0xe1}};

struct ID3D11Device : IUnknown {
    virtual HRESULT CreateBuffer(const D3D11BufferDesc* desc, const D3D11SubresourceData* data,
                                 ID3D11Buffer** buffer) = 0;
    D3DW_SLOT(create_texture_1d);
    virtual HRESULT CreateTexture2D(const D3D11Texture2DDesc* desc, const D3D11SubresourceData* data,
                                    ID3D11Texture2D** texture) = 0;
    D3DW_SLOT(create_texture_3d);
    virtual HRESULT CreateShaderResourceView(ID3D11Resource* resource, const D3D11ShaderResourceViewDesc* desc,
                                             ID3D11ShaderResourceView** view) = 0;
    virtual HRESULT CreateUnorderedAccessView(ID3D11Resource* resource, const void* desc,
                                              ID3D11UnorderedAccessView** view) = 0;
    // A null desc makes a view of the resource in its own format at mip 0; desc is untyped, so the
    // compiler checks no layout passed here.
    virtual HRESULT CreateRenderTargetView(ID3D11Resource* resource, const void* desc,
                                           ID3D11RenderTargetView** view) = 0;
    virtual HRESULT CreateDepthStencilView(ID3D11Resource* resource, const D3D11DepthStencilViewDesc* desc,
                                           ID3D11DepthStencilView** view) = 0;
    // The bytecode is a vertex shader's: its input signature is checked against the elements, and
    // the layout then fits shaders with a matching signature.
    virtual HRESULT CreateInputLayout(const D3D11InputElementDesc* elements, UINT count, const void* bytecode,
                                      SIZE_T length, ID3D11InputLayout** layout) = 0;
    virtual HRESULT CreateVertexShader(const void* bytecode, SIZE_T length, void* linkage,
                                       ID3D11VertexShader** shader) = 0;
    D3DW_SLOT(create_geometry_shader);
    D3DW_SLOT(create_geometry_shader_with_stream_output);
    virtual HRESULT CreatePixelShader(const void* bytecode, SIZE_T length, void* linkage,
                                      ID3D11PixelShader** shader) = 0;
    D3DW_SLOT(create_hull_shader);
    D3DW_SLOT(create_domain_shader);
    virtual HRESULT CreateComputeShader(const void* bytecode, SIZE_T length, void* linkage,
                                        ID3D11ComputeShader** shader) = 0;
    D3DW_SLOT(create_class_linkage);
    virtual HRESULT CreateBlendState(const D3D11BlendDesc* desc, ID3D11BlendState** state) = 0;
    // This desc and the rasterizer's are untyped, so the caller must supply the platform's exact
    // layout. D3D::DepthStencilDesc with its bool and byte fields is not that layout and has to be
    // converted.
    virtual HRESULT CreateDepthStencilState(const void* desc, ID3D11DepthStencilState** state) = 0;
    virtual HRESULT CreateRasterizerState(const void* desc, ID3D11RasterizerState** state) = 0;
    virtual HRESULT CreateSamplerState(const D3D11SamplerDesc* desc, ID3D11SamplerState** state) = 0;
    virtual HRESULT CreateQuery(const D3D11QueryDesc* desc, ID3D11Query** query) = 0;
    D3DW_SLOT(create_predicate);
    D3DW_SLOT(create_counter);
    D3DW_SLOT(create_deferred_context);
    D3DW_SLOT(open_shared_resource);
    virtual HRESULT CheckFormatSupport(UINT format, UINT* support) = 0;
    D3DW_SLOT(check_multisample_quality_levels);
    D3DW_SLOT(check_counter_info);
    D3DW_SLOT(check_counter);
    virtual HRESULT CheckFeatureSupport(UINT feature, void* data, UINT size) = 0;
    D3DW_SLOT(get_private_data);
    D3DW_SLOT(set_private_data);
    D3DW_SLOT(set_private_data_interface);
    virtual UINT GetFeatureLevel() = 0;
    virtual UINT GetCreationFlags() = 0;
    // Gives the cause after a call has reported the device removed, and kOk while the device still
    // works.
    virtual HRESULT GetDeviceRemovedReason() = 0;
    // Adds a reference that the caller must release; ComPtr's put takes it over directly.
    virtual void GetImmediateContext(ID3D11DeviceContext** context) = 0;
};

// The compiler's output.
struct ID3DBlob : IUnknown {
    // The bytes belong to the blob, so the pointer is good only while a reference to the blob is
    // held.
    virtual void* GetBufferPointer() = 0;
    virtual SIZE_T GetBufferSize() = 0;
};

// Only the automatic renderer choice's probe of Direct3D 12 is declared here.
inline constexpr GUID kIID_ID3D12Device = {0x189819f1, 0x1db6, 0x4b57, {0xbe, 0x54, 0x18, 0x21, 0x33, 0x9b, 0x85, 0xf7}};
// Three slots of IUnknown and ten placeholders put CheckFeatureSupport at slot 13.
struct ID3D12Device : IUnknown {
    D3DW_SLOT(get_private_data);
    D3DW_SLOT(set_private_data);
    D3DW_SLOT(set_private_data_interface);
    D3DW_SLOT(set_name);
    D3DW_SLOT(get_node_count);
    D3DW_SLOT(create_command_queue);
    D3DW_SLOT(create_command_allocator);
    D3DW_SLOT(create_graphics_pipeline_state);
    D3DW_SLOT(create_compute_pipeline_state);
    D3DW_SLOT(create_command_list);
    virtual HRESULT CheckFeatureSupport(UINT feature, void* data, UINT size) = 0;
};

// Map types, query kinds and the data flag.
inline constexpr UINT kMapRead = 1, kMapWriteDiscard = 4, kMapWriteNoOverwrite = 5;
inline constexpr UINT kQueryTimestamp = 2, kQueryTimestampDisjoint = 3, kQueryPipelineStatistics = 4;
// Polling with this flag does not submit queued commands, so unless something else flushes, the
// result may never arrive.
inline constexpr UINT kGetDataDoNotFlush = 1;
// D3D11CreateDevice wants the unknown type when it is given an adapter, and the hardware type with
// a null adapter to get the default one. An adapter together with the hardware type is refused.
inline constexpr UINT kDriverTypeUnknown = 0, kDriverTypeHardware = 1;
inline constexpr UINT kSdkVersion = 7;
inline constexpr UINT kCreateDeviceBgraSupport = 0x20, kCreateDeviceDebug = 0x2;

// ----- Functions of the platform's libraries -----

#ifndef D3DW_INTERFACES_ONLY
extern "C" {
// Declared by hand, so name, convention and parameter widths must match the library's export;
// extern "C" keeps the name unmangled for the linker.
__declspec(dllimport) HRESULT __stdcall CreateDXGIFactory2(UINT flags, const GUID& iid, void** factory);
__declspec(dllimport) HRESULT __stdcall D3D11CreateDevice(IDXGIAdapter1* adapter, UINT driver_type,
                                                          HMODULE software, UINT flags, const UINT* levels,
                                                          UINT level_count, UINT sdk_version,
                                                          ID3D11Device** device, UINT* level,
                                                          ID3D11DeviceContext** context);
// The registry functions return 0 for success and a positive error code otherwise. Succeeded would
// accept those errors: a missing key gives 2, which is not negative. Compare with 0.
__declspec(dllimport) s32 __stdcall RegOpenKeyExW(HKEY key, const WCHAR* subkey, DWORD options, DWORD sam,
                                                  HKEY* result);
__declspec(dllimport) s32 __stdcall RegCloseKey(HKEY key);
__declspec(dllimport) s32 __stdcall RegQueryInfoKeyW(HKEY key, WCHAR* cls, DWORD* cls_len, DWORD* reserved,
                                                     DWORD* subkeys, DWORD* max_subkey_len, DWORD* max_class_len,
                                                     DWORD* values, DWORD* max_value_name_len,
                                                     DWORD* max_value_len, DWORD* security, void* last_write);
// name_len is read and written: the buffer's size in characters with the terminator going in, the
// name's length without it coming out. It must be set again before each call of a loop.
__declspec(dllimport) s32 __stdcall RegEnumKeyExW(HKEY key, DWORD index, WCHAR* name, DWORD* name_len,
                                                  DWORD* reserved, WCHAR* cls, DWORD* cls_len, void* last_write);
// Here size counts bytes, not characters.
__declspec(dllimport) s32 __stdcall RegGetValueW(HKEY key, const WCHAR* subkey, const WCHAR* value, DWORD flags,
                                                 DWORD* type, void* data, DWORD* size);
__declspec(dllimport) HMODULE __stdcall LoadLibraryW(const WCHAR* name);
// The address is good only while the module stays loaded, and it must be cast to the exact
// function type before the call.
__declspec(dllimport) void* __stdcall GetProcAddress(HMODULE module, const char* name);
// A BOOL result is nonzero on success and 0 on failure, so Succeeded does not fit this or
// GetClientRect.
__declspec(dllimport) BOOL __stdcall FreeLibrary(HMODULE module);
__declspec(dllimport) BOOL __stdcall GetClientRect(HWND window, RECT* rect);
// A wide_len of -1 reads up to and including the terminator, and a multi_len of 0 writes nothing
// and returns the size needed. For UTF-8 both def and used must be null.
__declspec(dllimport) int __stdcall WideCharToMultiByte(UINT code_page, DWORD flags, const WCHAR* wide, int wide_len,
                                                        char* multi, int multi_len, const char* def, BOOL* used);
}
#endif

// Going through s32 makes the value negative, so widening fills the upper half with ones:
// 0x80000002 becomes 0xFFFFFFFF80000002, the platform's 64-bit form of this predefined key.
// Widening the unsigned value would give zeros there.
inline HKEY LocalMachineKey() { return reinterpret_cast<HKEY>(static_cast<intptr_t>(s32(0x80000002u))); }
inline constexpr DWORD kKeyRead = 0x20019;
// Two type bits, 0x40 for a 64-bit number and 0x08 for binary data; RegGetValueW takes either when
// it holds eight bytes.
inline constexpr DWORD kRrfRtQword = 0x48;

// One counted reference, released when the holder goes.
template <typename T> class ComPtr {
public:
    ComPtr() = default;
    // Takes over the reference the caller already holds and does not count up; a merely borrowed
    // pointer would be released once too often.
    explicit ComPtr(T* p) : m_p(p) {}
    // A copy counts up, as both holders will release. No move operations are declared, so
    // std::move on a holder ends up here too and leaves the source filled.
    ComPtr(const ComPtr& o) : m_p(o.m_p) {
        if (m_p) m_p->AddRef();
    }
    ComPtr& operator=(const ComPtr& o) {
        if (o.m_p) o.m_p->AddRef();
        reset();
        m_p = o.m_p;
        return *this;
    }
    ~ComPtr() { reset(); }
    void reset() {
        if (m_p) m_p->Release();
        m_p = nullptr;
    }
    // The pointer is borrowed: it must not be released, nor used after the last holder has gone.
    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    // For out parameters: the callee writes an already counted pointer into the holder. The old
    // object is released before the call, so the holder is empty if the callee writes nothing. It
    // doesn't suit a parameter that is also read.
    T** put() {
        reset();
        return &m_p;
    }
    // For calls that take a GUID and a void**. The GUID must name T, since the cast hides any
    // mismatch.
    void** put_void() { return reinterpret_cast<void**>(put()); }
    // Hands the reference to the caller, who must now release it; the holder is left empty and its
    // destructor does nothing.
    T* detach() {
        T* p = m_p;
        m_p = nullptr;
        return p;
    }

private:
    T* m_p = nullptr;
};

} // namespace D3DW
